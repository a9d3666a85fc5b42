// The Day view and the Week view on the big shared calendar (bench/month_fixture.h), for the
// user plus 32 selected Resources:
// - Day view: the list of a one-week selection and its grid's month marks, loaded in one pass
//   per Resource, against the bare scan of the same range (the grid's month, which holds the
//   week) and Resources;
// - Week view: Monday to Sunday loaded, against the bare scan of those seven days.
// Each round runs the bare scan and the load one after the other, so that both meet the same
// cache and disk state; the figures are the medians of the rounds. The loads' results are
// checked against what the bare scan saw before any timing. Paints at 1280 x 800 last.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <tuple>
#include <vector>

#include "bench/month_fixture.h"
#include "dates/caldate.h"
#include "views/activity_list.h"
#include "views/day/day_view.h"
#include "views/week/week_data.h"
#include "views/week/week_paint.h"

using namespace varnola;

namespace {

using bench::Fixture;
using bench::kMonth;
using bench::kUser;
using bench::kYear;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 30;
const CalDate kMonday{15, kMonth, kYear};  // 15 May 1995 is a Monday
const CalDate kSunday{21, kMonth, kYear};

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The bare scan of every selected Resource over [from, to], as the views' loaders would run it
// with nothing done per occurrence but counting.
size_t bare_scan(Fixture& f, CalDate from, CalDate to) {
    ActivityContext ctx = activity_context(f.state);
    ctx.show_assigned = false;
    const FileDef tasks = calendar_file_def(kTasksFile, f.dir);
    size_t n = 0;
    f.store.set_open(tasks);
    for (uint32_t r : f.state.selected_resources)
        scan_activities(ctx, r, 0x07, from, to, [&](const TaskRecord&) { return int(++n > 0); });
    f.store.set_close(tasks);
    return n;
}

struct Figures {
    double scan = 0, load = 0;
};

Figures day_rounds(Fixture& f, ListRequest req, size_t* listed) {
    std::vector<double> scans, loads;
    for (int i = 0; i < kRounds; ++i) {
        Clock::time_point t = Clock::now();
        bare_scan(f, first_of(kMonth, kYear), last_of(kMonth, kYear));
        scans.push_back(ms_since(t));
        ListLoad load;
        MarksRequest marks{kMonth, kYear, {}};
        t = Clock::now();
        load_list(f.state, req, load, &marks);
        loads.push_back(ms_since(t));
        *listed = load.records.size();
    }
    return {median(scans), median(loads)};
}

Figures week_rounds(Fixture& f, size_t* entries) {
    std::vector<double> scans, loads;
    for (int i = 0; i < kRounds; ++i) {
        Clock::time_point t = Clock::now();
        bare_scan(f, kMonday, kSunday);
        scans.push_back(ms_since(t));
        WeekData week;
        t = Clock::now();
        load_week(f.state, kMonday, true, week);
        loads.push_back(ms_since(t));
        *entries = week.entries.size();
    }
    return {median(scans), median(loads)};
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Fixture& f = bench::fixture();
    // The Resource names are looked up in the res set as the program does.
    const FileDef res = calendar_file_def(kResFile, f.dir);
    if (!std::filesystem::exists(f.dir + "/res.DAT")) f.store.set_create(res);
    f.state.selection_start = kMonday;
    f.state.selection_end = kSunday;
    f.state.current = kMonday;

    ListRequest req;
    req.resource = kUser;
    req.from = kMonday;
    req.to = kSunday;
    req.type_filter = 0x07;

    // What the loads must give, from the scan itself: the week's entries are its occurrences
    // by group and date; the list's records its occurrences by group, Resource and date
    // within the selection, at most 287.
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> list_keys;
    std::set<std::pair<uint32_t, uint32_t>> week_keys;
    {
        ActivityContext ctx = activity_context(f.state);
        ctx.show_assigned = false;
        for (uint32_t r : f.state.selected_resources)
            scan_activities(ctx, r, 0x07, kMonday, kSunday, [&](const TaskRecord& t) {
                const uint32_t d = t.repeats() ? date_value(t.start_date) : 0;
                list_keys.insert({t.group, t.resource, d});
                week_keys.insert({t.group, d});
                return 1;
            });
    }
    size_t listed = 0, entries = 0;
    const Figures day = day_rounds(f, req, &listed);
    const Figures week = week_rounds(f, &entries);
    const size_t want_listed = std::min<size_t>(list_keys.size(), kListMaxRecords);
    if (listed != want_listed || entries != week_keys.size()) {
        std::printf("results differ: list %zu (scan %zu), week %zu (scan %zu)\n", listed,
                    want_listed, entries, week_keys.size());
        return 1;
    }

    // Paints at 1280 x 800: the whole Day view (title, list, header, grid, boxes, buttons) and
    // the Week view's page.
    QImage image(1280, 800, QImage::Format_RGB32);
    DayView view(f.state, nullptr, nullptr, nullptr);
    view.resize(1280, 800);
    view.lay_out();
    std::vector<double> day_paints, week_paints;
    WeekData data;
    load_week(f.state, kMonday, true, data);
    const WeekPicture pic = week_picture_of(f.state, data);
    for (int i = 0; i < kRounds; ++i) {
        Clock::time_point t = Clock::now();
        view.render(&image);
        day_paints.push_back(ms_since(t));
        t = Clock::now();
        {
            QPainter p(&image);
            p.fillRect(image.rect(), f.state.look.week_background);
            paint_week(p, image.rect(), pic);
        }
        week_paints.push_back(ms_since(t));
    }

    std::printf("Day and Week views, user + 32 Resources, 230,000 Activities, %d rounds:\n",
                kRounds);
    std::printf(
        "  Day view: bare scan of May 1995 %.2f ms (the floor), list of 15-21 May with the "
        "grid's marks %.2f ms: load / scan = %.2f (target <= 1.20); %zu rows\n",
        day.scan, day.load, day.scan > 0 ? day.load / day.scan : 0.0, listed);
    std::printf(
        "  Week view: bare scan of 15-21 May 1995 %.2f ms (the floor), load %.2f ms: "
        "load / scan = %.2f (target <= 1.20); %zu entries\n",
        week.scan, week.load, week.scan > 0 ? week.load / week.scan : 0.0, entries);
    std::printf("  paint 1280x800: Day view %.2f ms, Week view %.2f ms (target < 16 ms)\n",
                median(day_paints), median(week_paints));
    return 0;
}
