// The Month view on a big shared calendar (bench/month_fixture.h). Loads one month for the user
// plus 32 selected Resources and paints it, against the bare scan of the same Resources over the
// same month.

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

#include "bench/month_fixture.h"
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

using bench::fixture;
using bench::Fixture;
using bench::kMonth;
using bench::kUser;
using bench::kYear;

// Gives the floor that main divides the load time by: one pass over every selected Resource for
// the month, doing nothing per occurrence but counting. Opening and closing the tasks set fall
// inside the timed loop, so their cost belongs to the floor.
void BM_BareScan(benchmark::State& st) {
    Fixture& f = fixture();
    ActivityContext ctx;
    ctx.store = &f.store;
    ctx.calendar_dir = f.dir;
    ctx.user = kUser;
    const FileDef tasks = calendar_file_def(kTasksFile, f.dir);
    size_t n = 0;
    for (auto _ : st) {
        // Starts again at 0 in each iteration, so the counter shows the occurrences of one pass
        // and not their sum over all iterations.
        n = 0;
        f.store.set_open(tasks);
        // The callback's result is 1 for each occurrence, which keeps the scan going; a 0 would
        // end it early.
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

// The load and the font building come before the loop, so only the painting is timed. The picture
// holds a pointer to data, which must therefore outlive the loop.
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
        // The image is reused and starts with undefined pixels, so each iteration has to clear
        // what the last one drew.
        p.fillRect(area, Qt::white);
        paint_month_grid(p, area, m, fonts);
    }
}

// MinTime(1.0) adds "/min_time:1.000" to the reported names, and main looks the figures up by
// those full names; change the two together.
BENCHMARK(BM_BareScan)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LoadMonth)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PaintMonth)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    // Must be set before the application object is built, because Qt picks its platform plugin
    // there.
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
