// Check-out of a transaction calendar and its merge back, over real calendars on disk.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/fault_file_io.h"
#include "platform/string_table.h"
#include "sched/remote_digest.h"
#include "sched/tests/remote_fixture.h"

namespace varnola::testing {
namespace {

// Takes the hour first, as a clock is read, while the ClockTime initializer wants the minute
// before the hour: T(9, 30) becomes {0, 30, 9, 0}.
ClockTime T(int h, int m) { return ClockTime{0, uint8_t(m), uint8_t(h), 0}; }

// Hands the same day to make_task twice, once for each of its dates; the times are set afterwards
// because make_task is not given them.
TaskRecord schedule(CalDate d, ClockTime from, ClockTime to, std::string text) {
    TaskRecord r = make_task(TaskRecord::kKindSchedule, d, d, std::move(text));
    r.start_time = from;
    r.stop_time = to;
    return r;
}

// Reads in binary so that the \r\n ends of log lines compare unchanged. A file that cannot be
// opened gives an empty string, so "" does not prove that the file exists.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The tests work on two contexts from the fixture: `here` for the local calendar and `there` for
// the checked-out copy, with `local` and `remote` as their directories. A change made through one
// does not show in the other until a merge.
class RemoteTest : public RemoteFixture {
  protected:
    // Edits the first copy of a group in the calendar of `where` through the store's own
    // rewrite, as the Activity dialog saves.
    void edit(const ActivityContext& where, uint32_t serial, const std::string& description,
              const std::string& note = {}) {
        ActivityDraft d;
        // A failed ASSERT leaves only this helper, not the test that called it: the test is marked
        // as failed but runs on with the Activity unedited.
        ASSERT_TRUE(read_activity(where, serial, d, true));
        d.record.description = description;
        // An empty note means "keep the note as read", so this helper cannot clear one. The
        // rewrite below carries the note in either case, either the new text or the one
        // read_activity loaded.
        if (!note.empty()) d.note_text = note;
        ASSERT_TRUE(rewrite_activity(where, d, kRewriteNote));
    }
    // Gives an empty string when no prompt was shown, so a check of the message fails plainly
    // instead of asking an empty list for its last element.
    std::string last_text() const {
        return prompts.shown().empty() ? std::string() : prompts.last().prompt.text;
    }
};

// The three groups differ in whether the user assigned them, is only a Resource of them, or
// neither. Records are compared as raw bytes, so a difference in a field the decoder does not look
// at would show as well.
TEST_F(RemoteTest, CheckOutCopiesTheUsersActivitiesByteForByteAndMarksTheCopy) {
    const uint32_t mine =
        add(here, schedule(D(5, 1, 1993), T(9, 0), T(10, 0), "Mine"), {kMe, room}, "agenda");
    // Another user's Activity for a Room only: not the user's, not copied.
    ActivityContext office = here;
    office.user = kOffice;
    add(office, schedule(D(6, 1, 1993), T(9, 0), T(10, 0), "Theirs"), {room});
    // Another user's Activity with the user among its Resources: only the user's copy.
    const uint32_t shared =
        add(office, schedule(D(7, 1, 1993), T(9, 0), T(10, 0), "Shared"), {room, kMe});
    ASSERT_TRUE(check_out());

    std::vector<std::string> local_raw, remote_raw;
    int damaged = 0;
    // Reads the files through system_file_io rather than through the store, so the comparison is
    // made on what reached the disk.
    ASSERT_EQ(dump_set(system_file_io(), calendar_file_def(kTasksFile, local), local_raw, &damaged),
              0);
    ASSERT_EQ(
        dump_set(system_file_io(), calendar_file_def(kTasksFile, remote), remote_raw, &damaged), 0);
    std::vector<std::string> expected;
    for (const std::string& b : local_raw) {
        TaskRecord r;
        decode_task(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(b.data()), b.size()),
                    r);
        // A record belongs in the copy when the user assigned it or is its Resource. "Mine" passes
        // twice, since the user assigned both records; "Shared" passes once, because its Room
        // record meets neither condition.
        if (r.assigner == kMe || r.resource == kMe) expected.push_back(b);
    }
    // The vectors are compared in the order of the dump, so the copy has to keep the order of the
    // local records as well as their bytes.
    EXPECT_EQ(remote_raw, expected);
    ASSERT_EQ(remote_raw.size(), 3u);  // both copies of "Mine", the user's copy of "Shared"
    // Everything from byte 216 of the dumped record to its end is the note text, so equality also
    // shows that nothing follows the note.
    EXPECT_EQ(tasks_dump(remote)[0].substr(216), "agenda");

    std::vector<std::string> config;
    ASSERT_EQ(dump_set(system_file_io(), calendar_file_def(kConfigFile, remote), config, &damaged),
              0);
    ASSERT_EQ(config.size(), 1u);  // the calendar record, no user's config record
    // In the bytes checked next, numbers stand low byte first: 0xc9, 0x07 is 0x07c9, the year
    // 1993, and 0x05, 0, 0, 0x40 is the user id 0x40000005.
    const std::string& c = config[0];
    // 20 May 1993 10:00:00, the transaction byte, the setup user.
    EXPECT_EQ(std::vector<uint8_t>(c.begin() + 242, c.begin() + 255),
              (std::vector<uint8_t>{20, 5, 0xc9, 0x07, 0, 0, 10, 0, 1, 0x05, 0, 0, 0x40}));
    CalendarRecord rec;
    ASSERT_TRUE(decode_calendar_record(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(c.data()), c.size()), rec));
    // The id in the copy must equal the one in the local registry entry. An Update finds its
    // check-out by this pair; a copy whose id has no entry is refused.
    EXPECT_EQ(rec.checkout_id, entry.id);
    // The copy keeps the creation date of the local calendar, 10 May, and not the day of the
    // check-out, 20 May. A merge compares the creation stamps to refuse the copy of another
    // calendar.
    EXPECT_EQ(rec.created_on, (CalDate{10, 5, 1993}));

