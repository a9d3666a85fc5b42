// The merge of a transaction calendar into a big shared calendar: 230,000 Activities, of
// which the user's 2,300 (2,000 alone, 100 with two Rooms) were checked out; offline 300
// groups were changed and 200 Schedules added. The merge (plan with conflict detection on,
// then the write) is compared with the same changes made as the program's plain calls
// (update_group for each changed group, add_activity for each new one), and with the floor:
// the final records written in one transaction. The sides run interleaved in the same rounds,
// each on a fresh copy of the same calendar, and their results are checked equal.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/times_reporter.h"
#include "dates/caldate.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "platform/record_store.h"
#include "platform/store_files.h"
#include "sched/remote_calendar.h"
#include "store/activity_store.h"
#include "store/calendar_set.h"
#include "store/checkout_registry.h"
#include "store/resources.h"
#include "store/store_ops.h"

using namespace varnola;
namespace fs = std::filesystem;

namespace {

// Times three ways of bringing a transaction calendar's changes into a big calendar, all on one
// fixture that Data builds a single time under the temp folder. Each round copies the pristine
// calendar to a working folder before every side runs, so run_merge, run_plain and run_floor all
// start from the same files. The first round keeps the records that the merge and the plain calls
// left; they decide results_equal, and run_floor needs the merged ones to know what to write.
// Timings gather in the global rounds, which Summary reads for its medians once the benchmark has
// ended.
constexpr uint32_t kUser = 0x40000005;
constexpr uint32_t kOther = 0x40000006;
constexpr uint32_t kRoom = 0x81000001;
constexpr uint32_t kRecords = 230000;
// These make 2,100 groups but 2,300 records, since a shared group counts three times: 2,000 + 100
// * 3.
constexpr uint32_t kMineAlone = 2000;
constexpr uint32_t kMineShared = 100;  // groups of three copies
constexpr uint32_t kChanged = 300;
constexpr uint32_t kNew = 200;
constexpr int kRounds = 5;

// Stops the benchmark with what failed: a fixture that is not what it claims measures nothing.
#define REQUIRE(cond)                                                                      \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "bench_remote: %s failed at line %d\n", #cond, __LINE__); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

// Every store in this file is opened with these options, so that no side gains from a different
// cache.
StoreOptions program_options() {
    StoreOptions o;
    o.keep_closed_pages = true;
    o.cache_pages = 16384;
    return o;
}

// Days wrap at 365, which keeps every date inside 1993: day 0 is 1 January and day 364 is 31
// December. Each Activity lasts 45 minutes within its hour. Callers that hand the record to
// add_activity pass 0 for serial and group.
TaskRecord task(uint32_t serial, uint32_t group, uint32_t resource, uint32_t assigner, int day,
                int hour, const std::string& text) {
    TaskRecord r;
    r.serial = serial;
    r.group = group;
    r.resource = resource;
    r.assigner = assigner;
    r.kind = TaskRecord::kKindSchedule;
    r.description = text;
    r.start_date = r.stop_date = date_plus_days(CalDate{1, 1, 1993}, day % 365);
    r.start_time = ClockTime{0, 0, uint8_t(hour), 0};
    r.stop_time = ClockTime{0, 45, uint8_t(hour), 0};
    r.priority = 'B';
    r.repeat_kind = 1;
    r.created_on = CalDate{1, 1, 1993};
    r.created_at = ClockTime{0, 0, 8, 0};
    return r;
}

// Copies only the regular files directly in the folder, not subfolders. Files already in the
// target with the same name are overwritten, others there are left, which is why restore empties
// the target first.
void copy_sets(const std::string& from, const std::string& to) {
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from))
        if (e.is_regular_file())
            fs::copy_file(e.path(), to + "/" + e.path().filename().string(),
                          fs::copy_options::overwrite_existing);
}

// Gives each record as its raw bytes in a string, so two calendars can be compared with == and by
// position. It reads through the file layer without a RecordStore, and a failure aborts the
// program.
std::vector<std::string> dump(const std::string& dir) {
    std::vector<std::string> out;
    int damaged = 0;
    if (dump_set(system_file_io(), calendar_file_def(kTasksFile, dir), out, &damaged) != 0)
        std::abort();
    return out;
}

