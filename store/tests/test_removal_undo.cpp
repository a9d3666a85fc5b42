// Undo of a bulk removal: the records a removal takes go into the recovery set and come back
// exactly (serials, groups, note ids, notes); ids a removal kept are not handed out again by
// any add path; a user's next removal replaces the generation; a generation of another
// calendar is ignored; a record whose ids another holds comes back under new ids with its
// copies; and a process killed at any write of a removal or of an Undo loses nothing and
// doubles nothing.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "store/calendar_record.h"
#include "store/calendar_set.h"
#include "store/done_record.h"
#include "store/note_record.h"
#include "store/record_codec.h"
#include "store/removal_undo.h"
#include "store/store_ops.h"
#include "store/tests/activity_fixture.h"

namespace varnola::testing {
namespace {

constexpr uint32_t kRoom = 0x80000001;
constexpr uint32_t kPeter = 0x40000007;

// Every stored task, note and done record, raw, by key: what a dump of the calendar shows.
struct Dump {
    std::map<uint32_t, std::vector<uint8_t>> tasks, notes, done;
    bool operator==(const Dump&) const = default;
};

Dump dump(RecordStore& store, const std::string& dir) {
    Dump d;
    const FileDef tasks = calendar_file_def(kTasksFile, dir);
    const FileDef notes = calendar_file_def(kNoteFile, dir);
    EXPECT_EQ(store.set_open(tasks), 0);
    EXPECT_EQ(store.set_open(notes), 0);
    std::vector<uint8_t> buf(TaskRecord::kSize);
    for (int rc = store.read_first(kTaskSerialIndex, buf.data()); rc == 0;
         rc = store.read_next(kTaskSerialIndex, buf.data()))
        d.tasks[rec::get_u32(buf, 2)] = buf;
    std::vector<uint8_t> fixed(NoteRecord::kFixedPart);
    for (int rc = store.read_first(kNoteIdIndex, fixed.data()); rc == 0;
         rc = store.read_next(kNoteIdIndex, fixed.data())) {
        std::vector<uint8_t> whole(store.var_length(kNoteFile));
        EXPECT_EQ(store.read_var(kNoteFile, whole.data(), uint32_t(whole.size())), 0);
        d.notes[rec::get_u32(whole, 2)] = whole;
    }
    store.set_close(notes);
    store.set_close(tasks);
    const FileDef done = calendar_file_def(kDoneFile, dir);
    EXPECT_EQ(store.set_open(done), 0);
    std::vector<uint8_t> record(DoneRecord::kSize);
    for (int rc = store.read_first(kDoneSerialIndex, record.data()); rc == 0;
         rc = store.read_next(kDoneSerialIndex, record.data()))
        d.done[rec::get_u32(record, 2)] = record;
    store.set_close(done);
    return d;
}

// Every record of a set passes the store's own check.
void expect_clean(const std::string& dir) {
    std::vector<FileDef> defs = {calendar_file_def(kTasksFile, dir),
                                 calendar_file_def(kNoteFile, dir),
                                 calendar_file_def(kDoneFile, dir)};
    if (std::filesystem::exists(undo_set_def(dir).path + ".DAT")) defs.push_back(undo_set_def(dir));
    for (const FileDef& def : defs) {
        const CheckResult c = check_set(system_file_io(), def);
        EXPECT_TRUE(c.clean) << def.path << ": " << (c.faults.empty() ? "" : c.faults[0]);
    }
}

class UndoTest : public CalendarFixture {
  protected:
    void SetUp() override {
        CalendarFixture::SetUp();
        set_calendar_moment(D(1, 1, 1993), ClockTime{1, 2, 3, 0});
    }
    void set_calendar_moment(CalDate on, ClockTime at) {
        const FileDef config = calendar_file_def(kConfigFile, dir);
        ASSERT_EQ(store.set_open(config), 0);
        CalendarRecord r;
        r.name = "Office";
        r.created_on = on;
        r.created_at = at;
        const CalendarRecord::Bytes bytes = encode_calendar_record(r);
        ASSERT_EQ(locked_write(store,
                               [&] {
                                   uint8_t key[4] = {1, 0, 0, 0};
                                   store.key_to_order(kConfigUserIndex, key);
                                   std::vector<uint8_t> old(CalendarRecord::kSize);
                                   if (store.read_equal(kConfigUserIndex, key, old.data()) == 0)
                                       return store.rec_rewrite(kConfigFile, bytes.data());
                                   return store.rec_add(kConfigFile, bytes.data());
                               }),
                  0);
        store.set_close(config);
    }
    // n Activities in May 1993: every third held by the user and the Room, every other one
    // with a note; returns the serials of the user's own copies.
    std::vector<uint32_t> add_many(int n) {
        std::vector<uint32_t> own;
        for (int i = 0; i < n; ++i) {
            const CalDate day = D(1 + i % 28, 5, 1993);
            std::vector<uint32_t> ids = {kUser};
            if (i % 3 == 0) ids = {kRoom, kUser};
            own.push_back(
                add(make_task(TaskRecord::kKindToDo, day, day, "Activity " + std::to_string(i)),
                    ids, i % 2 ? "" : "note " + std::to_string(i)));
        }
        return own;
    }
    // The serials of every copy of the groups of these serials.
    std::vector<uint32_t> with_copies(const std::vector<uint32_t>& serials) {
        std::vector<uint32_t> out;
        for (uint32_t s : serials) {
            const TaskRecord r = read(s);
            for (const auto& [serial, bytes] : dump(store, dir).tasks)
                if (rec::get_u32(bytes, TaskRecord::kOffsetGroup) == r.group) out.push_back(serial);
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }
};

TEST_F(UndoTest, UndoPutsBackExactlyWhatTheRemovalTook) {
    add(make_task(TaskRecord::kKindToDo, D(3, 4, 1993), D(3, 4, 1993), "April"), {kUser}, "stays");
    const std::vector<uint32_t> removed = with_copies(add_many(40));
    add(make_task(TaskRecord::kKindToDo, D(3, 6, 1993), D(3, 6, 1993), "June"), {kUser});
    const Dump before = dump(store, dir);

    ASSERT_EQ(remove_recoverably(ctx, removed, RemovalKind::RangeDelete), int(removed.size()));
    const Dump after = dump(store, dir);
    EXPECT_EQ(after.tasks.size(), before.tasks.size() - removed.size());
    EXPECT_EQ(after.notes.size(), 1u + 0) << "only the April note is left";
    const std::optional<RemovalGeneration> g = find_removal_generation(ctx);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->kind, RemovalKind::RangeDelete);
    EXPECT_EQ(g->count, int(removed.size()));
    EXPECT_EQ(g->on, D(3, 3, 1993));
    expect_clean(dir);