    std::vector<CheckoutEntry> registry;
    ASSERT_EQ(read_checkout_entries(CalendarDb{store, local}, registry), 0);
    ASSERT_EQ(registry.size(), 1u);
    EXPECT_EQ(registry[0].state, CheckoutState::Out);
    EXPECT_EQ(registry[0].directory, remote);
    EXPECT_EQ(registry[0].host, "laptop");
    // Two groups, although the copy holds three records: the registry counts groups, not copies
    // for each Resource, and the Room-only group of the other user is not among them.
    ASSERT_EQ(registry[0].groups.size(), 2u);
    EXPECT_EQ(registry[0].groups[0].remote_group, mine);
    EXPECT_EQ(registry[0].groups[1].remote_group, shared);
    EXPECT_EQ(registry[0].resources.size(), 5u);  // two Users, three Resources
    EXPECT_EQ(count_kinds(CalendarDb{store, remote}), count_kinds(CalendarDb{store, local}));
    EXPECT_TRUE(check_calendar(remote).valid());
}

// The calendar in use must be recognised however its path is spelled: with a trailing slash,
// through a symbolic link or by way of "..". Comparing the strings would miss these. Empty,
// relative and overlong paths are refused too.
TEST_F(RemoteTest, TheCalendarInUseIsRefusedAsATransactionCalendar) {
    ASSERT_EQ(::symlink(local.c_str(), (root + "/link").c_str()), 0);
    struct Case {
        std::string dir;
        bool refused;
    } cases[] = {
        {local, true},          {local + "/", true},
        {root + "/link", true}, {root + "/cal/../cal", true},
        {remote, false},        {"", true},
        {"relative/dir", true}, {"/" + std::string(160, 'x'), true},
    };
    // refuse_remote_directory returns the message to show, and an empty string means the directory
    // is accepted; hence the negated empty().
    for (const Case& c : cases)
        EXPECT_EQ(!refuse_remote_directory(ctx, c.dir, false).empty(), c.refused) << c.dir;
    // With true as the last argument the function answers in the wording for an Update, so these
    // two checks compare the texts and not just the refusal.
    EXPECT_EQ(refuse_remote_directory(ctx, "", true), load_string(2100));
    EXPECT_EQ(refuse_remote_directory(ctx, local + "/", true), remote_text::kIsCurrentUpdate);
}

TEST_F(RemoteTest, AnUpdateIsRefusedForAnotherUsersOrAnotherCalendarsCopy) {
    add(here, schedule(D(5, 1, 1993), T(9, 0), T(10, 0), "Mine"), {kMe});
    ASSERT_TRUE(check_out());
    // Leaves an Activity to merge in the copy, so each refusal below stands against a plan that
    // would otherwise have an item.
    add(there, schedule(D(8, 1, 1993), T(9, 0), T(10, 0), "New"), {kMe});
    const std::vector<std::string> before = tasks_dump(local);

    // Reads the copy's calendar record, lets the caller change it and writes it back under the
    // lock, which leaves the copy's Activities as they are.
    auto rewrite_remote_record = [&](auto change) {
        std::optional<CalendarRecord> rec = read_calendar_record(store, remote);
        ASSERT_TRUE(rec);
        change(*rec);
        CalendarDb db{store, remote};
        OpenSets sets(db, {kConfigFile});
        const CalendarRecord::Bytes b = encode_calendar_record(*rec);
        ASSERT_EQ(locked_write(store,
                               [&] {
                                   // rec_rewrite is given no key, so the record it replaces is the
                                   // one read_equal has just found. A nonzero result is returned
                                   // at once and nothing is written; the contents of buf are not
                                   // used.
                                   const KeyBytes key = key_of(store, kConfigUserIndex, 1);
                                   uint8_t buf[255];
                                   int r = store.read_equal(kConfigUserIndex, key.bytes, buf);
                                   return r ? r : store.rec_rewrite(kConfigFile, b.data());
                               }),
                  0);
    };
    const CalendarRecord original = *read_calendar_record(store, remote);
    struct Case {
        const char* name;
        std::function<void(CalendarRecord&)> change;
        std::string message;
    } cases[] = {
        {"another existing user", [](CalendarRecord& r) { r.checkout_user = kOffice; },
         "This Calendar can be merged by only Office"},
        {"a vanished user", [](CalendarRecord& r) { r.checkout_user = 0x40000077; },
         load_string(930)},
        {"another calendar", [](CalendarRecord& r) { r.created_at.seconds = 58; },
         "Specified remote calendar [Created on  May 20,1993  10:00:00 AM ] was not created "
         "from this local calendar [Created on  May 10,1993   9:44:59 AM ]"},
        {"an unknown check-out", [](CalendarRecord& r) { r.checkout_id[3] ^= 0x5a; }, ""},
        {"no check-out at all", [](CalendarRecord& r) { r.checkout_id = {}; }, load_string(921)},
    };
    for (const Case& c : cases) {
        rewrite_remote_record([&](CalendarRecord& r) {
            // Starts each case from the untouched record. Without this the changes would add up,
            // and the foreign user of the first case would still be in place when the creation
            // stamp is tested.
            r = original;
            c.change(r);
        });
        // Without this a plan that failed without a prompt would be judged by the message of the
        // case before.
        prompts.clear();
        MergePlan p;
        EXPECT_FALSE(plan(p)) << c.name;
        // An empty message in the table means that only the opening words are compared; rfind with
        // position 0 returns 0 exactly when the text starts with them.
        if (!c.message.empty())
            EXPECT_EQ(last_text(), c.message) << c.name;
        else
            EXPECT_EQ(last_text().rfind("Specified remote calendar", 0), 0u) << c.name;
        EXPECT_EQ(tasks_dump(local), before) << c.name;
    }
    // A copy cut short before its calendar record was written.
    {
        // The braces end the life of `sets` before plan reads the copy.
        CalendarDb db{store, remote};
        OpenSets sets(db, {kConfigFile});
        ASSERT_EQ(locked_write(store,
                               [&] {
                                   const KeyBytes key = key_of(store, kConfigUserIndex, 1);
                                   uint8_t buf[255];
                                   int r = store.read_equal(kConfigUserIndex, key.bytes, buf);
                                   return r ? r : store.rec_delete(kConfigFile);
                               }),
                  0);
    }
    prompts.clear();
    MergePlan p;
    EXPECT_FALSE(plan(p));
    // The same text as for a record with an empty check-out id: a copy without a calendar record
    // counts as one that was never checked out.
    EXPECT_EQ(last_text(), load_string(921));
    ::unlink((remote + "/tasks.IDX").c_str());
    prompts.clear();
    EXPECT_FALSE(plan(p));
    // The calendar record is still gone at this point, yet the message names the missing file, so
    // the files are checked before the record is.
    EXPECT_EQ(last_text(), "Remote database file ( " + remote + "/tasks.IDX ) missing.");
}

