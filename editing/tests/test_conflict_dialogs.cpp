// The conflict check with its dialogs, answered by clicking their buttons, on a small
// calendar where a Resource is busy 09:00-10:00 on Monday 10 May 1993.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/string_table.h"
#include "store/resources.h"
#include "editing/conflict_check.h"
#include "views/tests/view_fixture.h"

namespace varnola::testing {
namespace {

ClockTime T(int h, int m = 0) { return ClockTime{0, uint8_t(m), uint8_t(h), 0}; }

TaskRecord schedule(CalDate day, ClockTime t1, ClockTime t2, std::string text = "Busy") {
    TaskRecord r = task(TaskRecord::kKindSchedule, day, day, std::move(text));
    r.start_time = t1;
    r.stop_time = t2;
    return r;
}

// Answers modal dialogs in turn: each step waits for its dialog to be the active modal
// window and acts on it. Any other modal window is recorded and rejected, so a test that
// gets a dialog it did not expect fails instead of hanging.
class DialogScript {
  public:
    using Action = std::function<void(QWidget*)>;
    // The dialogs run modally inside check(), which blocks the test body. The timer keeps firing
    // from the dialog's own event loop, so the steps must be queued before check() is called.
    DialogScript() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }
    void then(const char* dialog, Action act) { steps_.push_back({dialog, std::move(act)}); }
    // True once the last step has been taken up, so a test that asserts it also catches a dialog
    // that never came.
    bool done() const { return steps_.empty(); }
    std::vector<std::string> unexpected;

    // Controls are found by their numeric id, kept as the object name. A missing label gives a
    // marker such as "<no 1050>", so the later comparison fails and shows which id was absent.
    static QString text_of(QWidget* w, int id) {
        auto* l = w->findChild<QLabel*>(QString::number(id));
        return l ? l->text() : QString("<no %1>").arg(id);
    }
    static void click(QWidget* w, int id) {
        auto* b = w->findChild<QAbstractButton*>(QString::number(id));
        ASSERT_NE(b, nullptr) << id;
        b->click();
    }

  private:
    void tick() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        if (!steps_.empty() && w->objectName() == steps_.front().dialog) {
            // The step is moved out and removed before its action runs, so the queue already
            // points at the next dialog whatever the action sets off. The action has to close its
            // dialog; left open, it meets the following tick as the next step's dialog or as an
            // unexpected one.
            Step s = std::move(steps_.front());
            steps_.pop_front();
            s.act(w);
            return;
        }
        unexpected.push_back(w->objectName().toStdString());
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    }
    struct Step {
        QString dialog;
        Action act;
    };
    std::deque<Step> steps_;
    QTimer timer_;
};

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ConflictDialogTest : public ViewFixture {
  protected:
    // The base class prepares what the rest uses, so it goes first. The resource file must exist
    // before add_resource writes to it, and room must hold its id before the busy Schedule is
    // added for it.
    void SetUp() override {
        ViewFixture::SetUp();
        ASSERT_EQ(store.set_create(calendar_file_def(kResFile, dir)), 0);
        db.dir = dir;
        ASSERT_EQ(add_resource(db, "Room 7", kUser, &room), ResourceResult::Done);
        add(schedule(day, T(9), T(10)), {room});
        settings.today = day;
    }
    // working goes in by reference because the check writes to it: the mark, and after an accepted
    // offer the new dates and times. A test that wants the record saved calls add_activity itself.
    ConflictOutcome check(TaskRecord& working, std::vector<uint32_t> ids) {
        return check_schedule_conflicts(db, working, ids, kUser, nullptr, settings, &stats);
    }
    CalDate day = D(10, 5, 1993);
    CalendarDb db{store, std::string()};
    uint32_t room = 0;
    ConflictUiSettings settings;
    ConflictStats stats;
};

TEST_F(ConflictDialogTest, TheDialogAppearsForEveryOverlapAndCancelStoresNothing) {
    // The ranges lie inside the busy hour, around it, on its start, on its stop, and directly
    // after it. 10:00-11:00 only touches the stop time, so it must not count as an overlap.
    struct Case {
        ClockTime from, to;
        bool conflict;
    } cases[] = {{T(9, 30), T(9, 45), true},
                 {T(8), T(12), true},
                 {T(9), T(9, 30), true},
                 {T(8), T(10), true},
                 {T(10), T(11), false}};
    const std::string before = file_bytes(dir + "/tasks.DAT");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from.hour) + ":" + std::to_string(c.from.minute));
        DialogScript script;
        if (c.conflict) script.then("2028", [](QWidget* w) { DialogScript::click(w, 2); });
        TaskRecord working = schedule(day, c.from, c.to, "New");
        ConflictOutcome r = check(working, {kUser, room});
        EXPECT_EQ(r, c.conflict ? ConflictOutcome::Cancel : ConflictOutcome::Allow);
        EXPECT_TRUE(script.done());
        EXPECT_TRUE(script.unexpected.empty());
        // Expected for the free range as well: the mark does not tell that an overlap was found.
        EXPECT_EQ(working.mark, TaskRecord::kMarkConflict);
    }
    EXPECT_EQ(file_bytes(dir + "/tasks.DAT"), before);
}

