// The Activity dialogs over a small calendar: what Ok stores, byte for byte, for new and
// changed Schedules, ToDos and Events, and the rules the dialogs keep while the user types.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <functional>
#include <map>

#include "controls/cbutton_wnd.h"
#include "controls/date_wnd.h"
#include "controls/int_spin_wnd.h"
#include "controls/tests/qt_test_support.h"
#include "controls/time_sel_bar.h"
#include "controls/time_wnd.h"
#include "dates/caldate.h"
#include "dates/clock_time.h"
#include "editing/activity_editing.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "platform/record_store.h"
#include "platform/store_files.h"
#include "store/record_codec.h"
#include "store/resources.h"
#include "store/store_ops.h"
#include "store/tests/task_builders.h"
#include "views/date_drop.h"
#include "views/editing_state.h"

namespace varnola {
namespace {

using testing_support::app;
using testing_support::save_grab;

using testing::D;
ClockTime T(int h, int m) { return ClockTime{0, uint8_t(m), uint8_t(h), 0}; }

// Uses EXPECT because an ASSERT cannot stand in a function that returns a value. A missing control
// is thus reported with its number and its dialog before the caller gets the null pointer.
template <class W = QWidget>
W* find(QWidget* in, int id) {
    W* w = in->findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << "no control " << id << " in " << in->objectName().toStdString();
    return w;
}

// Presses a check button's button part (id + 1) or its square (id).
void press(CButtonWnd* b, bool button_part) { emit b->command(b->id() + (button_part ? 1 : 0)); }

// Unlike a bare dialog test, the fixture keeps both `state`, from which new Activities are
// prepared, and `editing`, which the commands use. take_calendar_state carries the first into the
// second, so a test that changes the selection or adds Resources calls it again.
class ActivityDialogs : public ::testing::Test {
  public:
    void SetUp() override {
        app();
        // mkdtemp fills in the X's in place, which needs a writable array and not a string
        // literal.
        char pattern[] = "/tmp/varnola-edit-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::filesystem::create_directories(dir + "/OBJ/CB");
        ASSERT_EQ(store.store_init(34, 34, 4), 0);
        for (int f : kCalendarSetOrder) ASSERT_EQ(store.set_create(calendar_file_def(f, dir)), 0);
        // The earlier instance is remembered here because the selection is global and TearDown has
        // to restore it.
        previous = select_instance(&store);
        set_program_clock(&clock);
        CalendarDb db{store, dir};
        UserConfigRecord config;
        ASSERT_TRUE(create_setup_user(db, "Anna", config));
        // The tests rely on this order both for ids and for the rows of the Resource lists: row 0
        // is Room 1, row 1 the Projector, row 2 Bob.
        for (const char* n : {"Room 1", "Projector", "Bob"}) {
            uint32_t id = 0;
            ASSERT_EQ(add_resource(db, n, kSetupUserId, &id), ResourceResult::Done);
            ids.push_back(id);
        }
        state.today = state.current = state.selection_start = state.selection_end = D(10, 5, 1993);
        state.user = kSetupUserId;
        state.selected_resources = {kSetupUserId};
        state.store = &store;
        state.calendar_dir = dir;
        state.config.dialog_defaults = 0;  // notes hidden, new Activities not private
        take_calendar_state(editing, state);
        // Row numbers in the alarm tests refer to this list: row 1 is Chimes.
        editing.env.tunes = {"Bond", "Chimes", "Reveille"};
        // Every dialog is driven by the step queued for its number, then closed as Ok would.
        editing.env.run_modal = [this](QDialog& d, int number) {
            ++opened[number];
            auto it = steps.find(number);
            if (it != steps.end()) {
                // The step is copied before it runs. A step that assigned or erased its own entry
                // in `steps` would otherwise destroy the function being executed.
                auto step = it->second;
                step(d);
            } else {
                // Without a step the dialog is accepted, so a test that clears `steps` gets Ok
                // without a change from whatever dialog opens.
                d.accept();
            }
            return d.result();
        };
        editing.hooks.reload_views = [this] { ++reloads; };
    }
    // The global clock and store pointers are taken off the fixture's members before those are
    // destroyed.
    void TearDown() override {
        set_program_clock(nullptr);
        select_instance(previous);
        std::filesystem::remove_all(dir);
    }

    // Built from `state` and not from `editing`, so a change to state.config takes effect at the
    // next call without take_calendar_state. The day is state.current, 10 May 1993.
    PreparedActivity prepared(NewKind kind) {
        return prepare_new_activity(DateDropBlock::whole_day(state.current), kind, state);
    }

    // Every stored task, raw, by serial.
    std::map<uint32_t, TaskRecord::Bytes> raw_tasks() {
        // The map holds full records by serial, so comparing two of them shows a change anywhere
        // in the tasks, including a record added or removed.
        std::map<uint32_t, TaskRecord::Bytes> out;
        EXPECT_EQ(store.set_open(calendar_file_def(kTasksFile, dir)), 0);
        TaskRecord::Bytes buf{};
        for (int rc = store.read_first(kTaskSerialIndex, buf.data()); rc == 0;
             rc = store.read_next(kTaskSerialIndex, buf.data()))
            out[rec::get_u32(buf, 2)] = buf;
        store.set_close(calendar_file_def(kTasksFile, dir));
        return out;
    }
    std::vector<TaskRecord> tasks() {
        std::vector<TaskRecord> out;
        // The map yields rising serials, so the records come in that order. Tests that compare the
        // list of holders, or take the last record as the newest, depend on it.
        for (auto& [serial, bytes] : raw_tasks()) {
            TaskRecord r;
            EXPECT_TRUE(decode_task(bytes, r));
            out.push_back(r);
        }
        return out;
    }
    std::string note_of(const TaskRecord& r) {
        ActivityDraft d;
        EXPECT_TRUE(read_activity(editing.ctx, r.serial, d, true));
        return d.note_text;
    }