// The three groups cover a change in the copy only, a change in the office only and a change on
// both sides.
TEST_F(RemoteTest, AGroupChangedThereIsWrittenToEveryCopyAndOfficeEditsStay) {
    const uint32_t trio =
        add(here, schedule(D(4, 1, 1993), T(9, 0), T(10, 0), "Trio"), {room, car, beamer});
    const uint32_t office_edited =
        add(here, schedule(D(5, 1, 1993), T(11, 0), T(12, 0), "Plan"), {kMe});
    const uint32_t both =
        add(here, schedule(D(6, 1, 1993), T(13, 0), T(14, 0), "Both"), {kMe, room});
    ASSERT_TRUE(check_out());

    // Offline: the trio gets a new description and note, "Both" a new description.
    edit(there, group(there, trio)[0].serial, "Trio moved", "bring slides");
    edit(there, group(there, both)[0].serial, "Both, trip version");
    // Meanwhile in the office: "Plan" and "Both" are edited here.
    edit(here, group(here, office_edited)[0].serial, "Plan, office version");
    // The office edit goes through the second copy of the group and the offline one went through
    // the first, so the merge has to match the two edits by group and not by serial.
    edit(here, group(here, both)[1].serial, "Both, office version");

    const MergePlan p = merge();
    // "Plan" is not in the list: a group changed only in the office gives no item, which is why
    // its edit survives.
    EXPECT_EQ(kinds(p),
              (std::vector<MergeItemKind>{MergeItemKind::Changed, MergeItemKind::ChangedBoth}));
    // `fields` is a set of bits, one for each field. Comparing for equality also shows that no
    // field beyond the description and the note is reported as changed.
    EXPECT_EQ(p.items[0].fields, (1u << kFieldDescription) | (1u << kFieldNote));
    for (const TaskRecord& c : group(here, trio)) {
        EXPECT_EQ(c.description, "Trio moved") << std::hex << c.resource;
        ActivityDraft d;
        // The note is read through the serial of each copy, so one that still had its old note
        // would be found.
        ASSERT_TRUE(read_activity(here, c.serial, d, true));
        EXPECT_EQ(d.note_text, "bring slides");
    }
    EXPECT_EQ(group(here, trio).size(), 3u);
    EXPECT_EQ(group(here, office_edited)[0].description, "Plan, office version");
    // When both sides changed a group, the version from the copy replaces the office one. That
    // loses the office edit, so the text of the item has to say that both had changed.
    for (const TaskRecord& c : group(here, both)) EXPECT_EQ(c.description, "Both, trip version");
    EXPECT_NE(p.items[1].text.find("Changed in both"), std::string::npos);

    // Merging the same copy again finds nothing and writes nothing.
    const std::vector<std::string> after = tasks_dump(local);
    MergePlan again;
    // Having nothing to merge is a success: plan returns true with an empty plan and keeps false
    // for copies it refuses.
    ASSERT_TRUE(plan(again));
    EXPECT_TRUE(again.empty());
    EXPECT_TRUE(apply_merge(ctx, again));
    EXPECT_EQ(tasks_dump(local), after);
}