// Owns the folder and the clock and prompter that the program uses while the benchmark runs. Both
// are members, so the pointers handed out in the constructor stay valid until the destructor takes
// them back.
struct Data {
    std::string root, pristine, local, remote;
    std::vector<uint32_t> changed_groups;  // in the copy
    std::vector<uint32_t> new_groups;      // in the copy
    // A fixed moment, 12:00 on 1 June 1993, so the fixture doesn't depend on the day it is run.
    OffsetClock clock{LocalMoment{1993, 6, 1, 12, 0, 0, 3}, false};
    RecordingPrompter prompts;

    Data() {
        set_program_clock(&clock);
        set_prompter(&prompts);
        root = (fs::temp_directory_path() / ("varnola_bench_remote_" + std::to_string(getpid())))
                   .string();
        // An abort in REQUIRE skips the destructor and leaves the folder behind, so one left under
        // the same process id is cleared here.
        fs::remove_all(root);
        pristine = root + "/pristine";
        local = root + "/cal";
        remote = root + "/trip";
        fs::create_directories(root);
        // Local to the constructor, so this store is gone before any round copies the pristine
        // folder.
        RecordStore store(system_file_io(), program_options());
        store.store_init(34, 34, 4);
        REQUIRE(create_calendar(store, pristine, nullptr, false));
        CalendarDb db{store, pristine};
        {
            // The block ends this OpenSets before create_setup_user works on the same calendar.
            OpenSets sets(db, {kConfigFile, kResFile});
            CalendarRecord rec;
            rec.name = "Office";
            rec.created_on = CalDate{1, 1, 1992};
            const CalendarRecord::Bytes b = encode_calendar_record(rec);
            locked_write(store, [&] {
                if (int r = store.rec_add(kConfigFile, b.data())) return r;
                // Ids run from kRoom to kRoom + 98, matching the "% 99" used for the Activities
                // below, so every Room booked there has its record.
                for (uint32_t i = 0; i < 99; ++i) {
                    ResourceRecord res;
                    res.id = kRoom + i;
                    res.description = "Room " + std::to_string(i);
                    const ResourceRecord::Bytes rb = encode_resource(res);
                    if (int r = store.rec_add(kResFile, rb.data())) return r;
                }
                ResourceRecord other;
                other.id = kOther;
                other.description = "Office";
                const ResourceRecord::Bytes ob = encode_resource(other);
                return store.rec_add(kResFile, ob.data());
            });
        }
        UserConfigRecord config;
        REQUIRE(create_setup_user(db, "Me", config));
        {
            OpenSets sets(db, {kTasksFile});
            // The counters run on across the batches below. A shared group uses one group number
            // but three serials, so the two drift apart.
            uint32_t serial = 2, group = 2, mine_alone = 0, mine_shared = 0;
            uint32_t written = 0;
            while (written < kRecords) {
                store.lock_on();
                // A batch is 10,000 groups, not records. The first one covers groups 2 to 10001
                // with all 100 shared groups, which makes 10,200 records. The record limit is
                // tested between groups, so a shared group is never cut in the middle.
                for (int n = 0; n < 10000 && written < kRecords; ++n) {
                    // One group in a hundred is the user's.
                    const bool mine =
                        group % 100 == 7 && mine_alone + mine_shared < kMineAlone + kMineShared;
                    // The user's groups are 7, 107, 207 and so on, all odd, so the shared ones
                    // come first: groups 7 to 9907. The 2,000 alone follow as 10007 to 209907,
                    // well before the records run out.
                    if (mine && mine_shared < kMineShared && group % 2 == 1) {
                        // The copies share the group and differ in serial and Resource. Group 107
                        // goes to the user and to kRoom + 8 and kRoom + 9, on day 1; the second
                        // modulus wraps the last Room round to the first, so the two Rooms always
                        // differ.
                        for (uint32_t res : {kUser, kRoom + group % 99, kRoom + (group + 1) % 99}) {
                            const TaskRecord::Bytes b =
                                encode_task(task(serial++, group, res, kUser, int(group / 100), 8,
                                                 "Team " + std::to_string(group)));
                            store.rec_add(kTasksFile, b.data());
                            ++written;
                        }
                        ++mine_shared;
                    } else if (mine) {
                        const TaskRecord::Bytes b =
                            encode_task(task(serial++, group, kUser, kUser, int(group / 100), 8,
                                             "Mine " + std::to_string(group)));
                        store.rec_add(kTasksFile, b.data());
                        ++written;
                        ++mine_alone;
                    } else {
                        // Bookings that don't involve the user, neither as Resource nor as
                        // assigner. They start between 8 and 16 o'clock: group 2 gets kRoom + 2 on
                        // 3 January at 10.
                        const TaskRecord::Bytes b =
                            encode_task(task(serial++, group, kRoom + group % 99, kOther,
                                             int(group % 365), 8 + int(group % 9), "Booked"));
                        store.rec_add(kTasksFile, b.data());
                        ++written;
                    }
                    ++group;
                }
                REQUIRE((store.lock_release()) == 0);
            }
        }
        // The check-out, then the offline work.
        RemoteContext ctx;
        ctx.store = &store;
        ctx.calendar_dir = pristine;
        // The check-out is made against the pristine calendar before any round copies it, so
        // whatever it writes in that calendar's files is in each working copy too.
        REQUIRE(create_transaction_calendar(ctx, remote, nullptr));
        ActivityContext there;
        there.store = &store;
        there.calendar_dir = remote;
        std::vector<TaskRecord> copied;
        for (const std::string& b : dump(remote)) {
            TaskRecord r;
            decode_task(
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(b.data()), b.size()), r);
            copied.push_back(r);
        }
        // Each shared group appears three times in the records, so the list is made unique before
        // groups are picked from it.
        std::vector<uint32_t> groups;
        for (const TaskRecord& r : copied) groups.push_back(r.group);
        std::sort(groups.begin(), groups.end());
        groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
        // Spreads the changes evenly over the list. With 2,100 groups the step is 7 and the
        // indexes 0, 7, ... 2093 give exactly 300, of which the 15 below 100 are shared groups.
        // The step is a whole-number division, so the list must hold at least kChanged groups.
        for (size_t i = 0; i < groups.size() && changed_groups.size() < kChanged;
             i += groups.size() / kChanged)
            changed_groups.push_back(groups[i]);
        for (uint32_t g : changed_groups) {
            std::vector<TaskRecord> copies;
            for (const TaskRecord& r : copied)
                if (r.group == g) copies.push_back(r);
            ActivityDraft d{copies.front(), {}};
            // Description, start and stop are the whole offline change, from 8:00 to 9:00.
            // run_plain carries over exactly these three fields, so a further change made here
            // must be added there as well.
            d.record.description += " (moved)";
            d.record.start_time.hour = 9;
            d.record.stop_time.hour = 9;
            std::vector<uint32_t> ids;
            for (const TaskRecord& c : copies) ids.push_back(c.resource);
            std::sort(ids.begin(), ids.end());
            REQUIRE(update_group(there, d, ids, ids));
        }
        // One a day from 1 January to 19 July, at 20:00, later than any other Activity of the
        // fixture ends.
        for (uint32_t i = 0; i < kNew; ++i) {
            ActivityDraft d{task(0, 0, kUser, kUser, int(i), 20, "Trip " + std::to_string(i)), {}};
            REQUIRE(add_activity(there, d, {kUser}));
            // The draft went in with group 0; its group is read only after add_activity has
            // returned, as run_plain looks the Activity up by it.
            new_groups.push_back(d.record.group);
        }
    }
    ~Data() {
        fs::remove_all(root);
        set_prompter(nullptr);
        set_program_clock(nullptr);
    }
    // Only the big calendar is renewed. The transaction calendar is the same one in every round,
    // so no side may change its records.
    void restore() {
        fs::remove_all(local);
        copy_sets(pristine, local);
    }
};

