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
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/times_reporter.h"
#include "platform/record_store.h"
#include "platform/store_files.h"
#include "dates/caldate.h"
#include "dates/repeat.h"
#include "store/activity_store.h"
#include "store/note_record.h"
#include "store/task_record.h"

namespace {

using namespace varnola;

constexpr int kActivities = 230000;
constexpr int kResources = 100;
constexpr uint32_t kUser = 0x40000005;
constexpr CalDate kFrom{1, 3, 1995};
constexpr CalDate kTo{31, 3, 1995};
const std::string kDir = "/tmp/varnola-bench-scan-v1";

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
    r.assigner = rng() % 4 == 0 ? kUser : r.resource;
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
                 " start INTEGER, stop INTEGER, rrule TEXT, dtstart INTEGER, body BLOB);"
                 "CREATE TABLE notes(id INTEGER PRIMARY KEY, owner INTEGER, body BLOB);"
                 "BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_stmt* note = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tasks VALUES(?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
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
        sqlite3_bind_blob(ins, 8, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    if (store.lock_release() != 0) std::abort();
    for (int f : {kTasksFile, kNoteFile}) store.set_close(calendar_file_def(f, kDir));
    sqlite3_finalize(ins);
    sqlite3_finalize(note);
    sqlite3_exec(db, "CREATE INDEX tasks_resource ON tasks(resource); COMMIT; ANALYZE", nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
    std::ofstream(kDir + "/complete") << "ok";
}

// What a view does with each occurrence: keeps a little of it.
struct Sink {
    long occurrences = 0;
    long bytes = 0;
    int take(const TaskRecord& r) {
        ++occurrences;
        bytes += long(r.description.size()) + r.start_date.day;
        return 1;
    }
};

Sink load_ours(RecordStore& store) {
    ActivityContext ctx;
    ctx.store = &store;
    ctx.calendar_dir = kDir;
    Sink sink;
    for (uint32_t id : loaded_resources())
        scan_activities(ctx, id, 0xFF, kFrom, kTo,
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

Sink load_peer() {
    sqlite3* db = nullptr;
    sqlite3_open_v2((kDir + "/peer.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT body, rrule, dtstart FROM tasks WHERE resource = ?1 AND (kind & ?2) "
                       "!= 0 AND (rrule IS NOT NULL OR (start <= ?3 AND ?3 <= stop) OR "
                       "(?3 <= start AND start <= ?4))",
                       -1, &q, nullptr);
    const icaltimetype from = ical_date(kFrom), to = ical_date(kTo);
    Sink sink;
    for (uint32_t id : loaded_resources()) {
        sqlite3_bind_int64(q, 1, id);
        sqlite3_bind_int64(q, 2, 0xFF);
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
    sqlite3_finalize(q);
    sqlite3_close(db);
    return sink;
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
        o.cache_pages = 16384;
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
    if (ours.occurrences != theirs.occurrences || ours.bytes != theirs.bytes ||
        ours.occurrences == 0) {
        std::fprintf(stderr, "the two loads differ: %ld occurrences (%ld), peer %ld (%ld)\n",
                     ours.occurrences, ours.bytes, theirs.occurrences, theirs.bytes);
        return 1;
    }
    benchmark::RegisterBenchmark("varnola/month_33_resources", [](benchmark::State& s) {
        for (auto _ : s) benchmark::DoNotOptimize(load_ours(our_store()).occurrences);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        "varnola_without_kept_pages/month_33_resources",
        [](benchmark::State& s) {
            for (auto _ : s) benchmark::DoNotOptimize(load_ours(cold_store()).occurrences);
        })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sqlite_libical/month_33_resources", [](benchmark::State& s) {
        for (auto _ : s) benchmark::DoNotOptimize(load_peer().occurrences);
    })->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto a = reporter.times.find("varnola/month_33_resources");
    const auto b = reporter.times.find("sqlite_libical/month_33_resources");
    if (a != reporter.times.end() && b != reporter.times.end()) {
        const size_t n = loaded_resources().size();
        std::printf("\n%ld occurrences loaded for %zu Resources\n", ours.occurrences, n);
        std::printf("varnola %.2f ms, SQLite + libical %.2f ms, ratio %.3f (aim <= 0.5)\n",
                    a->second, b->second, a->second / b->second);
        std::printf("varnola per Resource scanned: %.1f us\n", a->second * 1000.0 / double(n));
        const auto cold = reporter.times.find("varnola_without_kept_pages/month_33_resources");
        if (cold != reporter.times.end())
            std::printf("without kept pages: %.2f ms, ratio %.3f, per Resource %.1f us\n",
                        cold->second, cold->second / b->second, cold->second * 1000.0 / double(n));
    }
    return 0;
}