TEST_F(RemoteTest, ANewActivityIsAddedOnceWithNewKeysAndResourcesChangedThereFollow) {
    const uint32_t pair =
        add(here, schedule(D(4, 1, 1993), T(9, 0), T(10, 0), "Pair"), {kMe, room});
    ASSERT_TRUE(check_out());
    // Someone in the office takes the serials and group the new Activity gets offline.
    ActivityContext office = here;
    office.user = kOffice;
    const uint32_t theirs =
        add(office, schedule(D(9, 1, 1993), T(9, 0), T(10, 0), "Theirs"), {car});
    const uint32_t fresh =
        add(there, schedule(D(8, 1, 1993), T(15, 0), T(16, 0), "Fresh"), {kMe, beamer}, "new note");
    {
        ActivityDraft d;
        const std::vector<TaskRecord> copies = group(there, pair);
        ASSERT_TRUE(read_activity(there, copies[0].serial, d, true));
        // The third argument is the old set of Resources and the fourth the new one, so the Room
        // leaves the group and the Car joins it while the user stays.
        ASSERT_TRUE(update_group(there, d, {kMe, room}, {kMe, car}));
    }
    // The rest of the test depends on this clash. Without it, a merge that kept the remote group
    // number would pass unnoticed.
    ASSERT_EQ(fresh, theirs);  // same group number in both calendars

    const MergePlan p = merge();
    EXPECT_EQ(kinds(p), (std::vector<MergeItemKind>{MergeItemKind::Changed, MergeItemKind::New}));
    // Had "Fresh" been stored under its remote number, its two copies would have joined this one
    // and the group would have three.
    EXPECT_EQ(group(here, theirs).size(), 1u);
    EXPECT_EQ(group(here, theirs)[0].description, "Theirs");
    const MergeItem* added = find(p, MergeItemKind::New);
    ASSERT_NE(added, nullptr);
    // The office number of the new group is taken from the item, because the remote number belongs
    // to "Theirs" here.
    const std::vector<TaskRecord> copies = group(here, added->local_group);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].description, "Fresh");
    EXPECT_EQ(copies[0].resource, kMe);
    EXPECT_EQ(copies[1].resource, beamer);
    EXPECT_EQ(copies[0].assigner, kMe);
    std::vector<uint32_t> ids;
    for (const TaskRecord& c : group(here, pair)) ids.push_back(c.resource);
    EXPECT_EQ(ids, (std::vector<uint32_t>{kMe, car}));

    const std::vector<std::string> after = tasks_dump(local);
    // A second plan has to know "Fresh" as merged although its group number differs between the
    // calendars; otherwise another copy would be added on each Update.
    MergePlan again;
    ASSERT_TRUE(plan(again));
    EXPECT_TRUE(again.empty()) << (again.items.empty() ? "" : again.items[0].text);
    EXPECT_TRUE(apply_merge(ctx, again));
    EXPECT_EQ(tasks_dump(local), after);
}

TEST_F(RemoteTest, ANewConflictingScheduleIsLoggedAndRejectedOnlyWithDetectOn) {
    add(here, schedule(D(5, 1, 1993), T(9, 0), T(10, 0), "Dentist"), {kMe});
    ASSERT_TRUE(check_out());
    add(there, schedule(D(5, 1, 1993), T(9, 30), T(10, 30), "Overlap"), {kMe});
    const size_t before = all_tasks(local).size();

    MergePlan on;
    // With Detect on, 9:30 to 10:30 overlaps "Dentist" from 9:00 to 10:00 on the same day, so the
    // item becomes a Conflict and starts out not accepted.
    ASSERT_TRUE(plan(on, true));
    ASSERT_EQ(kinds(on), (std::vector<MergeItemKind>{MergeItemKind::Conflict}));
    EXPECT_FALSE(on.items[0].accepted);
    EXPECT_EQ(on.log, "Conflict          : You have a conflicting Schedule on  01/05/1993.\r\n");
    // The log is on disk as soon as the plan is made; apply_merge has not run yet.
    EXPECT_EQ(read_file(merge_log_path()), on.log);
    EXPECT_EQ(merge_log_path(), root + "/state/varnola/error.log");
    // Leaving out an item that is not accepted is no failure: the call returns true and the number
    // of records stays the same.
    ASSERT_TRUE(apply_merge(ctx, on));
    EXPECT_EQ(all_tasks(local).size(), before);

    // The rejected Activity is not forgotten. The next plan finds it again, and with Detect off it
    // comes back as an ordinary new one.
    MergePlan off;
    ASSERT_TRUE(plan(off, false));
    ASSERT_EQ(kinds(off), (std::vector<MergeItemKind>{MergeItemKind::New}));
    EXPECT_TRUE(off.log.empty());
    // A plan without problems leaves no lines of the earlier run behind, so the log speaks only
    // for the latest plan.
    EXPECT_EQ(read_file(merge_log_path()), "");
    ASSERT_TRUE(apply_merge(ctx, off));
    EXPECT_EQ(all_tasks(local).size(), before + 1);
}