// Built on the first call and destroyed at normal program exit.
Data& data() {
    static Data d;
    return d;
}

// Times in milliseconds. lock_ms is what the merge itself reports for its lock, and is left out
// when the sides are added up.
struct Round {
    double merge_ms = 0, lock_ms = 0, plain_ms = 0, floor_ms = 0;
};
std::vector<Round> rounds;
size_t merged_items = 0;
bool results_equal = true;

double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// The merge as Update runs it: plan (Detect Conflicts on), then the write of every item.
double run_merge(Data& d, double* lock_ms, std::vector<std::string>* result) {
    d.restore();
    // A new store for every run, so no pages are carried over from the side that ran before.
    RecordStore store(system_file_io(), program_options());
    store.store_init(34, 34, 4);
    RemoteContext ctx;
    ctx.store = &store;
    ctx.calendar_dir = d.local;
    const auto t = std::chrono::steady_clock::now();
    MergePlan plan;
    REQUIRE((plan_merge(ctx, d.remote, true, nullptr, plan)) == MergeCheck::Ok);
    MergeStats stats;
    REQUIRE(apply_merge(ctx, plan, nullptr, &stats));
    // Taken before the dump, which therefore costs the merge nothing.
    const double ms = since(t);
    *lock_ms = stats.lock_ms;
    merged_items = stats.items;
    if (result) *result = dump(d.local);
    return ms;
}

