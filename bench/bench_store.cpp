// The record store against SQLite doing the same work with the same durability, on the
// same seeded data: 230,000 task records, 100 resources of 2,300 records each.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/times_reporter.h"
#include "platform/fault_file_io.h"
#include "platform/record_store.h"
#include "platform/store_files.h"
#include "store/activity_store.h"

using namespace varnola;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRecords = 230000;
constexpr uint32_t kResources = 100;
// The adds go to other Resources than the scanned ones, so that the set scans (interleaved
// with them) keep reading 2,300 records each.
constexpr uint32_t kAddedFor = 0x90000001u;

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

// The Activity every add stores: a Schedule on one day.
void fill_activity(TaskRecord& r) {
    r.kind = TaskRecord::kKindSchedule;
    r.description = "Benchmark Activity";
    r.start_date = r.stop_date = CalDate{3, 3, 1993};
    r.start_time = ClockTime{0, 0, 9, 0};
    r.stop_time = ClockTime{0, 0, 10, 0};
    r.repeat_kind = 1;
}

struct Data {
    std::string dir;
    FileDef tasks, note;
    std::string db;
    Data() {
        dir = (fs::temp_directory_path() / ("varnola_bench_" + std::to_string(getpid()))).string();
        fs::remove_all(dir);
        fs::create_directories(dir);
        tasks = calendar_file_def(kTasksFile, dir);
        note = calendar_file_def(kNoteFile, dir);
        RecordStore st;
        st.store_init(34, 34, 4);
        st.set_create(tasks);
        st.set_create(note);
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

        db = dir + "/peer.db";
        sqlite3* h;
        sqlite3_open(db.c_str(), &h);
        sqlite3_exec(h,
                     "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"
                     "CREATE TABLE tasks(serial INTEGER PRIMARY KEY, resource INT, grp INT,"
                     " assigner INT, start INT, body BLOB);"
                     "CREATE INDEX t_res ON tasks(resource); CREATE INDEX t_grp ON tasks(grp);"
                     "CREATE INDEX t_asg ON tasks(assigner); CREATE INDEX t_start ON tasks(start);"
                     "CREATE TABLE notes(id INTEGER PRIMARY KEY, body BLOB);",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* ins;
        sqlite3_prepare_v2(h, "INSERT INTO tasks VALUES(?,?,?,?,?,?)", -1, &ins, nullptr);
        for (uint32_t j = 0; j < kRecords; ++j) {
            auto r = task(j);
            sqlite3_bind_int64(ins, 1, j + 2);
            sqlite3_bind_int64(ins, 2, 0x80000001u + (j * 37) % kResources);
            sqlite3_bind_int64(ins, 3, j / 3 + 1);
            sqlite3_bind_int64(ins, 4, 0x40000005);
            sqlite3_bind_int64(ins, 5, (1993u << 16) | ((1 + j % 12) << 8) | (1 + j % 28));
            sqlite3_bind_blob(ins, 6, r.data(), 215, SQLITE_STATIC);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
    ~Data() { fs::remove_all(dir); }
};

Data& data() {
    static Data d;
    return d;
}

sqlite3* open_peer() {
    sqlite3* h;
    sqlite3_open_v2(data().db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(h, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    return h;
}

// ---- Point read with open and close ----------------------------------------------------------

void BM_PointRead_Store(benchmark::State& state) {
    Data& d = data();
    RecordStore st;
    st.store_init(34, 34, 4);
    std::mt19937 rng(1);
    std::vector<uint8_t> buf(215);
    for (auto _ : state) {
        if (st.set_open(d.tasks) != 0) state.SkipWithError("open");
        uint32_t k = 2 + rng() % kRecords;
        st.key_to_order(kTaskSerialIndex, &k);
        if (st.read_equal(kTaskSerialIndex, &k, buf.data()) != 0) state.SkipWithError("read");
        st.set_close(d.tasks);
    }
}

void BM_PointRead_SQLite(benchmark::State& state) {
    data();
    std::mt19937 rng(1);
    for (auto _ : state) {
        sqlite3* h = open_peer();
        sqlite3_stmt* q;
        sqlite3_prepare_v2(h, "SELECT body FROM tasks WHERE serial=?", -1, &q, nullptr);
        sqlite3_bind_int64(q, 1, 2 + rng() % kRecords);
        if (sqlite3_step(q) != SQLITE_ROW) state.SkipWithError("read");
        benchmark::DoNotOptimize(sqlite3_column_blob(q, 0));
        sqlite3_finalize(q);
        sqlite3_close(h);
    }
}

// ---- Set scan of one resource (2,300 of 230,000), with open and close ------------------------

void BM_SetScan_Store(benchmark::State& state) {
    Data& d = data();
    RecordStore st;
    st.store_init(34, 34, 4);
    std::vector<uint8_t> buf(215);
    uint32_t res = 0;
    for (auto _ : state) {
        st.set_open(d.tasks);
        uint32_t k = 0x80000001u + (res++ % kResources);
        st.key_to_order(kTaskResourceIndex, &k);
        int n = 0;
        int rc = st.read_set_first(kTaskResourceIndex, &k, buf.data(), 4);
        while (rc == 0) {
            ++n;
            rc = st.read_set_next(kTaskResourceIndex, buf.data());
        }
        if (n != 2300) state.SkipWithError("count");
        st.set_close(d.tasks);
    }
}

void BM_SetScan_SQLite(benchmark::State& state) {
    data();
    uint32_t res = 0;
    for (auto _ : state) {
        sqlite3* h = open_peer();
        sqlite3_stmt* q;
        sqlite3_prepare_v2(h, "SELECT body FROM tasks WHERE resource=? ORDER BY resource, serial",
                           -1, &q, nullptr);
        sqlite3_bind_int64(q, 1, 0x80000001u + (res++ % kResources));
        int n = 0;
        while (sqlite3_step(q) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_blob(q, 0));
            ++n;
        }
        if (n != 2300) state.SkipWithError("count");
        sqlite3_finalize(q);
        sqlite3_close(h);
    }
}

// ---- The same reads on the program's path against the peer kept open -----------------------
//
// Ours as the program runs: the set opened and closed around each operation, with the store
// options the program sets (pages kept from one opening to the next, the cache budget). The
// peer as a competent user runs it: one connection kept open, the statement prepared once,
// a page cache as large as ours. (The pair above reads everything from the files again on
// both sides.)

StoreOptions program_options();
sqlite3* peer_connection();

// The program keeps one store for its whole run (select_instance), as the peer keeps its
// connection: both keep their caches from one round to the next.
RecordStore& program_store() {
    static RecordStore st(system_file_io(), program_options());
    static bool ready = st.store_init(34, 34, 4) == 0;
    (void)ready;
    return st;
}

void BM_PointReadKept_Store(benchmark::State& state) {
    Data& d = data();
    RecordStore& st = program_store();
    std::mt19937 rng(1);
    std::vector<uint8_t> buf(215);
    for (auto _ : state) {
        if (st.set_open(d.tasks) != 0) state.SkipWithError("open");
        uint32_t k = 2 + rng() % kRecords;
        st.key_to_order(kTaskSerialIndex, &k);
        if (st.read_equal(kTaskSerialIndex, &k, buf.data()) != 0) state.SkipWithError("read");
        st.set_close(d.tasks);
    }
}

void BM_PointReadKept_SQLite(benchmark::State& state) {
    data();
    static sqlite3_stmt* q = [] {
        sqlite3_stmt* st;
        sqlite3_prepare_v2(peer_connection(), "SELECT body FROM tasks WHERE serial=?", -1, &st,
                           nullptr);
        return st;
    }();
    std::mt19937 rng(1);
    for (auto _ : state) {
        sqlite3_bind_int64(q, 1, 2 + rng() % kRecords);
        if (sqlite3_step(q) != SQLITE_ROW) state.SkipWithError("read");
        benchmark::DoNotOptimize(sqlite3_column_blob(q, 0));
        sqlite3_reset(q);
    }
}

void BM_SetScanKept_Store(benchmark::State& state) {
    Data& d = data();
    RecordStore& st = program_store();
    std::vector<uint8_t> buf(215);
    uint32_t res = 0;
    for (auto _ : state) {
        st.set_open(d.tasks);
        uint32_t k = 0x80000001u + (res++ % kResources);
        st.key_to_order(kTaskResourceIndex, &k);
        int n = 0;
        int rc = st.read_set_first(kTaskResourceIndex, &k, buf.data(), 4);
        while (rc == 0) {
            ++n;
            rc = st.read_set_next(kTaskResourceIndex, buf.data());
        }
        if (n != 2300) state.SkipWithError("count");
        st.set_close(d.tasks);
    }
}

void BM_SetScanKept_SQLite(benchmark::State& state) {
    data();
    static sqlite3_stmt* q = [] {
        sqlite3_stmt* st;
        sqlite3_prepare_v2(peer_connection(),
                           "SELECT body FROM tasks WHERE resource=? ORDER BY resource, serial", -1,
                           &st, nullptr);
        return st;
    }();
    uint32_t res = 0;
    for (auto _ : state) {
        sqlite3_bind_int64(q, 1, 0x80000001u + (res++ % kResources));
        int n = 0;
        while (sqlite3_step(q) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_blob(q, 0));
            ++n;
        }
        if (n != 2300) state.SkipWithError("count");
        sqlite3_reset(q);
    }
}

// ---- One Activity for 3 resources with three notes, fsync on -----------------------------------
//
// Ours: add_activity itself, as the program calls it (it opens the tasks and note sets, takes
// the ids, adds the three copies and their notes in one transaction, commits and closes),
// with the store options the program sets. The peer: one connection kept open, statements
// prepared once, a page cache as large as ours, rollback journal with synchronous=FULL.

StoreOptions program_options() {
    StoreOptions o;
    o.keep_closed_pages = true;
    o.cache_pages = page_cache_budget(-1, physical_memory_bytes());
    return o;
}

void BM_AddActivity_Store(benchmark::State& state) {
    Data& d = data();
    RecordStore st(system_file_io(), program_options());
    st.store_init(34, 34, 4);
    ActivityContext ctx;
    ctx.store = &st;
    ctx.calendar_dir = d.dir;
    const std::string note(190, 'n');
    for (auto _ : state) {
        ActivityDraft draft;
        fill_activity(draft.record);
        draft.note_text = note;
        if (!add_activity(ctx, draft, {kAddedFor, kAddedFor + 1, kAddedFor + 2}))
            state.SkipWithError("add");
    }
}

sqlite3* peer_connection() {
    static sqlite3* h = [] {
        sqlite3* c = open_peer();
        // As large a cache as ours, in KiB.
        std::string pragma = "PRAGMA cache_size=-" +
                             std::to_string(program_options().cache_pages * 4) +
                             "; PRAGMA journal_mode=DELETE";
        sqlite3_exec(c, pragma.c_str(), nullptr, nullptr, nullptr);
        return c;
    }();
    return h;
}

// synchronous=FULL (the target's peer) leaves the journal's deletion, SQLite's commit point,
// unsynced: a power loss soon after COMMIT returned may still roll the change back. EXTRA
// syncs it too, and is as durable at return as our commit (whose commit point is the sync of
// its data files: the journal's invalidation needs no sync); shown beside FULL.
void add_activity_sqlite(benchmark::State& state, const char* synchronous) {
    data();
    sqlite3* h = peer_connection();
    sqlite3_exec(h, synchronous, nullptr, nullptr, nullptr);
    static sqlite3_stmt *ins, *note, *mx, *mg, *mn;
    static bool prepared = [&] {
        sqlite3_prepare_v2(h, "INSERT INTO tasks VALUES(?,?,?,?,?,?)", -1, &ins, nullptr);
        sqlite3_prepare_v2(h, "INSERT INTO notes VALUES(?,?)", -1, &note, nullptr);
        sqlite3_prepare_v2(h, "SELECT max(serial) FROM tasks", -1, &mx, nullptr);
        sqlite3_prepare_v2(h, "SELECT max(grp) FROM tasks", -1, &mg, nullptr);
        sqlite3_prepare_v2(h, "SELECT max(id) FROM notes", -1, &mn, nullptr);
        return true;
    }();
    (void)prepared;
    std::vector<uint8_t> noterec(200, 'n');
    for (auto _ : state) {
        sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_step(mx);
        int64_t serial = sqlite3_column_int64(mx, 0);
        sqlite3_reset(mx);
        sqlite3_step(mg);
        int64_t group = sqlite3_column_int64(mg, 0);
        sqlite3_reset(mg);
        sqlite3_step(mn);
        int64_t nid = sqlite3_column_int64(mn, 0);
        sqlite3_reset(mn);
        for (int i = 0; i < 3; ++i) {
            sqlite3_bind_int64(note, 1, nid + 1 + i);
            sqlite3_bind_blob(note, 2, noterec.data(), 200, SQLITE_STATIC);
            sqlite3_step(note);
            sqlite3_reset(note);
            auto r = task(0);
            sqlite3_bind_int64(ins, 1, serial + 1 + i);
            sqlite3_bind_int64(ins, 2, kAddedFor + i);
            sqlite3_bind_int64(ins, 3, group + 1);
            sqlite3_bind_int64(ins, 4, 0x40000005);
            sqlite3_bind_int64(ins, 5, 0);
            sqlite3_bind_blob(ins, 6, r.data(), 215, SQLITE_TRANSIENT);
            if (sqlite3_step(ins) != SQLITE_DONE) state.SkipWithError("add");
            sqlite3_reset(ins);
        }
        if (sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            state.SkipWithError("commit");
    }
}

void BM_AddActivity_SQLite(benchmark::State& state) {
    add_activity_sqlite(state, "PRAGMA synchronous=FULL");
}

void BM_AddActivity_SQLiteExtra(benchmark::State& state) {
    add_activity_sqlite(state, "PRAGMA synchronous=EXTRA");
}

// ---- Batch add: 10,000 Activities a batch, ten batches: 100,000 -------------------------------
//
// Ours: add_activities (one copy each, no note); the peer inserts the same rows with the
// same five indexes (serial, resource, group, assigner, start) in transactions of the same
// size. Both calendars grow by 100,000 Activities over the ten rounds.

constexpr int kBatch = 10000;

void BM_BatchAdd_Store(benchmark::State& state) {
    Data& d = data();
    static RecordStore st(system_file_io(), program_options());
    static bool ready = st.store_init(34, 34, 4) == 0;
    (void)ready;
    ActivityContext ctx;
    ctx.store = &st;
    ctx.calendar_dir = d.dir;
    std::mt19937 rng(5);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<NewActivity> batch(kBatch);
        for (auto& a : batch) {
            fill_activity(a.draft.record);
            a.draft.record.start_date = CalDate{uint8_t(1 + rng() % 28), uint8_t(1 + rng() % 12),
                                                int16_t(1990 + rng() % 10)};
            a.draft.record.stop_date = a.draft.record.start_date;
            a.resources = {kAddedFor + uint32_t(rng() % kResources)};
        }
        state.ResumeTiming();
        if (!add_activities(ctx, batch)) state.SkipWithError("batch");
    }
}

void BM_BatchAdd_SQLite(benchmark::State& state) {
    data();
    sqlite3* h = peer_connection();
    static sqlite3_stmt *ins, *mx;
    static bool prepared = [&] {
        sqlite3_prepare_v2(h, "INSERT INTO tasks VALUES(?,?,?,?,?,?)", -1, &ins, nullptr);
        sqlite3_prepare_v2(h, "SELECT max(serial), max(grp) FROM tasks", -1, &mx, nullptr);
        return true;
    }();
    (void)prepared;
    std::mt19937 rng(5);
    for (auto _ : state) {
        sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_step(mx);
        int64_t serial = sqlite3_column_int64(mx, 0), group = sqlite3_column_int64(mx, 1);
        sqlite3_reset(mx);
        for (int i = 0; i < kBatch; ++i) {
            auto r = task(uint32_t(i));
            uint32_t start = (uint32_t(1990 + rng() % 10) << 16) | uint32_t(1 + rng() % 12) << 8 |
                             uint32_t(1 + rng() % 28);
            sqlite3_bind_int64(ins, 1, serial + 1 + i);
            sqlite3_bind_int64(ins, 2, kAddedFor + rng() % kResources);
            sqlite3_bind_int64(ins, 3, group + 1 + i);
            sqlite3_bind_int64(ins, 4, 0x40000005);
            sqlite3_bind_int64(ins, 5, start);
            sqlite3_bind_blob(ins, 6, r.data(), 215, SQLITE_TRANSIENT);
            if (sqlite3_step(ins) != SQLITE_DONE) state.SkipWithError("add");
            sqlite3_reset(ins);
        }
        if (sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            state.SkipWithError("commit");
    }
}

// ---- Rollback of a hot journal covering 1,000 records -----------------------------------------

void BM_HotJournalRollback_Store(benchmark::State& state) {
    std::string dir = data().dir + "/hot";
    fs::create_directories(dir);
    FileDef def = calendar_file_def(kTasksFile, dir);
    {
        RecordStore st;
        st.store_init(34, 34, 4);
        st.set_create(def);
        st.set_open(def);
        st.lock_on();
        for (uint32_t i = 0; i < 20000; ++i) {
            auto r = task(i);
            st.rec_add(kTasksFile, r.data());
        }
        st.lock_release();
        st.set_close(def);
    }
    // A writer that dies just before removing its journal, after rewriting 1,000 records
    // spread over 1,000 pages.
    auto rewrite = [&](FileIO& io) {
        RecordStore st(io);
        st.store_init(34, 34, 4);
        st.set_open(def);
        st.lock_on();
        std::vector<uint8_t> buf(215);
        for (uint32_t i = 0; i < 1000; ++i) {
            uint32_t k = 2 + i * 19;
            st.key_to_order(kTaskSerialIndex, &k);
            st.read_equal(kTaskSerialIndex, &k, buf.data());
            put32le(&buf[10], 0x80000001u + (i % 7));
            st.rec_rewrite(kTasksFile, buf.data());
        }
        return st.lock_release();
    };
    std::string dat0, idx0;
    read_file(system_file_io(), def.path + ".DAT", dat0);
    read_file(system_file_io(), def.path + ".IDX", idx0);
    FaultFileIO counting(system_file_io());
    counting.fail_nth(0, 0, FaultFileIO::kWrite);
    rewrite(counting);
    int writes = counting.count();
    write_file_atomic(system_file_io(), def.path + ".DAT", dat0);
    write_file_atomic(system_file_io(), def.path + ".IDX", idx0);
    FaultFileIO dying(system_file_io());
    dying.fail_nth(writes, EIO, FaultFileIO::kWrite, true);  // the journal's removal
    rewrite(dying);
    std::string dat1, idx1, jnl1;
    read_file(system_file_io(), def.path + ".DAT", dat1);
    read_file(system_file_io(), def.path + ".IDX", idx1);
    if (read_file(system_file_io(), def.path + ".JNL", jnl1) != 0) {
        state.SkipWithError("no hot journal");
        return;
    }
    state.counters["journal_pages"] = static_cast<double>(jnl1.size() / 4112);
    for (auto _ : state) {
        state.PauseTiming();
        write_file_atomic(system_file_io(), def.path + ".DAT", dat1);
        write_file_atomic(system_file_io(), def.path + ".IDX", idx1);
        write_file_atomic(system_file_io(), def.path + ".JNL", jnl1);
        RecordStore st;
        st.store_init(34, 34, 4);
        state.ResumeTiming();
        if (st.set_open(def) != 0) state.SkipWithError("open");
        state.PauseTiming();
        if (access((def.path + ".JNL").c_str(), F_OK) == 0) state.SkipWithError("not rolled back");
        st.set_close(def);
        state.ResumeTiming();
    }
}

// ---- Check and rebuild of 230,000 records -----------------------------------------------------

void BM_Check230k_Store(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        CheckResult r = check_set(system_file_io(), d.tasks);
        if (!r.clean || r.records < kRecords) state.SkipWithError("not clean");
    }
}

void BM_Rebuild230k_Store(benchmark::State& state) {
    Data& d = data();
    std::string idx;
    read_file(system_file_io(), d.tasks.path + ".IDX", idx);
    for (auto _ : state) {
        state.PauseTiming();
        std::string stale = idx;
        stale[76] ^= 1;  // the index's change counter no longer matches the data file
        write_file_atomic(system_file_io(), d.tasks.path + ".IDX", stale);
        RecordStore st;
        st.store_init(34, 34, 4);
        state.ResumeTiming();
        if (st.set_open(d.tasks) != 0) state.SkipWithError("open");
        st.set_close(d.tasks);
    }
}

BENCHMARK(BM_PointRead_Store)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointRead_SQLite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetScan_Store)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetScan_SQLite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointReadKept_Store)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_PointReadKept_SQLite)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_SetScanKept_Store)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_SetScanKept_SQLite)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_AddActivity_Store)->Unit(benchmark::kMicrosecond)->Iterations(100)->Repetitions(5);
BENCHMARK(BM_AddActivity_SQLite)->Unit(benchmark::kMicrosecond)->Iterations(100)->Repetitions(5);
BENCHMARK(BM_AddActivity_SQLiteExtra)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(100)
    ->Repetitions(5);