TEST_F(RemoteTest, ResourcesAreKnownByTheIdsCopiedAtCheckOut) {
    const uint32_t meeting =
        add(here, schedule(D(4, 1, 1993), T(9, 0), T(10, 0), "Meeting"), {kMe, car});
    ASSERT_TRUE(check_out());
    // Offline the Car is renamed and a Resource is made; here meanwhile another Resource
    // takes the same id as the one made offline.
    ASSERT_EQ(change_resource(CalendarDb{store, remote}, "Car", "Van"), ResourceResult::Done);
    uint32_t boat = 0, bus = 0;
    ASSERT_EQ(add_resource(CalendarDb{store, remote}, "Boat", kMe, &boat), ResourceResult::Done);
    ASSERT_EQ(add_resource(CalendarDb{store, local}, "Bus", kMe, &bus), ResourceResult::Done);
    // Each calendar gives out its own ids, so the two new Resources share one. The Boat and Bus
    // line in the log below depends on this.
    ASSERT_EQ(boat, bus);
    // "Kayak" is the second Resource made offline, while only one was made here. Its id is
    // therefore unused in the local calendar, and it is reported as missing, not as a mismatch.
    uint32_t kayak = 0;
    ASSERT_EQ(add_resource(CalendarDb{store, remote}, "Kayak", kMe, &kayak), ResourceResult::Done);
    const uint32_t trip =
        add(there, schedule(D(8, 1, 1993), T(9, 0), T(10, 0), "Trip"), {kMe, boat, kayak});

    const std::vector<std::string> before = tasks_dump(local);
    MergePlan p;
    ASSERT_TRUE(plan(p));
    // Resources are matched by id and then compared by name. The renamed Car and the clash of Boat
    // and Bus both appear as one id with two names, so they give the same kind of line.
    EXPECT_EQ(p.log,
              "Resource mismatch : Remote Resource (Van) is different from the Master Resource "
              "(Car).\r\n"
              "Resource mismatch : Remote Resource (Boat) is different from the Master Resource "
              "(Bus).\r\n"
              "Resource missing  : Remote Resource (Kayak) is missing from the Master "
              "Calendar.\r\n");
    ASSERT_TRUE(apply_merge(ctx, p));
    // The meeting is unchanged; the trip is stored for the user only.
    EXPECT_EQ(group(here, meeting).size(), 2u);
    const MergeItem* added = find(p, MergeItemKind::New);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->remote_group, trip);
    const std::vector<TaskRecord> copies = group(here, added->local_group);
    // Of the three copies of the trip only the user's is stored. The id of Boat means Bus in this
    // calendar, so keeping that copy would book the wrong Resource, and Kayak has no counterpart
    // here.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].resource, kMe);
    EXPECT_EQ(tasks_dump(local).size(), before.size() + 1);
}

TEST_F(RemoteTest, GroupsGoneThereAreListedUncheckedAndDoneOnesShownOnly) {
    const uint32_t gone = add(here, schedule(D(4, 1, 1993), T(9, 0), T(10, 0), "Gone"), {kMe});
    const uint32_t kept = add(here, schedule(D(5, 1, 1993), T(9, 0), T(10, 0), "Kept"), {kMe});
    ASSERT_TRUE(check_out());
    ASSERT_TRUE(delete_group(there, group(there, gone)[0]));
    (void)kept;
    MergePlan p;
    ASSERT_TRUE(plan(p));
    ASSERT_EQ(kinds(p), (std::vector<MergeItemKind>{MergeItemKind::DeletedThere}));
    // A deletion made offline is offered but not accepted by default, so nothing disappears from
    // the office calendar unless someone accepts the item.
    EXPECT_FALSE(p.items[0].accepted);
    ASSERT_TRUE(apply_merge(ctx, p));
    EXPECT_EQ(group(here, gone).size(), 1u);  // not accepted: kept

    p.items.clear();
    // The deletion that was passed over is offered again, since the group is still here and still
    // gone there.
    ASSERT_TRUE(plan(p));
    ASSERT_EQ(p.items.size(), 1u);
    p.items[0].accepted = true;
    ASSERT_TRUE(apply_merge(ctx, p));
    EXPECT_TRUE(group(here, gone).empty());
    MergePlan again;
    ASSERT_TRUE(plan(again));
    EXPECT_TRUE(again.empty());
}