    std::string dir;
    RecordStore store{system_file_io(), StoreOptions{10000, false}};
    RecordStore* previous = nullptr;
    RecordingPrompter prompts;
    ScopedPrompter scoped{&prompts};
    // The date of this clock, 10 May 1993, is what the test of a new Schedule expects as its
    // creation date.
    OffsetClock clock{LocalMoment{1993, 5, 10, 9, 44, 59, 2}, false};
    ViewState state;
    ActivityEditing editing;
    std::vector<uint32_t> ids;  // Room 1, Projector, Bob
    std::map<int, std::function<void(QDialog&)>> steps;
    std::map<int, int> opened;
    int reloads = 0;
};

// The stop goes in first. Should it land at or before the old start, the dialog pushes the start
// back, and the start set next replaces that value. With the start before the stop, the second
// step leaves the stop alone.
void set_times(QDialog& d, ClockTime start, ClockTime stop) {
    auto* a = find<TimeWnd>(&d, ScheduleDialog::kStartTime);
    auto* b = find<TimeWnd>(&d, ScheduleDialog::kStopTime);
    b->set_time(stop);
    // set_time only fills the field; the emitted signal stands for the user finishing the entry
    // and makes the dialog adjust the other end.
    emit b->time_completed(stop);
    a->set_time(start);
    emit a->time_completed(start);
}

// Reads the raw bytes and not the decoded record, so the place and form of each field in the file
// are fixed too, independent of the decoder.
TEST_F(ActivityDialogs, NewScheduleIsStoredWithTheTypedBytes) {
    steps[2025] = [](QDialog& d) {
        find<QLineEdit>(&d, ScheduleDialog::kDescription)->setText("Budget");
        set_times(d, T(9, 0), T(10, 30));
        // From 9:00 to 10:30 is 90 minutes, shown as one hour and 30 minutes.
        EXPECT_EQ(find<QLabel>(&d, ScheduleDialog::kDuration)->text(), "1 H  30 M ");
        d.accept();
    };
    ASSERT_EQ(add_new_activity(editing, prepared(NewKind::Schedule)), 1);
    auto raw = raw_tasks();
    ASSERT_EQ(raw.size(), 1u);
    const TaskRecord::Bytes& b = raw.begin()->second;
    EXPECT_EQ(rec::get_u32(b, 10), kSetupUserId);  // Resource
    EXPECT_EQ(rec::get_u32(b, 26), kSetupUserId);  // assigner
    EXPECT_NE(rec::get_u32(b, 18), 0u);            // a new group
    EXPECT_EQ(b[34], 0x02);
    const char* text = "Budget";
    // The description starts at offset 35, and each of its bytes is stored through rotate_right2.
    // Six letters end at 40, so the terminating zero stands at 41.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(b[35 + i], rec::rotate_right2(uint8_t(text[i]))) << i;
    EXPECT_EQ(b[41], 0);
    // Four four-byte fields follow each other: start time at 135, start date at 139, stop time at
    // 143 and stop date at 147.
    EXPECT_EQ(rec::get_u32(b, 135), time_value(T(9, 0)));
    EXPECT_EQ(rec::get_u32(b, 139), date_value(D(10, 5, 1993)));
    EXPECT_EQ(rec::get_u32(b, 143), time_value(T(10, 30)));
    EXPECT_EQ(rec::get_u32(b, 147), date_value(D(10, 5, 1993)));
    EXPECT_EQ(rec::get_u32(b, 207), date_value(D(10, 5, 1993)));  // created on
    // Detect Conflicts opened checked for the new Schedule: 0x04 cleared, no alarm, no repeat.
    EXPECT_EQ(b[194], 0x00);
    EXPECT_EQ(rec::get_u32(b, 188), 0u);
    EXPECT_EQ(reloads, 1);
}

// A save the store refuses is said and leaves the dialog open with what was typed; Ok once
// the store takes it stores the Activity once.
TEST_F(ActivityDialogs, ASaveTheStoreRefusesKeepsTheDialogOpenWithTheInput) {
    // The real folder is kept in a copy, because the step below points the context elsewhere while
    // the dialog is open and must be able to switch it back.
    const std::string real = editing.ctx.calendar_dir;
    const std::string no_sets = dir + "/no_sets";  // a folder the tasks set cannot open in
    std::filesystem::create_directories(no_sets);
    steps[2025] = [&](QDialog& d) {
        find<QLineEdit>(&d, ScheduleDialog::kDescription)->setText("Budget");
        editing.ctx.calendar_dir = no_sets;
        d.accept();
        // A result of 0 here means that the dialog has not been finished: accept() returned
        // without closing it.
        EXPECT_EQ(d.result(), 0) << "the dialog closed on a refused save";
        EXPECT_EQ(find<QLineEdit>(&d, ScheduleDialog::kDescription)->text(), "Budget");
        ASSERT_FALSE(prompts.shown().empty());
        EXPECT_NE(prompts.last().prompt.text.find("Error "), std::string::npos);
        // raw_tasks opens the sets in `dir`, not in the context's folder, so it looks at the real
        // calendar even while saving is directed elsewhere.
        EXPECT_TRUE(raw_tasks().empty());
        editing.ctx.calendar_dir = real;
        // The same open dialog is confirmed again with the text still in it. One record at the end
        // shows that the refused attempt left nothing behind.
        d.accept();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    };
    EXPECT_EQ(add_new_activity(editing, prepared(NewKind::Schedule)), 1);
    EXPECT_EQ(raw_tasks().size(), 1u);
}

// Zero and negative spans both read "0 Minute", and the plural begins at 2. From 60 minutes on,
// the hour and minute parts are both written even when zero; from 1440 a day part comes in front,
// as in 1440, which gives one day, zero hours and zero minutes.
TEST_F(ActivityDialogs, DurationTexts) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0 Minute"},       {1, "1 Minute"},          {45, "45 Minutes"},
        {59, "59 Minutes"},    {60, "1 H  0 M "},        {90, "1 H  30 M "},
        {1439, "23 H  59 M "}, {1440, "1 D  0 H  0 M "}, {2 * 1440 + 180, "2 D  3 H  0 M "},
        {-5, "0 Minute"},
    };
    for (auto [minutes, text] : cases) EXPECT_EQ(duration_text(minutes), text) << minutes;

    // The dialog shows them for its span, also across days.
    // Typing cannot make the ends meet on one day (each end pushes the other); a stored
    // record can.
    TaskRecord zero = prepared(NewKind::Schedule).record;
    zero.stop_time = zero.start_time;
    ScheduleDialog d({zero, ""}, {kSetupUserId}, false, editing.env);
    EXPECT_EQ(d.duration(), "0 Minute");
    auto* stop_date = find<DateWnd>(&d, ScheduleDialog::kStopDate);
    stop_date->set_date(D(12, 5, 1993));
    emit stop_date->date_completed(D(12, 5, 1993));
    auto* stop = find<TimeWnd>(&d, ScheduleDialog::kStopTime);
    stop->set_time(T(12, 0));
    emit stop->time_completed(T(12, 0));
    // The prepared Schedule starts at 9:00 on 10 May, so a stop at 12:00 on 12 May is two days and
    // three hours later, 3060 minutes. The day part shows that the dates count and not just the
    // times.
    EXPECT_EQ(d.duration(), "2 D  3 H  0 M ");
}

// An end that reaches or passes the other carries it along, so the span cannot become empty or
// negative. A move that stays inside the span leaves the other end alone.
TEST_F(ActivityDialogs, MovingOneEndPastTheOtherMovesIt) {
    ScheduleDialog d({prepared(NewKind::Schedule).record, ""}, {kSetupUserId}, false, editing.env);
    auto* start = find<TimeWnd>(&d, ScheduleDialog::kStartTime);
    auto* stop = find<TimeWnd>(&d, ScheduleDialog::kStopTime);
    auto* start_date = find<DateWnd>(&d, ScheduleDialog::kStartDate);
    auto* stop_date = find<DateWnd>(&d, ScheduleDialog::kStopDate);
    set_times(d, T(9, 0), T(10, 0));
    struct Case {
        bool move_start;
        ClockTime to;
        ClockTime start, stop;
    } cases[] = {
        {true, T(11, 0), T(11, 0), T(12, 0)},   // past the stop: an hour after the new start
        {true, T(12, 0), T(12, 0), T(13, 0)},   // onto the stop
        {false, T(12, 0), T(11, 0), T(12, 0)},  // stop onto the start: an hour before
        {false, T(10, 0), T(9, 0), T(10, 0)},   // stop before the start
        {true, T(9, 30), T(9, 30), T(10, 0)},   // inside the span: the stop stays
    };
    // The cases run on one dialog and build on each other: 9 to 10 becomes 11 to 12, then 12 to
    // 13, back to 11 to 12, then 9 to 10, and last 9:30 to 10. Reordering them changes the
    // expected values.
    for (const Case& c : cases) {
        TimeWnd* f = c.move_start ? start : stop;
        f->set_time(c.to);
        emit f->time_completed(c.to);
        EXPECT_EQ(start->time(), c.start) << int(c.to.hour) << ":" << int(c.to.minute);
        EXPECT_EQ(stop->time(), c.stop) << int(c.to.hour) << ":" << int(c.to.minute);
    }
    // A start late in the day carries the stop into the next day.
    set_times(d, T(22, 0), T(23, 30));
    // The span is 90 minutes here, from 22:00 to 23:30. The start lands on the stop, and 23:30
    // plus the same 90 minutes is 01:00 on 11 May, so both the stop's time and its date change.
    start->set_time(T(23, 30));
    emit start->time_completed(T(23, 30));
    EXPECT_EQ(stop_date->date(), D(11, 5, 1993));
    EXPECT_EQ(stop->time(), T(1, 0));
    // A start date after the stop date takes the stop date with it.
    start_date->set_date(D(20, 5, 1993));
    emit start_date->date_completed(D(20, 5, 1993));
    EXPECT_EQ(stop_date->date(), D(20, 5, 1993));
}

// A refused Ok shows a message and leaves the dialog unfinished, which reads as Rejected. The same
// dialog can therefore be corrected and confirmed again, as the steps below do.
TEST_F(ActivityDialogs, OkIsRefusedWithoutDescriptionOrAssignment) {
    ScheduleDialog d({prepared(NewKind::Schedule).record, ""}, {kSetupUserId}, false, editing.env);
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().prompt.text, "No Activity description !\nPlease enter description.");
    EXPECT_EQ(prompts.last().prompt.title, "VARNOLA - Error");

    find<QLineEdit>(&d, ScheduleDialog::kDescription)->setText("Budget");
    // With Self off and Resources not checked, nobody would hold the Activity. The description is
    // filled in by now, so the message must be the one about the assignment.
    find<QCheckBox>(&d, ScheduleDialog::kSelf)->setChecked(false);
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(prompts.last().prompt.text, kNoAssignmentText);

    // Nothing stored, no reload: the Event dialog refuses the same way.
    steps[2030] = [](QDialog& d) {
        find<QLineEdit>(&d, EventDialog::kDescription)->setText("Fair");
        find<QCheckBox>(&d, EventDialog::kSelf)->setChecked(false);
        d.accept();
        EXPECT_EQ(d.result(), QDialog::Rejected);
        // The refusal left the dialog open, so the step closes it itself. The command then returns
        // 0, as for Cancel.
        d.reject();
    };
    EXPECT_EQ(add_new_activity(editing, prepared(NewKind::Event)), 0);
    EXPECT_EQ(prompts.last().prompt.text, kNoAssignmentText);
    EXPECT_TRUE(raw_tasks().empty());
    EXPECT_EQ(reloads, 0);
}

