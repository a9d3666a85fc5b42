// Search over a month for a user and 32 selected Resources in a calendar of 230,000
// Activities over 100 Resources (10% repeating, 20% with a note): find_matches in the
// descriptions, and in descriptions and notes, beside the bare date-range scan of the same
// Resources that every view's load runs (the floor: a search cannot scan less). The rounds
// are interleaved: bare scan, descriptions, notes, then again. Prints the ratios over the
// bare scan (aim for descriptions: 1.3 or less; the notes figure is printed).
//
// The calendar is made once (one transaction, no syncing) in a folder under /tmp and kept for
// later runs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/times_reporter.h"
#include "dates/caldate.h"
#include "platform/record_store.h"
#include "platform/store_files.h"
#include "sched/search.h"
#include "store/note_record.h"
#include "store/record_codec.h"

namespace {

using namespace varnola;

constexpr int kActivities = 230000;
constexpr int kResources = 100;
constexpr int kRounds = 5;
constexpr uint32_t kUser = 0x40000005;
constexpr CalDate kFrom{1, 3, 1995};
constexpr CalDate kTo{31, 3, 1995};
const std::string kDir = "/tmp/varnola-bench-search-v2";
const char* kText = "lunch 7";

uint32_t resource_id(int i) { return i == 0 ? kUser : 0x80000000u + uint32_t(i); }

std::vector<uint32_t> loaded_resources() {
    std::vector<uint32_t> ids{kUser};
    for (int i = 1; ids.size() < 33; i += 3) ids.push_back(resource_id(i));
    return ids;
}

TaskRecord make_activity(std::mt19937& rng, int i) {
    TaskRecord r;
    r.serial = uint32_t(i + 2);
    r.group = r.serial;
    r.resource = resource_id(int(rng() % kResources));
    r.assigner = r.resource;
    static const uint8_t kinds[] = {TaskRecord::kKindSchedule, TaskRecord::kKindSchedule,
                                    TaskRecord::kKindToDo, TaskRecord::kKindEvent};
    r.kind = kinds[rng() % 4];
    // One in a hundred descriptions holds the text looked for.
    r.description = (rng() % 100 == 0 ? "Lunch 7 with the team, number " : "Activity number ") +
                    std::to_string(i);
    r.start_time = ClockTime{0, uint8_t(rng() % 60), uint8_t(8 + rng() % 9), 0};
    r.stop_time = r.start_time;
    r.priority = 'A';
    const JulianDay start = julian_day(1, 1, 1990) + JulianDay(rng() % 3650);
    r.start_date = r.stop_date = date_from_julian(start);
    r.repeat_kind = 1;
    if (i % 10 == 0) {
        // Every so many days: occurrences on their own dates, to the end of the rule.
        r.flags = TaskRecord::kFlagRepeats;
        r.repeat_kind = 0;
        r.repeat_param = uint16_t(1 + rng() % 14);
        r.repeat_first = r.start_date;
        r.repeat_last = date_from_julian(start + JulianDay(30 + rng() % 3000));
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
    std::mt19937 rng(1994);
    store.lock_on();
    uint32_t next_note = NoteRecord::kFirstNoteId;
    for (int i = 0; i < kActivities; ++i) {
        TaskRecord r = make_activity(rng, i);
        if (rng() % 5 == 0) {  // repeating ones too: each occurrence asks for its note
            std::string text(40 + rng() % 400, 'n');
            if (rng() % 50 == 0) text += " lunch 7 ";
            NoteRecord n{next_note++, r.serial, text};
            r.note = n.id;
            const std::vector<uint8_t> bytes = encode_note(n, NoteLayout::Added);
            if (store.rec_add_var(kNoteFile, bytes.data(), uint32_t(bytes.size())) != 0)
                std::abort();
        }
        const TaskRecord::Bytes bytes = encode_task(r);
        if (store.rec_add(kTasksFile, bytes.data()) != 0) std::abort();
    }
    if (store.lock_release() != 0) std::abort();
    for (int f : {kTasksFile, kNoteFile}) store.set_close(calendar_file_def(f, kDir));
    std::ofstream(kDir + "/complete") << "ok";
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

ActivityContext context() {
    ActivityContext ctx;
    ctx.store = &our_store();
    ctx.calendar_dir = kDir;
    ctx.user = kUser;
    ctx.selected_resources = loaded_resources();
    return ctx;
}

// The bare scan, and from it the description matches a search must find.
long bare_scan(long* matching = nullptr) {
    const ActivityContext ctx = context();
    long n = 0;
    for (uint32_t id : loaded_resources())
        scan_activities(ctx, id, 0x07, kFrom, kTo, [&](const TaskRecord& r) {
            ++n;
            if (matching && contains_ignoring_case(r.description, kText) >= 0) ++*matching;
            return 1;
        });
    return n;
}

size_t search(uint8_t options) {
    SearchSettings s;
    s.text = kText;
    s.from = kFrom;
    s.to = kTo;
    s.options = options;
    return find_matches(context(), s).size();
}

constexpr uint8_t kDescriptions = kSearchIgnoreCase | kSearchDescriptions;
constexpr uint8_t kBoth = kSearchIgnoreCase | kSearchDescriptions | kSearchNotes;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    build_fixture();
    long expected = 0;
    const long occurrences = bare_scan(&expected);
    const size_t in_descriptions = search(kDescriptions);
    const size_t with_notes = search(kBoth);
    if (occurrences == 0 || long(in_descriptions) != expected || with_notes < in_descriptions) {
        std::fprintf(stderr, "results differ: %ld description matches in the scan, search %zu\n",
                     expected, in_descriptions);
        return 1;
    }
    for (int round = 0; round < kRounds; ++round) {
        const std::string k = "/round" + std::to_string(round);
        benchmark::RegisterBenchmark(("bare_scan" + k).c_str(), [](benchmark::State& s) {
            for (auto _ : s) benchmark::DoNotOptimize(bare_scan());
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("search_descriptions" + k).c_str(), [](benchmark::State& s) {
            for (auto _ : s) benchmark::DoNotOptimize(search(kDescriptions));
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("search_notes" + k).c_str(), [](benchmark::State& s) {
            for (auto _ : s) benchmark::DoNotOptimize(search(kBoth));
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::vector<double> bare, desc, notes;
    for (const auto& [name, ms] : reporter.ms) {
        if (name.rfind("bare_scan/", 0) == 0) bare.push_back(ms);
        if (name.rfind("search_descriptions/", 0) == 0) desc.push_back(ms);
        if (name.rfind("search_notes/", 0) == 0) notes.push_back(ms);
    }
    if (bare.empty() || desc.empty() || notes.empty()) return 0;
    const double b = median(bare), d = median(desc), n = median(notes);
    std::printf(
        "\n%ld occurrences of %zu Resources in the month; %zu description matches, "
        "%zu with notes\n",
        occurrences, loaded_resources().size(), in_descriptions, with_notes);
    std::printf("bare scan (floor) %.2f ms\n", b);
    std::printf("search in descriptions %.2f ms, ratio %.3f (aim <= 1.3)\n", d, d / b);
    std::printf("search in descriptions and notes %.2f ms, ratio %.3f\n", n, n / b);
    return 0;
}