    const UndoResult u = undo_removal(ctx);
    EXPECT_TRUE(u.ok);
    EXPECT_EQ(u.restored, int(removed.size()));
    EXPECT_EQ(u.renumbered, 0);
    EXPECT_EQ(dump(store, dir), before) << "serials, groups, note ids and notes as they were";
    EXPECT_FALSE(find_removal_generation(ctx)) << "the generation goes with the Undo";
    EXPECT_FALSE(undo_removal(ctx).ok) << "nothing is restored twice";
    EXPECT_EQ(dump(store, dir), before);
    expect_clean(dir);
}

// Many removed Activities share a record of the recovery set, one whose note is longer than
// a pack gets one of its own; each comes back byte for byte whatever pack it was in.
TEST_F(UndoTest, PackedActivitiesComeBackByteForByte) {
    std::vector<uint32_t> own;
    for (int i = 0; i < 120; ++i) {
        const CalDate day = D(1 + i % 28, 5, 1993);
        std::string note = i % 4 == 3 ? "" : std::string(1200 + i * 7, char('a' + i % 26));
        if (i == 50) note = std::string(100000, 'L');
        const std::vector<uint32_t> ids =
            i % 5 == 0 ? std::vector<uint32_t>{kRoom, kUser} : std::vector<uint32_t>{kUser};
        own.push_back(
            add(make_task(TaskRecord::kKindSchedule, day, day, "Packed " + std::to_string(i)), ids,
                note));
    }
    const std::vector<uint32_t> removed = with_copies(own);
    ASSERT_EQ(removed.size(), 144u);
    const Dump before = dump(store, dir);

    ASSERT_EQ(remove_recoverably(ctx, removed, RemovalKind::RangeDelete), int(removed.size()));
    EXPECT_TRUE(dump(store, dir).tasks.empty());
    const FileDef def = undo_set_def(dir);
    ASSERT_EQ(store.set_open(def), 0);
    const int64_t records = store.record_count(kUndoFile);
    store.set_close(def);
    // About 200 KB of records: the head, a few full packs and the long note's own.
    EXPECT_GE(records, 4);
    EXPECT_LE(records, 10);
    expect_clean(dir);

    const UndoResult u = undo_removal(ctx);
    EXPECT_TRUE(u.ok);
    EXPECT_EQ(u.restored, int(removed.size()));
    EXPECT_EQ(dump(store, dir), before);
    expect_clean(dir);
}

// A generation kept by the previous build, one record per removed Activity, is read as it
// is: restored (renumbered when an id clashes), and replaced by the user's next removal.
TEST_F(UndoTest, AGenerationInThePreviousLayoutIsStillRestoredOrReplaced) {
    // Removes the Activities without a recovery copy and writes one as the previous build
    // did, field by field.
    auto keep_the_old_way = [&](const std::vector<uint32_t>& serials) {
        const Dump kept = dump(store, dir);
        ASSERT_EQ(delete_activities(ctx, serials), int(serials.size()));
        const FileDef def = undo_set_def(dir);
        if (!std::filesystem::exists(def.path + ".DAT")) {
            ASSERT_EQ(store.set_create(def), 0);
        }
        ASSERT_EQ(store.set_open(def), 0);
        std::vector<std::vector<uint8_t>> records;
        auto fixed = [&](uint32_t number, uint8_t type) {
            std::vector<uint8_t> b(56, 0);
            rec::put_u32(b, 2, number);
            rec::put_u32(b, 6, kUser);
            b[10] = type;
            return b;
        };
        std::vector<uint8_t> head = fixed(2, 1);
        uint32_t highest_group = 0, highest_note = 0, number = 2;
        for (uint32_t serial : serials) {
            const std::vector<uint8_t>& task = kept.tasks.at(serial);
            std::vector<uint8_t> b = fixed(++number, 2);
            const uint32_t group = rec::get_u32(task, TaskRecord::kOffsetGroup);
            const uint32_t note = rec::get_u32(task, TaskRecord::kOffsetNote);
            rec::put_u32(b, 11, serial);
            rec::put_u32(b, 15, group);
            rec::put_u32(b, 19, note);
            b.insert(b.end(), task.begin(), task.end());
            if (note) b.insert(b.end(), kept.notes.at(note).begin(), kept.notes.at(note).end());
            highest_group = std::max(highest_group, group);
            highest_note = std::max(highest_note, note);
            records.push_back(std::move(b));
        }
        head[23] = 1;  // range delete
        rec::put_u32(head, 24, rec::date_number(D(1, 1, 1993)));
        rec::put_u32(head, 28, rec::time_number(ClockTime{1, 2, 3, 0}));
        rec::put_date(head, 32, D(2, 3, 1993));
        rec::put_time(head, 36, ClockTime{0, 30, 9, 0});
        rec::put_u32(head, 40, uint32_t(serials.size()));
        rec::put_u32(head, 44, highest_group);
        rec::put_u32(head, 48, highest_note);
        records.insert(records.begin(), head);
        ASSERT_EQ(locked_write(store,
                               [&] {
                                   for (const auto& r : records) {
                                       const int rc = store.rec_add_var(kUndoFile, r.data(),
                                                                        uint32_t(r.size()));
                                       if (rc != 0) return rc;
                                   }
                                   return 0;
                               }),
                  0);
        store.set_close(def);
    };

    {
        SCOPED_TRACE("restored as kept");
        const std::vector<uint32_t> removed = with_copies(add_many(4));
        const Dump before = dump(store, dir);
        keep_the_old_way(removed);
        ASSERT_TRUE(find_removal_generation(ctx));
        EXPECT_EQ(find_removal_generation(ctx)->count, int(removed.size()));
        const uint32_t added =
            add(make_task(TaskRecord::kKindToDo, D(9, 5, 1993), D(9, 5, 1993)), {kUser});
        EXPECT_GT(added, removed.back()) << "the id floor sees the old records";
        ASSERT_EQ(delete_activities(ctx, {added}), 1);
        const UndoResult u = undo_removal(ctx);
        EXPECT_TRUE(u.ok);
        EXPECT_EQ(u.restored, int(removed.size()));
        EXPECT_EQ(dump(store, dir), before);
        EXPECT_FALSE(find_removal_generation(ctx));
    }
    {
        SCOPED_TRACE("renumbered");
        const std::vector<uint32_t> removed = with_copies(add_many(3));
        keep_the_old_way(removed);
        TaskRecord intruder = make_task(TaskRecord::kKindToDo, D(7, 5, 1993), D(7, 5, 1993));
        intruder.serial = removed.front();
        intruder.group = 999;
        intruder.resource = kPeter;
        const FileDef tasks = calendar_file_def(kTasksFile, dir);
        ASSERT_EQ(store.set_open(tasks), 0);
        const TaskRecord::Bytes b = encode_task(intruder);
        ASSERT_EQ(locked_write(store, [&] { return store.rec_add(kTasksFile, b.data()); }), 0);
        store.set_close(tasks);
        const Dump with_intruder = dump(store, dir);
        const UndoResult u = undo_removal(ctx);
        EXPECT_TRUE(u.ok);
        EXPECT_EQ(u.restored, int(removed.size()));
        EXPECT_GT(u.renumbered, 0);
        const Dump now = dump(store, dir);
        EXPECT_EQ(now.tasks.size(), with_intruder.tasks.size() + removed.size());
        EXPECT_EQ(now.tasks.at(intruder.serial), with_intruder.tasks.at(intruder.serial));
        for (const auto& [serial, bytes] : now.tasks) {
            const uint32_t note = rec::get_u32(bytes, TaskRecord::kOffsetNote);
            EXPECT_TRUE(note == 0 || now.notes.count(note)) << "serial " << serial;
        }
        expect_clean(dir);
    }
    {
        SCOPED_TRACE("replaced");
        const std::vector<uint32_t> old = with_copies(add_many(3));
        const std::vector<uint32_t> next = add_many(1);
        keep_the_old_way(old);
        ASSERT_EQ(remove_recoverably(ctx, next, RemovalKind::Purge), 1);
        const FileDef def = undo_set_def(dir);
        ASSERT_EQ(store.set_open(def), 0);
        EXPECT_EQ(store.record_count(kUndoFile), 2) << "the new head and its pack";
        store.set_close(def);
        EXPECT_EQ(undo_removal(ctx).restored, 1);
        for (uint32_t s : old) EXPECT_FALSE(exists(s));
    }
}

// The previous build, still running elsewhere, replaces a generation by deleting the entry
// numbers from its head to head + count: another user's later generation is never in there.
TEST_F(UndoTest, ThePreviousBuildsReplacementLeavesOtherGenerations) {
    const std::vector<uint32_t> mine = add_many(5);
    ASSERT_EQ(remove_recoverably(ctx, mine, RemovalKind::RangeDelete), 5);
    ActivityContext peter = ctx;
    peter.user = kPeter;
    const uint32_t peters =
        add(make_task(TaskRecord::kKindToDo, D(9, 5, 1993), D(9, 5, 1993)), {kPeter}, "Peter's");
    ASSERT_EQ(remove_recoverably(peter, {peters}, RemovalKind::Purge), 1);

    const FileDef def = undo_set_def(dir);
    ASSERT_EQ(store.set_open(def), 0);
    std::vector<uint8_t> fixed(kUndoFixedPart);
    uint32_t head = 0, count = 0;
    for (int rc = store.read_first(kUndoEntryIndex, fixed.data()); rc == 0;
         rc = store.read_next(kUndoEntryIndex, fixed.data()))
        if (fixed[10] == kUndoHead && rec::get_u32(fixed, 6) == kUser) {
            head = rec::get_u32(fixed, 2);
            count = rec::get_u32(fixed, 40);
        }
    ASSERT_EQ(count, 5u);
    ASSERT_EQ(locked_write(store,
                           [&] {
                               for (uint32_t n = head; n <= head + count; ++n) {
                                   uint8_t key[4];
                                   rec::put_u32(std::span<uint8_t>(key, 4), 0, n);
                                   store.key_to_order(kUndoEntryIndex, key);
                                   int rc = store.read_equal(kUndoEntryIndex, key, fixed.data());
                                   if (rc == kNoRecord) continue;
                                   if (rc == 0) rc = store.rec_delete(kUndoFile);
                                   if (rc != 0) return rc;
                               }
                               return 0;
                           }),
              0);
    store.set_close(def);
    EXPECT_FALSE(find_removal_generation(ctx));
    ASSERT_TRUE(find_removal_generation(peter));
    EXPECT_EQ(undo_removal(peter).restored, 1);
    EXPECT_TRUE(exists(peters));
}

// The clean-up of done Activities is a bulk removal like the others: Undo puts the tasks and
// their notes back as they were and takes the done records it wrote out of the done file;
// done records written before stay.
TEST_F(UndoTest, UndoOfACleanUpTakesItsDoneRecordsOutAgain) {
    // Today is 3 March 1993.
    auto done_on = [&](CalDate when, const std::string& text, std::vector<uint32_t> ids,
                       std::string note) {
        TaskRecord r = make_task(TaskRecord::kKindToDo | TaskRecord::kKindDone, D(1, 2, 1993),
                                 D(1, 2, 1993), text);
        r.set_done_stamp(when, ClockTime{1, 2, 3, 0});
        return add(r, std::move(ids), std::move(note));
    };
    done_on(D(1, 1, 1993), "cleaned out before", {kUser}, "");
    ASSERT_TRUE(clean_up_done(ctx, 7));
    for (int i = 0; i < 12; ++i)
        done_on(D(1 + i, 2, 1993), "done " + std::to_string(i),
                i % 3 == 0 ? std::vector<uint32_t>{kRoom, kUser} : std::vector<uint32_t>{kUser},
                i % 2 ? "" : "note " + std::to_string(i));
    const uint32_t recent = done_on(D(1, 3, 1993), "done two days ago", {kUser}, "stays");
    const uint32_t open =
        add(make_task(TaskRecord::kKindToDo, D(1, 2, 1993), D(1, 2, 1993)), {kUser}, "open");
    const Dump before = dump(store, dir);
    ASSERT_EQ(before.done.size(), 1u);

    int moved = 0;
    ASSERT_TRUE(clean_up_done(ctx, 7, &moved));
    EXPECT_EQ(moved, 12) << "the user's own copies only";
    const Dump after = dump(store, dir);
    EXPECT_EQ(after.done.size(), 13u);
    EXPECT_EQ(after.tasks.size(), before.tasks.size() - 12);
    EXPECT_TRUE(exists(recent));
    EXPECT_TRUE(exists(open));
    const std::optional<RemovalGeneration> g = find_removal_generation(ctx);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->kind, RemovalKind::CleanUp);
    EXPECT_EQ(g->count, 12);
    expect_clean(dir);