// A merge cut at any write (every later write failing too, as in a process killed there)
// leaves the Activities as before or as after, and the next Update gives exactly the result
// of one uncut merge.
TEST_F(RemoteTest, AMergeCutAtAnyWriteIsFinishedOrRedoneWhole) {
    const uint32_t trio =
        add(here, schedule(D(4, 1, 1993), T(9, 0), T(10, 0), "Trio"), {room, car, beamer}, "old");
    add(here, schedule(D(5, 1, 1993), T(9, 0), T(10, 0), "Plain"), {kMe});
    ASSERT_TRUE(check_out());
    edit(there, group(there, trio)[0].serial, "Trio moved", "new");
    add(there, schedule(D(8, 1, 1993), T(15, 0), T(16, 0), "Fresh"), {kMe, beamer}, "n1");
    add(there, schedule(D(9, 1, 1993), T(15, 0), T(16, 0), "Fresh 2"), {kMe});

    const std::string saved = root + "/saved";
    // The snapshot is taken after the check-out and holds the registry as well as the Activities,
    // since both lie in the local calendar. Each round thus starts from the same check-out, not
    // yet merged.
    std::filesystem::copy(local, saved, std::filesystem::copy_options::recursive);
    auto restore = [&] {
        // The directory has to go first: copying onto existing files would raise an error, and
        // files left by a cut merge could carry over into the next round.
        std::filesystem::remove_all(local);
        std::filesystem::copy(saved, local, std::filesystem::copy_options::recursive);
    };
    const std::vector<std::string> before = tasks_dump(local);
    merge();
    const std::vector<std::string> after = tasks_dump(local);
    // If the merge changed nothing, the test below for "before or after" could not tell a finished
    // merge from one that never started.
    ASSERT_NE(before, after);

    int cut = 0;
    // n is the write or sync that fails. The loop ends at the first n the merge does not reach;
    // 400 is only a bound for a merge that never gets that far.
    for (int n = 1; n < 400; ++n) {
        restore();
        MergePlan p;
        // Planned through the intact store, so that the fault can strike only in apply_merge.
        ASSERT_TRUE(plan(p));
        FaultFileIO faulty(system_file_io());
        // Each round gets a new store over the faulty layer, so nothing held in memory by a cut
        // merge reaches the next round, and the fixture's own store stays usable for the checks.
        RecordStore cut_store(faulty, StoreOptions{2000, false});
        cut_store.store_init(34, 34, 4);
        RemoteContext cut_ctx = ctx;
        cut_ctx.store = &cut_store;
        // Armed only after store_init, so the count starts with the merge. Writes and syncs are
        // counted together.
        faulty.fail_nth(n, EIO, FaultFileIO::kWrite | FaultFileIO::kSync, true);
        const bool ok = apply_merge(cut_ctx, p);
        // Taken before the fault is disarmed. A fault that has not fired means the merge needed
        // fewer than n writes and syncs and ran whole.
        const bool fired = faulty.fired();
        faulty.fail_nth(0, 0);
        if (!fired) {
            EXPECT_TRUE(ok);
            break;
        }
        ++cut;
        const std::vector<std::string> now = tasks_dump(local);
        // `ok` is not checked for a cut merge, because the cut may fall before or after the point
        // where the change stands. What must not happen is a mixture of the two states.
        EXPECT_TRUE(now == before || now == after) << "cut at write " << n;
        // The next Update settles what the cut merge left and merges what is still to merge.
        prompts.clear();
        merge();
        // Comparing whole dumps also catches a merge that had already gone through before the cut
        // and is then applied again, which would add "Fresh" twice.
        EXPECT_EQ(tasks_dump(local), after) << "rerun after a cut at write " << n;
        MergePlan again;
        ASSERT_TRUE(plan(again));
        EXPECT_TRUE(again.empty()) << "cut at write " << n;
    }
    // Guards against a fault that never fires: the loop would then end at n = 1 with nothing
    // tested.
    EXPECT_GT(cut, 5);
}

TEST_F(RemoteTest, TheLogIsWrittenThroughARenameAndNeverThroughALink) {
    const std::string path = merge_log_path();
    ASSERT_TRUE(write_merge_log(path, "first\r\n"));
    EXPECT_EQ(read_file(path), "first\r\n");
    struct stat st;
    ASSERT_EQ(::stat((root + "/state/varnola").c_str(), &st), 0);
    // The mask strips the file type from st_mode and leaves the permission bits; only the owner
    // may enter the folder of the log.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A link planted at the log's name is replaced, its target left alone.
    const std::string target = root + "/victim";
    { std::ofstream(target) << "keep"; }
    ::unlink(path.c_str());
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    // A rename replaces the name itself, so the link gives way to a plain file. Opening the path
    // for writing would have followed the link and overwritten the target.
    ASSERT_TRUE(write_merge_log(path, "second\r\n"));
    EXPECT_EQ(read_file(target), "keep");
    // lstat looks at the name itself. stat would follow a link and report a regular file even if
    // the link were still there.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // A link in place of a folder on the way is not followed.
    std::filesystem::remove_all(root + "/state");
    std::filesystem::create_directories(root + "/elsewhere");
    ASSERT_EQ(::symlink((root + "/elsewhere").c_str(), (root + "/state").c_str()), 0);
    // A link at the log's own name is replaced, but one among its folders makes the call fail, and
    // the next check shows that no folder was made behind the link.
    EXPECT_FALSE(write_merge_log(path, "third\r\n"));
    EXPECT_FALSE(std::filesystem::exists(root + "/elsewhere/varnola"));
}

TEST_F(RemoteTest, RegistryEntriesSurviveTheirCodecAndRefuseCountsPastTheirBytes) {
    CheckoutEntry e;
    e.number = 7;
    e.id = new_checkout_id();
    e.user = kMe;
    e.checkout_on = D(3, 1, 1994);
    e.state = CheckoutState::Out;
    e.merge = MergeState::Pending;
    e.directory = "/media/stick/trip";
    e.host = "laptop";
    e.resources = {{kMe, "Me"}, {room, "Room"}};
    // Both origins are present, a Copied group with two equal numbers and an Added one with 9 and
    // 40. With the pending item below, no list is encoded empty.
    e.groups = {{2, 2, GroupOrigin::Copied, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
                {9, 40, GroupOrigin::Added, {}}};
    e.pending = {{9, 0, {9, 9, 9, 9, 9, 9, 9, 9, 9}, {1, 1, 1, 1, 1, 1, 1, 1, 1}}};
    const std::vector<uint8_t> bytes = encode_checkout_entry(e);
    CheckoutEntry back;
    ASSERT_TRUE(decode_checkout_entry(bytes, back));
    EXPECT_EQ(back, e);
    std::vector<uint8_t> bad = bytes;
    // The decoder has to hold the count against the bytes that are left before it uses it, or it
    // would read past the end of the vector.
    bad[60] = 0xff;  // group count far past the bytes
    EXPECT_FALSE(decode_checkout_entry(bad, back));
    // An entry one byte short must fail as well, so its last field is not optional.
    EXPECT_FALSE(decode_checkout_entry(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), back));
}

}  // namespace
}  // namespace varnola::testing