// The limit counts UTF-8 bytes, not characters. In the record the text runs from offset 35 to the
// start time at 135, which is 100 bytes: 99 for the text and one for the terminating zero.
TEST_F(ActivityDialogs, DescriptionKeepsAtMost99BytesOfUtf8) {
    ScheduleDialog d({prepared(NewKind::Schedule).record, ""}, {kSetupUserId}, false, editing.env);
    auto* edit = find<QLineEdit>(&d, ScheduleDialog::kDescription);
    // Goes in through insert, a different way into the field than setText below; the limit has to
    // hold for both.
    edit->insert(QString(10000, 'x'));  // as a paste arrives
    EXPECT_EQ(edit->text().toUtf8().size(), 99);
    // Each é takes two bytes: 49 of them make 98, and a fiftieth would make 100. The result is 98
    // and not 99 because a character is not cut in half.
    edit->setText(QString(60, QChar(0xE9)));  // two bytes each: 49 fit, never half of one
    EXPECT_EQ(edit->text().toUtf8().size(), 98);
    // Three bytes each, so 33 characters fill the 99 bytes exactly and the other seven are
    // dropped.
    edit->setText(QString::fromUtf8("\xE2\x82\xAC").repeated(40));  // three bytes each
    EXPECT_EQ(edit->text().toUtf8().size(), 99);
    // The same limit for a plain string outside the field: 150 bytes are cut to 99.
    EXPECT_EQ(fit_description(std::string(150, 'a')).size(), 99u);
}

// An Activity is stored as one record per holder, tied together by a common group number. Here the
// user and two selected Resources give three records.
TEST_F(ActivityDialogs, ThreeResourcesAndANoteGiveThreeCopiesInOneGroup) {
    steps[2025] = [this](QDialog& d) {
        find<QLineEdit>(&d, ScheduleDialog::kDescription)->setText("Planning");
        find<QCheckBox>(&d, ScheduleDialog::kResources)->setChecked(true);
        auto* list = find<QListWidget>(&d, ScheduleDialog::kList);
        EXPECT_TRUE(list->isEnabled());
        // The user is not in the list, which holds the three others; the Self box stands for the
        // user and is still checked here.
        ASSERT_EQ(list->count(), 3);
        list->item(0)->setSelected(true);  // Room 1
        list->item(2)->setSelected(true);  // Bob
        auto* notes = find<QPushButton>(&d, ScheduleDialog::kShowNotes);
        // The notes start hidden because dialog_defaults is 0. The click shows them, and the
        // button's text changes to offer hiding them.
        notes->click();
        EXPECT_EQ(notes->text(), "Hide &Notes");
        find<QPlainTextEdit>(&d, ScheduleDialog::kNotes)->setPlainText("Bring figures");
        d.accept();
        (void)this;
    };
    ASSERT_EQ(add_new_activity(editing, prepared(NewKind::Schedule)), 1);
    std::vector<TaskRecord> all = tasks();
    ASSERT_EQ(all.size(), 3u);
    std::vector<uint32_t> holders;
    std::set<uint32_t> notes;
    for (const TaskRecord& r : all) {
        EXPECT_EQ(r.group, all[0].group);
        EXPECT_EQ(r.description, "Planning");
        EXPECT_EQ(note_of(r), "Bring figures");
        EXPECT_EQ(r.mark, 1);  // the notes changed
        notes.insert(r.note);
        holders.push_back(r.resource);
    }
    // Three different note numbers: the copies have the same text, but each owns its own note
    // record, so deleting one copy can take its note along without touching the others.
    EXPECT_EQ(notes.size(), 3u);
    // In serial order the user's copy comes first, then Room 1 and Bob. The Projector, row 1, was
    // not selected.
    EXPECT_EQ(holders, (std::vector<uint32_t>{kSetupUserId, ids[0], ids[2]}));
}

TEST_F(ActivityDialogs, EveryResourceSelectedIsTaken) {
    CalendarDb db{store, dir};
    for (int i = 0; i < 57; ++i) {
        uint32_t id = 0;
        ASSERT_EQ(add_resource(db, "Desk " + std::to_string(i), kSetupUserId, &id),
                  ResourceResult::Done);
    }
    // env.others was filled in SetUp, before these 57 were added, so the state is taken over
    // again. With the three from SetUp that makes 60.
    take_calendar_state(editing, state);
    ASSERT_EQ(editing.env.others.size(), 60u);
    EventDialog d({prepared(NewKind::Event).record, ""}, {kSetupUserId}, false, editing.env);
    find<QLineEdit>(&d, EventDialog::kDescription)->setText("Move");
    find<QCheckBox>(&d, EventDialog::kResources)->setChecked(true);
    find<QListWidget>(&d, EventDialog::kList)->selectAll();
    d.accept();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    // The 60 selected Resources plus the user, who counts through the Self box.
    EXPECT_EQ(d.assignment().size(), 61u);
    // The assignment comes out in ascending order of the ids, with the user merged in and not put
    // at the end.
    EXPECT_TRUE(std::is_sorted(d.assignment().begin(), d.assignment().end()));
}

// Adds a Schedule for the user and the three Resources through the dialog; returns a copy.
TaskRecord add_shared(ActivityDialogs* t, std::map<int, std::function<void(QDialog&)>>& steps,
                      ActivityEditing& editing, const PreparedActivity& p,
                      const std::string& note) {
    // Captures the note by value, so the step does not depend on the parameter of this call.
    // selectAll takes the three Resources, which with the user gives four copies.
    steps[2025] = [note](QDialog& d) {
        find<QLineEdit>(&d, ScheduleDialog::kDescription)->setText("Review");
        find<QCheckBox>(&d, ScheduleDialog::kResources)->setChecked(true);
        find<QListWidget>(&d, ScheduleDialog::kList)->selectAll();
        if (!note.empty())
            find<QPlainTextEdit>(&d, ScheduleDialog::kNotes)->setPlainText(note.c_str());
        d.accept();
    };
    EXPECT_EQ(add_new_activity(editing, p), 1);
    // Removes the step, so a dialog opened later does not type "Review" again.
    steps.erase(2025);
    for (const TaskRecord& r : t->tasks())
        if (r.resource == kSetupUserId) return r;
    ADD_FAILURE() << "no copy for the user";
    return {};
}

// Three edits follow each other on one group: a Projector taken out with new text and times, a
// note emptied, and an assignment change that is cancelled in the second dialog.
TEST_F(ActivityDialogs, EditingChangesEveryCopyAndAsksAboutResources) {
    TaskRecord first = add_shared(this, steps, editing, prepared(NewKind::Schedule), "Old");
    ASSERT_EQ(tasks().size(), 4u);
    steps[2025] = [this](QDialog& d) {
        auto* desc = find<QLineEdit>(&d, ScheduleDialog::kDescription);
        EXPECT_EQ(desc->text(), "Review");
        EXPECT_TRUE(find<QCheckBox>(&d, ScheduleDialog::kSelf)->isChecked());
        // The Repeat button is there for a new Activity and hidden for a stored one.
        EXPECT_TRUE(find<CButtonWnd>(&d, ScheduleDialog::kRepeat)->isHidden());
        auto* list = find<QListWidget>(&d, ScheduleDialog::kList);
        EXPECT_EQ(list->selectedItems().size(), 3);
        // Dropping a Resource from the list is what brings up dialog 2005 after Ok; the second
        // edit keeps the assignment and is not asked about.
        list->item(1)->setSelected(false);  // the Projector goes
        desc->setText("Review 2");
        set_times(d, T(14, 0), T(15, 0));
        d.accept();
    };
    int asked = 0;
    steps[2005] = [&](QDialog& d) {
        ++asked;
        EXPECT_EQ(find<QLabel>(&d, ResourceChangeDialog::kTitle)->text(),
                  "You are attempting to Delete/Add resources to an existing Schedule !");
        auto* deleted = find<QListWidget>(&d, ResourceChangeDialog::kDeleted);
        EXPECT_EQ(deleted->count(), 1);
        EXPECT_EQ(find<QListWidget>(&d, ResourceChangeDialog::kAdded)->count(), 0);
        // EXPECT does not stop the step, so this guard keeps item(0) from being used as a null
        // pointer when the list is empty.
        if (deleted->count() == 1) {
            EXPECT_EQ(deleted->item(0)->text(), "Projector");
        }
        d.accept();
    };
    ASSERT_EQ(open_activity_for_editing(editing, first, 7), 1);
    EXPECT_EQ(asked, 1);
    std::vector<TaskRecord> all = tasks();
    // Four copies less the Projector's. The remaining three keep their group and their note text
    // while the new description and times reach all of them.
    ASSERT_EQ(all.size(), 3u);
    for (const TaskRecord& r : all) {
        EXPECT_NE(r.resource, ids[1]);
        EXPECT_EQ(r.description, "Review 2");
        EXPECT_EQ(r.start_time, T(14, 0));
        EXPECT_EQ(r.stop_time, T(15, 0));
        EXPECT_EQ(r.group, first.group);
        EXPECT_EQ(note_of(r), "Old");
    }

    // Emptying the note deletes it on every copy; Cancel in the Resource question writes nothing.
    steps[2025] = [](QDialog& d) {
        find<QPlainTextEdit>(&d, ScheduleDialog::kNotes)->setPlainText("");
        d.accept();
    };
    ASSERT_EQ(open_activity_for_editing(editing, first, 7), 1);
    EXPECT_EQ(asked, 1);  // same Resources: not asked
    // A note number of 0 means that the record has no note.
    for (const TaskRecord& r : tasks()) EXPECT_EQ(r.note, 0u);
    const auto before = raw_tasks();
    steps[2025] = [](QDialog& d) {
        find<QCheckBox>(&d, ScheduleDialog::kSelf)->setChecked(false);
        d.accept();
    };
    steps[2005] = [&](QDialog& d) {
        ++asked;
        d.reject();
    };
    // The Schedule dialog was accepted here, but Cancel in the Resource question ends the whole
    // edit: 0 is returned and the records stay byte for byte the same.
    EXPECT_EQ(open_activity_for_editing(editing, first, 7), 0);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(raw_tasks(), before);
}

