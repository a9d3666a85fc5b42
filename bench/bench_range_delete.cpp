// A range delete of 23,000 of a user's 230,000 Activities (a fifth of them with a note), as
// the program runs it (collect_range, then the removal in one transaction, synced), with the
// recovery write that makes it undoable (remove_recoverably) and without it (the plain
// delete_activities every single deletion uses), and the Undo that puts the 23,000 back.
// The floor beside them is the collection alone. Rounds are interleaved (without, with and
// its Undo, then again), each on a fresh copy of the calendar; the results are checked: both
// removals take the same records, and after the Undo the calendar holds exactly what it held.
// Prints the ratio with / without (aim for 1.5 or less).
//
// The calendar is made once (one transaction, no syncing) in a folder under /tmp and kept for
// later runs; each round copies it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/times_reporter.h"
#include "dates/caldate.h"
#include "exchange/range_removal.h"
#include "platform/record_store.h"
#include "platform/store_files.h"
#include "store/note_record.h"
#include "store/record_codec.h"
#include "store/removal_undo.h"

namespace {

using namespace varnola;
namespace fs = std::filesystem;

constexpr int kActivities = 230000;
constexpr int kRounds = 5;
constexpr uint32_t kUser = 0x40000005;
// Ten years of Activities, one of them in the range: 23,000.
constexpr CalDate kFrom{1, 1, 1995};
constexpr CalDate kTo{31, 12, 1995};
const std::string kPristine = "/tmp/varnola-bench-range-delete-v1";
const std::string kWork = "/tmp/varnola-bench-range-delete-work";

void build_fixture() {
    if (fs::exists(kPristine + "/complete")) return;
    fs::remove_all(kPristine);
    fs::create_directories(kPristine + "/OBJ/CB");
    RecordStore store(system_file_io(), StoreOptions{10000, false});
    store.store_init(34, 34, 4);
    for (int f : kCalendarSetOrder) store.set_create(calendar_file_def(f, kPristine));
    for (int f : {kTasksFile, kNoteFile}) store.set_open(calendar_file_def(f, kPristine));
    std::mt19937 rng(1995);
    store.lock_on();
    uint32_t next_note = NoteRecord::kFirstNoteId;
    for (int i = 0; i < kActivities; ++i) {
        TaskRecord r;
        r.serial = uint32_t(i + 2);
        r.group = r.serial;
        r.resource = r.assigner = kUser;
        r.kind = i % 3 == 0 ? TaskRecord::kKindToDo : TaskRecord::kKindSchedule;
        r.description = "Activity number " + std::to_string(i);
        r.start_time = ClockTime{0, uint8_t(rng() % 60), uint8_t(8 + rng() % 9), 0};
        r.stop_time = r.start_time;
        r.priority = 'A';
        r.repeat_kind = 1;
        // Evenly over 1990 to 1999, so that a tenth falls in 1995.
        r.start_date = r.stop_date = date_from_julian(julian_day(1, 1, 1990) + JulianDay(i % 3652));
        if (rng() % 5 == 0) {
            NoteRecord n{next_note++, r.serial, std::string(40 + rng() % 400, 'n')};
            r.note = n.id;
            const std::vector<uint8_t> bytes = encode_note(n, NoteLayout::Added);
            if (store.rec_add_var(kNoteFile, bytes.data(), uint32_t(bytes.size())) != 0)
                std::abort();
        }
        const TaskRecord::Bytes bytes = encode_task(r);
        if (store.rec_add(kTasksFile, bytes.data()) != 0) std::abort();
    }
    if (store.lock_release() != 0) std::abort();
    for (int f : {kTasksFile, kNoteFile}) store.set_close(calendar_file_def(f, kPristine));
    std::ofstream(kPristine + "/complete") << "ok";
}

// A store as the program runs it: synced commits, pages kept across closes.
struct Run {
    RecordStore store{system_file_io(), [] {
                          StoreOptions o;
                          o.keep_closed_pages = true;
                          o.cache_pages = 16384;
                          return o;
                      }()};
    ActivityContext ctx;
    Run() {
        store.store_init(40, 40, 4);
        ctx.store = &store;
        ctx.calendar_dir = kWork;
        ctx.user = kUser;
    }
};

void fresh_copy() {
    fs::remove_all(kWork);
    fs::copy(kPristine, kWork, fs::copy_options::recursive);
}

RangeSettings range() {
    RangeSettings s;
    s.from = kFrom;
    s.to = kTo;
    s.prompt = false;
    return s;
}

std::vector<uint32_t> collect(Run& run) {
    Collected c;
    if (!collect_range(run.ctx, range(), c)) std::abort();
    std::vector<uint32_t> serials;
    for (const CollectedActivity& a : c.activities) serials.push_back(a.serial);
    return serials;
}

int64_t count(Run& run, int file) {
    const FileDef def = calendar_file_def(file, kWork);
    run.store.set_open(def);
    const int64_t n = run.store.record_count(file);
    run.store.set_close(def);
    return n;
}

double ms_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

int g_removed_plain = -1, g_removed_kept = -1, g_restored = -1;
int64_t g_tasks_after_undo = -1, g_notes_after_undo = -1;

void plain(benchmark::State& state) {
    for (auto _ : state) {
        fresh_copy();
        Run run;
        const auto t = std::chrono::steady_clock::now();
        g_removed_plain = delete_activities(run.ctx, collect(run));
        state.SetIterationTime(ms_since(t) / 1000);
    }
}

void recoverable(benchmark::State& state) {
    for (auto _ : state) {
        fresh_copy();
        Run run;
        const auto t = std::chrono::steady_clock::now();
        g_removed_kept = remove_recoverably(run.ctx, collect(run), RemovalKind::RangeDelete);
        state.SetIterationTime(ms_since(t) / 1000);
    }
}

// Runs on the calendar the last recoverable removal left.
void undo(benchmark::State& state) {
    for (auto _ : state) {
        Run run;
        const auto t = std::chrono::steady_clock::now();
        g_restored = undo_removal(run.ctx).restored;
        state.SetIterationTime(ms_since(t) / 1000);
        g_tasks_after_undo = count(run, kTasksFile);
        g_notes_after_undo = count(run, kNoteFile);
    }
}

void floor_scan(benchmark::State& state) {
    fresh_copy();
    for (auto _ : state) {
        Run run;
        const auto t = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(collect(run).size());
        state.SetIterationTime(ms_since(t) / 1000);
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    build_fixture();
    int64_t tasks_before = 0, notes_before = 0;
    size_t in_range = 0;
    {
        fresh_copy();
        Run run;
        tasks_before = count(run, kTasksFile);
        notes_before = count(run, kNoteFile);
        in_range = collect(run).size();
    }
    for (int round = 0; round < kRounds; ++round) {
        const std::string k = "/round" + std::to_string(round);
        benchmark::RegisterBenchmark(("floor_collect" + k).c_str(), floor_scan)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("delete_plain" + k).c_str(), plain)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("delete_recoverable" + k).c_str(), recoverable)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("undo" + k).c_str(), undo)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fs::remove_all(kWork);

