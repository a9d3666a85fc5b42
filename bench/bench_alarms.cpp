// Loading the alarms of one user at the start of a day, and one clock tick over a full table.
//
// The calendar holds 230,000 Activities over 100 Resources, the user's share about 2,300
// (10% repeating, every Schedule and Event with an alarm). The load is the alarm engine's
// (the user's own copies through the Activity scan, repeating ones expanded only over the
// days their alarms can point to); its peer is the bare scan of the same user's set that
// every view runs for a day, handing each occurrence to a callback that keeps a little of
// it: the floor any loader pays to read the user's records once. The two run alternately in
// the same rounds, in both orders. The loaded table is checked against alarms worked out
// from a plain scan of the days ahead. Prints load / scan (the aim is 1.2 or less) and the
// tick's time (the aim is under 1 ms).
//
// The calendar is made once (one transaction, no syncing) in a folder under /tmp and kept.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/times_reporter.h"
#include "dates/caldate.h"
#include "dates/repeat.h"
#include "platform/record_store.h"
#include "platform/store_files.h"
#include "sched/alarm_engine.h"
#include "store/activity_store.h"
#include "store/task_record.h"

namespace {

using namespace varnola;
using Clock = std::chrono::steady_clock;

constexpr int kActivities = 230000;
constexpr int kResources = 100;
constexpr uint32_t kUser = 0x40000005;
const LocalMoment kMorning{1995, 3, 15, 6, 0, 0, 4};
const std::string kDir = "/tmp/varnola-bench-alarms-v1";

uint32_t resource_id(int i) { return i == 0 ? kUser : 0x80000000u + uint32_t(i); }

TaskRecord make_activity(std::mt19937& rng, int i) {
    TaskRecord r;
    r.serial = uint32_t(i + 2);
    r.group = r.serial;
    r.resource = resource_id(int(rng() % kResources));
    r.assigner = r.resource;
    static const uint8_t kinds[] = {TaskRecord::kKindSchedule, TaskRecord::kKindSchedule,
                                    TaskRecord::kKindToDo, TaskRecord::kKindEvent};
    r.kind = kinds[rng() % 4];
    if (rng() % 10 == 0) r.kind |= TaskRecord::kKindDone;
    r.description = "Activity number " + std::to_string(i) + " of the benchmark calendar";
    r.start_time = ClockTime{0, uint8_t(rng() % 60), uint8_t(8 + rng() % 9), 0};
    r.stop_time = r.start_time;
    r.priority = 'B';
    const JulianDay start = julian_day(1, 1, 1990) + JulianDay(rng() % 3650);
    r.start_date = r.stop_date = date_from_julian(start);
    r.repeat_kind = 1;
    if ((r.kind & 0x0F) != TaskRecord::kKindToDo) {
        r.flags = TaskRecord::kFlagAlarm;
        if ((r.kind & 0x0F) == TaskRecord::kKindSchedule) {
            const bool days = rng() % 3 == 0;
            r.set_alarm_lead(uint16_t(days ? 1 : 5 + rng() % 120));
            r.alarm_unit = days ? 3 : 1;
        } else {
            r.set_alarm_time(ClockTime{0, 30, uint8_t(7 + rng() % 10), 0});
            r.alarm_unit = uint16_t(rng() % 3);
        }
    }
    if (i % 10 == 0) {
        r.flags |= TaskRecord::kFlagRepeats;
        r.repeat_kind = uint8_t(rng() % 4);
        r.repeat_last = rng() % 2 ? CalDate{31, 12, 3000}
                                  : date_from_julian(start + JulianDay(30 + rng() % 3000));
        CalDate d = r.start_date;
        switch (r.repeat_kind) {
            case 0:
                r.repeat_param = uint16_t(1 + rng() % 14);
                break;
            case 1:
                r.repeat_param = uint16_t(day_of_week(d));
                break;
            case 2: {
                const int week = int(rng() % 5), weekday = 1 + int(rng() % 7);
                r.repeat_param = uint16_t(weekday | week << 4);
                d = CalDate{uint8_t(nth_weekday_of_month(d.month, d.year, week, weekday)), d.month,
                            d.year};
                break;
            }
            default:
                r.repeat_param = 1;
                if (d.day > 28) d.day = 28;
                break;
        }
        r.start_date = r.stop_date = r.repeat_first = d;
    }
    return r;
}

void build_fixture() {
    if (std::filesystem::exists(kDir + "/complete")) return;
    std::filesystem::remove_all(kDir);
    std::filesystem::create_directories(kDir + "/OBJ/CB");
    RecordStore store(system_file_io(), StoreOptions{10000, false});
    store.store_init(34, 34, 4);
    for (int f : {kTasksFile, kNoteFile}) {
        store.set_create(calendar_file_def(f, kDir));
        store.set_open(calendar_file_def(f, kDir));
    }
    std::mt19937 rng(1995);
    store.lock_on();
    for (int i = 0; i < kActivities; ++i) {
        const TaskRecord::Bytes bytes = encode_task(make_activity(rng, i));
        if (store.rec_add(kTasksFile, bytes.data()) != 0) std::abort();
    }
    if (store.lock_release() != 0) std::abort();
    for (int f : {kTasksFile, kNoteFile}) store.set_close(calendar_file_def(f, kDir));
    std::ofstream(kDir + "/complete") << "ok";
}

RecordStore& our_store() {
    static RecordStore store = [] {
        StoreOptions o;
        o.keep_closed_pages = true;
        o.cache_pages = 16384;
        return RecordStore(system_file_io(), o);
    }();
    static bool init = (store.store_init(34, 34, 4), select_instance(&store), true);
    (void)init;
    return store;
}

ActivityContext context() {
    ActivityContext ctx;
    ctx.store = &our_store();
    ctx.calendar_dir = kDir;
    ctx.user = kUser;
    return ctx;
}

// What a view does with each occurrence of a day: keeps a little of it.
long bare_scan(const ActivityContext& ctx) {
    long kept = 0;
    const CalDate today =
        CalDate{uint8_t(kMorning.day), uint8_t(kMorning.month), int16_t(kMorning.year)};
    scan_activities(ctx, kUser, 0x07, today, today, [&](const TaskRecord& r) {
        kept += long(r.description.size()) + r.start_date.day;
        return 1;
    });
    return kept;
}

// Today's pending alarms worked out the plain way: every occurrence of the days ahead that
// a lead can reach (the fixture's longest is two days), its moment computed one by one.
std::vector<std::pair<uint32_t, int64_t>> reference_alarms(const ActivityContext& ctx) {
    std::vector<std::pair<uint32_t, int64_t>> out;
    const AlarmMoment now = moment_of(kMorning);
    const CalDate today = now.date;
    scan_activities(ctx, kUser, 0x06, today, date_plus_days(today, 3), [&](const TaskRecord& r) {
        if (!(r.flags & TaskRecord::kFlagAlarm) || r.is_done()) return 1;
        const std::optional<AlarmMoment> m = alarm_moment(r);
        if (m && m->date == today && moment_minutes(*m) >= moment_minutes(now))
            out.push_back({r.serial, moment_minutes(*m)});
        return 1;
    });
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::pair<uint32_t, int64_t>> table_of(const AlarmEngine& e) {
    std::vector<std::pair<uint32_t, int64_t>> out;
    for (const AlarmEntry& a : e.entries())
        out.push_back({a.serial, moment_minutes({a.date, a.time})});
    std::sort(out.begin(), out.end());
    return out;
}

double g_load_ms = 0, g_scan_ms = 0;

void BM_LoadBesideBareScan(benchmark::State& state) {
    AlarmEngine engine;
    engine.set_context(context());
    double load = 0, scan = 0;
    long rounds = 0, kept = 0;
    for (auto _ : state) {
        // Both orders, so neither side always finds the other's pages warm.
        for (int order = 0; order < 2; ++order) {
            for (int side = 0; side < 2; ++side) {
                const auto t0 = Clock::now();
                if ((side ^ order) == 0)
                    engine.load(kMorning);
                else
                    kept += bare_scan(context());
                const double ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                ((side ^ order) == 0 ? load : scan) += ms;
            }
        }
        ++rounds;
    }
    benchmark::DoNotOptimize(kept);
    g_load_ms = load / double(2 * rounds);
    g_scan_ms = scan / double(2 * rounds);
    state.counters["load_ms"] = g_load_ms;
    state.counters["scan_ms"] = g_scan_ms;
    state.counters["entries"] = double(engine.entries().size());
}
BENCHMARK(BM_LoadBesideBareScan)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_TickFullTable(benchmark::State& state) {
    AlarmEngine engine;
    engine.set_context(context());
    engine.load(kMorning);
    // Fill the table up with 2,000 of the user's alarms spread over the rest of the day.
    for (uint32_t i = 0; engine.entries().size() < 2000; ++i) {
        TaskRecord r;
        r.serial = 1'000'000 + i;
        r.resource = kUser;
        r.kind = TaskRecord::kKindSchedule;
        r.flags = TaskRecord::kFlagAlarm;
        r.start_date = r.stop_date = moment_of(kMorning).date;
        r.start_time = ClockTime{0, uint8_t(i % 60), uint8_t(7 + i % 16), 0};
        r.alarm_unit = 1;
        r.repeat_kind = 1;
        engine.register_alarm(r, kMorning);
    }
    LocalMoment now = kMorning;
    now.minute = 30;  // 06:30: nothing due yet
    long due = 0;
    for (auto _ : state) {
        now.second = 0;
        now.minute = now.minute == 30 ? 31 : 30;  // every tick the first of a new minute
        due += long(engine.tick(now).due.size());
    }
    benchmark::DoNotOptimize(due);
    if (due != 0) state.SkipWithError("alarms came due");
}
BENCHMARK(BM_TickFullTable)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    build_fixture();
    {
        AlarmEngine engine;
        engine.set_context(context());
        if (!engine.load(kMorning)) {
            std::fprintf(stderr, "the alarms could not be loaded\n");
            return 1;
        }
        const auto expected = reference_alarms(context());
        if (table_of(engine) != expected) {
            std::fprintf(stderr, "the loaded table differs from the plain reckoning (%zu vs %zu)\n",
                         engine.entries().size(), expected.size());
            return 1;
        }
        std::printf("today's table: %zu alarms, equal to the plain reckoning\n", expected.size());
    }
    benchmark::Initialize(&argc, argv);
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto tick = reporter.ms.find("BM_TickFullTable");
    std::printf(
        "alarm load / bare scan of the user's set: %.2f (%.2f ms / %.2f ms; aim 1.2 or "
        "less)\n",
        g_load_ms / g_scan_ms, g_load_ms, g_scan_ms);
    if (tick != reporter.ms.end())
        std::printf("tick over a table of 2,000 alarms: %.4f ms (aim under 1 ms)\n", tick->second);
    return 0;
}