// The right to rewrite belongs to the assigner or the holder. The first half has the user as
// neither, the second as the assigner of a copy that the Room holds.
TEST_F(ActivityDialogs, ACopyNeitherHeldNorAssignedByTheUserIsNotRewritten) {
    // Bob assigned a ToDo to the Room; the user holds no copy of it.
    ActivityContext bob = editing.ctx;
    bob.user = ids[2];
    ActivityDraft d{testing::task(TaskRecord::kKindToDo, D(10, 5, 1993), D(10, 5, 1993), "Clean"),
                    {}};
    ASSERT_TRUE(add_activity(bob, d, {ids[0]}));
    const auto before = raw_tasks();
    steps[2009] = [](QDialog& dialog) {
        // Changes each text field, so that a save, had one taken place, would show up in the
        // comparison of the raw records.
        for (QLineEdit* e : dialog.findChildren<QLineEdit*>()) e->setText("Changed");
        dialog.accept();
    };
    EXPECT_EQ(open_activity_for_editing(editing, d.record, 7), 0);
    EXPECT_EQ(raw_tasks(), before);

    // The Room's copy of an Activity the user assigned is the user's to change.
    ActivityDraft mine{testing::task(TaskRecord::kKindToDo, D(10, 5, 1993), D(10, 5, 1993), "Tidy"),
                       {}};
    ASSERT_TRUE(add_activity(editing.ctx, mine, {ids[0]}));
    // The step for 2009 is still in place. The user holds no copy here either, yet the edit goes
    // through because the user assigned it.
    EXPECT_EQ(open_activity_for_editing(editing, mine.record, 7), 1);
}

// Opening a record and pressing Ok must not alter what the dialog does not show, such as the rule
// behind the hidden Repeat button. The test stores a Schedule with an alarm, a repeat, a note and
// the private flag, saves it again unchanged and compares the bytes.
TEST_F(ActivityDialogs, ReopeningARepeatingActivityAndOkKeepsItsBytes) {
    // A weekly Schedule with an alarm and a note, private, made through the dialogs.
    PreparedActivity p = prepared(NewKind::Schedule);
    p.record.flags |= TaskRecord::kFlagPrivate;
    steps[2016] = [](QDialog& d) {
        find<QComboBox>(&d, RepeatDialog::kFrequency)->setCurrentIndex(1);
        // The weekday buttons are numbered upwards from kSunday, so kSunday + 1 is Monday.
        find<QRadioButton>(&d, RepeatDialog::kSunday + 1)->setChecked(true);  // Monday
        auto* to = find<DateWnd>(&d, RepeatDialog::kTo);
        to->set_date(D(28, 6, 1993));
        d.accept();
    };
    steps[2022] = [](QDialog& d) {
        find<QLineEdit>(&d, ScheduleAlarmDialog::kAmount)->setText("15");
        find<QListWidget>(&d, ScheduleAlarmDialog::kTune)->setCurrentRow(1);
        d.accept();
    };
    steps[2025] = [](QDialog& d) {
        find<QLineEdit>(&d, ScheduleDialog::kDescription)->setText("Weekly");
        // Pressing the button part sends id + 1, which opens the repeat dialog; the step for 2016
        // answers it before press returns. The Alarm button works the same way with 2022.
        press(find<CButtonWnd>(&d, ScheduleDialog::kRepeat), true);
        EXPECT_TRUE(find<QCheckBox>(&d, ScheduleDialog::kDetectConflicts)->isHidden());
        press(find<CButtonWnd>(&d, ScheduleDialog::kAlarm), true);
        find<QPlainTextEdit>(&d, ScheduleDialog::kNotes)->setPlainText("Agenda");
        d.accept();
    };
    ASSERT_EQ(add_new_activity(editing, p), 1);
    auto before = raw_tasks();
    ASSERT_EQ(before.size(), 1u);
    TaskRecord stored;
    ASSERT_TRUE(decode_task(before.begin()->second, stored));
    // The hidden Detect Conflicts box stays checked: 0x04 cleared again as Ok recomputes it.
    EXPECT_EQ(stored.flags & 0x0F, 0x01 | 0x02 | 0x08);
    EXPECT_EQ(stored.repeat_kind, 1);
    EXPECT_EQ(stored.alarm_lead(), 15);
    EXPECT_EQ(stored.tune(), "Chimes");

    steps.clear();  // every dialog: Ok without a change
    {
        // Passing true marks the record as an existing one. This dialog is built just to look at
        // how the boxes open and is not confirmed.
        ScheduleDialog probe({stored, ""}, {kSetupUserId}, true, editing.env);
        EXPECT_TRUE(find<QWidget>(&probe, ScheduleDialog::kRepeat)->isHidden());
        EXPECT_TRUE(find<QWidget>(&probe, ScheduleDialog::kDetectConflicts)->isHidden());
        EXPECT_TRUE(find<CButtonWnd>(&probe, ScheduleDialog::kAlarm)->is_checked());
    }
    ASSERT_EQ(open_activity_for_editing(editing, stored, 7), 1);
    auto after = raw_tasks();
    ASSERT_EQ(after.size(), 1u);
    TaskRecord::Bytes a = before.begin()->second, b = after.begin()->second;
    // The mark of an edit is the only field a save rewrites here.
    EXPECT_EQ(rec::get_u16(b, 192), 1);
    // The two bytes of the mark are copied from the new record into the old one, so the comparison
    // that follows is strict about the rest of the record.
    a[192] = b[192];
    a[193] = b[193];
    EXPECT_EQ(a, b);

    // The same for a repeating Event with an alarm: its boxes open from the stored flags.
    steps[2030] = [](QDialog& d) {
        find<QLineEdit>(&d, EventDialog::kDescription)->setText("Fair");
        find<CButtonWnd>(&d, EventDialog::kAlarm)->set_checked(true);
        find<CButtonWnd>(&d, EventDialog::kRepeat)->set_checked(true);
        d.accept();
    };
    ASSERT_EQ(add_new_activity(editing, prepared(NewKind::Event)), 1);
    steps.clear();
    TaskRecord event;
    // The weekly Schedule is still stored, so the Event has to be picked out by its kind.
    for (const TaskRecord& r : tasks())
        if (r.kind == TaskRecord::kKindEvent) event = r;
    EXPECT_EQ(event.flags & 0x03, 0x03);
    EventDialog probe({event, ""}, {kSetupUserId}, true, editing.env);
    EXPECT_TRUE(find<CButtonWnd>(&probe, EventDialog::kAlarm)->is_checked());
    ASSERT_EQ(open_activity_for_editing(editing, event, 7), 1);
    for (const TaskRecord& r : tasks())
        if (r.kind == TaskRecord::kKindEvent) {
            EXPECT_EQ(r.flags & 0x03, 0x03);
        }
}