    std::vector<double> fl, pl, rc, un;
    for (const auto& [name, ms] : reporter.ms) {
        if (name.rfind("floor_collect/", 0) == 0) fl.push_back(ms);
        if (name.rfind("delete_plain/", 0) == 0) pl.push_back(ms);
        if (name.rfind("delete_recoverable/", 0) == 0) rc.push_back(ms);
        if (name.rfind("undo/", 0) == 0) un.push_back(ms);
    }
    if (fl.empty() || pl.empty() || rc.empty() || un.empty()) return 0;
    // The results checked: the same records go either way, and the Undo brings all back.
    if (g_removed_plain != int(in_range) || g_removed_kept != int(in_range) ||
        g_restored != int(in_range) || g_tasks_after_undo != tasks_before ||
        g_notes_after_undo != notes_before) {
        std::fprintf(stderr,
                     "results differ: %zu in range, plain removed %d, recoverable %d, undo "
                     "restored %d; tasks %lld of %lld, notes %lld of %lld\n",
                     in_range, g_removed_plain, g_removed_kept, g_restored,
                     (long long)g_tasks_after_undo, (long long)tasks_before,
                     (long long)g_notes_after_undo, (long long)notes_before);
        return 1;
    }
    const double f = median(fl), p = median(pl), r = median(rc), u = median(un);
    std::printf("\n%zu of %lld Activities in the range (%lld notes in the calendar)\n", in_range,
                (long long)tasks_before, (long long)notes_before);
    std::printf("floor (collecting the range) %.1f ms\n", f);
    std::printf("range delete without recovery write %.1f ms\n", p);
    std::printf("range delete with recovery write %.1f ms, ratio %.3f (aim <= 1.5)\n", r, r / p);
    std::printf("undo of the range delete %.1f ms, ratio %.3f to the recoverable delete\n", u,
                u / r);
    return 0;
}