    const UndoResult u = undo_removal(ctx);
    EXPECT_TRUE(u.ok);
    EXPECT_EQ(u.restored, 12);
    EXPECT_EQ(dump(store, dir), before) << "tasks, notes and the done file as they were";
    EXPECT_FALSE(find_removal_generation(ctx)) << "the earlier clean-up's was replaced";
    expect_clean(dir);
}

// Each add path, run while the highest serial, group and note id of the calendar are kept
// for Undo only, takes ids above them.
TEST_F(UndoTest, EveryAddPathTakesIdsAboveTheKeptOnes) {
    const uint32_t low =
        add(make_task(TaskRecord::kKindToDo, D(2, 5, 1993), D(2, 5, 1993)), {kUser}, "low");
    const uint32_t high =
        add(make_task(TaskRecord::kKindToDo, D(3, 5, 1993), D(3, 5, 1993)), {kRoom, kUser}, "high");
    const TaskRecord kept = read(high);
    const std::vector<uint32_t> removed = with_copies({high});
    struct Case {
        const char* path;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"add_activity",
         [&] {
             add(make_task(TaskRecord::kKindToDo, D(4, 5, 1993), D(4, 5, 1993)), {kUser}, "n");
         }},
        {"add_activities",
         [&] {
             std::vector<NewActivity> batch(1);
             batch[0].draft.record = make_task(TaskRecord::kKindToDo, D(5, 5, 1993), D(5, 5, 1993));
             batch[0].draft.note_text = "batch";
             batch[0].resources = {kUser};
             EXPECT_TRUE(add_activities(ctx, batch));
         }},
        {"update_group",
         [&] {
             ActivityDraft d;
             ASSERT_TRUE(read_activity(ctx, low, d, true));
             EXPECT_TRUE(update_group(ctx, d, {kUser}, {kUser, kPeter}));
         }},
        {"rewrite_activity",
         [&] {
             ActivityDraft d;
             ASSERT_TRUE(read_activity(ctx, low, d, true));
             d.note_text.clear();
             ASSERT_TRUE(rewrite_activity(ctx, d, kRewriteNote));
             d.note_text = "a note again";
             ASSERT_TRUE(rewrite_activity(ctx, d, kRewriteNote));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(remove_recoverably(ctx, removed, RemovalKind::Purge), 2);
        const Dump before = dump(store, dir);
        c.run();
        std::set<uint32_t> groups;
        for (const auto& [serial, bytes] : before.tasks)
            groups.insert(rec::get_u32(bytes, TaskRecord::kOffsetGroup));
        for (const auto& [serial, bytes] : dump(store, dir).tasks) {
            if (before.tasks.count(serial)) continue;
            EXPECT_GT(serial, kept.serial);
            // A copy added to a stored group joins it; a new group is new.
            const uint32_t group = rec::get_u32(bytes, TaskRecord::kOffsetGroup);
            if (!groups.count(group)) EXPECT_GT(group, kept.group);
        }
        for (const auto& [id, bytes] : dump(store, dir).notes)
            if (!before.notes.count(id)) EXPECT_GT(id, kept.note);
        const UndoResult u = undo_removal(ctx);
        EXPECT_EQ(u.restored, 2);
        EXPECT_EQ(u.renumbered, 0) << "no kept id was taken meanwhile";
        EXPECT_EQ(read(high).group, kept.group);
    }
}

TEST_F(UndoTest, TheNextRemovalReplacesTheGenerationAndOthersKeepTheirs) {
    const std::vector<uint32_t> first = with_copies(add_many(3));
    const std::vector<uint32_t> second = add_many(2);
    ASSERT_EQ(remove_recoverably(ctx, first, RemovalKind::Archive), int(first.size()));
    ActivityContext peter = ctx;
    peter.user = kPeter;
    const uint32_t peters =
        add(make_task(TaskRecord::kKindToDo, D(9, 5, 1993), D(9, 5, 1993)), {kPeter}, "Peter's");
    ASSERT_EQ(remove_recoverably(peter, {peters}, RemovalKind::Purge), 1);
    ASSERT_EQ(remove_recoverably(ctx, second, RemovalKind::RangeDelete), 2);
    ASSERT_EQ(find_removal_generation(ctx)->kind, RemovalKind::RangeDelete);

    EXPECT_EQ(undo_removal(ctx).restored, 2);
    for (uint32_t s : second) EXPECT_TRUE(exists(s));
    for (uint32_t s : first) EXPECT_FALSE(exists(s)) << "replaced by the second removal";
    EXPECT_FALSE(find_removal_generation(ctx));
    ASSERT_TRUE(find_removal_generation(peter)) << "another user's generation stays";
    EXPECT_EQ(undo_removal(peter).restored, 1);
    EXPECT_TRUE(exists(peters));
    // Nothing of the replaced generation is left over in the set.
    const FileDef def = undo_set_def(dir);
    ASSERT_EQ(store.set_open(def), 0);
    EXPECT_EQ(store.record_count(kUndoFile), 0);
    store.set_close(def);
}

TEST_F(UndoTest, AGenerationOfAnotherCalendarIsIgnoredAndRemoved) {
    const std::vector<uint32_t> a = add_many(2);
    ASSERT_EQ(remove_recoverably(ctx, a, RemovalKind::RangeDelete), 2);
    // The directory was set up anew (its sets copied in from elsewhere, say).
    set_calendar_moment(D(2, 2, 1994), ClockTime{0, 0, 8, 0});
    EXPECT_FALSE(find_removal_generation(ctx));
    EXPECT_FALSE(undo_removal(ctx).ok);
    for (uint32_t s : a) EXPECT_FALSE(exists(s));
    const std::vector<uint32_t> b = add_many(1);
    ASSERT_EQ(remove_recoverably(ctx, b, RemovalKind::RangeDelete), 1);
    const FileDef def = undo_set_def(dir);
    ASSERT_EQ(store.set_open(def), 0);
    EXPECT_EQ(store.record_count(kUndoFile), 2) << "the stale generation went";
    store.set_close(def);

    ASSERT_TRUE(delete_old_databases(dir));
    EXPECT_FALSE(std::filesystem::exists(def.path + ".DAT"));
    EXPECT_FALSE(std::filesystem::exists(def.path + ".IDX"));
}

// The slate of a group belongs to its copies, also those kept for Undo: deleting the last
// copy left in the calendar keeps the slate while a generation names it, and replacing the
// generation discards it then.
TEST_F(UndoTest, ASlateStaysWhileACopyKeptForUndoNamesIt) {
    std::vector<std::string> discarded;
    ctx.discard_slate = [&](const std::string& name) { discarded.push_back(name); };
    TaskRecord r = make_task(TaskRecord::kKindToDo, D(3, 5, 1993), D(3, 5, 1993), "Slated");
    r.object_file = "S0000001";
    const uint32_t mine = add(r, {kRoom, kUser});
    const uint32_t rooms = mine - 1;
    ASSERT_EQ(read(rooms).object_file, "S0000001");
    ASSERT_EQ(remove_recoverably(ctx, {mine}, RemovalKind::RangeDelete), 1);
    ASSERT_EQ(delete_activity(ctx, rooms, false), kDeleted);
    EXPECT_TRUE(discarded.empty()) << "the kept copy still names the slate";
    ASSERT_EQ(undo_removal(ctx).restored, 1);
    EXPECT_EQ(read(mine).object_file, "S0000001");

    ASSERT_EQ(remove_recoverably(ctx, {mine}, RemovalKind::RangeDelete), 1);
    const uint32_t other =
        add(make_task(TaskRecord::kKindToDo, D(4, 5, 1993), D(4, 5, 1993)), {kUser});
    ASSERT_EQ(remove_recoverably(ctx, {other}, RemovalKind::RangeDelete), 1);
    EXPECT_EQ(discarded, std::vector<std::string>{"S0000001"})
        << "nobody names it once the generation is replaced";
}

// A program that ignores the kept ids added a record under a kept serial and group: the Undo
// gives the group's copies new serials and a new group together, and their notes new ids.
TEST_F(UndoTest, RecordsWhoseIdsAreTakenComeBackUnderNewIds) {
    const uint32_t s = add(make_task(TaskRecord::kKindToDo, D(3, 5, 1993), D(3, 5, 1993), "Mine"),
                           {kRoom, kUser}, "my note");
    const TaskRecord kept = read(s);
    const std::vector<uint32_t> removed = with_copies({s});
    ASSERT_EQ(remove_recoverably(ctx, removed, RemovalKind::RangeDelete), 2);
    TaskRecord intruder = make_task(TaskRecord::kKindToDo, D(7, 5, 1993), D(7, 5, 1993), "Other");
    intruder.serial = kept.serial;
    intruder.group = kept.group;
    intruder.resource = kPeter;
    const FileDef tasks = calendar_file_def(kTasksFile, dir);
    ASSERT_EQ(store.set_open(tasks), 0);
    const TaskRecord::Bytes b = encode_task(intruder);
    ASSERT_EQ(locked_write(store, [&] { return store.rec_add(kTasksFile, b.data()); }), 0);
    store.set_close(tasks);
    const Dump with_intruder = dump(store, dir);

    const UndoResult u = undo_removal(ctx);
    EXPECT_TRUE(u.ok);
    EXPECT_EQ(u.restored, 2);
    EXPECT_EQ(u.renumbered, 2);
    const Dump now = dump(store, dir);
    EXPECT_EQ(now.tasks.at(kept.serial), with_intruder.tasks.at(kept.serial));
    std::vector<TaskRecord> back;
    for (const auto& [serial, bytes] : now.tasks) {
        if (with_intruder.tasks.count(serial)) continue;
        TaskRecord r;
        ASSERT_TRUE(decode_task(bytes, r));
        back.push_back(r);
    }
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].group, back[1].group) << "the copies stay together";
    EXPECT_GT(back[0].group, kept.group);
    for (const TaskRecord& r : back) {
        EXPECT_EQ(r.description, "Mine");
        std::string note;
        read(r.serial, &note);
        EXPECT_EQ(note, "my note");
        EXPECT_GT(r.note, kept.note);
    }
}

