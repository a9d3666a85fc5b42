// The Resource List over a small calendar: its rows, the selected Resources list it makes
// (the limit of 32 and its one message), and New, Edit and Delete acting on the row's id.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

#include "platform/messages.h"
#include "platform/string_table.h"
#include "store/calendar_set.h"
#include "store/resources.h"
#include "views/lists/resource_dialog.h"
#include "views/lists/resource_list_wnd.h"
#include "views/tests/view_fixture.h"
#include "views/view_container.h"
#include "views/view_messages.h"

namespace varnola {
namespace {

using testing::kUser;
using testing::save_grab;

class ResourceList : public testing::ViewFixture {
  protected:
    void SetUp() override {
        ViewFixture::SetUp();
        db.dir = dir;
        for (int f : {kResFile, kConfigFile})
            ASSERT_EQ(store.set_create(calendar_file_def(f, dir)), 0);
        put_record(kUser, "Ann Smith");
    }
    // A User record as the calendar's set-up writes it (no password matters here).
    void put_record(uint32_t id, const std::string& description) {
        ResourceRecord r;
        r.id = id;
        r.description = description;
        r.value142 = 2;
        OpenSets sets(db, {kResFile});
        ASSERT_TRUE(sets.ok());
        const ResourceRecord::Bytes bytes = encode_resource(r);
        ASSERT_EQ(locked_write(store, [&] { return store.rec_add(kResFile, bytes.data()); }), 0);
    }
    uint32_t add(const std::string& name) {
        uint32_t id = 0;
        EXPECT_EQ(add_resource(db, name, kUser, &id), ResourceResult::Done) << name;
        return id;
    }
    // Opens the list on a container; dialogs are answered by `answer`.
    ResourceListWnd* open() {
        views = std::make_unique<ViewContainer>(state);
        views->run_modal = [this](QDialog& d, int) { return answer ? answer(d) : 0; };
        views->open_resource_list();
        return views->resource_list();
    }
    void click(ResourceListWnd* w, int id) {
        auto* b = w->findChild<QPushButton*>(QString::number(id));
        ASSERT_TRUE(b && b->isEnabled()) << id;
        b->click();
    }
    bool enabled(ResourceListWnd* w, int id) {
        return w->findChild<QPushButton*>(QString::number(id))->isEnabled();
    }
    // An answer that types each name in turn and presses "&Ok", as long as the dialog stays.
    std::function<int(QDialog&)> typing(std::vector<std::string> names) {
        return [names](QDialog& d) {
            auto* edit = d.findChild<QLineEdit*>(QString::number(ResourceDialog::kNameField));
            for (const std::string& n : names) {
                edit->setText(QString::fromStdString(n));
                d.accept();
                if (d.result() == QDialog::Accepted) return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        };
    }
    const ViewState& st() { return views->state(); }

    CalendarDb db{store, ""};
    std::unique_ptr<ViewContainer> views;
    std::function<int(QDialog&)> answer;
};

TEST_F(ResourceList, RowsInIdOrderAndSelectionMakesTheListInRowOrder) {
    const uint32_t room = add("Room A");
    const uint32_t beamer = add("Beamer");
    ResourceListWnd* w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "VARNOLA - Resources");
    EXPECT_EQ(w->rows(), (QStringList{"Ann Smith", "Room A", "Beamer"}));
    QListWidget* list = w->list();
    EXPECT_TRUE(list->item(0)->isSelected());  // the user, as start-up leaves the list
    list->item(2)->setSelected(true);
    list->item(1)->setSelected(true);
    EXPECT_EQ(st().selected_resources, (std::vector<uint32_t>{kUser, room, beamer}));
    EXPECT_EQ(st().selected_names, (std::vector<std::string>{"Ann Smith", "Room A", "Beamer"}));
    save_grab(w, "resource_list");
    // Deselecting the user's own row takes the user out: the list may become empty.
    list->item(0)->setSelected(false);
    EXPECT_EQ(st().selected_resources, (std::vector<uint32_t>{room, beamer}));
    list->clearSelection();
    EXPECT_TRUE(st().selected_resources.empty());
    // A second 1514 raises the same window.
    views->open_resource_list();
    EXPECT_EQ(views->resource_list(), w);
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(ResourceList, AThousandResourcesFillTheListAndARefillKeepsItsPlace) {
    uint32_t last = 0;
    for (int i = 1; i <= 1000; ++i) last = add("Room " + std::to_string(i));
    ResourceListWnd* w = open();
    QListWidget* list = w->list();
    ASSERT_EQ(list->count(), 1001);
    EXPECT_EQ(w->rows().back(), "Room 1000");
    list->scrollToBottom();
    const int place = list->verticalScrollBar()->value();
    ASSERT_GT(place, 0);
    list->item(1000)->setSelected(true);
    EXPECT_EQ(st().selected_resources, (std::vector<uint32_t>{kUser, last}));
    // A Resource added elsewhere (1055): the list is filled again where it was.
    add("Room 1001");
    send_message(views.get(), msg::kResourcesChanged);
    EXPECT_EQ(list->count(), 1002);
    EXPECT_EQ(list->verticalScrollBar()->value(), place);
    EXPECT_TRUE(list->item(1000)->isSelected());
}

TEST_F(ResourceList, ThirtyTwoAreTakenAndOnlyABeyondShowsTheMessage) {
    for (int i = 0; i < 34; ++i) add("Room " + std::to_string(i));
    ResourceListWnd* w = open();
    QListWidget* list = w->list();
    ASSERT_EQ(list->count(), 35);
    for (int row = 1; row < 32; ++row) list->item(row)->setSelected(true);  // 32 with the user
    EXPECT_EQ(st().selected_resources.size(), 32u);
    EXPECT_TRUE(prompts.shown().empty());
    list->item(33)->setSelected(true);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().prompt.text,
              "Maximum 32 resources can be selected at any time.\nExtra selections ignored.");
    EXPECT_FALSE(list->item(33)->isSelected());
    ASSERT_EQ(st().selected_resources.size(), 32u);
    EXPECT_EQ(st().selected_resources.front(), kUser);
    EXPECT_EQ(st().selected_names.back(), "Room 30");  // rows 0..31 in row order
}

TEST_F(ResourceList, NewTakesTheNextIdAndRefusesBlankNames) {
    ResourceListWnd* w = open();
    answer = typing({"", "   ", "Room 1"});
    click(w, ResourceListWnd::kNew);
    ASSERT_EQ(prompts.shown().size(), 2u);  // the dialog stayed open twice
    EXPECT_EQ(prompts.last().prompt.text, "Invalid Resource name.");
    EXPECT_EQ(w->rows(), (QStringList{"Ann Smith", "Room 1"}));
    EXPECT_EQ(find_by_name(db, "Room 1", NameScope::ResourcesOnly), 0x81000006u);
    // A cancelled dialog adds nothing.
    answer = [](QDialog&) { return int(QDialog::Rejected); };
    click(w, ResourceListWnd::kNew);
    EXPECT_EQ(w->rows().size(), 2);
}

TEST_F(ResourceList, ALongPastedNameKeepsNinetyNineBytesOfWholeCharacters) {
    ResourceDialog d("");
    auto* edit = d.findChild<QLineEdit*>(QString::number(ResourceDialog::kNameField));
    struct Case {
        QString typed;
        size_t bytes;
    };
    const Case cases[] = {
        {QString(10000, QChar('x')), 99},
        {QString(10000, QChar(0xE9)), 98},  // é is two bytes: 49 whole ones
        {QStringLiteral("Room 1"), 6},
    };
    for (const Case& c : cases) {
        edit->setText(c.typed);
        const std::string name = d.name();
        EXPECT_EQ(name.size(), c.bytes);
        EXPECT_TRUE(QString::fromUtf8(name.data(), int(name.size())).toUtf8().toStdString() ==
                    name);
    }
}

TEST_F(ResourceList, EditAndDeleteActOnTheFocusedRowsIdNotItsName) {
    // A User named like the Resource, listed before it.
    put_record(0x40000006, "Room A");
    const uint32_t room = add("Room A");
    const uint32_t beamer = add("Beamer");
    state.selected_resources = {kUser, room};
    state.selected_names = {"Ann Smith", "Room A"};
    ResourceListWnd* w = open();
    ASSERT_EQ(w->rows(), (QStringList{"Ann Smith", "Room A", "Room A", "Beamer"}));
    QListWidget* list = w->list();
    // A User's row offers neither Edit nor Delete.
    list->setCurrentRow(1, QItemSelectionModel::NoUpdate);
    EXPECT_FALSE(enabled(w, ResourceListWnd::kEdit));
    EXPECT_FALSE(enabled(w, ResourceListWnd::kDelete));
    list->setCurrentRow(2, QItemSelectionModel::NoUpdate);
    answer = typing({"Room B"});
    click(w, ResourceListWnd::kEdit);
    ResourceRecord rec;
    ASSERT_TRUE(read_resource(db, 0x40000006, rec));
    EXPECT_EQ(rec.description, "Room A");
    ASSERT_TRUE(read_resource(db, room, rec));
    EXPECT_EQ(rec.description, "Room B");
    EXPECT_EQ(w->rows(), (QStringList{"Ann Smith", "Room A", "Room B", "Beamer"}));
    EXPECT_EQ(st().selected_names, (std::vector<std::string>{"Ann Smith", "Room B"}));
    EXPECT_TRUE(list->item(2)->isSelected());

    // Delete the selected Resource: it leaves the rows and the selected list.
    list->setCurrentRow(2, QItemSelectionModel::NoUpdate);
    prompts.clear();
    prompts.answer(mb::kAnswerYes);
    click(w, ResourceListWnd::kDelete);
    EXPECT_EQ(prompts.last().prompt.title, "WARNING");
    EXPECT_FALSE(read_resource(db, room, rec));
    EXPECT_TRUE(read_resource(db, 0x40000006, rec));
    EXPECT_TRUE(read_resource(db, beamer, rec));
    EXPECT_EQ(w->rows(), (QStringList{"Ann Smith", "Room A", "Beamer"}));
    EXPECT_EQ(st().selected_resources, (std::vector<uint32_t>{kUser}));
    EXPECT_EQ(st().selected_names, (std::vector<std::string>{"Ann Smith"}));

    // Closing the window empties its rows: that is no change of the selected list.
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(views->resource_list(), nullptr);
    EXPECT_EQ(st().selected_resources, (std::vector<uint32_t>{kUser}));
}

}  // namespace
}  // namespace varnola
