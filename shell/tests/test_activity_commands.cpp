// The Activity dialogs from the running main window: the Create commands, an icon drop on a
// day and the day list popup's edit choice open them, and Ok stores what they show.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include "shell/activity_commands.h"
#include "shell/main_window.h"
#include "shell/view_wiring.h"
#include "editing/activity_dialogs.h"
#include "views/tests/view_fixture.h"
#include "views/view_container.h"

namespace varnola {
namespace {

using testing::D;
using testing::kUser;

class ActivityCommandsTest : public testing::ViewFixture {
  protected:
    // Acts on the modal dialog once it is open, then presses its Ok (the step may close it).
    void when_open(const char* number, std::function<void(QDialog&)> step) {
        QTimer::singleShot(0, [this, number, step] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || d->objectName() != number) {
                seen.push_back(d ? d->objectName().toStdString() : "none");
                if (d) d->reject();
                return;
            }
            seen.push_back(number);
            step(*d);
            if (d->isVisible()) d->accept();
        });
    }
    std::vector<TaskRecord> stored() {
        std::vector<TaskRecord> out;
        scan_activities(ctx, kUser, 0x07, D(1, 1, 1993), D(31, 12, 1993), [&](const TaskRecord& r) {
            out.push_back(r);
            return 1;
        });
        return out;
    }
    std::vector<std::string> seen;
};

TEST_F(ActivityCommandsTest, CreateDropAndEditOpenTheDialogs) {
    state.start_at(D(10, 5, 1993));
    MainWindowContext context;
    MainWindow window(context);
    auto* container = new ViewContainer(state);
    attach_view_container(window, container);
    ActivityCommands commands(window, *container);

    when_open("2025", [](QDialog& d) { d.findChild<QLineEdit*>("965")->setText("Budget"); });
    window.dispatch(1512);  // Ctrl+S
    when_open("2030", [](QDialog& d) { d.findChild<QLineEdit*>("830")->setText("Fair"); });
    container->prepare_from_block(DateDropBlock::whole_day(D(20, 5, 1993)), NewKind::Event);
    when_open("2009", [](QDialog& d) { d.findChild<QLineEdit*>("1020")->setText("Call"); });
    window.dispatch(1511);
    EXPECT_EQ(seen, (std::vector<std::string>{"2025", "2030", "2009"}));
    std::vector<TaskRecord> all = stored();
    ASSERT_EQ(all.size(), 3u);
    std::map<std::string, TaskRecord> by_text;
    for (const TaskRecord& r : all) by_text[r.description] = r;
    EXPECT_EQ(by_text["Budget"].kind, TaskRecord::kKindSchedule);
    EXPECT_EQ(by_text["Budget"].start_date, D(10, 5, 1993));
    EXPECT_EQ(by_text["Fair"].kind, TaskRecord::kKindEvent);
    EXPECT_EQ(by_text["Fair"].start_date, D(20, 5, 1993));
    EXPECT_EQ(by_text["Call"].kind, TaskRecord::kKindToDo);

    // The popup's edit choice opens the stored Schedule; Cancel changes nothing.
    DayBoxEntry entry;
    entry.serial = by_text["Budget"].serial;
    entry.start_date = entry.stop_date = D(10, 5, 1993);
    when_open("2025", [](QDialog& d) {
        auto* text = d.findChild<QLineEdit*>("965");
        EXPECT_EQ(text->text(), "Budget");
        text->setText("Budget review");
    });
    container->on_day_box_choice(entry, DayBoxAction::Edit, D(10, 5, 1993));
    when_open("2025", [](QDialog& d) { d.reject(); });
    container->on_day_box_choice(entry, DayBoxAction::Edit, D(10, 5, 1993));
    ActivityDraft after;
    ASSERT_TRUE(read_activity(ctx, entry.serial, after, false));
    EXPECT_EQ(after.record.description, "Budget review");
    EXPECT_EQ(after.record.mark, 6957);  // the changed Schedule went through the conflict check
    EXPECT_EQ(by_text["Budget"].mark, 6957);
    EXPECT_EQ(seen.size(), 5u);
}

}  // namespace
}  // namespace varnola