// ---- Killed processes -------------------------------------------------------------------

// Passes every call to the system's file calls and kills its own process at the nth call
// that changes a file (a write, sync, truncate, rename or unlink).
class KillingFileIO final : public FileIO {
  public:
    explicit KillingFileIO(int n) : n_(n) {}
    int open(const std::string& p, int f, mode_t m) override { return io().open(p, f, m); }
    int openat(int d, const std::string& n, int f, mode_t m) override {
        return io().openat(d, n, f, m);
    }
    int close(int fd) override { return io().close(fd); }
    ssize_t pread(int fd, void* b, size_t l, off_t o) override { return io().pread(fd, b, l, o); }
    ssize_t pwrite(int fd, const void* b, size_t l, off_t o) override {
        hit();
        return io().pwrite(fd, b, l, o);
    }
    int fsync(int fd) override {
        hit();
        return io().fsync(fd);
    }
    int ftruncate(int fd, off_t l) override {
        hit();
        return io().ftruncate(fd, l);
    }
    int64_t size(int fd) override { return io().size(fd); }
    int rename(const std::string& a, const std::string& b) override {
        hit();
        return io().rename(a, b);
    }
    int unlink(const std::string& p) override {
        hit();
        return io().unlink(p);
    }
    int sync_dir(const std::string& d) override {
        hit();
        return io().sync_dir(d);
    }
    int lock(int fd, LockKind k, off_t s, off_t l, bool w) override {
        return io().lock(fd, k, s, l, w);
    }
    int file_id(int fd, uint64_t* d, uint64_t* i) override { return io().file_id(fd, d, i); }
    int path_id(const std::string& p, uint64_t* d, uint64_t* i) override {
        return io().path_id(p, d, i);
    }
    int check_regular(int fd) override { return io().check_regular(fd); }