namespace varnola::testing {
namespace {

class RemoteRegistryTest : public RemoteFixture {
  protected:
    std::string last_text() const {
        return prompts.shown().empty() ? std::string() : prompts.last().prompt.text;
    }
};

// A check-out cut between the copy's commit point and the entry's "out" is still merged;
// a released one is not; only the holder may release.
TEST_F(RemoteRegistryTest, CheckingOutEntriesMergeReleasedOnesAreRefused) {
    add(here, make_task(TaskRecord::kKindToDo, D(4, 1, 1993), D(4, 1, 1993), "Call"), {kMe});
    ASSERT_TRUE(check_out());
    add(there, make_task(TaskRecord::kKindToDo, D(5, 1, 1993), D(5, 1, 1993), "Write"), {kMe});
    // Sets the finished check-out back to CheckingOut, the state a cut just before the final
    // rewrite of the entry leaves behind. The copy itself is complete.
    CheckoutEntry e = entry;
    e.state = CheckoutState::CheckingOut;
    ASSERT_EQ(rewrite_checkout_entry(CalendarDb{store, local}, e), 0);
    MergePlan p;
    ASSERT_TRUE(plan(p));
    EXPECT_EQ(p.items.size(), 1u);

    // Same calendar and same store, only another user, so the refusal can come only from who is
    // asking.
    RemoteContext other = ctx;
    other.user = kOffice;
    EXPECT_FALSE(release_checkout(other, entry.number));
    ASSERT_TRUE(release_checkout(ctx, entry.number));
    EXPECT_TRUE(held_checkouts(ctx).empty());
    prompts.clear();
    // The copy has not changed since the plan that succeeded above; only the entry on the local
    // side was released. The message opens like the one for an unknown check-out.
    EXPECT_FALSE(plan(p));
    EXPECT_EQ(last_text().rfind("Specified remote calendar", 0), 0u) << last_text();
}

// The copy is only ever read: an unfinished change in it is refused with a message and left
// for the program to roll back when the copy is opened as a calendar.
TEST_F(RemoteRegistryTest, AnUnfinishedChangeInTheCopyIsRefusedAndLeftAlone) {
    ASSERT_TRUE(check_out());
    const std::string jnl = remote + "/tasks.JNL";
    {
        // The inner block closes the stream, so the bytes are in the file before it is read back
        // for comparison.
        std::ofstream out(jnl, std::ios::binary | std::ios::trunc);
        out << "VARNJNL1" << std::string(100, 'x');
    }
    const std::string before = read_file(jnl);
    MergePlan p;
    EXPECT_FALSE(plan(p));
    EXPECT_NE(last_text().find(jnl), std::string::npos) << last_text();
    // Comparing the bytes shows that plan neither rolled the journal back nor cleared it, either
    // of which would have written to the copy.
    EXPECT_EQ(read_file(jnl), before);
}

}  // namespace
}  // namespace varnola::testing

namespace varnola::testing {
namespace {

class RemoteProgressTest : public RemoteFixture {};

// The wait window's lines in the order the old program showed them, a line 2 after each
// logged problem.
TEST_F(RemoteProgressTest, TheWaitWindowNamesEachStepAndEachLoggedProblem) {
    add(here, schedule(D(5, 1, 1993), T(9, 0), T(10, 0), "Dentist"), {kMe});
    ASSERT_TRUE(check_out());
    ASSERT_EQ(change_resource(CalendarDb{store, remote}, "Car", "Van"), ResourceResult::Done);
    add(there, schedule(D(5, 1, 1993), T(9, 30), T(10, 30), "Overlap"), {kMe});
    std::unique_ptr<WaitWindow> wait = prompts.open_wait_window(nullptr);
    MergePlan p;
    ASSERT_EQ(plan_merge(ctx, remote, true, wait.get(), p), MergeCheck::Ok);
    // The last window recorded is the one opened above; it keeps each text it was given, in order,
    // so the sequence can be compared and not just the final state.
    const RecordingPrompter::Wait& w = *prompts.waits().back();
    EXPECT_EQ(w.line1, (std::vector<std::string>{
                           "Updating local calendar against remote calendar checked out on  May "
                           "20,1993  10:00:00 AM .",
                           load_string(2155), load_string(2156)}));
    EXPECT_EQ(w.line2, (std::vector<std::string>{load_string(2157), "", load_string(2158)}));
}

// Yes to "already exists" replaces the old calendar there without a second question.
TEST_F(RemoteProgressTest, CheckingOutOverAnOldCalendarAsksNothingMoreAndLeavesNothingOld) {
    make_calendar(remote, CalDate{1, 1, 1990}, ClockTime{0, 0, 8, 0});
    add(there, schedule(D(2, 1, 1990), T(9, 0), T(10, 0), "Old"), {kMe});
    add(here, schedule(D(5, 1, 1993), T(9, 0), T(10, 0), "Mine"), {kMe});
    // Drops any prompt from preparing the old calendar, so that the empty list below speaks for
    // the check-out alone.
    prompts.clear();
    ASSERT_TRUE(check_out());
    EXPECT_TRUE(prompts.shown().empty());
    const std::vector<TaskRecord> copied = all_tasks(remote);
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0].description, "Mine");
    // The old calendar was created in 1990. Finding the local creation date shows that its
    // calendar record was replaced along with its Activities.
    EXPECT_EQ(read_calendar_record(store, remote)->created_on, (CalDate{10, 5, 1993}));
    EXPECT_EQ(held_checkouts(ctx).size(), 1u);
}

}  // namespace
}  // namespace varnola::testing

