// Adding many Activities in one transaction: the same records as adding them one by one,
// and all or nothing when the batch cannot be stored whole.

#include <cstdio>
#include <filesystem>

#include "platform/fault_file_io.h"
#include "store/note_record.h"
#include "store/tests/activity_fixture.h"

namespace varnola::testing {
namespace {

constexpr uint32_t kRoom = 0x80000001;
constexpr uint32_t kBeamer = 0x80000002;

// Every record of the tasks and note sets of a calendar, raw, in key order.
std::vector<std::string> stored(const std::string& dir) {
    std::vector<std::string> all;
    for (int f : {kTasksFile, kNoteFile}) {
        std::vector<std::string> recs;
        int damaged = 0;
        EXPECT_EQ(dump_set(system_file_io(), calendar_file_def(f, dir), recs, &damaged), 0);
        EXPECT_EQ(damaged, 0);
        all.insert(all.end(), recs.begin(), recs.end());
        CheckResult cr = check_set(system_file_io(), calendar_file_def(f, dir));
        EXPECT_TRUE(cr.clean) << (cr.faults.empty() ? "" : cr.faults[0]);
    }
    return all;
}

std::vector<NewActivity> sample_batch() {
    std::vector<NewActivity> b;
    b.push_back(
        {{make_task(TaskRecord::kKindSchedule, D(1, 3, 1993), D(1, 3, 1993), "one"), ""}, {kUser}});
    b.push_back(
        {{make_task(TaskRecord::kKindEvent, D(2, 3, 1993), D(4, 3, 1993), "three"), "with a note"},
         {kRoom, kUser, kBeamer}});
    b.push_back({{make_task(TaskRecord::kKindToDo, D(5, 3, 1993), D(5, 3, 1993), "none"), "x"},
                 {}});  // no Resource: nothing stored, no group taken
    b.push_back({{make_task(TaskRecord::kKindToDo, D(9, 3, 1993), D(9, 3, 1993), "two"), "n2"},
                 {kBeamer, kRoom}});
    return b;
}

class BatchTest : public CalendarFixture {};

TEST_F(BatchTest, StoresWhatAddingOneByOneStores) {
    // Something stored first, so that serials, groups and note ids continue from it.
    add(make_task(TaskRecord::kKindSchedule, D(1, 2, 1993), D(1, 2, 1993), "before"), {kRoom},
        "old note");
    std::string ref_dir = dir + "/ref";
    std::filesystem::create_directories(ref_dir);
    for (int f : {kTasksFile, kNoteFile})
        ASSERT_EQ(store.set_create(calendar_file_def(f, ref_dir)), 0);
    ActivityContext ref = ctx;
    ref.calendar_dir = ref_dir;
    ActivityDraft first{
        make_task(TaskRecord::kKindSchedule, D(1, 2, 1993), D(1, 2, 1993), "before"), "old note"};
    ASSERT_TRUE(add_activity(ref, first, {kRoom}));

    std::vector<NewActivity> one_by_one = sample_batch();
    for (NewActivity& a : one_by_one) {
        if (a.resources.empty()) continue;
        ASSERT_TRUE(add_activity(ref, a.draft, a.resources));
    }
    std::vector<NewActivity> batch = sample_batch();
    size_t failed = 99;
    ASSERT_TRUE(add_activities(ctx, batch, &failed));
    EXPECT_TRUE(prompts.shown().empty());

    EXPECT_EQ(stored(dir), stored(ref_dir));
    for (size_t i = 0; i < batch.size(); ++i) {
        if (batch[i].resources.empty()) continue;
        EXPECT_EQ(encode_task(batch[i].draft.record), encode_task(one_by_one[i].draft.record))
            << "the draft holds its last copy as stored, Activity " << i;
    }
    // The last copy of "two": serial 2 (before), 3 (one), 4-6 (three), 7-8 (two).
    EXPECT_EQ(batch[3].draft.record.serial, 8u);
    EXPECT_EQ(batch[3].draft.record.resource, kRoom);
    EXPECT_EQ(batch[3].draft.record.group, 5u);
    std::string text;
    EXPECT_EQ(read(5, &text).note, 4u);
    EXPECT_EQ(text, "with a note");
}

TEST_F(BatchTest, AFailedCommitStoresNothingAndSaysSo) {
    add(make_task(TaskRecord::kKindSchedule, D(1, 2, 1993), D(1, 2, 1993), "before"), {kRoom},
        "old note");
    // Every write and sync of the batch's commit, failed in turn. A failure that leaves the
    // commit standing (its journal's invalidation, a sync at the close) stores the batch, so
    // each round counts the tasks it starts from.
    int failures = 0;
    auto stored_tasks = [&] {
        std::vector<std::string> recs;
        int damaged = 0;
        EXPECT_EQ(dump_set(system_file_io(), calendar_file_def(kTasksFile, dir), recs, &damaged),
                  0);
        return recs.size();
    };
    for (int n = 1;; ++n) {
        const size_t tasks_before = stored_tasks();
        FaultFileIO faulty(system_file_io());
        RecordStore fs(faulty, StoreOptions{10000, true});
        ASSERT_EQ(fs.store_init(34, 34, 4), 0);
        ActivityContext fctx = ctx;
        fctx.store = &fs;
        RecordStore* prev = select_instance(&fs);
        std::vector<NewActivity> batch = sample_batch();
        size_t failed = 99;
        prompts.clear();
        faulty.fail_nth(n, EIO, FaultFileIO::kWrite | FaultFileIO::kSync);
        bool ok = add_activities(fctx, batch, &failed);
        bool fired = faulty.fired();
        faulty.fail_nth(0, 0);
        select_instance(prev);
        if (!fired) {
            EXPECT_TRUE(ok);
            break;
        }
        ASSERT_LT(n, 100);
        if (ok) continue;  // a sync at the close, after the commit stood
        ++failures;
        EXPECT_EQ(failed, batch.size()) << "n=" << n << ": the commit is no one Activity's";
        ASSERT_FALSE(prompts.shown().empty()) << "n=" << n;
        EXPECT_NE(prompts.last().prompt.text.find("Error"), std::string::npos);
        // The notes commit first: at most notes that nothing names stay, never a task.
        EXPECT_EQ(stored_tasks(), tasks_before) << "n=" << n << ": no task of the batch stored";
        EXPECT_TRUE(check_set(system_file_io(), calendar_file_def(kTasksFile, dir)).clean);
    }
    EXPECT_GT(failures, 4);
}

// An add for three Resources with three notes, as the program makes it (the sets opened and
// closed by the add itself), with syncs on: the journal and the two files of each of the two
// sets touched (the commit point is the files' sync: the journal's invalidation needs none),
// and no directory sync once the journals exist.
TEST_F(BatchTest, AnAddSyncsTheJournalAndTheDataOfEachSet) {
    FaultFileIO counting(system_file_io());
    RecordStore fs(counting, StoreOptions{10000, true});
    ASSERT_EQ(fs.store_init(34, 34, 4), 0);
    ActivityContext fctx = ctx;
    fctx.store = &fs;
    RecordStore* prev = select_instance(&fs);
    auto one_add = [&] {
        int files = counting.file_syncs(), dirs = counting.dir_syncs();
        ActivityDraft d{make_task(TaskRecord::kKindSchedule, D(1, 3, 1993), D(1, 3, 1993)), "n"};
        EXPECT_TRUE(add_activity(fctx, d, {kUser, kRoom, kBeamer}));
        return std::make_pair(counting.file_syncs() - files, counting.dir_syncs() - dirs);
    };
    auto first = one_add();  // creates the journal files: one directory sync each
    auto second = one_add();
    auto third = one_add();
    select_instance(prev);
    std::printf(
        "syncs of one add for three Resources with three notes: %d fsync + %d directory "
        "(first add: %d + %d)\n",
        second.first, second.second, first.first, first.second);
    EXPECT_EQ(first, std::make_pair(6, 2));
    EXPECT_EQ(second, std::make_pair(6, 0));
    EXPECT_EQ(third, second);
}

}  // namespace
}  // namespace varnola::testing