// Builds the dialogs directly and looks at draft(), so the flag rules are tested without the store
// or the conflict check in between.
TEST_F(ActivityDialogs, FlagsAsOkLeavesThem) {
    // Schedule: the alarm flag follows its box both ways; private stays as it stands.
    TaskRecord r = prepared(NewKind::Schedule).record;
    r.description = "x";
    // The bits in play: 0x01 repeat, 0x02 alarm, 0x04 set when conflicts are not to be detected,
    // 0x08 private, 0x10 assigner not among the Resources. In the first case 0x0C loses 0x04,
    // because Detect Conflicts opens checked, and gains 0x02, which gives 0x0A.
    struct Case {
        bool existing;
        uint8_t flags_in;
        bool alarm;
        uint8_t flags_out;
    } cases[] = {
        {false, 0x0C, true, 0x0A},  // new, private default: 0x08 kept, Detect checked
        {true, 0x02, false, 0x00},  // alarm unchecked clears 0x02
        {true, 0x00, true, 0x02},
        {true, 0x05, false, 0x05},  // stored repeat kept (its button hidden), 0x04 kept
        {true, 0x1A, true, 0x0A},   // Self checked: 0x10 cleared
    };
    for (const Case& c : cases) {
        r.flags = c.flags_in;
        ScheduleDialog d({r, ""}, {kSetupUserId}, c.existing, editing.env);
        find<CButtonWnd>(&d, ScheduleDialog::kAlarm)->set_checked(c.alarm);
        d.accept();
        ASSERT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.draft().record.flags, c.flags_out) << int(c.flags_in);
    }
    // ToDo: repeat kept for an existing one, times and private untouched, C by default.
    TaskRecord todo = prepared(NewKind::ToDo).record;
    todo.description = "Call";
    todo.flags = 0x09;
    todo.priority = 'Z';
    ToDoDialog t({todo, ""}, {kSetupUserId}, true, editing.env);
    t.accept();
    EXPECT_EQ(t.draft().record.flags, 0x09);
    // 'Z' is not one of the priorities on offer and becomes 'C'. The mask limits the comparison to
    // the low byte of the field.
    EXPECT_EQ(t.draft().record.priority & 0xFF, 'C');
    EXPECT_EQ(t.draft().record.start_time, todo.start_time);
    EXPECT_EQ(t.assignment(), std::vector<uint32_t>{kSetupUserId});
    // Event: never private.
    TaskRecord ev = prepared(NewKind::Event).record;
    ev.description = "Fair";
    // 0x0B is private, alarm and repeat together. The Event dialog takes out 0x08 and keeps the
    // other two, hence 0x03.
    ev.flags = 0x0B;
    EventDialog e({ev, ""}, {kSetupUserId}, true, editing.env);
    e.accept();
    EXPECT_EQ(e.draft().record.flags, 0x03);
}

TEST_F(ActivityDialogs, RepeatDialogOpensAndStoresTheRule) {
    TaskRecord r = prepared(NewKind::Schedule).record;  // weekly on Monday 10 May
    state.selection_start = D(10, 5, 1993);
    state.selection_end = D(14, 5, 1993);
    // The repeat dialog takes its range from editing.env, so the new selection has to be carried
    // over before the dialog is built.
    take_calendar_state(editing, state);
    {
        RepeatDialog d(r, editing.env);
        EXPECT_EQ(find<QComboBox>(&d, RepeatDialog::kFrequency)->currentIndex(), 1);
        EXPECT_TRUE(find<QRadioButton>(&d, RepeatDialog::kSunday + 1)->isChecked());
        EXPECT_TRUE(find<QRadioButton>(&d, RepeatDialog::kFirst)->isChecked());
        EXPECT_EQ(find<QLineEdit>(&d, RepeatDialog::kInterval)->text(), "1");
        // To opens on the end of the selected range, 14 May.
        EXPECT_EQ(find<DateWnd>(&d, RepeatDialog::kTo)->date(), D(14, 5, 1993));
        EXPECT_TRUE(find<QWidget>(&d, RepeatDialog::kIntervalGroup)->isHidden());
        // Index 0 counts days, so the interval takes the place of the weekday buttons. The two
        // groups exclude each other.
        find<QComboBox>(&d, RepeatDialog::kFrequency)->setCurrentIndex(0);
        EXPECT_FALSE(find<QWidget>(&d, RepeatDialog::kIntervalGroup)->isHidden());
        EXPECT_TRUE(find<QWidget>(&d, RepeatDialog::kWeekdayGroup)->isHidden());
        // An empty interval cannot be read as a non-zero number, so Ok is refused with a message
        // and the dialog stays open.
        find<QLineEdit>(&d, RepeatDialog::kInterval)->setText("");
        d.accept();
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(prompts.last().prompt.text,
                  "Invalid repeat interval.\nIt should be a non-zero integer !");
        save_grab(&d, "repeat_dialog");
    }
    // Monthly, last Friday; a second press opens with what the first one set.
    int presses = 0;
    // The step is used for both presses. The counter tells them apart: the first sets the rule,
    // the second checks that the dialog opens with it although nothing has been stored yet.
    steps[2016] = [&](QDialog& d) {
        auto* freq = find<QComboBox>(&d, RepeatDialog::kFrequency);
        if (presses++ == 0) {
            freq->setCurrentIndex(2);
            find<QRadioButton>(&d, RepeatDialog::kSunday + 5)->setChecked(true);
            find<QRadioButton>(&d, RepeatDialog::kFirst + 4)->setChecked(true);
            find<DateWnd>(&d, RepeatDialog::kFrom)->set_date(D(17, 5, 1993));
            find<DateWnd>(&d, RepeatDialog::kTo)->set_date(D(31, 12, 1993));
        } else {
            EXPECT_EQ(freq->currentIndex(), 2);
            EXPECT_TRUE(find<QRadioButton>(&d, RepeatDialog::kSunday + 5)->isChecked());
            EXPECT_TRUE(find<QRadioButton>(&d, RepeatDialog::kFirst + 4)->isChecked());
            EXPECT_EQ(find<DateWnd>(&d, RepeatDialog::kFrom)->date(), D(17, 5, 1993));
            EXPECT_EQ(find<DateWnd>(&d, RepeatDialog::kTo)->date(), D(31, 12, 1993));
        }
        d.accept();
    };
    steps[2025] = [](QDialog& d) {
        find<QLineEdit>(&d, ScheduleDialog::kDescription)->setText("Month end");
        auto* repeat = find<CButtonWnd>(&d, ScheduleDialog::kRepeat);
        press(repeat, true);
        press(repeat, true);
        EXPECT_TRUE(repeat->is_checked());
        d.accept();
    };
    ASSERT_EQ(add_new_activity(editing, prepared(NewKind::Schedule)), 1);
    EXPECT_EQ(presses, 2);
    TaskRecord s = tasks().at(0);
    EXPECT_EQ(s.repeat_kind, 2);
    // The upper four bits hold the place in the month and the lower four the weekday: 4, counted
    // from 0 for the first, is the last, and 6 is Friday with Sunday as 1. Together they are 0x46.
    EXPECT_EQ(s.repeat_param, 4 << 4 | 6);
    EXPECT_EQ(s.repeat_first, D(17, 5, 1993));
    EXPECT_EQ(s.repeat_last, D(31, 12, 1993));
    // Moved onto its rule's first occurrence, the last Friday of May, its length kept.
    EXPECT_EQ(s.start_date, D(28, 5, 1993));
    EXPECT_EQ(s.stop_date, D(28, 5, 1993));
    EXPECT_EQ(s.flags & 0x05, 0x01);
}

// The check runs after Ok and has the last word on whether a Schedule is stored. The hook replaces
// its dialog, keeps the Resources it was asked about and gives the answer set by the test.
TEST_F(ActivityDialogs, TheConflictCheckDecidesForSchedulesThatNeedIt) {
    std::vector<std::vector<uint32_t>> asked;
    ConflictAnswer answer = ConflictAnswer::Cancel;
    editing.hooks.check_conflicts = [&](TaskRecord& w, const std::vector<uint32_t>& res) {
        asked.push_back(res);
        // The record comes in by reference, so times written here are the ones that get stored;
        // ChangedTimes reports that this happened.
        if (answer == ConflictAnswer::ChangedTimes) w.start_time = T(13, 0), w.stop_time = T(14, 0);
        return answer;
    };
    steps[2025] = [](QDialog& d) {
        find<QLineEdit>(&d, ScheduleDialog::kDescription)->setText("Budget");
        d.accept();
    };
    // The Schedule dialog itself was accepted. Cancel from the check alone makes the command
    // return 0 and store nothing.
    EXPECT_EQ(add_new_activity(editing, prepared(NewKind::Schedule)), 0);
    EXPECT_TRUE(raw_tasks().empty());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::vector<uint32_t>{kSetupUserId});
    answer = ConflictAnswer::ChangedTimes;
    EXPECT_EQ(add_new_activity(editing, prepared(NewKind::Schedule)), 1);
    EXPECT_EQ(tasks().at(0).start_time, T(13, 0));
    // Detect Conflicts unchecked: stored without asking.
    steps[2025] = [](QDialog& d) {
        find<QLineEdit>(&d, ScheduleDialog::kDescription)->setText("Budget");
        find<QCheckBox>(&d, ScheduleDialog::kDetectConflicts)->setChecked(false);
        d.accept();
    };
    // Cancel is set again on purpose: if the check were asked in the two adds that follow, they
    // would return 0 instead of 1.
    answer = ConflictAnswer::Cancel;
    EXPECT_EQ(add_new_activity(editing, prepared(NewKind::Schedule)), 1);
    // Events never ask.
    steps[2030] = [](QDialog& d) {
        find<QLineEdit>(&d, EventDialog::kDescription)->setText("Fair");
        d.accept();
    };
    EXPECT_EQ(add_new_activity(editing, prepared(NewKind::Event)), 1);
    // Four adds but two questions, both from the Schedules with Detect Conflicts checked.
    EXPECT_EQ(asked.size(), 2u);
}