  private:
    static FileIO& io() { return system_file_io(); }
    void hit() {
        if (++count_ == n_) ::kill(::getpid(), SIGKILL);
    }
    int n_;
    int count_ = 0;
};

// Runs `op` in a child whose store is killed at its nth file change. True when the child was
// killed (false: the operation ran to its end before the nth change).
bool killed_at(int n, const std::string& dir, const std::function<void(ActivityContext&)>& op) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        KillingFileIO io(n);
        RecordStore child(io, StoreOptions{10000, true});
        child.store_init(40, 40, 4);
        select_instance(&child);
        ActivityContext c;
        c.store = &child;
        c.calendar_dir = dir;
        c.user = kUser;
        op(c);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

class KillTest : public UndoTest {
  protected:
    void SetUp() override {
        UndoTest::SetUp();
        removed = with_copies(add_many(6));
        add(make_task(TaskRecord::kKindToDo, D(3, 6, 1993), D(3, 6, 1993), "June"), {kUser}, "j");
        // An earlier generation of the user, replaced by the removal under test.
        earlier = add(make_task(TaskRecord::kKindToDo, D(9, 4, 1993), D(9, 4, 1993)), {kUser}, "e");
        ASSERT_EQ(remove_recoverably(ctx, {earlier}, RemovalKind::Purge), 1);
        before = dump(store, dir);
        pristine = dir + "-pristine";
        std::filesystem::copy(dir, pristine, std::filesystem::copy_options::recursive);
    }
    void TearDown() override {
        std::filesystem::remove_all(pristine);
        UndoTest::TearDown();
    }
    void reset() {
        std::filesystem::remove_all(dir);
        std::filesystem::copy(pristine, dir, std::filesystem::copy_options::recursive);
    }
    std::vector<uint32_t> removed;
    uint32_t earlier = 0;
    Dump before;
    std::string pristine;
};

