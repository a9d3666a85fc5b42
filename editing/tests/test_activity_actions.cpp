// Done and Delete of a listed occurrence over a small calendar with three Resources: which
// question comes when, what dialog 2041's and 2021's buttons do, and what is left stored.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <map>

#include "controls/tests/qt_test_support.h"
#include "editing/activity_actions.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "platform/record_store.h"
#include "platform/store_files.h"
#include "store/resources.h"
#include "store/tests/task_builders.h"
#include "views/editing_state.h"

namespace varnola {
namespace {

using testing::D;
using testing_support::app;

// Runs Done and Delete of a listed occurrence against a record store in a temporary folder and
// compares the stored records before and after. The fixture's SetUp builds the store, the user
// Anna, three Resources and the editing state. Its run_modal hook stands in for the modal loop: a
// step kept in `steps` under a dialog's number presses buttons on the dialog, and the hook hands
// its result back to the code under test. Message boxes go to the recording prompter, with answers
// queued before the call that asks. Buttons are found by number, since a control's object name is
// its number.
void click(QDialog& d, int id) {
    auto* b = d.findChild<QPushButton*>(QString::number(id));
    ASSERT_NE(b, nullptr) << "no button " << id << " in " << d.objectName().toStdString();
    b->click();
}

// GoogleTest builds a new fixture for each test, so the folder, the store, the prompts, the steps
// and the counters start fresh. The selected store instance and the program clock live outside it
// and have to be put back by TearDown.
class ListedActions : public ::testing::Test {
  public:
    void SetUp() override {
        app();
        // A writable array, because mkdtemp replaces the X's in place with the name it chose.
        char pattern[] = "/tmp/varnola-actions-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::filesystem::create_directories(dir + "/OBJ/CB");
        ASSERT_EQ(store.store_init(34, 34, 4), 0);
        for (int f : kCalendarSetOrder) ASSERT_EQ(store.set_create(calendar_file_def(f, dir)), 0);
        // The instance selected before is kept so that TearDown can select it again.
        previous = select_instance(&store);
        set_program_clock(&clock);
        CalendarDb db{store, dir};
        UserConfigRecord config;
        ASSERT_TRUE(create_setup_user(db, "Anna", config));
        // The order gives ids its meaning in the tests: ids[0] is Room 1, ids[1] the Projector,
        // ids[2] Bob. The rows of dialog 2021 are expected in the same order.
        for (const char* n : {"Room 1", "Projector", "Bob"}) {
            uint32_t id = 0;
            ASSERT_EQ(add_resource(db, n, kSetupUserId, &id), ResourceResult::Done);
            ids.push_back(id);
        }
        ViewState state;
        state.today = state.current = state.selection_start = state.selection_end = D(10, 5, 1993);
        state.user = kSetupUserId;
        state.selected_resources = {kSetupUserId};
        state.store = &store;
        state.calendar_dir = dir;
        take_calendar_state(editing, state);
        // Counts the opening, then runs the step for this number. A dialog without a step is
        // rejected, so one that a test did not plan for acts like Cancel instead of waiting for
        // input.
        editing.env.run_modal = [this](QDialog& d, int number) {
            ++opened[number];
            auto it = steps.find(number);
            if (it != steps.end())
                it->second(d);
            else
                d.reject();
            return d.result();
        };
        editing.hooks.reload_views = [this] { ++reloads; };
    }
    // The clock and the store are members of the fixture, so the global pointers to them are
    // replaced here, before the fixture is destroyed and they would dangle.
    void TearDown() override {
        set_program_clock(nullptr);
        select_instance(previous);
        std::filesystem::remove_all(dir);
    }