// Stored data can hold values that no dialog would produce. Opening such a record has to work, and
// Ok has to write back dates and times that are valid and in order.
TEST_F(ActivityDialogs, DamagedRecordsOpenWithWhatCanBeShown) {
    TaskRecord r = prepared(NewKind::Schedule).record;
    r.description = "Broken";
    r.start_date = D(40, 13, 1993);
    r.stop_date = CalDate{0, 0, 0};
    // The second and third members are the minute and the hour, so this is minute 99 of hour 99;
    // the stop time below has hour 30.
    r.start_time = ClockTime{77, 99, 99, 9};
    r.stop_time = ClockTime{0, 0, 30, 0};
    r.alarm_unit = 9;
    r.repeat_kind = 7;
    r.repeat_param = 0xFFFF;
    r.tune_area.fill('z');  // no NUL
    ActivityDraft d{r, ""};
    // add_activity takes the damaged values as they are, which is what lets the test put such a
    // record into the store.
    ASSERT_TRUE(add_activity(editing.ctx, d, {kSetupUserId}));
    ASSERT_EQ(open_activity_for_editing(editing, d.record, 7), 1);
    TaskRecord s = tasks().at(0);
    EXPECT_TRUE(is_valid_date(s.start_date));
    EXPECT_TRUE(is_valid_date(s.stop_date));
    EXPECT_TRUE(is_valid_time(s.start_time));
    // Both dates were invalid, so neither could serve as a guide to the other; after Ok the start
    // must still not lie after the stop.
    EXPECT_LE(date_value(s.start_date), date_value(s.stop_date));
    EXPECT_EQ(s.description, "Broken");
    {
        // Building the two dialogs is a test in itself. The alarm unit of 9 has no entry in the
        // list, and the box falls back to the first one.
        RepeatDialog rd(s, editing.env);
        ScheduleAlarmDialog ad(s, editing.env);
        EXPECT_EQ(find<QComboBox>(&ad, ScheduleAlarmDialog::kUnit)->currentIndex(), 0);
    }
    // An unknown kind opens no dialog and changes nothing.
    r.kind = 0x40;
    ActivityDraft odd{r, ""};
    ASSERT_TRUE(add_activity(editing.ctx, odd, {kSetupUserId}));
    const auto before = raw_tasks();
    EXPECT_EQ(open_activity_for_editing(editing, odd.record, 7), 0);
    EXPECT_EQ(raw_tasks(), before);
}

// Saves a picture of each dialog with save_grab. What the test itself verifies is the height at
// the end.
TEST_F(ActivityDialogs, Pictures) {
    // Has to be set before the dialog is built for the notes to be open from the start. It is
    // switched off again for the others, while `s` keeps its notes open.
    editing.env.show_notes = true;
    PreparedActivity p = prepared(NewKind::Schedule);
    p.record.description = "Budget";
    ScheduleDialog s({p.record, "Figures for May"}, {kSetupUserId}, false, editing.env);
    s.show();
    save_grab(&s, "schedule_dialog");
    editing.env.show_notes = false;
    PreparedActivity t = prepared(NewKind::ToDo);
    t.record.description = "Call the bank";
    ToDoDialog td({t.record, ""}, {kSetupUserId}, false, editing.env);
    td.show();
    save_grab(&td, "todo_dialog");
    PreparedActivity e = prepared(NewKind::Event);
    e.record.description = "Trade fair";
    EventDialog ed({e.record, ""}, {kSetupUserId}, false, editing.env);
    ed.show();
    save_grab(&ed, "event_dialog");
    ScheduleAlarmDialog sa(p.record, editing.env);
    sa.show();
    save_grab(&sa, "schedule_alarm_dialog");
    EventAlarmDialog ea(e.record, editing.env);
    ea.show();
    save_grab(&ea, "event_alarm_dialog");
    // Hiding the notes shrinks the dialog again.
    const int open_height = s.sizeHint().height();
    // The notes of `s` are showing, so this click hides them, and the preferred height must fall
    // below the value taken just before.
    find<QPushButton>(&s, ScheduleDialog::kShowNotes)->click();
    EXPECT_LT(s.sizeHint().height(), open_height);
}

}  // namespace
}  // namespace varnola

namespace varnola {
namespace {

// Covers both sides of the assignment: the user hands out an Activity without holding it, and then
// edits a copy of one that Bob assigned.
TEST_F(ActivityDialogs, AssignerNotAmongTheResourcesAndEditsByOthers) {
    // Self unchecked, two Resources: copies for them only, flag 0x10 on each.
    steps[2025] = [this](QDialog& d) {
        find<QLineEdit>(&d, ScheduleDialog::kDescription)->setText("Room booking");
        find<QCheckBox>(&d, ScheduleDialog::kSelf)->setChecked(false);
        find<QCheckBox>(&d, ScheduleDialog::kResources)->setChecked(true);
        auto* list = find<QListWidget>(&d, ScheduleDialog::kList);
        list->item(0)->setSelected(true);
        list->item(1)->setSelected(true);
        d.accept();
        (void)this;
    };
    ASSERT_EQ(add_new_activity(editing, prepared(NewKind::Schedule)), 1);
    std::vector<TaskRecord> all = tasks();
    ASSERT_EQ(all.size(), 2u);
    for (const TaskRecord& r : all) {
        EXPECT_NE(r.resource, kSetupUserId);
        EXPECT_EQ(r.assigner, kSetupUserId);
        // 0x10 marks the copies whose assigner is not among the Resources. The user's own edits
        // clear it again once Self is checked, as the flag test shows.
        EXPECT_EQ(r.flags & TaskRecord::kFlagAssignerNotResource, 0x10);
    }

    // Another user's Activity on the user's calendar: the assignment is locked and only the
    // copy opened is rewritten.
    TaskRecord theirs = prepared(NewKind::Schedule).record;
    theirs.description = "Their meeting";
    theirs.flags = 0;
    ActivityDraft d{theirs, ""};
    ASSERT_TRUE(add_activity(editing.ctx, d, {ids[2], kSetupUserId}));
    // add_activity records the current user as the assigner; make it Bob's.
    for (TaskRecord r : tasks()) {
        // The two Room booking copies are still stored, so the group number picks out the meeting.
        if (r.group != d.record.group) continue;
        r.assigner = ids[2];
        ActivityDraft w{r, ""};
        ASSERT_TRUE(rewrite_activity(editing.ctx, w, kRewriteKeepNote));
    }
    TaskRecord mine;
    // Of the two copies, Bob's and the user's, the user's own one is opened, since that is the one
    // the user may change.
    for (const TaskRecord& r : tasks())
        if (r.group == d.record.group && r.resource == kSetupUserId) mine = r;
    steps[2025] = [](QDialog& d) {
        // Whoever holds a copy without being the assigner may change its contents but not who else
        // has it, so Self, Resources and the list are all disabled.
        EXPECT_FALSE(find<QWidget>(&d, ScheduleDialog::kSelf)->isEnabled());
        EXPECT_FALSE(find<QWidget>(&d, ScheduleDialog::kResources)->isEnabled());
        EXPECT_FALSE(find<QWidget>(&d, ScheduleDialog::kList)->isEnabled());
        find<QLineEdit>(&d, ScheduleDialog::kDescription)->setText("Renamed");
        d.accept();
    };
    ASSERT_EQ(open_activity_for_editing(editing, mine, 7), 1);
    for (const TaskRecord& r : tasks()) {
        if (r.group != d.record.group) continue;
        // Had the user been the assigner, both copies would have changed. Here Bob's keeps its
        // text.
        EXPECT_EQ(r.description, r.resource == kSetupUserId ? "Renamed" : "Their meeting");
    }
}

TEST_F(ActivityDialogs, BarDragsAndTheRepeatSquare) {
    ScheduleDialog d({prepared(NewKind::Schedule).record, ""}, {kSetupUserId}, false, editing.env);
    auto* bar = find<TimeSelBar>(&d, ScheduleDialog::kTimeBar);
    bar->set_start_time(T(8, 0));
    bar->set_stop_time(T(11, 15));
    // The test emits just the stop signal, and both fields are then expected to show the bar's
    // times. 8:00 to 11:15 is 195 minutes.
    emit bar->stop_time_changed(T(11, 15));
    EXPECT_EQ(find<TimeWnd>(&d, ScheduleDialog::kStartTime)->time(), T(8, 0));
    EXPECT_EQ(find<TimeWnd>(&d, ScheduleDialog::kStopTime)->time(), T(11, 15));
    EXPECT_EQ(d.duration(), "3 H  15 M ");
    // Checking Repeat by its square hides Detect Conflicts; unchecking shows it again.
    auto* repeat = find<CButtonWnd>(&d, ScheduleDialog::kRepeat);
    auto* detect = find<QCheckBox>(&d, ScheduleDialog::kDetectConflicts);
    // set_checked changes the look of the box, and press then sends the command that the dialog
    // reacts to. Both are needed to imitate a click on the square.
    repeat->set_checked(true);
    press(repeat, false);
    EXPECT_TRUE(detect->isHidden());
    repeat->set_checked(false);
    press(repeat, false);
    EXPECT_FALSE(detect->isHidden());
    // An alarm dialog's Cancel leaves the Alarm box and the fields as they were.
    steps[2022] = [](QDialog& a) {
        find<QLineEdit>(&a, ScheduleAlarmDialog::kAmount)->setText("99");
        a.reject();
    };
    // The button part opens the alarm dialog, whose step types 99 and cancels. The lead must still
    // be 0 and the box unchecked, so the typed amount did not reach the draft.
    press(find<CButtonWnd>(&d, ScheduleDialog::kAlarm), true);
    EXPECT_FALSE(find<CButtonWnd>(&d, ScheduleDialog::kAlarm)->is_checked());
    EXPECT_EQ(d.draft().record.alarm_lead(), 0);
}

}  // namespace
}  // namespace varnola

