// The conflict check and the AutoSchedule search on a large calendar: 230,000 Schedules of
// 100 Resources (2,300 each, spread over 1993, one in fifty repeating weekly). The baseline
// is the bare read of the same Resources' sets, which every check must do at least once.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/times_reporter.h"
#include "platform/record_store.h"
#include "platform/store_files.h"
#include "sched/autoschedule.h"
#include "dates/caldate.h"
#include "sched/conflict.h"
#include "store/store_ops.h"
#include "store/task_record.h"

using namespace varnola;
namespace fs = std::filesystem;

namespace {

// Record i goes to Resource i % 100, so each Resource holds 230,000 / 100 = 2,300 Schedules. The
// summary prints these sizes as fixed text, so a change here must be made there too.
constexpr uint32_t kRecords = 230000;
constexpr uint32_t kResources = 100;
constexpr uint32_t kFirstResource = 0x81000001;
constexpr int kChecked = 10;  // Resources of the proposed Schedule

// Builds record i from i alone, so each run gets the same calendar. For i = 12901: Resource offset
// 1, day 129 after 1 January (10 May 1993), 9:30 to 10:30, the very hour that proposed() asks for.
TaskRecord fixture_task(uint32_t i) {
    TaskRecord r;
    r.serial = i + 2;
    r.resource = kFirstResource + i % kResources;
    r.group = i + 2;
    r.assigner = 0x40000005;
    r.kind = TaskRecord::kKindSchedule;
    r.description = "Meeting " + std::to_string(i);
    r.start_date = date_plus_days(CalDate{1, 1, 1993}, int32_t((i / kResources) % 365));
    r.stop_date = r.start_date;
    r.start_time = ClockTime{0, uint8_t((i % 2) * 30), uint8_t(8 + (i * 7) % 9), 0};
    // Starts fall between 8:00 and 16:30, so adding one hour below never passes midnight.
    r.stop_time = r.start_time;
    r.stop_time.hour = uint8_t(r.stop_time.hour + 1);
    r.priority = 'B';
    r.repeat_kind = 1;
    // With 100 Resources, i is a multiple of 50 only at Resource offsets 0 and 50: all the
    // Schedules of those two repeat, and offset 0 is among the checked ones.
    if (i % 50 == 0) {
        r.flags = TaskRecord::kFlagRepeats;
        r.repeat_param = uint16_t(1 + i % 7);
        r.repeat_first = r.start_date;
        r.repeat_last = CalDate{31, 12, 1993};
    }
    return r;
}

// Owns the calendar's folder and its open store: the constructor fills the folder and the
// destructor deletes it. An abort skips the destructor, so the folder then stays behind.
struct Data {
    std::string dir;
    RecordStore store{system_file_io(), StoreOptions{10000, false}};
    Data() {
        // The process id keeps two runs at the same time out of each other's folder.
        dir = (fs::temp_directory_path() / ("varnola_bench_conflict_" + std::to_string(getpid())))
                  .string();
        fs::remove_all(dir);
        fs::create_directories(dir);
        store.store_init(34, 34, 4);
        FileDef tasks = calendar_file_def(kTasksFile, dir);
        store.set_create(tasks);
        store.set_open(tasks);
        // 23 transactions of 10,000 records; std::min cuts the last one short if kRecords is no
        // multiple of that.
        for (uint32_t i = 0; i < kRecords; i += 10000) {
            store.lock_on();
            for (uint32_t j = i; j < std::min(kRecords, i + 10000); ++j) {
                TaskRecord::Bytes b = encode_task(fixture_task(j));
                if (store.rec_add(kTasksFile, b.data()) != 0) std::abort();
            }
            if (store.lock_release() != 0) std::abort();
        }
        // Left closed, since the benchmarks open the set themselves.
        store.set_close(tasks);
    }
    ~Data() { fs::remove_all(dir); }
    CalendarDb db() { return CalendarDb{store, dir}; }
};

// Built on the first call, which main makes before any benchmark runs, so no timing includes the
// build.
Data& data() {
    static Data d;
    return d;
}

std::vector<uint32_t> checked_resources() {
    std::vector<uint32_t> ids;
    for (int i = 0; i < kChecked; ++i) ids.push_back(kFirstResource + uint32_t(i));
    return ids;
}

TaskRecord proposed() {
    TaskRecord r;
    r.kind = TaskRecord::kKindSchedule;
    r.description = "Budget";
    r.start_date = r.stop_date = CalDate{10, 5, 1993};
    r.start_time = ClockTime{0, 30, 9, 0};
    r.stop_time = ClockTime{0, 30, 10, 0};
    return r;
}

// Carries the figures of the latest check out of the benchmark to Summary, which has no access to
// its state.
ConflictStats last_check;

// Every clash allowed, so the whole of every Resource is compared.
void BM_ConflictCheck(benchmark::State& state) {
    CalendarDb db = data().db();
    ConflictHooks hooks;
    hooks.show_conflict = [](const ConflictView&) { return kConflictAllow; };
    for (auto _ : state) {
        TaskRecord p = proposed();
        // New for each round, so last_check describes a single check and not the whole run.
        ConflictStats stats;
        int r = check_conflicts(db, p, checked_resources(), hooks, &stats);
        benchmark::DoNotOptimize(r);
        last_check = stats;
    }
    state.counters["opens"] = last_check.opens;
    state.counters["dialogs"] = last_check.dialogs;
    state.counters["candidates"] = last_check.candidates;
}

void BM_ResourceSetRead(benchmark::State& state) {
    CalendarDb db = data().db();
    for (auto _ : state) {
        int64_t n = 0;
        for (uint32_t id : checked_resources()) {
            open_set(db, kTasksFile);
            TaskRecord::Bytes buf;
            db.store.read_hold();  // as the check reads between two dialogs
            // The comma expression counts the record and then yields true; nothing is decoded,
            // which keeps this a bare read.
            scan_set(db.store, kTaskResourceIndex, id, buf.data(), [&] { return ++n, true; });
            db.store.read_release();
            close_set(db, kTasksFile);
        }
        benchmark::DoNotOptimize(n);
    }
}

// AutoSchedule over two weeks: the busy map for 10 Resources and the scan to the first offer.
void BM_AutoScheduleSearch(benchmark::State& state) {
    CalendarDb db = data().db();
    AutoScheduleParams p =
        initial_params(proposed(), ClockTime{0, 0, 9, 0}, ClockTime{0, 0, 17, 0});
    // Both end days count, so adding 13 gives 14 days.
    p.to = date_plus_days(p.from, 13);
    p.amount = uint16_t(state.range(0));
    AutoScheduleStats stats;
    int64_t offers = 0;
    for (auto _ : state) {
        stats = {};
        // The map is built again inside the timed loop, so each round pays for reading the
        // Resources as well as for the search.
        std::optional<BusyMap> map = build_busy_map(db, p, checked_resources(), proposed(), &stats);
        if (!map) std::abort();
        SlotSearch search(*map, p, 60);
        offers = 0;
        // Runs until next() finds nothing more, moving on with later_today() after each offer, so
        // the time covers all the offers counted.
        while (search.next()) {
            ++offers;
            search.later_today();
        }
    }
    state.counters["opens"] = stats.opens;
    state.counters["offers"] = double(offers);
}

BENCHMARK(BM_ConflictCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResourceSetRead)->Unit(benchmark::kMillisecond);
// The arguments become part of the names, "/30" and "/1", by which Summary looks up the times.
BENCHMARK(BM_AutoScheduleSearch)->Arg(30)->Arg(1)->Unit(benchmark::kMillisecond);

class Summary : public TimesReporter {
  public:
    // Runs after the last benchmark, when the times are in ms. Opens beyond one per Resource are
    // shown as reopens: 25 opens would print as 10 + 15.
    void Finalize() override {
        ConsoleReporter::Finalize();
        double check = ms["BM_ConflictCheck"], scan = ms["BM_ResourceSetRead"];
        std::printf("\nSummary (10 Resources of 2,300 Schedules each, 230,000 in the file):\n");
        std::printf(
            "  conflict check %8.3f ms, %d store opens (%d Resources + %d reopens after "
            "%d dialogs), %d occurrences compared\n",
            check, last_check.opens, kChecked, last_check.opens - kChecked, last_check.dialogs,
            last_check.candidates);
        // A run filtered to leave out the bare read has no time for it, and the ratio would divide
        // by zero.
        if (scan > 0)
            std::printf("  against the bare read of the same sets %8.3f ms: %.2fx\n", scan,
                        check / scan);
        std::printf("  AutoSchedule, two weeks, 30 min %8.3f ms, 1 min %8.3f ms (1 store open)\n",
                    ms["BM_AutoScheduleSearch/30"], ms["BM_AutoScheduleSearch/1"]);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    data();
    Summary reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