TEST_F(ConflictDialogTest, TheDialogShowsBothSchedulesAndAllowLetsItBeStored) {
    DialogScript script;
    QString heading, fields;
    script.then("2028", [&](QWidget* w) {
        heading = DialogScript::text_of(w, 1050);
        // The ids follow the reading order, not their numbers: description, start date, start
        // time, stop date, stop time, first for the stored Schedule (1051 to 1055), then for the
        // new one (1059 to 1063).
        for (int id : {1051, 1054, 1052, 1055, 1053, 1059, 1060, 1061, 1062, 1063})
            fields += DialogScript::text_of(w, id) + "|";
        save_grab(w, "conflict_dialog_2028");
        DialogScript::click(w, 1056);
    });
    TaskRecord working = schedule(day, T(9, 30), T(11), "Budget");
    ASSERT_EQ(check(working, {room}), ConflictOutcome::Allow);
    EXPECT_EQ(heading, "Resource Room 7 has a conflicting schedule!");
    RegionalSettings rs;
    auto t = [&](int h, int m) { return format_time_seconds(T(h, m), rs); };
    EXPECT_EQ(fields.toStdString(), "Busy| 05/10/1993|" + t(9, 0) + "| 05/10/1993|" + t(10, 0) +
                                        "|Budget| 05/10/1993|" + t(9, 30) + "| 05/10/1993|" +
                                        t(11, 0) + "|");

    // Allow leaves saving to the caller. Reading the record back by its serial shows that the
    // overlapping times and the mark both reach the store.
    ActivityDraft d{working, {}};
    ASSERT_TRUE(add_activity(ctx, d, {room}));
    ActivityDraft stored;
    ASSERT_TRUE(read_activity(ctx, d.record.serial, stored, false));
    EXPECT_EQ(stored.record.start_time, T(9, 30));
    EXPECT_EQ(stored.record.mark, TaskRecord::kMarkConflict);
}

// The times equal the busy hour exactly, so only the kind or the flag can keep the dialog away.
// The scripts have no steps, so a dialog would show up in unexpected.
TEST_F(ConflictDialogTest, WhatIsNotCheckedAsksNothing) {
    for (uint8_t kind : {TaskRecord::kKindToDo, TaskRecord::kKindEvent}) {
        TaskRecord working = schedule(day, T(9), T(10));
        working.kind = kind;
        working.mark = kMarkEdited;
        DialogScript script;
        EXPECT_EQ(check(working, {room}), ConflictOutcome::Allow);
        EXPECT_TRUE(script.unexpected.empty());
        EXPECT_EQ(working.mark, kMarkEdited);  // an unchecked edit keeps the editor's mark
    }
    TaskRecord off = schedule(day, T(9), T(10));
    off.flags = TaskRecord::kFlagNoConflictCheck;
    DialogScript script;
    EXPECT_EQ(check(off, {room}), ConflictOutcome::Allow);
    EXPECT_TRUE(script.unexpected.empty());
}

TEST_F(ConflictDialogTest, AnOccurrenceAndAPrivateScheduleAsShown) {
    // 3 May 1993 is a Monday and parameter 2 means Monday, so this rule falls on 3, 10, 17, 24 and
    // 31 May. The check on the 17th must show that occurrence's date, not the stored start of 3
    // May.
    TaskRecord weekly = schedule(D(3, 5, 1993), T(14), T(15), "Weekly");
    weekly.flags = TaskRecord::kFlagRepeats;
    weekly.repeat_kind = 1;
    weekly.repeat_param = 2;
    weekly.repeat_first = D(3, 5, 1993);
    weekly.repeat_last = D(31, 5, 1993);
    add(weekly, {room});
    TaskRecord secret = schedule(D(17, 5, 1993), T(16), T(17), "Doctor");
    secret.flags = TaskRecord::kFlagPrivate;
    // The private Schedule is added as kBob and the user then switched back, so the check runs for
    // someone else, who must get the text of string 616 instead of "Doctor".
    ctx.user = kBob;
    add(secret, {kBob});
    ctx.user = kUser;

    QString date, description;
    DialogScript script;
    script.then("2028", [&](QWidget* w) {
        date = DialogScript::text_of(w, 1054);
        DialogScript::click(w, 2);
    });
    TaskRecord a = schedule(D(17, 5, 1993), T(14), T(14, 30));
    EXPECT_EQ(check(a, {room}), ConflictOutcome::Cancel);
    EXPECT_EQ(date, " 05/17/1993");

    script.then("2028", [&](QWidget* w) {
        description = DialogScript::text_of(w, 1051);
        DialogScript::click(w, 2);
    });
    TaskRecord b = schedule(D(17, 5, 1993), T(16), T(16, 30));
    EXPECT_EQ(check(b, {kBob}), ConflictOutcome::Cancel);
    EXPECT_EQ(description.toStdString(), load_string(616));
    EXPECT_TRUE(script.unexpected.empty());
}

