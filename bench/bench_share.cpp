// Round trips of the program's store on a network share (the simulated share of
// platform/net_share_file_io.h over real files), and the time they take at a given latency
// per round trip. The floor printed beside each time is the round trips waited for one after
// another (the READs a prefetch sends together wait once: see the model's header) x latency:
// what the network alone costs; the ratio shows how much of the time is the network.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/month_fixture.h"
#include "platform/net_share_file_io.h"
#include "platform/record_store.h"
#include "platform/store_files.h"
#include "sched/alarm_engine.h"
#include "store/activity_store.h"
#include "store/resources.h"
#include "store/store_ops.h"
#include "store/user_config_record.h"
#include "views/month/month_data.h"

using namespace varnola;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRecords = 230000;
constexpr uint32_t kResources = 100;

void put32le(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> task(uint32_t i) {
    std::vector<uint8_t> r(215, static_cast<uint8_t>(i));
    r[0] = r[1] = 0;
    put32le(&r[2], i + 2);
    put32le(&r[10], 0x80000001u + (i * 37) % kResources);
    put32le(&r[18], i / 3 + 1);
    put32le(&r[26], 0x40000005);
    put32le(&r[139], (1993u << 16) | ((1 + i % 12) << 8) | (1 + i % 28));
    return r;
}

// The calendar on the share: 230,000 Activities over 100 Resources, and an empty note set.
struct Calendar {
    std::string dir;
    Calendar() {
        dir = (fs::temp_directory_path() / ("varnola_share_" + std::to_string(getpid()))).string();
        fs::remove_all(dir);
        fs::create_directories(dir);
        FileDef tasks = calendar_file_def(kTasksFile, dir);
        RecordStore st;
        st.store_init(34, 34, 4);
        st.set_create(tasks);
        st.set_create(calendar_file_def(kNoteFile, dir));
        st.set_open(tasks);
        for (uint32_t i = 0; i < kRecords; i += 10000) {
            st.lock_on();
            for (uint32_t j = i; j < std::min(kRecords, i + 10000); ++j) {
                auto r = task(j);
                if (st.rec_add(kTasksFile, r.data()) != 0) std::abort();
            }
            if (st.lock_release() != 0) std::abort();
        }
        st.set_close(tasks);
    }
    ~Calendar() { fs::remove_all(dir); }
};

Calendar& calendar() {
    static Calendar c;
    return c;
}

StoreOptions program_options() {
    StoreOptions o;
    o.keep_closed_pages = true;
    return o;
}

// Round trips by kind and the time of what ran between start and stop, summed over the rounds.
struct Tally {
    RoundTrips sum;
    double seconds = 0;
    template <class F>
    void run(NetShareClient& client, F fn) {
        RoundTrips before = client.round_trips();
        auto t0 = std::chrono::steady_clock::now();
        fn();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        RoundTrips d = client.round_trips() - before;
        sum.open += d.open;
        sum.close += d.close;
        sum.lock += d.lock;
        sum.unlock += d.unlock;
        sum.read += d.read;
        sum.write += d.write;
        sum.fsync += d.fsync;
        sum.getattr += d.getattr;
        sum.other += d.other;
        sum.overlapped += d.overlapped;
        sum.read_bytes += d.read_bytes;
    }
    // Per round: the round trips by kind, those waited for, the bytes read, the time, the
    // floor (round trips waited for x latency) and the time over the floor.
    void report(benchmark::State& state) const {
        const double n = static_cast<double>(state.iterations());
        state.counters["round_trips"] = sum.total() / n;
        state.counters["open"] = sum.open / n;
        state.counters["close"] = sum.close / n;
        state.counters["lock"] = sum.lock / n;
        state.counters["unlock"] = sum.unlock / n;
        state.counters["read"] = sum.read / n;
        state.counters["write"] = sum.write / n;
        state.counters["fsync"] = sum.fsync / n;
        state.counters["getattr"] = sum.getattr / n;
        state.counters["other"] = sum.other / n;
        state.counters["waits"] = sum.waits() / n;
        state.counters["read_KiB"] = sum.read_bytes / 1024.0 / n;
        const double ms = seconds * 1000 / n;
        const double floor_ms = sum.waits() / n * static_cast<double>(state.range(0));
        state.counters["ms"] = ms;
        state.counters["floor_ms"] = floor_ms;
        state.counters["ms/floor"] = floor_ms > 0 ? ms / floor_ms : 0;
    }
};

bool add_for_three(RecordStore& st, const std::string& dir) {
    ActivityContext ctx;
    ctx.store = &st;
    ctx.calendar_dir = dir;
    ActivityDraft draft;
    TaskRecord& r = draft.record;
    r.kind = TaskRecord::kKindSchedule;
    r.description = "Benchmark Activity";
    r.start_date = r.stop_date = CalDate{3, 3, 1993};
    r.start_time = ClockTime{0, 0, 9, 0};
    r.stop_time = ClockTime{0, 0, 10, 0};
    r.repeat_kind = 1;
    draft.note_text = std::string(190, 'n');
    return add_activity(ctx, draft, {0x80000001u, 0x80000002u, 0x80000003u});
}

// One Activity added for three Resources with a note, by the machine of this user; with
// `other` set, another machine adds one between two of ours (so our caches go stale and
// are taken up again), else nobody else writes. Arg: latency per round trip in ms.
void add_on_share(benchmark::State& state, bool other) {
    Calendar& cal = calendar();
    NetShareServer server;
    NetShareClient mine(server), theirs(server);
    RecordStore st(mine, program_options()), st2(theirs, program_options());
    st.store_init(34, 34, 4);
    st2.store_init(34, 34, 4);
    if (!add_for_three(st, cal.dir) || !add_for_three(st2, cal.dir)) {  // warm both caches
        state.SkipWithError("add");
        return;
    }
    mine.set_latency(std::chrono::milliseconds(state.range(0)));
    Tally tally;
    for (auto _ : state) {
        if (other && !add_for_three(st2, cal.dir)) state.SkipWithError("add");
        tally.run(mine, [&] {
            if (!add_for_three(st, cal.dir)) state.SkipWithError("add");
        });
    }
    tally.report(state);
}

void BM_AddForThree_Alone(benchmark::State& state) { add_on_share(state, false); }
void BM_AddForThree_AfterAnotherMachine(benchmark::State& state) { add_on_share(state, true); }

// The Month view's load of the user and 32 Resources (bench/month_fixture.h: 230,000
// Activities) by this machine, with its store's pages kept from the load before (as the
// program keeps them); with `other` set, another machine adds an Activity before each load,
// so the pages are dropped and read again. The entries are checked against the same load
// straight from the disk.
void month_on_share(benchmark::State& state, bool other) {
    bench::Fixture& f = bench::fixture();
    MonthViewData local;
    if (!load_month(f.state, bench::kMonth, bench::kYear, local)) {
        state.SkipWithError("local load");
        return;
    }
    NetShareServer server;
    NetShareClient mine(server), theirs(server);
    RecordStore st(mine, program_options()), st2(theirs, program_options());
    st.store_init(34, 34, 4);
    st2.store_init(34, 34, 4);
    ViewState view = f.state;
    view.store = &st;
    MonthViewData data;
    if (!load_month(view, bench::kMonth, bench::kYear, data) ||
        data.entries.size() != local.entries.size()) {
        state.SkipWithError("share load differs");
        return;
    }
    mine.set_latency(std::chrono::milliseconds(state.range(0)));
    Tally tally;
    for (auto _ : state) {
        if (other && !add_for_three(st2, f.dir)) state.SkipWithError("add");
        tally.run(mine, [&] {
            if (!load_month(view, bench::kMonth, bench::kYear, data)) state.SkipWithError("load");
        });
        if (data.entries.size() != local.entries.size()) state.SkipWithError("entries differ");
    }
    tally.report(state);
    state.counters["entries"] = static_cast<double>(data.entries.size());
}

void BM_MonthLoad_Kept(benchmark::State& state) { month_on_share(state, false); }
void BM_MonthLoad_AfterAnotherMachine(benchmark::State& state) { month_on_share(state, true); }

// The calendar of the Month fixture with all seven sets, the setup user and its config
// record, as a program finds it at start.
std::string complete_calendar(bench::Fixture& f) {
    static bool done = false;
    if (done) return "";
    done = true;
    for (int k : kCalendarSetOrder) f.store.set_create(calendar_file_def(k, f.dir));  // or exists
    UserConfigRecord config;
    if (!create_setup_user(CalendarDb{f.store, f.dir}, "Setup User", config))
        return "the setup user";
    return "";
}

// What the program's start asks of the store, a new store each round (a new process):
// whether the setup user needs a password, its names and config record, the Month view's load
// of the user alone, today's alarms. Not included:
// the settings files (on the local disk) and the windows.
//
// With `warm`, the machine's client keeps what it cached from the run before (a program
// started again on a machine that had the calendar open, nobody having written since: the
// opens find the files unchanged and keep the client's pages); otherwise each round is a
// machine that has nothing cached (the first start there, or the first after another
// machine wrote: a client drops all it holds of a file that changed).
void program_open(benchmark::State& state, bool warm) {
    bench::Fixture& f = bench::fixture();
    const std::string fault = complete_calendar(f);
    if (!fault.empty()) {
        state.SkipWithError(fault.c_str());
        return;
    }
    NetShareServer server;
    Tally tally;
    size_t entries = 0;
    std::unique_ptr<NetShareClient> kept;
    auto run_once = [&](NetShareClient& machine, bool counted) {
        RecordStore st(machine, program_options());
        auto steps = [&] {
            st.store_init(34, 34, 4);
            const CalendarDb db{st, f.dir};
            std::string login, description;
            login_need(db, kSetupUserId);
            if (!names_of(db, kSetupUserId, &login, &description)) state.SkipWithError("names");
            UserConfigRecord config;
            if (!read_config(db, kSetupUserId, config)) state.SkipWithError("config");
            ViewState view = f.state;
            view.store = &st;
            view.selected_resources = {bench::kUser};
            MonthViewData data;
            if (!load_month(view, bench::kMonth, bench::kYear, data)) state.SkipWithError("load");
            entries = data.entries.size();
            AlarmEngine alarms;
            ActivityContext ctx;
            ctx.store = &st;
            ctx.calendar_dir = f.dir;
            ctx.user = bench::kUser;
            alarms.set_context(ctx);
            LocalMoment now;
            now.year = bench::kYear;
            now.month = bench::kMonth;
            now.day = 15;
            now.hour = 8;
            alarms.load(now);
        };
        if (counted)
            tally.run(machine, steps);
        else
            steps();
    };
    if (warm) {
        kept = std::make_unique<NetShareClient>(server);
        run_once(*kept, false);
        kept->set_latency(std::chrono::milliseconds(state.range(0)));
    }
    for (auto _ : state) {
        if (warm) {
            run_once(*kept, true);
        } else {
            NetShareClient machine(server);
            machine.set_latency(std::chrono::milliseconds(state.range(0)));
            run_once(machine, true);
        }
    }
    tally.report(state);
    state.counters["entries"] = static_cast<double>(entries);
}

void BM_ProgramOpen_NothingCached(benchmark::State& state) { program_open(state, false); }
void BM_ProgramOpen_ClientCacheKept(benchmark::State& state) { program_open(state, true); }

BENCHMARK(BM_AddForThree_Alone)->Arg(1)->Arg(10)->Iterations(8)->UseRealTime();
BENCHMARK(BM_AddForThree_AfterAnotherMachine)->Arg(1)->Arg(10)->Iterations(8)->UseRealTime();
BENCHMARK(BM_MonthLoad_Kept)->Arg(1)->Arg(10)->Iterations(4)->UseRealTime();
BENCHMARK(BM_MonthLoad_AfterAnotherMachine)->Arg(1)->Arg(10)->Iterations(4)->UseRealTime();
BENCHMARK(BM_ProgramOpen_NothingCached)->Arg(1)->Arg(10)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ProgramOpen_ClientCacheKept)->Arg(1)->Arg(10)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