// The same changes as the plain operations the dialogs use, one transaction each.
double run_plain(Data& d, std::vector<std::string>* result) {
    d.restore();
    RecordStore store(system_file_io(), program_options());
    store.store_init(34, 34, 4);
    ActivityContext here, there;
    here.store = there.store = &store;
    here.calendar_dir = d.local;
    there.calendar_dir = d.remote;
    // The clock starts before the transaction calendar is read, because plan_merge gets only its
    // folder and the merge's time includes that reading too.
    const auto t = std::chrono::steady_clock::now();
    std::vector<TaskRecord> remote;
    for (const std::string& b : dump(d.remote)) {
        TaskRecord r;
        decode_task(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(b.data()), b.size()),
                    r);
        remote.push_back(r);
    }
    for (uint32_t g : d.changed_groups) {
        std::vector<uint32_t> ids;
        // Points into remote, which no longer grows at this stage, so the pointer stays valid.
        const TaskRecord* first = nullptr;
        for (const TaskRecord& r : remote)
            if (r.group == g) {
                if (!first) first = &r;
                ids.push_back(r.resource);
            }
        std::sort(ids.begin(), ids.end());
        ActivityDraft draft;
        // The record is read from the big calendar by the serial it shares with its copy, and only
        // the three changed fields are laid over it. All else keeps the big calendar's values.
        REQUIRE(read_activity(here, first->serial, draft, true));
        draft.record.description = first->description;
        draft.record.start_time = first->start_time;
        draft.record.stop_time = first->stop_time;
        REQUIRE(update_group(here, draft, ids, ids));
    }
    // Added in the order they were made offline, since the dumps are later compared position by
    // position.
    for (uint32_t g : d.new_groups) {
        for (const TaskRecord& r : remote)
            if (r.group == g) {
                ActivityDraft draft{r, {}};
                REQUIRE(add_activity(here, draft, {r.resource}));
                // A new Activity belongs to the user alone, so its group has just one record.
                break;
            }
    }
    const double ms = since(t);
    if (result) *result = dump(d.local);
    return ms;
}

// The least any way of making these changes writes: the final records, one transaction.
double run_floor(Data& d, const std::vector<std::string>& before,
                 const std::vector<std::string>& after) {
    d.restore();
    RecordStore store(system_file_io(), program_options());
    store.store_init(34, 34, 4);
    CalendarDb db{store, d.local};
    // Pointers into after, so nothing is copied; the caller's vector has to outlive the write.
    std::vector<const std::string*> rewrites, adds;
    // Pairs the dumps by position, which holds as long as a changed record keeps its place and new
    // ones come last. With 230,000 records before and 230,200 after, the final 200 are additions.
    for (size_t i = 0; i < after.size(); ++i) {
        if (i >= before.size())
            adds.push_back(&after[i]);
        else if (after[i] != before[i])
            rewrites.push_back(&after[i]);
    }
    // Finding the differences is not timed, only opening the set and writing.
    const auto t = std::chrono::steady_clock::now();
    OpenSets sets(db, {kTasksFile});
    locked_write(store, [&] {
        for (const std::string* b : rewrites) {
            // The serial is stored low byte first at offset 2: 71 82 03 00 in hex is 230001. The
            // uint8_t casts are needed where char is signed, as 0x82 would otherwise turn negative
            // and fill the upper bits. The last byte is widened to uint32_t so that its shift
            // can't reach an int's sign bit.
            uint32_t serial = uint8_t((*b)[2]) | uint8_t((*b)[3]) << 8 | uint8_t((*b)[4]) << 16 |
                              uint32_t(uint8_t((*b)[5])) << 24;
            const KeyBytes key = key_of(store, kTaskSerialIndex, serial);
            TaskRecord::Bytes buf;
            // rec_rewrite is given no serial, so this read is what selects the record to replace.
            // The bytes read into buf are not used.
            if (int r = store.read_equal(kTaskSerialIndex, key.bytes, buf.data())) return r;
            if (int r = store.rec_rewrite(kTasksFile, b->data())) return r;
        }
        for (const std::string* b : adds)
            if (int r = store.rec_add(kTasksFile, b->data())) return r;
        return 0;
    });
    // The time is taken before sets is destroyed, so closing the set is not part of the floor.
    return since(t);
}

