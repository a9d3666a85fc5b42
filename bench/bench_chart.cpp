// The Chart view on the big shared calendar (bench/month_fixture.h) with Resource records, for
// the user and 31 Resources (32 rows, all the selected list can hold):
// - entering the chart for a week at 1280 x 800 (the rows' names read, the busy maps filled
//   over the loaded span), and one zoom step out (the maps filled again over the wider span),
//   each against the bare scan of those Resources' Schedules over the same span;
// - the paint of the names, the time scale and the bars at 1280 x 800;
// - a drag frame: the hit test of an icon moving over the chart and the repaint of a
//   scroll-bar drag (names and bars);
// - the series conflict report of a weekly rule over ten years against 10 Resources, against
//   the bare scan of those Resources' Schedules over the report's range.
// Each round runs the bare scan and the program's path one after the other, so both meet the
// same cache and disk state; the figures are the medians of the rounds. The maps and the
// report are checked against what the bare scan gives before any timing.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/month_fixture.h"
#include "dates/caldate.h"
#include "dates/clock_time.h"
#include "dates/repeat.h"
#include "sched/chart_busy.h"
#include "sched/conflict.h"
#include "sched/series_conflicts.h"
#include "store/resource_record.h"
#include "views/chart/chart_paint.h"
#include "views/chart/chart_view.h"

using namespace varnola;