    // Stores the Activity for the Resources as `assigner` would; the last copy's serial.
    uint32_t add(TaskRecord r, const std::vector<uint32_t>& resources, std::string note = {},
                 uint32_t assigner = kSetupUserId) {
        // A copy of the context, so that acting as another assigner does not change the user that
        // editing.ctx holds for the rest of the test.
        ActivityContext as = editing.ctx;
        as.user = assigner;
        ActivityDraft d{std::move(r), std::move(note)};
        EXPECT_TRUE(add_activity(as, d, resources));
        return d.record.serial;
    }
    // Every stored task, raw, by serial.
    std::map<uint32_t, TaskRecord::Bytes> raw_tasks() {
        // Keyed by the four-byte serial at offset 2 and holding whole records, so two snapshots
        // compared with == show a changed byte, an added record or a lost one.
        std::map<uint32_t, TaskRecord::Bytes> out;
        EXPECT_EQ(store.set_open(calendar_file_def(kTasksFile, dir)), 0);
        TaskRecord::Bytes buf{};
        // Walks the serial index until a read returns non-zero. The one buffer is refilled by each
        // read, and its bytes are copied into the map before the next.
        for (int rc = store.read_first(kTaskSerialIndex, buf.data()); rc == 0;
             rc = store.read_next(kTaskSerialIndex, buf.data()))
            out[rec::get_u32(buf, 2)] = buf;
        store.set_close(calendar_file_def(kTasksFile, dir));
        return out;
    }
    int64_t notes() {
        store.set_open(calendar_file_def(kNoteFile, dir));
        int64_t n = store.record_count(kNoteFile);
        store.set_close(calendar_file_def(kNoteFile, dir));
        return n;
    }
    TaskRecord read(uint32_t serial) {
        ActivityDraft d;
        EXPECT_TRUE(read_activity(editing.ctx, serial, d, false)) << serial;
        return d.record;
    }
    std::vector<uint32_t> holders(uint32_t serial) {
        return group_resources(editing.ctx, read(serial));
    }
    // A weekly Schedule on Mondays 3, 10 and 17 May 1993.
    TaskRecord weekly() {
        // repeat_kind 1 is weekly and repeat_param 2 is Monday, counting Sunday as 1. With 3 May
        // as the first date and 17 May as the last, the rule has exactly three occurrences.
        TaskRecord r =
            testing::make_task(TaskRecord::kKindSchedule, D(3, 5, 1993), D(3, 5, 1993), "Standup");
        r.flags = TaskRecord::kFlagRepeats;
        r.repeat_kind = 1;
        r.repeat_param = 2;
        r.repeat_first = D(3, 5, 1993);
        r.repeat_last = D(17, 5, 1993);
        return r;
    }

    std::string dir;
    RecordStore store{system_file_io(), StoreOptions{10000, false}};
    RecordStore* previous = nullptr;
    RecordingPrompter prompts;
    // Declared after `prompts`, so it is destroyed first and does not outlive the prompter it
    // points to.
    ScopedPrompter scoped{&prompts};
    // The Done test expects this very moment, 14:25:31 on 10 May 1993, in the stored bytes.
    // Changing it here means changing the stamp checks there.
    OffsetClock clock{LocalMoment{1993, 5, 10, 14, 25, 31, 2}, false};
    ActivityEditing editing;
    std::vector<uint32_t> ids;  // Room 1, Projector, Bob
    std::map<int, std::function<void(QDialog&)>> steps;
    // Reading opened[n] for a dialog that was not opened inserts and returns 0, which the tests
    // use to show that it did not appear.
    std::map<int, int> opened;
    int reloads = 0;
};

TEST_F(ListedActions, DoneAsksThenStampsAndADoneOneGetsNothing) {
    const uint32_t s =
        add(testing::make_task(TaskRecord::kKindToDo, D(12, 5, 1993), D(12, 5, 1993), "Call"),
            {kSetupUserId});
    const auto before = raw_tasks();
    prompts.answer(mb::kAnswerNo);
    EXPECT_EQ(done_listed_activity(editing, read(s)), 0);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().prompt.title, "WARNING");
    EXPECT_EQ(raw_tasks(), before) << "No leaves every byte";
    EXPECT_EQ(reloads, 0);

    prompts.answer(mb::kAnswerYes);
    EXPECT_EQ(done_listed_activity(editing, read(s)), 1);
    const TaskRecord::Bytes b = raw_tasks().at(s);
    EXPECT_EQ(b[34], 0x11);
    // The date is packed as day, month and year from the low byte up: 10, 5 and 1993 give
    // 0x07C9050A. The time below is packed as seconds, minutes and hours: 31, 25 and 14 give
    // 0x000E191F.
    EXPECT_EQ(rec::get_u32(b, 159), uint32_t(10 | 5 << 8 | 1993 << 16));
    EXPECT_EQ(rec::get_u32(b, 163), uint32_t(31 | 25 << 8 | 14 << 16));
    EXPECT_EQ(reloads, 1);