void BM_MergeAgainstPlainCalls(benchmark::State& state) {
    Data& d = data();
    // merged and plain are filled only in the round that finds rounds empty; merged then serves
    // run_floor in all later rounds.
    std::vector<std::string> before = dump(d.pristine), merged, plain;
    for (auto _ : state) {
        Round r;
        const bool first = rounds.empty();
        // Alternate which side goes first, so neither always meets a warmer cache.
        if (rounds.size() % 2 == 0) {
            // Round 0 is even, so the round that keeps the dumps always comes through this branch,
            // and the other can pass null. Of five rounds the merge leads in three.
            r.merge_ms = run_merge(d, &r.lock_ms, first ? &merged : nullptr);
            r.plain_ms = run_plain(d, first ? &plain : nullptr);
        } else {
            r.plain_ms = run_plain(d, nullptr);
            r.merge_ms = run_merge(d, &r.lock_ms, nullptr);
        }
        // The size test makes sure that the new Activities arrived, which two equally incomplete
        // results would not show.
        if (first) results_equal = merged == plain && merged.size() == before.size() + kNew;
        r.floor_ms = run_floor(d, before, merged);
        rounds.push_back(r);
        // The library wants seconds. Copying and dumping the calendars afterwards stay out of the
        // sum.
        state.SetIterationTime((r.merge_ms + r.plain_ms + r.floor_ms) / 1000.0);
    }
}

// A fixed number of iterations, since each one copies the whole calendar three times. Manual time
// makes the library use the sum set in the loop.
BENCHMARK(BM_MergeAgainstPlainCalls)
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Takes its own copy to sort. Five values give the third; an even number gives the upper of the
// middle two, and none gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

class Summary : public TimesReporter {
  public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::vector<double> m, l, p, f;
        // Each side gets its own median, so the ratios printed below are ratios of medians and may
        // come from different rounds.
        for (const Round& r : rounds) {
            m.push_back(r.merge_ms);
            l.push_back(r.lock_ms);
            p.push_back(r.plain_ms);
            f.push_back(r.floor_ms);
        }
        const double mm = median(m), pm = median(p), fm = median(f);
        // The 2,300 and 230,000 are fixed text, so they have to be edited along with kRecords,
        // kMineAlone or kMineShared.
        std::printf(
            "\nMerge of a transaction calendar (2,300 copied, %u groups changed, %u new) into "
            "230,000 Activities, median of %zu rounds:\n",
            kChanged, kNew, rounds.size());
        std::printf("  merge (plan with Detect Conflicts, preview items %zu, write) %9.1f ms\n",
                    merged_items, mm);
        // With no rounds run the medians are 0, and the test prints 0.00 rather than dividing by
        // it.
        std::printf(
            "  the same changes as update_group / add_activity calls      %9.1f ms  "
            "merge/plain %.2fx\n",
            pm, pm > 0 ? mm / pm : 0.0);
        std::printf(
            "  floor: the final records written in one transaction       %9.1f ms  "
            "merge/floor %.2fx\n",
            fm, fm > 0 ? mm / fm : 0.0);
        std::printf(
            "  exclusive lock held by the merge's transaction            %9.1f ms "
            "(target < 1000 ms; lock timeout 10000 ms)\n",
            median(l));
        std::printf("  results of merge and plain calls equal: %s\n", results_equal ? "yes" : "NO");
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Builds the fixture before the benchmarks start, so the first round doesn't contain it.
    data();
    Summary reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