namespace varnola {
namespace {

// The stored tune is chosen again if the list has it, else the first row is used. With an empty
// list there is nothing to choose, and the record keeps its name.
TEST_F(ActivityDialogs, AnAlarmBoxWithTunesAlwaysStoresOneOfThem) {
    struct Case {
        const char* stored;
        std::vector<std::string> tunes;
        const char* kept;
    };
    const std::vector<std::string> tunes = {"Bond", "Chimes"};
    const Case cases[] = {
        {"Chimes", tunes, "Chimes"},
        {"Gone", tunes, "Bond"},  // a tune the list lacks gives way to the first
        {"", tunes, "Bond"},
        {"Gone", {}, "Gone"},  // nothing to choose from: the record keeps its own
    };
    for (const Case& c : cases) {
        // A copy of the environment, so the shorter list of one case does not stay in the fixture.
        DialogEnv env = editing.env;
        env.tunes = c.tunes;
        TaskRecord r;
        r.set_tune(c.stored);
        ScheduleAlarmDialog schedule(r, env);
        schedule.store_into(r);
        EXPECT_EQ(r.tune(), c.kept) << c.stored;
        // The schedule dialog may just have replaced the tune, so the original name is set again
        // to give the event dialog the same starting point.
        r.set_tune(c.stored);
        EventAlarmDialog event(r, env);
        event.store_into(r);
        EXPECT_EQ(r.tune(), c.kept) << c.stored;
    }
}

}  // namespace
}  // namespace varnola

namespace varnola {
namespace {

// The flag belongs to the Activity and not to one copy, so the assigner's change has to reach the
// whole group. Someone who is not the assigner sees the box but cannot change it.
TEST_F(ActivityDialogs, ThePrivateBoxShowsAndSetsTheFlagOfEveryCopy) {
    // New Activities: the box opens from the prepared record (the configured default) and Ok
    // stores what it shows.
    struct NewCase {
        NewKind kind;
        int dialog, box;
        bool default_private, click;
        bool stored_private;
    };
    // The stored flag is the default, turned over when the box is clicked: private by default and
    // clicked gives false, not private and clicked gives true.
    const NewCase news[] = {
        {NewKind::Schedule, 2025, ScheduleDialog::kPrivate, true, true, false},
        {NewKind::Schedule, 2025, ScheduleDialog::kPrivate, false, false, false},
        {NewKind::ToDo, 2009, ToDoDialog::kPrivate, false, true, true},
        {NewKind::ToDo, 2009, ToDoDialog::kPrivate, true, false, true},
    };
    for (const NewCase& c : news) {
        state.config.dialog_defaults = c.default_private ? UserConfigRecord::kDialogNewPrivate : 0;
        // The step refers to the loop's `c` and is dropped by steps.clear() at the end of the
        // round, so the reference does not outlive its case.
        steps[c.dialog] = [&c](QDialog& d) {
            find<QLineEdit>(&d, c.dialog == 2025 ? int(ScheduleDialog::kDescription)
                                                 : int(ToDoDialog::kDescription))
                ->setText("Kept to myself");
            auto* box = find<QCheckBox>(&d, c.box);
            EXPECT_EQ(box->text(), "&Private");
            EXPECT_TRUE(box->isEnabled());
            EXPECT_EQ(box->isChecked(), c.default_private);
            if (c.click) box->click();
            d.accept();
        };
        const uint32_t before = uint32_t(tasks().size());
        ASSERT_EQ(add_new_activity(editing, prepared(c.kind)), 1);
        const std::vector<TaskRecord> all = tasks();
        ASSERT_EQ(all.size(), before + 1);
        // Records come in serial order, so the last one is the Activity just added, after those of
        // the earlier rounds.
        EXPECT_EQ(bool(all.back().flags & TaskRecord::kFlagPrivate), c.stored_private)
            << c.dialog << (c.default_private ? " private by default" : "");
        steps.clear();
    }

    // A stored Schedule for three Resources: its assigner makes it private in every copy.
    state.config.dialog_defaults = 0;
    steps[2025] = [this](QDialog& d) {
        find<QLineEdit>(&d, ScheduleDialog::kDescription)->setText("Planning");
        find<QCheckBox>(&d, ScheduleDialog::kResources)->setChecked(true);
        auto* list = find<QListWidget>(&d, ScheduleDialog::kList);
        list->item(0)->setSelected(true);
        list->item(2)->setSelected(true);
        d.accept();
        (void)this;
    };
    ASSERT_EQ(add_new_activity(editing, prepared(NewKind::Schedule)), 1);
    TaskRecord planning;
    for (const TaskRecord& r : tasks())
        if (r.description == "Planning" && r.resource == kSetupUserId) planning = r;
    // Guards the search above: when no copy matched, `planning` is still a default record, and
    // opening it would test nothing.
    ASSERT_NE(planning.serial, 0u);
    steps[2025] = [](QDialog& d) {
        auto* box = find<QCheckBox>(&d, ScheduleDialog::kPrivate);
        EXPECT_FALSE(box->isChecked());
        box->click();
        d.accept();
    };
    ASSERT_EQ(open_activity_for_editing(editing, planning, 7), 1);
    int copies = 0;
    for (const TaskRecord& r : tasks()) {
        if (r.group != planning.group) continue;
        ++copies;
        EXPECT_TRUE(r.flags & TaskRecord::kFlagPrivate) << std::hex << r.resource;
    }
    EXPECT_EQ(copies, 3);

    // Someone else's: the box shows the flag but cannot change it.
    planning.assigner = ids[2];
    ScheduleDialog theirs({planning, ""}, {kSetupUserId}, true, editing.env);
    auto* box = find<QCheckBox>(&theirs, ScheduleDialog::kPrivate);
    EXPECT_FALSE(box->isEnabled());
}

}  // namespace
}  // namespace varnola