namespace {

using bench::Fixture;
using bench::kMonth;
using bench::kUser;
using bench::kYear;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 15;
const CalDate kMonday{15, kMonth, kYear};
const CalDate kSunday{21, kMonth, kYear};

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool dates_of(int64_t from, int64_t to, CalDate& a, CalDate& b) {
    ClockTime t;
    return moment_of_minute(from, a, t) && moment_of_minute(std::max(from, to - 1), b, t);
}

// The bare scan of the Resources' Schedules over the minutes [from, to): the occurrences, with
// nothing done per occurrence but keeping its minutes when `out` is given.
size_t bare_scan(Fixture& f, const std::vector<uint32_t>& ids, int64_t from, int64_t to,
                 std::vector<std::vector<std::pair<int64_t, int64_t>>>* out = nullptr) {
    CalDate a, b;
    if (!dates_of(from, to, a, b)) return 0;
    ActivityContext ctx;
    ctx.store = &f.store;
    ctx.calendar_dir = f.dir;
    ctx.user = kUser;
    const FileDef tasks = calendar_file_def(kTasksFile, f.dir);
    size_t n = 0;
    f.store.set_open(tasks);
    if (out) out->assign(ids.size(), {});
    for (size_t i = 0; i < ids.size(); ++i)
        scan_activities(ctx, ids[i], TaskRecord::kKindSchedule, a, b, [&](const TaskRecord& t) {
            ++n;
            if (out)
                (*out)[i].emplace_back(minute_number(t.start_date.year, t.start_date, t.start_time),
                                       minute_number(t.stop_date.year, t.stop_date, t.stop_time));
            return 1;
        });
    f.store.set_close(tasks);
    return n;
}

// The view's maps hold exactly the busy time the bare scan finds over its loaded span.
bool maps_match(Fixture& f, const ChartView& v) {
    const ChartModel& m = v.model();
    std::vector<std::vector<std::pair<int64_t, int64_t>>> spans;
    bare_scan(f, v.ids(), m.loaded_start, m.loaded_end, &spans);
    std::vector<SpanBusyMap> want(
        v.ids().size(), SpanBusyMap(m.loaded_start, m.loaded_end - m.loaded_start, m.granularity));
    for (size_t i = 0; i < spans.size(); ++i)
        for (auto [s, e] : spans[i]) want[i].mark_span(s, e);
    const int64_t last = (m.loaded_end - m.loaded_start) / m.granularity;
    for (size_t i = 0; i < want.size(); ++i)
        if (want[i].runs(0, last) != v.maps().rows[i].runs(0, last)) return false;
    return true;
}

void write_resource_records(Fixture& f) {
    const FileDef res = calendar_file_def(kResFile, f.dir);
    if (!std::filesystem::exists(f.dir + "/res.DAT")) f.store.set_create(res);
    f.store.set_open(res);
    f.store.lock_on();
    for (int i = 0; i < bench::kOwners; ++i) {
        ResourceRecord r;
        r.id = bench::owner(i);
        r.description = i == 0 ? "Ann Example" : "Meeting Room " + std::to_string(i);
        r.owner = kUser;
        const ResourceRecord::Bytes b = encode_resource(r);
        if (f.store.rec_add(kResFile, b.data()) != 0) std::abort();
    }
    if (f.store.lock_release() != 0) std::abort();
    f.store.set_close(res);
}

void render(ChartView& v, QImage& image) {
    const ChartPicture c = v.picture();
    QPainter p(&image);
    p.fillRect(image.rect(), c.background);
    const int scale_h = chart_scale_height(c.row_height);
    const QRect names(0, scale_h, 90, image.height() - scale_h);
    const QRect scale(90, 0, image.width() - 90, scale_h);
    const QRect area(90, scale_h, image.width() - 90, image.height() - scale_h);
    paint_chart_names(p, names, c, true, kChartGridLines);
    paint_chart_scale(p, scale, c, true);
    paint_chart_area(p, area, c, true, kChartGridLines);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Fixture& f = bench::fixture();
    write_resource_records(f);
    f.state.selected_resources.resize(32);  // the user and 31 Resources
    f.state.selection_start = kMonday;
    f.state.selection_end = kSunday;
    f.state.current = kMonday;

    // Entering and one zoom step out, each round against the bare scan of its span.
    std::vector<double> enter_scans, enters, zoom_scans, zooms;
    // The view takes its container's size when it is made, as in the program.
    QWidget container;
    container.resize(1280, 800);
    std::unique_ptr<ChartView> view;
    bool same = true;
    for (int i = 0; i < kRounds; ++i) {
        view.reset();
        Clock::time_point t = Clock::now();
        view = std::make_unique<ChartView>(f.state, nullptr, &container);
        enters.push_back(ms_since(t));
        const ChartModel entered = view->model();
        t = Clock::now();
        bare_scan(f, view->ids(), entered.loaded_start, entered.loaded_end);
        enter_scans.push_back(ms_since(t));
        if (i == 0) same = same && maps_match(f, *view);

        t = Clock::now();
        view->command(1521);
        zooms.push_back(ms_since(t));
        const ChartModel zoomed = view->model();
        t = Clock::now();
        bare_scan(f, view->ids(), zoomed.loaded_start, zoomed.loaded_end);
        zoom_scans.push_back(ms_since(t));
        if (i == 0) same = same && maps_match(f, *view);
    }
    if (!same) {
        std::printf("results differ: the chart's maps are not what the bare scan finds\n");
        return 1;
    }

    // Paints and drag frames at 1280 x 800, a week on screen.
    view->command(1520);
    QImage image(1280, 800, QImage::Format_RGB32);
    std::vector<double> paints, frames;
    auto* bar = view->findChild<QScrollBar*>("910");
    for (int i = 0; i < kRounds * 4; ++i) {
        Clock::time_point t = Clock::now();
        render(*view, image);
        paints.push_back(ms_since(t));
        t = Clock::now();
        // An icon dragged across the chart asks the hit test where it is; the scroll bar's
        // thumb moves a row and both row panels repaint.
        const DateDropBlock b = view->hit_test(QPoint((i * 37) % 1100, (i * 53) % 700));
        if (b.kind != DateDropBlock::kKindChartMoment) return 1;
        if (bar) bar->setValue(i % std::max(1, bar->maximum() + 1));
        render(*view, image);
        frames.push_back(ms_since(t));
    }

    // Ten thousand Schedules on one row of the visible span: the paint draws runs from the
    // map, so it stays bounded by the map's slots, not by the Schedules.
    std::vector<double> crowded_paints;
    size_t crowded_runs = 0;
    {
        ChartPicture c = view->picture();
        std::vector<SpanBusyMap> rows = view->maps().rows;
        const ChartModel& m = view->model();
        const int64_t span = m.end() - m.start;
        for (int k = 0; k < 10000; ++k) {
            const int64_t at = m.start + span * k / 10000;
            rows[0].mark_span(at, at + 1);
        }
        SpanBusyMap free_map = view->maps().free;
        free_map.set_free_of(rows);
        c.maps = &rows;
        c.free = &free_map;
        crowded_runs = rows[0].runs(0, rows[0].slot_count() - 1).size();
        for (int i = 0; i < kRounds * 4; ++i) {
            const Clock::time_point t = Clock::now();
            QPainter p(&image);
            p.fillRect(image.rect(), c.background);
            paint_chart_area(p, QRect(90, 30, image.width() - 90, image.height() - 30), c, true,
                             kChartGridLines);
            crowded_paints.push_back(ms_since(t));
        }
    }

    // The series report: Mondays 10:00-11:00 for ten years against 10 Resources.
    TaskRecord series;
    series.kind = TaskRecord::kKindSchedule;
    series.description = "Weekly review";
    series.start_date = series.stop_date = kMonday;
    series.start_time = ClockTime{0, 0, 10, 0};
    series.stop_time = ClockTime{0, 0, 11, 0};
    series.flags = TaskRecord::kFlagRepeats;
    series.repeat_kind = 1;
    series.repeat_param = 2;
    series.repeat_first = kMonday;
    series.repeat_last = CalDate{14, kMonth, int16_t(kYear + 10)};
    const std::vector<uint32_t> ten(f.state.selected_resources.begin() + 1,
                                    f.state.selected_resources.begin() + 11);
    CalDate from, to;
    series_range(series, kMonday, from, to);
    const int64_t range_from = minute_number(from.year, from, ClockTime{});
    const int64_t range_to = minute_number(to.year, to, ClockTime{}) + 2 * 1440;
    const CalendarDb db{f.store, f.dir};
    std::vector<double> report_scans, reports;
    SeriesReport report;
    for (int i = 0; i < kRounds; ++i) {
        Clock::time_point t = Clock::now();
        bare_scan(f, ten, range_from, range_to);
        report_scans.push_back(ms_since(t));
        t = Clock::now();
        report = series_conflicts(db, series, ten, kMonday, kUser);
        reports.push_back(ms_since(t));
    }
    // The report's clashes, counted again over the bare scan's occurrences.
    {
        CalDate a, b;
        dates_of(range_from, range_to, a, b);
        ActivityContext ctx;
        ctx.store = &f.store;
        ctx.calendar_dir = f.dir;
        ctx.user = kUser;
        std::vector<TaskRecord> others;
        for (uint32_t id : ten)
            scan_activities(ctx, id, TaskRecord::kKindSchedule, a, b, [&](const TaskRecord& t) {
                others.push_back(t);
                return 1;
            });
        RepeatRule rule;
        rule.start_date = series.start_date;
        rule.stop_date = series.stop_date;
        rule.flags = series.flags;
        rule.kind = series.repeat_kind;
        rule.parameter = series.repeat_param;
        rule.first_date = series.repeat_first;
        rule.last_date = series.repeat_last;
        std::vector<TaskRecord> own;
        expand_repeats(rule, from, to, [&](const RepeatRule& r) {
            if (julian_day(r.start_date) < julian_day(from)) return 0;
            TaskRecord o = series;
            o.start_date = r.start_date;
            o.stop_date = r.stop_date;
            own.push_back(o);
            return 0;
        });
        size_t clashes = 0;
        for (const TaskRecord& o : own)
            for (const TaskRecord& t : others) clashes += schedules_overlap(t, o) ? 1 : 0;
        if (clashes != report.clashes.size() || int(own.size()) != report.occurrences) {
            std::printf("results differ: report %zu clashes of %d occurrences, scan %zu of %zu\n",
                        report.clashes.size(), report.occurrences, clashes, own.size());
            return 1;
        }
    }

    const double es = median(enter_scans), e = median(enters), zs = median(zoom_scans),
                 z = median(zooms), rs = median(report_scans), r = median(reports);
    std::printf("Chart view, user + 31 Resources, 230,000 Activities, %d rounds:\n", kRounds);
    std::printf(
        "  enter a week: bare scan of the loaded span %.2f ms (the floor), enter %.2f ms: "
        "enter / scan = %.2f (target <= 1.20)\n",
        es, e, es > 0 ? e / es : 0.0);
    std::printf(
        "  one zoom step out: bare scan %.2f ms, zoom %.2f ms: zoom / scan = %.2f (target <= "
        "1.20)\n",
        zs, z, zs > 0 ? z / zs : 0.0);
    std::printf("  paint of names, scale and bars at 1280x800 %.2f ms (target < 16 ms)\n",
                median(paints));
    std::printf("  drag frame (hit test + scroll repaint) %.2f ms (target < 16 ms)\n",
                median(frames));
    std::printf(
        "  bars with 10,000 Schedules on one row (%zu runs in its map) %.2f ms (target < 16 ms)\n",
        crowded_runs, median(crowded_paints));
    std::printf(
        "  series report, weekly over ten years, 10 Resources: bare scan %.2f ms, report %.2f "
        "ms: report / scan = %.2f (target <= 1.50); %d of %d occurrences clash\n",
        rs, r, rs > 0 ? r / rs : 0.0, report.clashing, report.occurrences);
    return 0;
}
