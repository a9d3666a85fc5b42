// The Year view and the Quarter view on the big shared calendar (bench/month_fixture.h), with
// the calendar's Resource records in its res set:
// - Year view: the marks of 1995's twelve months for every User and Resource of the calendar
//   (the res set read as the view reads it, then one pass per Resource), against the bare scan
//   of 1 January to 31 December 1995 of the same Resources;
// - Quarter view: the marks of April, May and June 1995 for the user and 32 selected
//   Resources, against the bare scan of 1 April to 30 June of the same Resources.
// Each round runs the bare scan and the load one after the other, so that both meet the same
// cache and disk state; the figures are the medians of the rounds. The marks are checked
// against marks worked out from what the bare scan saw, before any timing. Then the twelve
// and the three grids are painted at 1280 x 800 through the view container, as on screen.

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/month_fixture.h"
#include "dates/caldate.h"
#include "store/resources.h"
#include "store/store_ops.h"
#include "views/view_container.h"
#include "views/year/month_marks.h"

using namespace varnola;

namespace {

using bench::Fixture;
using bench::kYear;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 15;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The calendar's Users and Resources: the user and the 99 Resources the Activities belong to.
void add_resource_records(Fixture& f) {
    const FileDef res = calendar_file_def(kResFile, f.dir);
    if (std::filesystem::exists(f.dir + "/res.DAT")) return;
    f.store.set_create(res);
    const CalendarDb db{f.store, f.dir};
    OpenSets sets(db, {kResFile});
    for (int i = 0; i < bench::kOwners; ++i) {
        ResourceRecord r;
        r.id = bench::owner(i);
        r.description = i == 0 ? "Ann Smith" : "Room " + std::to_string(i);
        const ResourceRecord::Bytes b = encode_resource(r);
        if (locked_write(f.store, [&] { return f.store.rec_add(kResFile, b.data()); }) != 0)
            std::abort();
    }
}

// The bare scan of the passes' Resources over [from, to], the tasks set open once as the
// load holds it, each occurrence handed to `seen` (counting only while timed).
template <class Seen>
void bare_scan(Fixture& f, const std::vector<MarksPass>& passes, CalDate from, CalDate to,
               Seen seen) {
    ActivityContext ctx = activity_context(f.state);
    ctx.show_assigned = false;
    const FileDef tasks = calendar_file_def(kTasksFile, f.dir);
    f.store.set_open(tasks);
    for (const MarksPass& p : passes)
        scan_activities(ctx, p.resource, 0x07, from, to, [&](const TaskRecord& t) {
            seen(t, p.own);
            return 1;
        });
    f.store.set_close(tasks);
}

// Marks worked out the plain way, day by day through the Julian days, from the bare scan.
std::vector<DayMarks> reference_marks(Fixture& f, const std::vector<MarksPass>& passes,
                                      MonthSpan span) {
    const CalDate from = first_of(span.month, span.year);
    CalDate last_month = from;
    step_date(last_month, 0, span.count - 1, 0);
    const CalDate to = last_of(last_month.month, last_month.year);
    std::vector<DayMarks> marks(size_t(span.count), DayMarks{});
    bare_scan(f, passes, from, to, [&](const TaskRecord& t, bool own) {
        if (!is_valid_date(t.start_date) || !is_valid_date(t.stop_date)) return;
        for (JulianDay j = std::max(julian_day(t.start_date), julian_day(from));
             j <= std::min(julian_day(t.stop_date), julian_day(to)); ++j) {
            const CalDate d = date_from_julian(j);
            const int i = (d.year - span.year) * 12 + d.month - span.month;
            marks[size_t(i)][d.day] |= show_bit(t.kind, own);
        }
    });
    return marks;
}

struct Figures {
    double scan = 0, load = 0;
};

// Rounds of the bare scan and the view's load; `load` gives the view's marks.
template <class Load>
Figures rounds(Fixture& f, const std::vector<MarksPass>& passes, MonthSpan span, Load load) {
    const CalDate from = first_of(span.month, span.year);
    CalDate last_month = from;
    step_date(last_month, 0, span.count - 1, 0);
    const CalDate to = last_of(last_month.month, last_month.year);
    std::vector<double> scans, loads;
    size_t n = 0;
    for (int i = 0; i < kRounds; ++i) {
        Clock::time_point t = Clock::now();
        bare_scan(f, passes, from, to, [&](const TaskRecord&, bool) { ++n; });
        scans.push_back(ms_since(t));
        t = Clock::now();
        const std::vector<DayMarks> marks = load();
        loads.push_back(ms_since(t));
        if (marks.size() != size_t(span.count)) std::abort();
    }
    if (n == 0) std::abort();
    return {median(scans), median(loads)};
}

// Paints of a view's grids at 1280 x 800 through the container, as the screen paints them.
double paint_view(Fixture& f, int view) {
    ViewState state = f.state;
    state.view = view;
    ViewContainer container(state);
    container.resize(1280, 800);
    QImage image(1280, 800, QImage::Format_RGB32);
    container.render(&image);  // the first paint builds the glyph caches
    std::vector<double> paints;
    for (int i = 0; i < kRounds; ++i) {
        const Clock::time_point t = Clock::now();
        container.render(&image);
        paints.push_back(ms_since(t));
    }
    return median(paints);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Fixture& f = bench::fixture();
    add_resource_records(f);
    f.state.start_at(CalDate{15, 5, kYear});

    const std::vector<MarksPass> year = year_passes(f.state);
    const std::vector<MarksPass> quarter = quarter_passes(f.state);
    const MonthSpan year_span{1, kYear, 12}, quarter_span{4, kYear, 3};
    if (year.size() != size_t(bench::kOwners) || quarter.size() != 33) {
        std::printf("passes: year %zu (want %d), quarter %zu (want 33)\n", year.size(),
                    bench::kOwners, quarter.size());
        return 1;
    }
    // What the Year view does on every date change: read the calendar's Resources, then mark.
    auto year_load = [&] { return collect_marks(f.state, year_span, year_passes(f.state), false); };
    auto quarter_load = [&] {
        return collect_marks(f.state, quarter_span, quarter_passes(f.state),
                             quarter_assigned(f.state));
    };
    if (year_load() != reference_marks(f, year, year_span) ||
        quarter_load() != reference_marks(f, quarter, quarter_span)) {
        std::printf("the views' marks differ from the bare scan's\n");
        return 1;
    }
    int marked = 0;
    for (const DayMarks& m : year_load())
        for (uint8_t b : m) marked += b != 0;

    const Figures y = rounds(f, year, year_span, year_load);
    const Figures q = rounds(f, quarter, quarter_span, quarter_load);
    const double year_paint = paint_view(f, int(ViewMode::Year));
    const double quarter_paint = paint_view(f, int(ViewMode::Quarter));

    std::printf("Year and Quarter views, 230,000 Activities, %d rounds:\n", kRounds);
    std::printf(
        "  Year view, every User and Resource (%zu): bare scan of 1995 %.2f ms (the floor), "
        "marks of the twelve months %.2f ms: load / scan = %.2f (target <= 1.20); %d days "
        "marked\n",
        year.size(), y.scan, y.load, y.scan > 0 ? y.load / y.scan : 0.0, marked);
    std::printf(
        "  Quarter view, user + 32 Resources: bare scan of April-June 1995 %.2f ms (the floor), "
        "marks of the three months %.2f ms: load / scan = %.2f (target <= 1.20)\n",
        q.scan, q.load, q.scan > 0 ? q.load / q.scan : 0.0);
    std::printf(
        "  paint 1280x800: twelve Year grids %.2f ms, three Quarter grids %.2f ms "
        "(target < 16 ms)\n",
        year_paint, quarter_paint);
    return 0;
}
