// The ToDo list on the big shared calendar (bench/month_fixture.h): the load the window runs
// (the user's own ToDos from 1 January 1900 to today through the Activity list's loader, no
// assigned pass, names looked up, sorted) against the bare scan of the same Resource, kind and
// range with nothing done per occurrence but counting.
//
// The user's weekly rules fill the list long before today: the loader stops at its 288th
// occurrence (the list holds 287), and so does the bare scan, so both read the same records.
// Each round runs the bare scan and the load one after the other, so that both meet the same
// cache and disk state, the scan first in even rounds and the load first in odd ones, so that
// neither always finds what the other just read; the figures are the medians of the rounds. The
// load's records are checked against the occurrences the bare scan saw before any timing.

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "bench/month_fixture.h"
#include "dates/caldate.h"
#include "views/activity_list.h"
#include "views/lists/todo_list_wnd.h"

using namespace varnola;

namespace {

using bench::Fixture;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 30;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The user's ToDo occurrences from 1 January 1900 to today, up to the one the full list
// refuses, as (serial, date) pairs in scan order.
std::vector<std::pair<uint32_t, uint32_t>> bare_scan(Fixture& f, bool keep) {
    ActivityContext ctx = activity_context(f.state);
    ctx.show_assigned = false;
    const FileDef tasks = calendar_file_def(kTasksFile, f.dir);
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    size_t n = 0;
    f.store.set_open(tasks);
    scan_activities(ctx, f.state.user, 0x01, CalDate{1, 1, 1900}, f.state.today,
                    [&](const TaskRecord& t) {
                        if (keep) seen.push_back({t.serial, date_value(t.start_date)});
                        return ++n > size_t(kListMaxRecords) ? 0 : 1;
                    });
    f.store.set_close(tasks);
    return seen;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Fixture& f = bench::fixture();
    // The names are looked up in the res set as the window does.
    const FileDef res = calendar_file_def(kResFile, f.dir);
    if (!std::filesystem::exists(f.dir + "/res.DAT")) f.store.set_create(res);
    // The program-wide filter has the assigned bit on; the list's request leaves it out.
    f.state.config.type_filter = 0x17;

    // What the load must give: the occurrences the bare scan saw, less the one refused.
    std::vector<std::pair<uint32_t, uint32_t>> want = bare_scan(f, true);
    if (want.size() > size_t(kListMaxRecords)) want.resize(kListMaxRecords);
    std::sort(want.begin(), want.end());
    {
        ListRequest req = todo_list_request(f.state);
        ListLoad load;
        load_list(f.state, req, load);
        std::vector<std::pair<uint32_t, uint32_t>> got;
        for (const TaskRecord& r : load.records)
            got.push_back({r.serial, date_value(r.start_date)});
        std::sort(got.begin(), got.end());
        if (got != want) {
            std::printf("results differ: list %zu records, bare scan %zu occurrences\n", got.size(),
                        want.size());
            return 1;
        }
    }

    std::vector<double> scans, loads;
    size_t rows = 0;
    for (int i = 0; i < kRounds; ++i) {
        auto scan_once = [&] {
            const Clock::time_point t = Clock::now();
            bare_scan(f, false);
            scans.push_back(ms_since(t));
        };
        auto load_once = [&] {
            ListRequest req = todo_list_request(f.state);
            ListLoad load;
            const Clock::time_point t = Clock::now();
            load_list(f.state, req, load);
            loads.push_back(ms_since(t));
            rows = load.records.size();
        };
        if (i % 2 == 0) {
            scan_once();
            load_once();
        } else {
            load_once();
            scan_once();
        }
    }
    const double scan = median(scans), load = median(loads);
    std::printf(
        "ToDo list, the user's ToDos of 1 January 1900 to 15 May 1995, 230,000 Activities, "
        "%d rounds:\n",
        kRounds);
    std::printf(
        "  bare scan %.2f ms (the floor), load %.2f ms: load / scan = %.2f (target <= 1.20); "
        "%zu rows (the list is full at 287)\n",
        scan, load, scan > 0 ? load / scan : 0.0, rows);
    return 0;
}
