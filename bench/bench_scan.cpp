// Loading one month for a user and 32 selected Resources, as the views do on every reload,
// from a calendar of 230,000 Activities over 100 Resources (10% repeating, 20% with a note):
// our date-range scan with its repeat expansion, beside SQLite (the same records, an index on
// the Resource, the date test in the query) with libical expanding the repeating ones as
// RRULEs started at the window. Both hand the same occurrences, decoded into TaskRecords,
// to the same callback. Prints our time over theirs (the aim is 0.5 or less) and our time
// per Resource scanned.
//
// The two calendars are made once (one transaction each, no syncing) in a folder under /tmp
// and kept for later runs.

#include <benchmark/benchmark.h>
#include <libical/ical.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/times_reporter.h"
#include "dates/caldate.h"
#include "dates/repeat.h"
#include "platform/record_store.h"
#include "platform/store_files.h"
#include "store/activity_store.h"
#include "store/note_record.h"
#include "store/store_ops.h"
#include "store/task_record.h"

namespace {

using namespace varnola;

// The calendar's size: 230,000 Activities, or VARNOLA_BENCH_ACTIVITIES (23000 and 2300000
// for the scaling runs); each size has its own fixture.
const int kActivities = [] {
    const char* v = std::getenv("VARNOLA_BENCH_ACTIVITIES");
    int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 230000;
}();
// The Resources they belong to: 100, or VARNOLA_BENCH_RESOURCES. Ten times the Activities
// over the same 100 Resources puts ten times as many into every month; ten times the
// Resources (a busier organisation: 1,000 Resources over the same ten years) keeps each
// Resource's month as it was, so that a month's load can be compared across sizes.
const int kResources = [] {
    const char* v = std::getenv("VARNOLA_BENCH_RESOURCES");
    int n = v ? std::atoi(v) : 0;
    return n >= 100 ? n : 100;
}();
constexpr uint32_t kUser = 0x40000005;
constexpr CalDate kFrom{1, 3, 1995};
constexpr CalDate kTo{31, 3, 1995};
// Made once into build-bench/bench-cache/ and reused when present.
const std::string kDir = [] {
    std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe");
    std::string shape = std::to_string(kActivities);
    if (kResources != 100) shape += "-r" + std::to_string(kResources);
    return (exe.parent_path().parent_path() / "bench-cache" / ("scan-" + shape + "-v2")).string();
}();
// The type filter new users have: To-Dos, Schedules, Events and the assigned pass.
constexpr uint8_t kMask = 0x17;

uint32_t resource_id(int i) { return i == 0 ? kUser : 0x80000000u + uint32_t(i); }

// The Resources loaded: the user's own calendar and 32 others.
std::vector<uint32_t> loaded_resources() {
    std::vector<uint32_t> ids{kUser};
    for (int i = 1; ids.size() < 33; i += 3) ids.push_back(resource_id(i));
    return ids;
}

const char* kDays[] = {"", "SU", "MO", "TU", "WE", "TH", "FR", "SA"};

std::string ical_until(CalDate d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, ";UNTIL=%04d%02d%02d", d.year, d.month, d.day);
    return buf;
}

// The RRULE that gives the same occurrences as the record's rule, and the date it starts on.
std::string rrule_of(const TaskRecord& r, CalDate* dtstart) {
    *dtstart = r.start_date;
    switch (r.repeat_kind) {
        case 0:
            return "FREQ=DAILY;INTERVAL=" + std::to_string(r.repeat_param) +
                   ical_until(r.repeat_last);
        case 1:
            return std::string("FREQ=WEEKLY;BYDAY=") + kDays[r.repeat_param & 15] +
                   ical_until(r.repeat_last);
        case 2: {
            int week = r.repeat_param >> 4;
            std::string nth = week == 4 ? "-1" : std::to_string(week + 1);
            return "FREQ=MONTHLY;BYDAY=" + nth + kDays[r.repeat_param & 15] +
                   ical_until(r.repeat_last);
        }
        default:
            return "FREQ=YEARLY" + ical_until(r.repeat_last);
    }
}

