// Round trips of the program's store on a network share (the simulated share of
// platform/net_share_file_io.h over real files), and the time they take at a given latency
// per round trip. The floor printed beside each time is round trips x latency: what the
// network alone costs; the ratio shows how much of the time is the network.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/net_share_file_io.h"
#include "platform/record_store.h"
#include "platform/store_files.h"
#include "store/activity_store.h"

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
    const auto latency = std::chrono::milliseconds(state.range(0));
    mine.set_latency(latency);
    RoundTrips sum;
    double seconds = 0;
    for (auto _ : state) {
        if (other && !add_for_three(st2, cal.dir)) state.SkipWithError("add");
        RoundTrips before = mine.round_trips();
        auto t0 = std::chrono::steady_clock::now();
        if (!add_for_three(st, cal.dir)) state.SkipWithError("add");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        RoundTrips d = mine.round_trips() - before;
        sum.open += d.open;
        sum.close += d.close;
        sum.lock += d.lock;
        sum.unlock += d.unlock;
        sum.read += d.read;
        sum.write += d.write;
        sum.fsync += d.fsync;
        sum.getattr += d.getattr;
        sum.other += d.other;
    }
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
    const double ms = seconds * 1000 / n;
    const double floor_ms = sum.total() / n * static_cast<double>(state.range(0));
    state.counters["ms"] = ms;
    state.counters["floor_ms"] = floor_ms;
    state.counters["ms/floor"] = floor_ms > 0 ? ms / floor_ms : 0;
}

void BM_AddForThree_Alone(benchmark::State& state) { add_on_share(state, false); }
void BM_AddForThree_AfterAnotherMachine(benchmark::State& state) { add_on_share(state, true); }

BENCHMARK(BM_AddForThree_Alone)->Arg(1)->Arg(10)->Iterations(8)->UseRealTime();
BENCHMARK(BM_AddForThree_AfterAnotherMachine)->Arg(1)->Arg(10)->Iterations(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