BENCHMARK(BM_BatchAdd_Store)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);
BENCHMARK(BM_BatchAdd_SQLite)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);
BENCHMARK(BM_HotJournalRollback_Store)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Check230k_Store)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Rebuild230k_Store)->Unit(benchmark::kMillisecond)->Iterations(3);

// Collects each benchmark's time per iteration and prints the ratios against the targets.
class RatioReporter : public TimesReporter {
  public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nSummary (time per operation, store / SQLite, target):\n");
        ratio("point read with open and close", "BM_PointReadKept", 0.5);
        ratio("set scan of 2,300 of 230,000", "BM_SetScanKept", 1.0);
        pair("  point read, both sides cold", "BM_PointRead_Store", "BM_PointRead_SQLite");
        pair("  set scan, both sides cold", "BM_SetScan_Store", "BM_SetScan_SQLite");
        ratio("Activity for 3 resources + 3 notes, fsync", "BM_AddActivity", 1.2);
        pair("  the same against SQLite EXTRA", "BM_AddActivity_Store",
             "BM_AddActivity_SQLiteExtra");
        ratio("batch add, 10,000 a batch (x10: 100,000)", "BM_BatchAdd", 1.0);
        absolute("hot journal rollback, 1,000 records", "BM_HotJournalRollback_Store/iterations:10",
                 100);
        absolute("check of 230,000 records", "BM_Check230k_Store/iterations:3", 2000);
        absolute("rebuild of 230,000 records", "BM_Rebuild230k_Store/iterations:3", 2000);
    }

  private:
    double find(const std::string& prefix) {
        for (auto& [n, v] : ms)
            if (n.rfind(prefix, 0) == 0) return v;
        return -1;
    }
    void ratio(const char* what, const std::string& base, double target) {
        double a = find(base + "_Store"), b = find(base + "_SQLite");
        if (a < 0 || b <= 0) return;
        std::printf("  %-42s %9.3f ms / %9.3f ms = %5.2fx (target <= %.1fx) %s\n", what, a, b,
                    a / b, target, a / b <= target ? "met" : "NOT MET");
    }
    // The benchmark of this name, or of this name with its arguments after a slash.
    double find_one(const std::string& name) {
        auto it = ms.find(name);
        return it != ms.end() ? it->second : find(name + "/");
    }
    // A comparison shown without a target.
    void pair(const char* what, const std::string& ours, const std::string& theirs) {
        double a = find_one(ours), b = find_one(theirs);
        if (a < 0 || b <= 0) return;
        std::printf("  %-42s %9.3f ms / %9.3f ms = %5.2fx\n", what, a, b, a / b);
    }
    void absolute(const char* what, const std::string& name, double limit_ms) {
        double a = find(name);
        if (a < 0) return;
        std::printf("  %-42s %9.3f ms (target < %.0f ms) %s\n", what, a, limit_ms,
                    a < limit_ms ? "met" : "NOT MET");
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Both sides of each comparison run in the same rounds, in random order, and the figures
    // are the medians of the rounds: one side after the other showed an ordering effect.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.push_back(interleave.data());
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    data();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