// A clean-up also writes the done file (committed between the recovery set and the tasks).
TEST_F(KillTest, AKillAtAnyWriteOfTheRemovalLosesNothing) {
    for (RemovalKind kind : {RemovalKind::RangeDelete, RemovalKind::CleanUp}) {
        SCOPED_TRACE(kind == RemovalKind::CleanUp ? "clean-up" : "range delete");
        int kills = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE("killed at change " + std::to_string(n));
            reset();
            const bool killed = killed_at(
                n, dir, [&](ActivityContext& c) { remove_recoverably(c, removed, kind); });
            // The next opener rolls back what the killed one left half-written.
            const Dump after = dump(store, dir);
            for (const auto& [serial, bytes] : after.tasks) {
                const uint32_t note = rec::get_u32(bytes, TaskRecord::kOffsetNote);
                EXPECT_TRUE(note == 0 || after.notes.count(note)) << "serial " << serial;
            }
            const std::optional<RemovalGeneration> g = find_removal_generation(ctx);
            expect_clean(dir);  // every set was opened (and rolled back) by now
            ASSERT_TRUE(g);
            if (g->kind == RemovalKind::Purge) {
                // Cut before the recovery set committed: nothing went, and the earlier
                // generation is still what Undo restores.
                EXPECT_EQ(after, before);
            } else {
                // Whatever left the calendar is in the generation (a record may be in both):
                // Undo brings all of it back, once.
                const UndoResult u = undo_removal(ctx);
                EXPECT_TRUE(u.ok);
                EXPECT_EQ(dump(store, dir), before);
            }
            if (!killed) break;
            ++kills;
        }
        EXPECT_GT(kills, 5);
    }
}

