// The Month view on a big shared calendar: 230,000 Activities of the user and 99 Resources
// over thirty years. Loads one month for the user plus 32 selected Resources and paints it,
// against the bare scan of the same Resources over the same month.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/times_reporter.h"
#include "platform/record_store.h"
#include "platform/store_files.h"
#include "store/activity_store.h"
#include "store/task_record.h"
#include "views/month/month_data.h"
#include "views/month/month_paint.h"

using namespace varnola;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kActivities = 230000;
constexpr uint32_t kUser = 0x40000005;
constexpr int kOwners = 100;  // the user and 99 Resources
constexpr int kMonth = 5, kYear = 1995;

uint32_t owner(int i) { return i == 0 ? kUser : 0x80000000u + uint32_t(i); }

struct Fixture {
    std::string dir;
    RecordStore store{system_file_io(), StoreOptions{10000, false}};
    ViewState state;

    Fixture() {
        dir = (fs::temp_directory_path() / ("varnola_bench_month_" + std::to_string(getpid())))
                  .string();
        fs::remove_all(dir);
        fs::create_directories(dir);
        store.store_init(34, 34, 4);
        const FileDef tasks = calendar_file_def(kTasksFile, dir);
        store.set_create(tasks);
        store.set_create(calendar_file_def(kNoteFile, dir));
        store.set_open(tasks);
        std::mt19937 rng(7);
        for (uint32_t i = 0; i < kActivities; i += 10000) {
            store.lock_on();
            for (uint32_t j = i; j < std::min(kActivities, i + 10000); ++j) {
                TaskRecord r;
                r.serial = j + 2;
                r.resource = owner(int(j % kOwners));
                r.group = j + 2;
                r.assigner = kUser;
                r.kind = std::array<uint8_t, 4>{1, 2, 4, 0x12}[rng() % 4];
                r.description = "Activity number " + std::to_string(j) + " with some words";
                const int year = 1975 + int(rng() % 30), month = 1 + int(rng() % 12);
                const int day = 1 + int(rng() % 28);
                r.start_date = CalDate{uint8_t(day), uint8_t(month), int16_t(year)};
                r.stop_date = rng() % 10 ? r.start_date
                                         : CalDate{uint8_t(std::min(28, day + 2)), uint8_t(month),
                                                   int16_t(year)};
                r.start_time = ClockTime{0, uint8_t(rng() % 4 * 15), uint8_t(8 + rng() % 10), 0};
                r.stop_time = ClockTime{0, r.start_time.minute, uint8_t(r.start_time.hour + 1), 0};
                r.priority = 'A' + rng() % 3;
                r.repeat_kind = 1;
                if (j % 5000 == 0) {  // a few weekly rules over the whole span
                    r.flags = TaskRecord::kFlagRepeats;
                    r.repeat_param = uint16_t(1 + rng() % 7);
                    r.repeat_first = CalDate{1, 1, 1975};
                    r.repeat_last = CalDate{31, 12, 2004};
                }
                const TaskRecord::Bytes b = encode_task(r);
                if (store.rec_add(kTasksFile, b.data()) != 0) std::abort();
            }
            if (store.lock_release() != 0) std::abort();
        }
        store.set_close(tasks);
        state.store = &store;
        state.calendar_dir = dir;
        state.user = kUser;
        state.config.type_filter = 0x07;
        for (int i = 0; i <= 32; ++i) state.selected_resources.push_back(owner(i));
        state.start_at(CalDate{15, kMonth, kYear});
    }
    ~Fixture() { fs::remove_all(dir); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_BareScan(benchmark::State& st) {
    Fixture& f = fixture();
    ActivityContext ctx;
    ctx.store = &f.store;
    ctx.calendar_dir = f.dir;
    ctx.user = kUser;
    const FileDef tasks = calendar_file_def(kTasksFile, f.dir);
    size_t n = 0;
    for (auto _ : st) {
        n = 0;
        f.store.set_open(tasks);
        for (uint32_t r : f.state.selected_resources)
            scan_activities(ctx, r, 23, CalDate{1, kMonth, kYear}, CalDate{31, kMonth, kYear},
                            [&](const TaskRecord&) { return int(++n > 0); });
        f.store.set_close(tasks);
    }
    st.counters["occurrences"] = double(n);
}

void BM_LoadMonth(benchmark::State& st) {
    Fixture& f = fixture();
    MonthViewData data;
    for (auto _ : st) {
        if (!load_month(f.state, kMonth, kYear, data)) st.SkipWithError("load");
    }
    st.counters["entries"] = double(data.entries.size());
}

void BM_PaintMonth(benchmark::State& st) {
    Fixture& f = fixture();
    MonthViewData data;
    load_month(f.state, kMonth, kYear, data);
    QImage image(1280, 800, QImage::Format_RGB32);
    MonthPicture m;
    m.month = kMonth;
    m.year = kYear;
    m.today = f.state.today;
    m.selection_start = m.selection_end = f.state.today;
    m.activities = &data;
    const QRect area(0, 0, 1280, 800);
    const GridFonts fonts = build_grid_fonts(area, m.style, m.look);
    for (auto _ : st) {
        QPainter p(&image);
        p.fillRect(area, Qt::white);
        paint_month_grid(p, area, m, fonts);
    }
}

BENCHMARK(BM_BareScan)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LoadMonth)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PaintMonth)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    TimesReporter figures;
    benchmark::RunSpecifiedBenchmarks(&figures);
    const double bare = figures.ms["BM_BareScan/min_time:1.000"];
    const double load = figures.ms["BM_LoadMonth/min_time:1.000"];
    const double paint = figures.ms["BM_PaintMonth/min_time:1.000"];
    std::printf("\nMonth view, user + 32 Resources, 230,000 Activities:\n");
    std::printf("  bare scan %.2f ms, load %.2f ms: load / scan = %.2f (target <= 1.20)\n", bare,
                load, bare > 0 ? load / bare : 0.0);
    std::printf("  paint 1280x800 %.2f ms (target < 16.7 ms, one 60 Hz frame)\n", paint);
    return 0;
}