// One Activity of the fixture; repeating ones start on one of their own occurrences so that
// both sides agree on the first one.
TaskRecord make_activity(std::mt19937& rng, int i) {
    TaskRecord r;
    r.serial = uint32_t(i + 2);
    r.group = r.serial;
    r.resource = resource_id(int(rng() % kResources));
    r.assigner = rng() % 10 == 0 ? kUser : r.resource;  // the user assigned a tenth
    static const uint8_t kinds[] = {TaskRecord::kKindSchedule, TaskRecord::kKindSchedule,
                                    TaskRecord::kKindToDo, TaskRecord::kKindEvent};
    r.kind = kinds[rng() % 4];
    if (rng() % 10 == 0) r.kind |= TaskRecord::kKindDone;
    r.description = "Activity number " + std::to_string(i) + " of the benchmark calendar";
    r.start_time = ClockTime{0, uint8_t(rng() % 60), uint8_t(8 + rng() % 9), 0};
    r.stop_time = r.start_time;
    r.priority = 'A' + rng() % 3;
    // Ten years of Activities around the window.
    JulianDay start = julian_day(1, 1, 1990) + JulianDay(rng() % 3650);
    r.start_date = date_from_julian(start);
    r.stop_date = date_from_julian(start + JulianDay(rng() % 4 == 0 ? rng() % 4 : 0));
    r.repeat_kind = 1;
    if (i % 10 == 0) {
        r.flags = TaskRecord::kFlagRepeats;
        r.stop_date = r.start_date;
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
                int week = int(rng() % 5), weekday = 1 + int(rng() % 7);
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
    sqlite3* db = nullptr;
    sqlite3_open((kDir + "/peer.sqlite").c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF;"
                 "CREATE TABLE tasks(serial INTEGER PRIMARY KEY, resource INTEGER, kind INTEGER,"
                 " start INTEGER, stop INTEGER, rrule TEXT, dtstart INTEGER, assigner INTEGER,"
                 " body BLOB);"
                 "CREATE TABLE notes(id INTEGER PRIMARY KEY, owner INTEGER, body BLOB);"
                 "BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_stmt* note = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tasks VALUES(?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO notes VALUES(?,?,?)", -1, &note, nullptr);

    std::mt19937 rng(1993);
    store.lock_on();
    uint32_t next_note = NoteRecord::kFirstNoteId;
    for (int i = 0; i < kActivities; ++i) {
        TaskRecord r = make_activity(rng, i);
        if (i % 5 == 1) {
            NoteRecord n{next_note++, r.serial, std::string(40 + rng() % 400, 'n')};
            r.note = n.id;
            std::vector<uint8_t> bytes = encode_note(n, NoteLayout::Added);
            store.rec_add_var(kNoteFile, bytes.data(), uint32_t(bytes.size()));
            sqlite3_bind_int64(note, 1, n.id);
            sqlite3_bind_int64(note, 2, n.owner_serial);
            sqlite3_bind_blob(note, 3, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
            sqlite3_step(note);
            sqlite3_reset(note);
        }
        TaskRecord::Bytes bytes = encode_task(r);
        if (store.rec_add(kTasksFile, bytes.data()) != 0) std::abort();
        sqlite3_bind_int64(ins, 1, r.serial);
        sqlite3_bind_int64(ins, 2, r.resource);
        sqlite3_bind_int64(ins, 3, r.kind);
        sqlite3_bind_int64(ins, 4, rec::date_number(r.start_date));
        sqlite3_bind_int64(ins, 5, rec::date_number(r.stop_date));
        if (r.repeats()) {
            CalDate dtstart;
            std::string rule = rrule_of(r, &dtstart);
            sqlite3_bind_text(ins, 6, rule.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(ins, 7, rec::date_number(dtstart));
        } else {
            sqlite3_bind_null(ins, 6);
            sqlite3_bind_null(ins, 7);
        }
        sqlite3_bind_int64(ins, 8, r.assigner);
        sqlite3_bind_blob(ins, 9, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    if (store.lock_release() != 0) std::abort();
    for (int f : {kTasksFile, kNoteFile}) store.set_close(calendar_file_def(f, kDir));
    sqlite3_finalize(ins);
    sqlite3_finalize(note);
    // Covering indexes, as a competent user would give the peer: the date test and the kind
    // are answered from the index, and only the rows that pass are read.
    sqlite3_exec(
        db,
        "CREATE INDEX tasks_cover ON tasks(resource, start, stop, kind, rrule, dtstart);"
        "CREATE INDEX tasks_assigned ON tasks(assigner, resource, start, stop, kind, rrule,"
        " dtstart); COMMIT; ANALYZE",
        nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::ofstream(kDir + "/complete") << "ok";
}

// What a view does with each occurrence: keeps it (serial and dates), so that both sides
// can be compared as sets of occurrences.
struct Sink {
    long occurrences = 0;
    std::vector<std::array<uint32_t, 3>> seen;
    int take(const TaskRecord& r) {
        ++occurrences;
        seen.push_back({r.serial, rec::date_number(r.start_date), rec::date_number(r.stop_date)});
        return 1;
    }
    std::vector<std::array<uint32_t, 3>> as_set() const {
        auto v = seen;
        std::sort(v.begin(), v.end());
        return v;
    }
};

// As the Month view loads: each selected Resource's scan, the user's with its assigned pass.
Sink load_ours(RecordStore& store, const std::vector<uint32_t>& ids = loaded_resources()) {
    ActivityContext ctx;
    ctx.store = &store;
    ctx.calendar_dir = kDir;
    ctx.user = kUser;
    ctx.show_assigned = (kMask & 0x10) != 0;
    ctx.selected_resources = ids;
    Sink sink;
    for (uint32_t id : ids)
        scan_activities(ctx, id, kMask & 0x07, kFrom, kTo,
                        [&](const TaskRecord& r) { return sink.take(r); });
    return sink;
}

icaltimetype ical_date(CalDate d) {
    icaltimetype t = icaltime_null_time();
    t.year = d.year;
    t.month = d.month;
    t.day = d.day;
    t.is_date = 1;
    return t;
}

// The peer: one connection kept open, its statements prepared once, a page cache as large
// as ours.
struct Peer {
    sqlite3* db = nullptr;
    sqlite3_stmt* own = nullptr;
    sqlite3_stmt* assigned = nullptr;
    Peer() {
        sqlite3_open_v2((kDir + "/peer.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        std::string cache = "PRAGMA cache_size=-" +
                            std::to_string(page_cache_budget(-1, physical_memory_bytes()) * 4);
        sqlite3_exec(db, cache.c_str(), nullptr, nullptr, nullptr);
        const char* dates =
            " AND (kind & ?2) != 0 AND (rrule IS NOT NULL OR (start <= ?3 AND ?3 <= stop) OR "
            "(?3 <= start AND start <= ?4))";
        sqlite3_prepare_v2(
            db,
            (std::string("SELECT body, rrule, dtstart FROM tasks WHERE resource = ?1") + dates)
                .c_str(),
            -1, &own, nullptr);
        sqlite3_prepare_v2(
            db,
            (std::string("SELECT body, rrule, dtstart FROM tasks WHERE assigner = ?5 "
                         "AND resource = ?1") +
             dates)
                .c_str(),
            -1, &assigned, nullptr);
    }
};

Peer& peer() {
    static Peer p;
    return p;
}

void peer_rows(sqlite3_stmt* q, Sink& sink);

Sink load_peer(const std::vector<uint32_t>& ids = loaded_resources()) {
    Sink sink;
    Peer& p = peer();
    for (uint32_t id : ids) {
        sqlite3_bind_int64(p.own, 1, id);
        peer_rows(p.own, sink);
        if (id != kUser || !(kMask & 0x10)) continue;
        for (uint32_t other : ids) {
            if (other == kUser) continue;
            sqlite3_bind_int64(p.assigned, 1, other);
            sqlite3_bind_int64(p.assigned, 5, kUser);
            peer_rows(p.assigned, sink);
        }
    }
    return sink;
}

void peer_rows(sqlite3_stmt* q, Sink& sink) {
    const icaltimetype from = ical_date(kFrom), to = ical_date(kTo);
    {
        sqlite3_bind_int64(q, 2, kMask & 0x07);
        sqlite3_bind_int64(q, 3, rec::date_number(kFrom));
        sqlite3_bind_int64(q, 4, rec::date_number(kTo));
        while (sqlite3_step(q) == SQLITE_ROW) {
            const auto* body = static_cast<const uint8_t*>(sqlite3_column_blob(q, 0));
            TaskRecord r;
            decode_task(std::span<const uint8_t>(body, TaskRecord::kSize), r);
            if (sqlite3_column_type(q, 1) == SQLITE_NULL) {
                sink.take(r);
                continue;
            }
            icalrecurrencetype recur = icalrecurrencetype_from_string(
                reinterpret_cast<const char*>(sqlite3_column_text(q, 1)));
            CalDate dtstart = date_from_value(uint32_t(sqlite3_column_int64(q, 2)));
            icalrecur_iterator* it = icalrecur_iterator_new(recur, ical_date(dtstart));
            if (!it) continue;
            if (icaltime_compare(ical_date(dtstart), from) < 0)
                icalrecur_iterator_set_start(it, from);
            for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t);
                 t = icalrecur_iterator_next(it)) {
                if (icaltime_compare(t, to) > 0) break;
                if (icaltime_compare(t, from) < 0) continue;
                r.start_date = r.stop_date =
                    CalDate{uint8_t(t.day), uint8_t(t.month), int16_t(t.year)};
                sink.take(r);
            }
            icalrecur_iterator_free(it);
        }
        sqlite3_reset(q);
    }
}

// The floor of the load's own work: the month's records, already in memory and found
// through an in-memory index (per Resource, the raw records its scan passes), decoded and
// expanded into the same sink. What is left above it is the cost of reading them from
// the calendar files.
struct MemoryIndex {
    std::map<uint32_t, std::vector<TaskRecord::Bytes>> by_resource;
};

Sink load_floor(const MemoryIndex& index, const std::vector<uint32_t>& ids) {
    Sink sink;
    for (uint32_t id : ids) {
        auto it = index.by_resource.find(id);
        if (it == index.by_resource.end()) continue;
        for (const TaskRecord::Bytes& b : it->second) {
            TaskRecord r;
            decode_task(b, r);
            if (!r.repeats()) {
                sink.take(r);
                continue;
            }
            expand_repeats(read_repeat_rule(b.data()), kFrom, kTo, [&](const RepeatRule& occ) {
                r.start_date = occ.start_date;
                r.stop_date = occ.stop_date;
                sink.take(r);
                return 1;
            });
        }
    }
    return sink;
}

// One Resource's whole set (index 4) read through, as the program reads a set: open, the
// records of the set in serial order, close. Returns the serials.
std::vector<uint32_t> set_scan_ours(RecordStore& store, uint32_t resource) {
    std::vector<uint32_t> serials;
    const FileDef def = calendar_file_def(kTasksFile, kDir);
    if (store.set_open(def) != 0) return serials;
    TaskRecord::Bytes buf;
    KeyBytes key = key_of(store, kTaskResourceIndex, resource);
    for (int rc = store.read_set_first(kTaskResourceIndex, key.bytes, buf.data(), 4); rc == 0;
         rc = store.read_set_next(kTaskResourceIndex, buf.data()))
        serials.push_back(rec::get_u32(buf, TaskRecord::kOffsetSerial));
    store.set_close(def);
    return serials;
}

std::vector<uint32_t> set_scan_peer(uint32_t resource) {
    static sqlite3_stmt* q = [] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(peer().db, "SELECT body FROM tasks WHERE resource = ?1", -1, &st,
                           nullptr);
        return st;
    }();
    std::vector<uint32_t> serials;
    sqlite3_bind_int64(q, 1, resource);
    while (sqlite3_step(q) == SQLITE_ROW) {
        const auto* body = static_cast<const uint8_t*>(sqlite3_column_blob(q, 0));
        TaskRecord::Bytes b;
        std::memcpy(b.data(), body, b.size());
        serials.push_back(rec::get_u32(b, TaskRecord::kOffsetSerial));
    }
    sqlite3_reset(q);
    return serials;
}

// The same without the pages kept from one opening to the next: every scan reads its
// pages from the file again (shown for comparison).
RecordStore& cold_store() {
    static RecordStore store(system_file_io(), StoreOptions{});
    static bool ready = [] { return store.store_init(34, 34, 4) == 0; }();
    (void)ready;
    return store;
}

RecordStore& our_store() {
    static RecordStore store(system_file_io(), [] {
        StoreOptions o;
        o.keep_closed_pages = true;  // as the program runs it
        o.cache_pages = page_cache_budget(-1, physical_memory_bytes());
        return o;
    }());
    static bool ready = [] { return store.store_init(34, 34, 4) == 0; }();
    (void)ready;
    return store;
}

}  // namespace

int main(int argc, char** argv) {
    build_fixture();
    Sink ours = load_ours(our_store());
    Sink theirs = load_peer();
    if (ours.as_set() != theirs.as_set() || ours.occurrences == 0) {
        std::fprintf(stderr, "the two loads differ: %ld occurrences, peer %ld\n", ours.occurrences,
                     theirs.occurrences);
        return 1;
    }
    const std::vector<uint32_t> one{resource_id(4)};
    if (load_ours(our_store(), one).as_set() != load_peer(one).as_set()) {
        std::fprintf(stderr, "the loads of one Resource's month differ\n");
        return 1;
    }
    // The in-memory index of the month's records: per loaded Resource, the raw records its
    // scan passed (the user's with those of the assigned pass), read once from the files.
    MemoryIndex memory;
    {
        ActivityContext ctx;
        ctx.store = &our_store();
        ctx.calendar_dir = kDir;
        ctx.user = kUser;
        ctx.show_assigned = (kMask & 0x10) != 0;
        ctx.selected_resources = loaded_resources();
        const FileDef def = calendar_file_def(kTasksFile, kDir);
        for (uint32_t id : loaded_resources()) {
            std::vector<uint32_t> serials;
            scan_activities(ctx, id, kMask & 0x07, kFrom, kTo, [&](const TaskRecord& r) {
                if (serials.empty() || serials.back() != r.serial) serials.push_back(r.serial);
                return 1;
            });
            our_store().set_open(def);
            for (uint32_t serial : serials) {
                TaskRecord::Bytes b;
                KeyBytes key = key_of(our_store(), kTaskSerialIndex, serial);
                if (our_store().read_equal(kTaskSerialIndex, key.bytes, b.data()) == 0)
                    memory.by_resource[id].push_back(b);
            }
            our_store().set_close(def);
        }
    }
    if (load_floor(memory, loaded_resources()).as_set() != ours.as_set()) {
        std::fprintf(stderr, "the in-memory floor does not give the load's occurrences\n");
        return 1;
    }
    const uint32_t scanned = resource_id(4);
    std::vector<uint32_t> set_ours = set_scan_ours(our_store(), scanned);
    std::vector<uint32_t> set_theirs = set_scan_peer(scanned);
    std::sort(set_theirs.begin(), set_theirs.end());
    if (set_ours != set_theirs || set_ours.empty()) {
        std::fprintf(stderr, "the set scans differ: %zu records, peer %zu\n", set_ours.size(),
                     set_theirs.size());
        return 1;
    }
    benchmark::RegisterBenchmark(
        "floor/month_records_through_memory_index",
        [&memory](benchmark::State& s) {
            for (auto _ : s)
                benchmark::DoNotOptimize(load_floor(memory, loaded_resources()).occurrences);
        })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5);
    benchmark::RegisterBenchmark(
        "varnola/set_scan_one_resource",
        [scanned](benchmark::State& s) {
            for (auto _ : s) benchmark::DoNotOptimize(set_scan_ours(our_store(), scanned).size());
        })
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(5);
    benchmark::RegisterBenchmark("sqlite/set_scan_one_resource",
                                 [scanned](benchmark::State& s) {
                                     for (auto _ : s)
                                         benchmark::DoNotOptimize(set_scan_peer(scanned).size());
                                 })
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(5);
    benchmark::RegisterBenchmark(
        "varnola/one_resource_month",
        [one](benchmark::State& s) {
            for (auto _ : s) benchmark::DoNotOptimize(load_ours(our_store(), one).occurrences);
        })
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(5);
    benchmark::RegisterBenchmark("sqlite_libical/one_resource_month",
                                 [one](benchmark::State& s) {
                                     for (auto _ : s)
                                         benchmark::DoNotOptimize(load_peer(one).occurrences);
                                 })
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(5);
    // The floor: one sequential pass over the data file.
    benchmark::RegisterBenchmark(
        "floor/one_pass_over_tasks_dat",
        [](benchmark::State& s) {
            std::vector<char> buf(1 << 20);
            for (auto _ : s) {
                std::ifstream in(kDir + "/tasks.DAT", std::ios::binary);
                long total = 0;
                while (in.read(buf.data(), long(buf.size())) || in.gcount() > 0)
                    total += in.gcount();
                benchmark::DoNotOptimize(total);
            }
        })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5);
    benchmark::RegisterBenchmark(
        "varnola/month_33_resources",
        [](benchmark::State& s) {
            for (auto _ : s) benchmark::DoNotOptimize(load_ours(our_store()).occurrences);
        })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5);
    benchmark::RegisterBenchmark(
        "varnola_without_kept_pages/month_33_resources",
        [](benchmark::State& s) {
            for (auto _ : s) benchmark::DoNotOptimize(load_ours(cold_store()).occurrences);
        })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5);
    benchmark::RegisterBenchmark("sqlite_libical/month_33_resources",
                                 [](benchmark::State& s) {
                                     for (auto _ : s)
                                         benchmark::DoNotOptimize(load_peer().occurrences);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5);
    // Both sides in the same rounds, in random order; medians of the rounds are reported.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.push_back(interleave.data());
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf(
        "\ncalendar of %d Activities of %d Resources; peak resident memory of this process "
        "(both sides and the fixture's making): %.1f MiB; page cache budget %zu pages\n",
        kActivities, kResources, double(ru.ru_maxrss) / 1024.0,
        page_cache_budget(-1, physical_memory_bytes()));
    const size_t budget = page_cache_budget(-1, physical_memory_bytes());
    std::printf(
        "pages our store's cache holds after the loads: %zu (%.1f MiB) of a budget of "
        "%zu\n",
        our_store().cached_pages(), double(our_store().cached_pages()) * 4 / 1024, budget);
    // Repeated benchmarks carry "/repeats:N" after their names.
    auto us = [&](const std::string& name) {
        for (auto& [n, v] : reporter.ms)
            if (n.rfind(name, 0) == 0) return v * 1000.0;
        return -1.0;
    };
    const double a = us("varnola/month_33_resources"), b = us("sqlite_libical/month_33_resources");
    if (a > 0 && b > 0) {
        const size_t n = loaded_resources().size();
        std::printf("\n%ld occurrences loaded for %zu Resources (type filter 0x%02X)\n",
                    ours.occurrences, n, kMask);
        std::printf("varnola %.2f ms, SQLite + libical %.2f ms, ratio %.3f (aim <= 0.5)\n",
                    a / 1000, b / 1000, a / b);
        std::printf("varnola per Resource scanned: %.1f us\n", a / double(n));
        // The month of a larger calendar may hold more: compare sizes per occurrence too.
        std::printf("varnola per occurrence loaded: %.3f us\n", a / double(ours.occurrences));
        const double cold = us("varnola_without_kept_pages/month_33_resources");
        if (cold > 0)
            std::printf("without kept pages: %.2f ms, ratio %.3f\n", cold / 1000, cold / b);
        const double f = us("floor/one_pass_over_tasks_dat");
        if (f > 0)
            std::printf(
                "floor, one pass over tasks.DAT: %.2f ms; month load / floor %.2f (aim <= 4)\n",
                f / 1000, a / f);
        const double m = us("floor/month_records_through_memory_index");
        if (m > 0)
            std::printf(
                "floor, the month's records touched through an in-memory index: %.2f ms; "
                "month load / floor %.2f\n",
                m / 1000, a / m);
        const double so = us("varnola/set_scan_one_resource"),
                     sp = us("sqlite/set_scan_one_resource");
        if (so > 0 && sp > 0)
            std::printf(
                "set scan of one Resource (%zu records): varnola %.1f us, SQLite %.1f us, "
                "ratio %.3f (aim <= 1)\n",
                set_ours.size(), so, sp, so / sp);
        const double o1 = us("varnola/one_resource_month"),
                     p1 = us("sqlite_libical/one_resource_month");
        if (o1 > 0 && p1 > 0)
            std::printf(
                "one Resource's month: varnola %.1f us, peer %.1f us, ratio %.3f (aim <= 0.5)\n",
                o1, p1, o1 / p1);
    }
    return 0;
}