// An Undo of a clean-up also takes the done records out (committed between the tasks and
// the recovery set).
TEST_F(KillTest, AKillAtAnyWriteOfTheUndoThenARerunRestoresEachRecordOnce) {
    const std::string kept = dir + "-kept";
    std::filesystem::copy(pristine, kept, std::filesystem::copy_options::recursive);
    for (RemovalKind kind : {RemovalKind::RangeDelete, RemovalKind::CleanUp}) {
        SCOPED_TRACE(kind == RemovalKind::CleanUp ? "clean-up" : "range delete");
        std::filesystem::remove_all(dir);
        std::filesystem::copy(kept, dir, std::filesystem::copy_options::recursive);
        ASSERT_EQ(remove_recoverably(ctx, removed, kind), int(removed.size()));
        const Dump removed_state = dump(store, dir);
        std::filesystem::remove_all(pristine);
        std::filesystem::copy(dir, pristine, std::filesystem::copy_options::recursive);
        int kills = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE("killed at change " + std::to_string(n));
            reset();
            const bool killed = killed_at(n, dir, [&](ActivityContext& c) { undo_removal(c); });
            const Dump cut = dump(store, dir);
            for (const auto& [serial, bytes] : cut.tasks) {
                const uint32_t note = rec::get_u32(bytes, TaskRecord::kOffsetNote);
                EXPECT_TRUE(note == 0 || cut.notes.count(note)) << "serial " << serial;
            }
            const bool generation = find_removal_generation(ctx).has_value();
            expect_clean(dir);
            if (generation) {
                EXPECT_TRUE(undo_removal(ctx).ok);  // the rerun
            } else {
                EXPECT_NE(cut, removed_state) << "the generation went before its records came back";
            }
            EXPECT_EQ(dump(store, dir), before);
            EXPECT_FALSE(find_removal_generation(ctx));
            if (!killed) break;
            ++kills;
        }
        EXPECT_GT(kills, 5);
    }
    std::filesystem::remove_all(kept);
}