namespace varnola::testing {
namespace {

class RemoteDoneTest : public RemoteFixture {};

// An Activity done and cleaned up offline sits in the copy's done file: it is not a deletion.
TEST_F(RemoteDoneTest, AGroupMovedToTheCopysDoneFileIsShownNotOfferedForDeletion) {
    const uint32_t call =
        add(here, make_task(TaskRecord::kKindToDo, D(4, 1, 1993), D(4, 1, 1993), "Call"), {kMe});
    ASSERT_TRUE(check_out());
    ASSERT_TRUE(mark_done(there, group(there, call)[0], false));
    ASSERT_TRUE(clean_up_done(there, 0));
    // The group is no longer among the copy's open Activities, just as after a deletion. The plan
    // can tell the two apart only by looking in the done file.
    ASSERT_TRUE(group(there, call).empty());
    MergePlan p;
    ASSERT_TRUE(plan(p));
    ASSERT_EQ(kinds(p), (std::vector<MergeItemKind>{MergeItemKind::DoneThere}));
    EXPECT_FALSE(p.items[0].selectable);
    // The plan holds one item and still counts as empty, because an item that can only be shown is
    // not work to apply. Callers must not take empty() to mean that `items` has no elements.
    EXPECT_TRUE(p.empty());
    ASSERT_TRUE(apply_merge(ctx, p));
    EXPECT_EQ(group(here, call).size(), 1u);
}

}  // namespace
}  // namespace varnola::testing

namespace varnola::testing {
namespace {

class RemoteCutCheckoutTest : public RemoteFixture {};

// A check-out cut at any write leaves the local Activities as they were and a copy that no
// Update takes (no calendar record, the commit point, or no registry entry), unless the cut
// came after the commit point; an uncut one is taken.
TEST_F(RemoteCutCheckoutTest, ACheckOutCutAtAnyWriteGivesACopyNoUpdateTakes) {
    add(here, schedule(D(5, 1, 1993), T(9, 0), T(10, 0), "Mine"), {kMe, room}, "note");
    add(here, schedule(D(6, 1, 1993), T(9, 0), T(10, 0), "More"), {kMe});
    const std::vector<std::string> before = tasks_dump(local);
    int cuts = 0, copy_failed = 0;
    for (int n = 1; n < 2000; ++n) {
        // Only the copy is removed. The local calendar is not restored, so each round also has to
        // cope with whatever the cuts before it left in the registry.
        std::filesystem::remove_all(remote);
        FaultFileIO faulty(system_file_io());
        RecordStore cut_store(faulty, StoreOptions{2000, false});
        cut_store.store_init(34, 34, 4);
        RemoteContext cut_ctx = ctx;
        cut_ctx.store = &cut_store;
        faulty.fail_nth(n, EIO, FaultFileIO::kWrite | FaultFileIO::kSync, true);
        prompts.clear();
        // The check-out is run directly on the faulty store, and its result is kept and not
        // asserted, because both outcomes are allowed for a cut.
        const bool made = create_transaction_calendar(cut_ctx, remote, nullptr);
        const bool fired = faulty.fired();
        faulty.fail_nth(0, 0);
        // Checked before the fault is known to have fired: a check-out may not change the local
        // Activities whether it succeeds or fails.
        EXPECT_EQ(tasks_dump(local), before) << "cut at write " << n;
        // Planning uses the intact store again, as a later Update would. A failed copy is put to
        // it only if tasks.IDX was already created.
        MergePlan p;
        if (!fired) {
            EXPECT_TRUE(made) << "after cuts at writes up to " << n - 1 << ": "
                              << (prompts.shown().empty() ? "" : prompts.last().prompt.text);
            EXPECT_TRUE(plan(p));
            break;
        }
        ++cuts;
        // A cut that fails the check-out says so. One at the last write (a journal's
        // invalidation, after its commit stood) fails nothing: the copy is made.
        EXPECT_TRUE(made || !prompts.shown().empty()) << "cut at write " << n;
        if (!prompts.shown().empty() && prompts.last().prompt.text == load_string(926))
            ++copy_failed;
        // Cut after the commit point (marking the entry "out"): the copy is whole and taken.
        if (made)
            EXPECT_TRUE(plan(p)) << "cut at write " << n;
        else if (std::filesystem::exists(remote + "/tasks.IDX"))
            EXPECT_FALSE(plan(p)) << "cut at write " << n;
    }
    // Without these two counts the test would also pass if no fault ever fired, or if no cut fell
    // in the stage that reports text 926.
    EXPECT_GT(cuts, 10);
    EXPECT_GT(copy_failed, 0);  // 926 for a cut while the copy's records were written
}

}  // namespace
}  // namespace varnola::testing