    // Done again: nothing asked, nothing written.
    EXPECT_EQ(done_listed_activity(editing, read(s)), 0);
    EXPECT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(raw_tasks().at(s), b);
}

// The refusal comes before the step that opens dialog 2021, and the two commands differ: Done
// returns 0 without a word, Delete returns 0 after a beeping message.
TEST_F(ListedActions, SomeoneNeitherAssignerNorResourceIsRefused) {
    // Bob's copy, assigned by Room 1's owner: Anna is neither.
    const uint32_t s =
        add(testing::make_task(TaskRecord::kKindToDo, D(12, 5, 1993), D(12, 5, 1993), "Theirs"),
            {ids[2]}, "their note", ids[0]);
    const auto before = raw_tasks();
    EXPECT_EQ(done_listed_activity(editing, read(s)), 0);
    EXPECT_TRUE(prompts.shown().empty()) << "Done refuses silently";
    EXPECT_EQ(delete_listed_activity(editing, read(s)), 0);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_TRUE(prompts.last().prompt.beep);
    EXPECT_EQ(prompts.last().prompt.text,
              "Only the Assigner or the Resource itself can delete a Record !");
    EXPECT_EQ(raw_tasks(), before);
    EXPECT_EQ(opened[2021], 0);
    EXPECT_EQ(reloads, 0);
}

TEST_F(ListedActions, TheAssignerChoosesWhichCopiesGo) {
    struct Case {
        const char* what;
        std::function<void(QDialog&)> step;
        std::vector<uint32_t> left;  // holders afterwards, as indexes of ids (-1: Anna)
        int result;
    };
    const Case cases[] = {
        {"two of three picked",
         [](QDialog& d) {
             auto* list = d.findChild<QListWidget*>("282");
             ASSERT_NE(list, nullptr);
             // Rows 0 and 2 are Room 1 and Bob, so the Projector, index 1, is the copy expected to
             // stay.
             list->item(0)->setSelected(true);
             list->item(2)->setSelected(true);
             click(d, MultiResourceDeleteDialog::kDeleteSelection);
         },
         {1},
         1},
        {"all", [](QDialog& d) { click(d, MultiResourceDeleteDialog::kDeleteAll); }, {}, 1},
        {"cancel", [](QDialog& d) { click(d, 2); }, {0, 1, 2}, 0},
        {"selection of none", [](QDialog& d) { click(d, 284); }, {0, 1, 2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t s = add(
            testing::make_task(TaskRecord::kKindSchedule, D(12, 5, 1993), D(12, 5, 1993), "Review"),
            ids, "agenda");
        std::vector<std::pair<QString, uint32_t>> rows;
        QString text;
        // The step captures this round's locals by reference. That holds because it is run inside
        // the delete call below and replaced at the start of the next round.
        steps[2021] = [&](QDialog& d) {
            auto* list = d.findChild<QListWidget*>("282");
            // Rows are read before c.step presses a button. The user role of a row carries the
            // Resource's id, which ties the visible name to the copy that would go.
            for (int i = 0; i < list->count(); ++i)
                rows.emplace_back(list->item(i)->text(),
                                  list->item(i)->data(Qt::UserRole).toUInt());
            text = d.findChild<QLabel*>("281")->text();
            EXPECT_EQ(d.windowTitle(), "Varnola Warning");
            c.step(d);
        };
        const int64_t notes_before = notes();
        reloads = 0;
        EXPECT_EQ(delete_listed_activity(editing, read(s)), c.result);
        const std::vector<std::pair<QString, uint32_t>> expect_rows = {
            {"Room 1", ids[0]}, {"Projector", ids[1]}, {"Bob", ids[2]}};
        EXPECT_EQ(rows, expect_rows);
        EXPECT_EQ(text.toStdString(),
                  "The Schedule being deleted involves multiple resources. Please specify the "
                  "resources for which you want to delete the Schedule.");
        // What is left of the group, looked up through a copy that surely survives or not.
        std::vector<uint32_t> left;
        // Goes through every stored task instead of the group of `s`, because the copy with that
        // serial may be among the deleted ones.
        for (auto& [serial, bytes] : raw_tasks()) {
            TaskRecord r;
            ASSERT_TRUE(decode_task(bytes, r));
            if (r.description == "Review") left.push_back(r.resource);
        }
        std::vector<uint32_t> expect;
        for (uint32_t i : c.left) expect.push_back(ids[i]);
        EXPECT_EQ(left, expect);
        // Three copies were added with a note each. With one copy left the count drops by 3 - 1 =
        // 2; after Cancel it drops by 3 - 3 = 0.
        EXPECT_EQ(notes(), notes_before - int64_t(3 - c.left.size())) << "each copy's note goes";
        EXPECT_EQ(reloads, c.result);
        EXPECT_TRUE(prompts.shown().empty());
        // Clear the rest for the next case.
        for (auto& [serial, bytes] : raw_tasks()) {
            // The loop runs over a snapshot, so it still meets serials that delete_group removed
            // along with an earlier copy. A failed read just skips those.
            ActivityDraft d;
            if (read_activity(editing.ctx, serial, d, false)) delete_group(editing.ctx, d.record);
        }
    }
}

TEST_F(ListedActions, ARepeatIsAskedAboutFirst) {
    const uint32_t s = add(weekly(), {kSetupUserId});
    prompts.answer(mb::kAnswerNo);
    TaskRecord occurrence = read(s);
    // Moves the dates of the copy in memory to the second Monday, as a listed occurrence would
    // have them. The stored series still starts on 3 May.
    occurrence.start_date = occurrence.stop_date = D(10, 5, 1993);
    EXPECT_EQ(delete_listed_activity(editing, occurrence), 0);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().prompt.text,
              "The Schedule being deleted is a recurring Schedule.\nDeleting it will cause ALL "
              "the instances of this Schedule to be deleted.\nOk to delete ?\n");
    EXPECT_EQ(prompts.last().prompt.title, "WARNING");
    EXPECT_EQ(raw_tasks().size(), 1u);

    // Yes, then the confirmation of the copy itself (792), Yes: the whole series goes.
    prompts.answer(mb::kAnswerYes);
    prompts.answer(mb::kAnswerYes);
    EXPECT_EQ(delete_listed_activity(editing, occurrence), 1);
    EXPECT_EQ(prompts.shown().size(), 3u);
    EXPECT_TRUE(raw_tasks().empty());
}

TEST_F(ListedActions, MarkFirstMarkAllAndCancelOfASeries) {
    const uint32_t s = add(weekly(), {kSetupUserId});
    TaskRecord occurrence = read(s);
    // The occurrence handed in is the third one, 17 May, so the checks below can tell marking the
    // first of the series from marking the one that was listed.
    occurrence.start_date = occurrence.stop_date = D(17, 5, 1993);

    steps[2041] = [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Varnola - Warning");
        click(d, 2);
    };
    const auto before = raw_tasks();
    EXPECT_EQ(done_listed_activity(editing, occurrence), 0);
    EXPECT_EQ(raw_tasks(), before);

    steps[2041] = [](QDialog& d) { click(d, DoneRepeatDialog::kMarkFirst); };
    EXPECT_EQ(done_listed_activity(editing, occurrence), 1);
    TaskRecord r = read(s);
    // Mark First drops 3 May, the first of the series, not the listed 17 May: the rule and the
    // start date both move one week on to 10 May, and the record is not done.
    EXPECT_EQ(r.repeat_first, D(10, 5, 1993));
    EXPECT_EQ(r.start_date, D(10, 5, 1993));
    EXPECT_FALSE(r.is_done());

    steps[2041] = [](QDialog& d) { click(d, DoneRepeatDialog::kMarkAll); };
    EXPECT_EQ(done_listed_activity(editing, occurrence), 1);
    r = read(s);
    EXPECT_TRUE(r.is_done());
    // `occurrence` was read when the series still began on 3 May. The stored 10 May survives, so
    // the dates of the outdated copy are not written back.
    EXPECT_EQ(r.repeat_first, D(10, 5, 1993));
    EXPECT_EQ(opened[2041], 3);
    EXPECT_TRUE(prompts.shown().empty()) << "no 791 after the repeat step";
    // Two reloads for three openings: Cancel changed nothing and so did not refresh the views.
    EXPECT_EQ(reloads, 2);
}

// Ok in the dialog of a done Activity rewrites its kind byte: the Done bit and stamp stay.
TEST_F(ListedActions, EditingADoneActivityKeepsItDone) {
    const std::pair<uint8_t, int> kinds[] = {{TaskRecord::kKindSchedule, 2025},
                                             {TaskRecord::kKindToDo, 2009},
                                             {TaskRecord::kKindEvent, 2030}};
    for (auto [kind, dialog] : kinds) {
        SCOPED_TRACE(dialog);
        const uint32_t s = add(testing::make_task(kind, D(12, 5, 1993), D(12, 5, 1993), "Finished"),
                               {kSetupUserId});
        prompts.answer(mb::kAnswerYes);
        ASSERT_EQ(done_listed_activity(editing, read(s)), 1);
        const TaskRecord::Bytes done = raw_tasks().at(s);
        steps[dialog] = [](QDialog& d) { d.accept(); };
        open_activity_for_editing(editing, read(s),
                                  kEditKeepResources | kEditKeepNote | kEditWrite);
        const TaskRecord::Bytes after = raw_tasks().at(s);
        EXPECT_EQ(after[34], kind | TaskRecord::kKindDone);
        // Bytes 159 to 166 are the two four-byte stamps, the date at 159 and the time at 163. Ok
        // on the open dialog must carry them over unchanged.
        for (size_t i = 159; i < 167; ++i) EXPECT_EQ(after[i], done[i]) << "stamp byte " << i;
    }
}

}  // namespace
}  // namespace varnola