// The same when a record another program added holds a kept serial: the clashing group is
// first given new ids in the recovery set, so a rerun after any cut restores it once, under
// the same new ids.
TEST_F(KillTest, AKillAtAnyWriteOfAnUndoThatRenumbersRestoresEachRecordOnce) {
    ASSERT_EQ(remove_recoverably(ctx, removed, RemovalKind::RangeDelete), int(removed.size()));
    TaskRecord intruder = make_task(TaskRecord::kKindToDo, D(7, 7, 1993), D(7, 7, 1993), "Other");
    intruder.serial = removed.front();
    intruder.group = 999;
    intruder.resource = kPeter;
    const FileDef tasks = calendar_file_def(kTasksFile, dir);
    ASSERT_EQ(store.set_open(tasks), 0);
    const TaskRecord::Bytes b = encode_task(intruder);
    ASSERT_EQ(locked_write(store, [&] { return store.rec_add(kTasksFile, b.data()); }), 0);
    store.set_close(tasks);
    std::filesystem::remove_all(pristine);
    std::filesystem::copy(dir, pristine, std::filesystem::copy_options::recursive);
    std::optional<Dump> first;
    int kills = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("killed at change " + std::to_string(n));
        reset();
        const bool killed = killed_at(n, dir, [&](ActivityContext& c) { undo_removal(c); });
        dump(store, dir);  // opens (and rolls back) the tasks and notes
        const bool generation = find_removal_generation(ctx).has_value();
        expect_clean(dir);
        if (generation) EXPECT_TRUE(undo_removal(ctx).ok);
        const Dump now = dump(store, dir);
        EXPECT_EQ(now.tasks.size(), before.tasks.size() + 1) << "each back once, and the other";
        EXPECT_EQ(now.notes.size(), before.notes.size());
        EXPECT_EQ(now.tasks.at(intruder.serial), std::vector<uint8_t>(b.begin(), b.end()));
        if (!first) first = now;
        EXPECT_EQ(now, *first) << "the same new ids whatever the cut";
        EXPECT_FALSE(find_removal_generation(ctx));
        if (!killed) break;
        ++kills;
    }
    EXPECT_GT(kills, 5);
}

}  // namespace
}  // namespace varnola::testing