TEST_F(ConflictDialogTest, AutoScheduleOffersNextDayAndUseMovesTheSchedule) {
    RegionalSettings rs;
    QStringList offers;
    DialogScript script;
    script.then("2028", [](QWidget* w) { DialogScript::click(w, 1057); });
    // A day with no weekday: refused with 527 under "VARNOLA", the dialog stays.
    script.then("2010", [&](QWidget* w) {
        save_grab(w, "autoschedule_dialog_2010");
        std::vector<QCheckBox*> boxes;
        for (int id = 331; id <= 337; ++id) {
            auto* c = w->findChild<QCheckBox*>(QString::number(id));
            ASSERT_NE(c, nullptr);
            c->setChecked(false);
            boxes.push_back(c);
        }
        DialogScript::click(w, 1);
        EXPECT_TRUE(w->isVisible());
        ASSERT_FALSE(prompts.shown().empty());
        EXPECT_EQ(prompts.last().prompt.text, load_string(527));
        EXPECT_EQ(prompts.last().prompt.title, "VARNOLA");
        for (QCheckBox* c : boxes) c->setChecked(true);
        DialogScript::click(w, 1);
    });
    // button is copied because the returned action runs after record_offer has returned; what is
    // captured by reference belongs to the test, which is still running then.
    auto record_offer = [&](int button) {
        return [&, button](QWidget* w) {
            offers << DialogScript::text_of(w, 363) + DialogScript::text_of(w, 365) +
                          DialogScript::text_of(w, 366);
            if (offers.size() == 1) save_grab(w, "available_time_2019");
            DialogScript::click(w, button);
        };
    };
    script.then("2019", record_offer(368));
    script.then("2019", record_offer(1));
    // One hour is asked for from 9:30, while the room is busy until 10:00. The first offer is
    // therefore 10:00-11:00 on the same day; button 368 moves on to 9:00-10:00 on 11 May, and
    // button 1 takes it.
    TaskRecord working = schedule(day, T(9, 30), T(10, 30), "Moved");
    ASSERT_EQ(check(working, {room}), ConflictOutcome::Rescheduled);
    EXPECT_TRUE(script.done());
    // front() is evaluated only when the expectation fails, that is when the list has an entry.
    EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
    ASSERT_EQ(offers.size(), 2);
    EXPECT_EQ(offers[0].toStdString(),
              format_date(day, rs) + format_time(T(10), rs) + format_time(T(11), rs));
    EXPECT_EQ(offers[1].toStdString(),
              format_date(D(11, 5, 1993), rs) + format_time(T(9), rs) + format_time(T(10), rs));
    EXPECT_EQ(working.start_date, D(11, 5, 1993));
    EXPECT_EQ(working.start_time, T(9));
    EXPECT_EQ(working.stop_date, D(11, 5, 1993));
    EXPECT_EQ(working.stop_time, T(10));

    // The save path then stores the offered times.
    ActivityDraft d{working, {}};
    ASSERT_TRUE(add_activity(ctx, d, {room}));
    ActivityDraft stored;
    ASSERT_TRUE(read_activity(ctx, d.record.serial, stored, false));
    EXPECT_EQ(stored.record.start_date, D(11, 5, 1993));
    EXPECT_EQ(stored.record.start_time, T(9));
    EXPECT_EQ(stored.record.stop_time, T(10));
}

// Button 2 in the second dialog ends the whole check with Cancel, and the start time must be the
// one held before the call.
TEST_F(ConflictDialogTest, CancellingAutoScheduleStoresNothing) {
    DialogScript script;
    script.then("2028", [](QWidget* w) { DialogScript::click(w, 1057); });
    script.then("2010", [](QWidget* w) { DialogScript::click(w, 2); });
    TaskRecord working = schedule(day, T(9), T(10));
    TaskRecord before = working;
    EXPECT_EQ(check(working, {room}), ConflictOutcome::Cancel);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(working.start_time, before.start_time);
}

}  // namespace
}  // namespace varnola::testing