namespace varnola {
namespace {

// Two dates are kept apart: repeat_first is where the rule begins, and start_date is the first day
// that fits the rule. They differ when the Activity was dropped on a day the rule skips.
TEST_F(ActivityDialogs, ARepeatRuleStartsWhereTheActivityIsAndTheScheduleOnItsFirstOccurrence) {
    // The range selected is 26 to 28 May; the Activities were dropped on other days.
    state.selection_start = D(26, 5, 1993);
    state.selection_end = D(28, 5, 1993);
    take_calendar_state(editing, state);
    struct Opening {
        CalDate start;
        CalDate from, to;
    };
    // From is the start of the selected range if the Activity lies inside it, else the Activity's
    // own date. To is the end of the range unless From is later: for 2 June the range ended on 28
    // May, so To becomes 2 June as well.
    const Opening openings[] = {
        {D(24, 5, 1993), D(24, 5, 1993), D(28, 5, 1993)},  // before the range
        {D(27, 5, 1993), D(26, 5, 1993), D(28, 5, 1993)},  // inside: the range as it is
        {D(2, 6, 1993), D(2, 6, 1993), D(2, 6, 1993)},     // after: To no earlier than From
    };
    for (const Opening& o : openings) {
        TaskRecord r = prepared(NewKind::Event).record;
        r.start_date = r.stop_date = o.start;
        RepeatDialog d(r, editing.env);
        EXPECT_EQ(find<DateWnd>(&d, RepeatDialog::kFrom)->date(), o.from) << int(o.start.day);
        EXPECT_EQ(find<DateWnd>(&d, RepeatDialog::kTo)->date(), o.to) << int(o.start.day);
    }

    // Stored: a yearly Event dropped on the 24th stays there; a weekly Monday Schedule made
    // on Saturday 29 May starts on Monday 31 May; a Number of Days one on its From date.
    struct Stored {
        NewKind kind;
        CalDate dropped;
        int frequency;  // 0 days, 1 weekly, 3 yearly
        int weekday;    // radio button for weekly: 1 = Sunday
        CalDate start;
    };
    const Stored stored[] = {
        {NewKind::Event, D(24, 5, 1993), 3, 0, D(24, 5, 1993)},
        {NewKind::Schedule, D(29, 5, 1993), 1, 2, D(31, 5, 1993)},
        {NewKind::Schedule, D(24, 5, 1993), 0, 0, D(24, 5, 1993)},
    };
    for (const Stored& c : stored) {
        // Clears what the round before stored, so the single record checked below is the one of
        // this case.
        for (const TaskRecord& old : tasks()) delete_activities(editing.ctx, {old.serial});
        steps[2016] = [&c](QDialog& d) {
            find<QComboBox>(&d, RepeatDialog::kFrequency)->setCurrentIndex(c.frequency);
            if (c.frequency == 1)
                find<QRadioButton>(&d, RepeatDialog::kSunday + c.weekday - 1)->setChecked(true);
            // To would otherwise open near the selected range, which ends on 28 May, before the
            // Monday that the second case has to reach.
            find<DateWnd>(&d, RepeatDialog::kTo)->set_date(D(31, 12, 1993));
            d.accept();
        };
        const int dialog = c.kind == NewKind::Event ? 2030 : 2025;
        steps[dialog] = [&c, dialog](QDialog& d) {
            find<QLineEdit>(&d, dialog == 2030 ? int(EventDialog::kDescription)
                                               : int(ScheduleDialog::kDescription))
                ->setText("Repeating");
            auto* repeat = find<CButtonWnd>(
                &d, dialog == 2030 ? int(EventDialog::kRepeat) : int(ScheduleDialog::kRepeat));
            press(repeat, true);
            d.accept();
            (void)c;
        };
        PreparedActivity p =
            prepare_new_activity(DateDropBlock::whole_day(c.dropped), c.kind, state);
        ASSERT_EQ(add_new_activity(editing, p), 1);
        const std::vector<TaskRecord> all = tasks();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].start_date, c.start) << dialog << " frequency " << c.frequency;
        EXPECT_EQ(all[0].stop_date, c.start) << dialog << " frequency " << c.frequency;
        // For the second case the rule still begins on Saturday 29 May, where the Activity was
        // dropped, although the Schedule itself starts on Monday 31 May.
        EXPECT_EQ(all[0].repeat_first, c.dropped) << dialog << " frequency " << c.frequency;
        steps.clear();
    }
}

}  // namespace
}  // namespace varnola

#include <QTest>

namespace varnola {
namespace {

// The numbered controls Tab visits from the description round to it again; a part of a date
// or time field counts as its field.
std::vector<int> tab_walk(QDialog& d, int description) {
    d.show();
    d.activateWindow();
    // Keyboard focus moves only in an active window, so the walk has to wait for the window before
    // it sets the first focus.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
    find<QWidget>(&d, description)->setFocus();
    std::vector<int> seen;
    // The count is a stop for the case that Tab does not come back to the description; a complete
    // round ends earlier at the break below.
    for (int i = 0; i < 60; ++i) {
        QWidget* w = QApplication::focusWidget();
        // Climbs from the focused part to the date or time field around it, since a part carries a
        // number of its own that means nothing to the dialog.
        while (w && (qobject_cast<DateWnd*>(w->parentWidget()) ||
                     qobject_cast<TimeWnd*>(w->parentWidget())))
            w = w->parentWidget();
        const int id = w ? w->objectName().toInt() : -1;
        // The first round starts on the description and has to record it, so the test for being
        // back applies from the second round on.
        if (i > 0 && id == description) break;
        // A field with several parts takes several Tabs; repeats of the same number in a row are
        // put down once.
        if (seen.empty() || seen.back() != id) seen.push_back(id);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return seen;
}

// The expected numbers are the reading order of each dialog, starting at the description. A
// control that is hidden or disabled, or added in the wrong place, changes the list.
TEST_F(ActivityDialogs, TabFollowsReadingOrder) {
    ScheduleDialog schedule({prepared(NewKind::Schedule).record, ""}, {kSetupUserId}, false,
                            editing.env);
    EXPECT_EQ(tab_walk(schedule, ScheduleDialog::kDescription),
              (std::vector<int>{965, 962, 961, 964, 963, 985, ScheduleDialog::kPrivate, 989, 992,
                                967, 968, 980, 1, 2, 10}));
    ToDoDialog todo({prepared(NewKind::ToDo).record, ""}, {kSetupUserId}, false, editing.env);
    // One stop for the priority buttons; the arrow keys move among them.
    EXPECT_EQ(tab_walk(todo, ToDoDialog::kDescription),
              (std::vector<int>{1020, 1033, 1025, 1039, ToDoDialog::kPrivate, 1030, 1, 2, 10}));
    EventDialog event({prepared(NewKind::Event).record, ""}, {kSetupUserId}, false, editing.env);
    EXPECT_EQ(tab_walk(event, EventDialog::kDescription),
              (std::vector<int>{830, 831, 833, 842, 844, 839, 840, 836, 837, 2, 10}));
    // The notes field, once shown, comes after the buttons above it; WorkLink (disabled here,
    // with no slate to open) is skipped.
    find<QPushButton>(&schedule, ScheduleDialog::kShowNotes)->click();
    const std::vector<int> with_notes = tab_walk(schedule, ScheduleDialog::kDescription);
    ASSERT_GE(with_notes.size(), 2u);
    // 10 was the last stop before the notes were shown. It has to be followed by the notes field
    // and not displaced by it.
    EXPECT_EQ(with_notes[with_notes.size() - 2], 10);
    EXPECT_EQ(with_notes.back(), ScheduleDialog::kNotes);
}

}  // namespace
}  // namespace varnola

namespace varnola {
namespace {

// Every number a dialog's controls answer to names one control: a box numbered like a check
// button's button part (its id + 1, the command that button sends) could be mistaken for it.
// The parts of a date, time or number field are numbered inside their field, not the dialog.
std::vector<int> clashing_numbers(QDialog& d) {
    // Looks at the parents up to the dialog. A widget anywhere below a date, time or number field
    // is left out, while the field itself is still counted.
    const auto inside_a_field = [&d](const QWidget* w) {
        for (const QWidget* p = w->parentWidget(); p && p != &d; p = p->parentWidget())
            if (qobject_cast<const FieldGroup*>(p) || qobject_cast<const IntSpinWnd*>(p))
                return true;
        return false;
    };
    std::map<int, int> uses;
    for (QWidget* w : d.findChildren<QWidget*>()) {
        if (inside_a_field(w)) continue;
        bool numbered = false;
        // The flag from toInt separates a control named by a number from a widget with another
        // name, for which toInt would return 0.
        const int n = w->objectName().toInt(&numbered);
        if (numbered) ++uses[n];
        if (auto* b = qobject_cast<CButtonWnd*>(w)) ++uses[b->id() + 1];
    }
    std::vector<int> clashes;
    // Numbers used more than once come out in ascending order, because the map is sorted; an empty
    // result means no clash.
    for (const auto& [n, count] : uses)
        if (count > 1) clashes.push_back(n);
    return clashes;
}

// The three dialogs are built as for new Activities and checked one by one, so a failure names the
// dialog and lists the numbers that clash.
TEST_F(ActivityDialogs, EveryControlNumberNamesOneControl) {
    ScheduleDialog schedule({prepared(NewKind::Schedule).record, ""}, {kSetupUserId}, false,
                            editing.env);
    ToDoDialog todo({prepared(NewKind::ToDo).record, ""}, {kSetupUserId}, false, editing.env);
    EventDialog event({prepared(NewKind::Event).record, ""}, {kSetupUserId}, false, editing.env);
    for (QDialog* d : {static_cast<QDialog*>(&schedule), static_cast<QDialog*>(&todo),
                       static_cast<QDialog*>(&event)})
        EXPECT_EQ(clashing_numbers(*d), std::vector<int>{}) << d->objectName().toStdString();
    // The ToDo's box is found by its own number, and the Repeat button still sends 1040.
    EXPECT_NE(todo.findChild<QCheckBox*>("1041"), nullptr);
    std::vector<int> sent;
    auto* repeat = find<CButtonWnd>(&todo, ToDoDialog::kRepeat);
    QObject::connect(repeat, &CButtonWnd::command, [&](int c) { sent.push_back(c); });
    steps[2016] = [](QDialog& d) { d.reject(); };
    press(repeat, true);
    // One press sends one command, the id of the button part, and that command opens the repeat
    // dialog once. A box that answered to 1040 as well could not be told from it.
    EXPECT_EQ(sent, std::vector<int>{1040});
    EXPECT_EQ(opened[2016], 1);
}

}  // namespace
}  // namespace varnola
