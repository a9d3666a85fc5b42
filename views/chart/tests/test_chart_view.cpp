// The Chart view: its position, moves and zooms, the painters' labels and bars, the rows and
// their maps over a small calendar, the hit test and drops, and its life in the container.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include "dates/caldate.h"
#include "dates/clock_time.h"
#include "views/chart/chart_model.h"
#include "views/chart/chart_paint.h"
#include "views/chart/chart_view.h"
#include "views/chart/series_report_window.h"
#include "views/tests/view_fixture.h"
#include "views/vcr_tool_wnd.h"
#include "views/view_container.h"

namespace varnola {
namespace {

using testing::D;
using testing::kRoom;
using testing::kUser;

// The aggregate takes the minute before the hour: T(14, 30) is {0, 30, 14, 0}.
ClockTime T(int h, int m = 0) { return ClockTime{0, uint8_t(m), uint8_t(h), 0}; }
int64_t M(CalDate d, ClockTime t) { return minute_number(d.year, d, t); }

// A value between two steps takes the larger one: 6 gives 15, and 1441, a day and a minute, gives
// 10080, a week. Zero takes the smallest step, 5, and anything above 525600, a year of 365 days,
// stays at that last step. The 2^40 case would not fit in 32 bits.
TEST(ChartZoomSteps, FirstNotSmallerOrTheLargest) {
    const std::pair<int64_t, int64_t> cases[] = {
        {0, 5},           {1, 5},           {5, 5},
        {6, 15},          {61, 120},        {1441, 10080},
        {525600, 525600}, {525601, 525600}, {int64_t(1) << 40, 525600}};
    for (auto [m, step] : cases) EXPECT_EQ(zoom_step_not_smaller(m), step) << m;
}

// A part of an hour counts as a full column, so 9:00 to 17:30 is 8.5 hours and gives 9. An equal
// or reversed range gives 1 rather than 0 or a negative count, so a chart has at least one column
// to divide by.
TEST(ChartSnapColumns, WholeHoursRoundedUpAtLeastOne) {
    const struct {
        ClockTime from, to;
        int columns;
    } cases[] = {{T(9), T(17), 8}, {T(9), T(17, 30), 9},  {T(9), T(9), 1},
                 {T(17), T(9), 1}, {T(0), T(23, 59), 24}, {T(9, 30), T(10), 1}};
    for (const auto& c : cases) EXPECT_EQ(snap_columns(c.from, c.to), c.columns) << c.columns;
}

// Outside Snap a column moves by one step and a page by the whole width. In Snap the columns cover
// the hours of one day, so the same commands move by days instead.
TEST(ChartModelMoves, ColumnsPagesAndSnapDays) {
    ChartModel m;
    m.enter(D(10, 5, 1993), D(14, 5, 1993), T(9), T(17), 50);
    EXPECT_FALSE(m.snap);
    EXPECT_EQ(m.start, M(D(10, 5, 1993), T(9)));
    // 4 days 8 hours over 50 columns is 124.8 minutes a column: raised to 180.
    EXPECT_EQ(m.step, 180);
    EXPECT_EQ(m.end(), m.start + 50 * 180);  // the end always follows the step
    const int64_t s0 = m.start;
    EXPECT_TRUE(m.move(kChartNextColumn));
    EXPECT_EQ(m.start, s0 + 180);
    EXPECT_TRUE(m.move(kChartPrevPage));
    // The page back starts from the position the column move left: 180 minutes forward, then 50
    // columns of 180, or 9000 minutes, back.
    EXPECT_EQ(m.start, s0 + 180 - 50 * 180);
    // 1504 is not one of the move commands, and move() answers false for it.
    EXPECT_FALSE(m.move(1504));

    ChartModel snap;
    // A range that starts and ends on the same day enters Snap. The asked 50 columns give way to
    // the 8 hours from 9:00 to 17:00, at 60 minutes each.
    snap.enter(D(10, 5, 1993), D(10, 5, 1993), T(9), T(17), 50);
    ASSERT_TRUE(snap.snap);
    EXPECT_EQ(snap.columns, 8);
    EXPECT_EQ(snap.step, 60);
    const int64_t s1 = snap.start;
    EXPECT_TRUE(snap.move(kChartNextColumn));
    EXPECT_EQ(snap.start, s1 + 1440);
    EXPECT_TRUE(snap.move(kChartNextPage));
    // One day came from the column move, so the page adds seven: a page in Snap is a week, not 8
    // columns of 60 minutes.
    EXPECT_EQ(snap.start, s1 + 8 * 1440);
    // Snap has no zoom.
    EXPECT_FALSE(snap.zoom_in());
    EXPECT_FALSE(snap.zoom_out());
}

// Zooming keeps the middle of the chart fixed, so the start has to shift as the step changes. Here
// 6240 minutes over 40 columns is 156, raised to 180. Going to 120 cuts half the span from 3600 to
// 2400 minutes, which puts the start 1200 minutes later.
TEST(ChartModelZoom, StaysCentredAndStopsAtTheEnds) {
    ChartModel m;
    m.enter(D(10, 5, 1993), D(14, 5, 1993), T(9), T(17), 40);
    const int64_t centre = m.start + m.span() / 2;
    ASSERT_TRUE(m.zoom_in());
    EXPECT_EQ(m.step, 120);
    EXPECT_EQ(m.start + m.span() / 2, centre);
    // The loop ends only because zoom_in() returns false at the smallest step. The refused call
    // after it must leave the start where it was.
    while (m.zoom_in()) {
    }
    EXPECT_EQ(m.step, 5);
    EXPECT_FALSE(m.can_zoom_in());
    const ChartModel at5 = m;
    EXPECT_FALSE(m.zoom_in());
    EXPECT_EQ(m.start, at5.start);
    while (m.zoom_out()) {
    }
    EXPECT_EQ(m.step, 525600);
    EXPECT_FALSE(m.can_zoom_out());
    // 40 columns of a year: the spans need 64 bits and stay exact.
    EXPECT_EQ(m.span(), int64_t(40) * 525600);
    EXPECT_LE(m.end(), last_chart_minute());

    // Near the last date that exists the chart stops rather than wrapping.
    ChartModel late;
    late.enter(D(1, 1, 32760), D(31, 12, 32765), T(9), T(17), 40);
    const int64_t before = late.start;
    // The loop relies on move() returning false near the last chart minute. If a page could wrap
    // or be accepted without end, the test would hang or find the start before where it began.
    while (late.move(kChartNextPage)) {
    }
    EXPECT_GE(late.start, before);
    EXPECT_LE(late.end(), last_chart_minute());
    late.plan_load();
    EXPECT_LE(late.loaded_end, last_chart_minute());
    // The division rounds up, so a part of a granule counts as a whole one: 101 minutes at a
    // granularity of 10 would be 11. The loaded span must fit in 32768 of them.
    EXPECT_LE((late.loaded_end - late.loaded_start + late.granularity - 1) / late.granularity,
              32768);
}

// Hour 0 and hour 12 both read 12, told apart by A and P, and minutes keep two digits, as in
// 4:05P. The row name falls back to the id in hex when its second argument is false.
TEST(ChartLabels, TwelveHourClockAndRowNames) {
    const struct {
        int h, m;
        const char* text;
    } cases[] = {{0, 0, "12:00A"},  {9, 0, "9:00A"},  {11, 59, "11:59A"},
                 {12, 0, "12:00P"}, {16, 5, "4:05P"}, {23, 30, "11:30P"}};
    for (const auto& c : cases) EXPECT_EQ(chart_time_label(c.h, c.m), c.text);
    // Cut to 96 bytes without splitting a character: 95 ASCII then a two-byte letter.
    const std::string name = std::string(95, 'a') + "\xc3\xa9" + "zzz";
    // The letter takes bytes 96 and 97, so a cut at 96 would leave half of it. The name drops back
    // to the 95 whole ASCII characters.
    EXPECT_EQ(chart_row_name(name, true, 1).toUtf8().size(), 95);
    EXPECT_EQ(chart_row_name("Room 4", true, 1), "Room 4");
    EXPECT_EQ(chart_row_name("", false, 0x81000002), "0x81000002");
}

// Each test starts from a newly created calendar file with the state at 10 May 1993. A test adds
// records and changes the state before calling view(), because the chart is built from them there.
// A later change needs reload(), as the scroll bar test shows.
class ChartTest : public testing::ViewFixture {
  protected:
    void SetUp() override {
        ViewFixture::SetUp();
        ASSERT_EQ(store.set_create(calendar_file_def(kResFile, dir)), 0);
        state.start_at(D(10, 5, 1993));
    }
    // The record starts and stops on the one day d, so b should not be earlier than a.
    TaskRecord schedule(CalDate d, ClockTime a, ClockTime b,
                        uint8_t kind = TaskRecord::kKindSchedule) {
        TaskRecord r = testing::make_task(kind, d, d, "Busy");
        r.start_time = a;
        r.stop_time = b;
        return r;
    }
    // The size is set before the view is shown, so the first layout already has its width. The
    // test's local pointer owns the view, which goes before the fixture and its state.
    std::unique_ptr<ChartView> view(QSize size = QSize(800, 600)) {
        auto v = std::make_unique<ChartView>(state, nullptr, nullptr);
        v->resize(size);
        v->show();
        return v;
    }
    // Finds a child by its number as object name: 900 holds the row names, 901 the time labels and
    // 902 the bars. The result is null when there is no such child.
    static ChartDrawWnd* wnd(ChartView& v, int id) {
        return v.findChild<ChartDrawWnd*>(QString::number(id));
    }
};

TEST_F(ChartTest, OneDayIsSnapWithHourLabelsAndBusyRuns) {
    add(schedule(D(10, 5, 1993), T(10), T(11)), {kUser});
    add(schedule(D(10, 5, 1993), T(13), T(14), TaskRecord::kKindToDo), {kUser});
    add(schedule(D(10, 5, 1993), T(15), T(16), TaskRecord::kKindEvent), {kUser});
    auto v = view();
    ASSERT_TRUE(v->model().snap);
    EXPECT_TRUE(v->findChild<QCheckBox*>("909")->isChecked());
    ChartDrawWnd* area = wnd(*v, 902);
    EXPECT_EQ(area->columns(), 8);
    EXPECT_EQ(area->chart_start_text(), "5/10/1993 09:00");
    EXPECT_EQ(area->chart_end_text(), "5/10/1993 17:00");
    const QStringList labels = wnd(*v, 901)->visible_texts();
    for (const char* l : {"9:00A", "12:00P", "4:00P"}) EXPECT_TRUE(labels.contains(l)) << l;
    // Labels stand at the starts of columns. The eighth column starts at 4:00P, and 5:00P is only
    // the chart's end.
    EXPECT_FALSE(labels.contains("5:00P"));
    EXPECT_EQ(area->busy(), (QStringList{"0x40000005: 5/10/1993 10:00-5/10/1993 11:00",
                                         "Free Time: 5/10/1993 09:00-5/10/1993 10:00, "
                                         "5/10/1993 11:00-5/10/1993 17:00"}));
    EXPECT_EQ(wnd(*v, 900)->visible_texts(), (QStringList{"0x40000005", "Free Time"}));
    testing::save_grab(v.get(), "chart_snap_800x600");
}

// Ten minutes are less than one granule at this zoom, yet the Schedule must not vanish. It still
// fills one granule and is drawn one pixel wide.
TEST_F(ChartTest, AYearShowsATenMinuteScheduleAsOneBitWithItsEdge) {
    add(schedule(D(10, 5, 1993), T(10), T(10, 10)), {kUser});
    state.selection_start = D(1, 1, 1993);
    state.selection_end = D(31, 12, 1993);
    auto v = view(QSize(1280, 800));
    ASSERT_FALSE(v->model().snap);
    EXPECT_GT(v->model().granularity, 10);
    const QStringList bars = wnd(*v, 902)->visible_texts();
    // Bars read "row:left-right", so the pattern picks those of the first row. Dropping the two
    // characters "0:" leaves the pair of x positions.
    ASSERT_EQ(bars.filter(QRegularExpression("^0:")).size(), 1) << bars.join(" ").toStdString();
    const QString bar = bars.filter(QRegularExpression("^0:")).first();
    const QStringList xs = bar.mid(2).split('-');
    EXPECT_EQ(xs[0], xs[1]);  // a one-pixel bar
    // The edge line is drawn in the busy colour's darker shade at the bar's x.
    QImage image(wnd(*v, 902)->size(), QImage::Format_RGB32);
    wnd(*v, 902)->render(&image);
    const int x = xs[0].toInt(), y = v->row_height() / 2;
    // The sample lies at the bar's x, half way down the first row. The check only asks for a
    // colour other than the background.
    EXPECT_NE(image.pixelColor(x, y), state.look.chart_background);
    testing::save_grab(v.get(), "chart_year_1280x800");
}

TEST_F(ChartTest, EmptyListShowsOnlyFreeTimeFilled) {
    state.selected_resources = {};
    state.selection_end = D(16, 5, 1993);
    auto v = view();
    EXPECT_EQ(wnd(*v, 900)->visible_texts(), QStringList{"Free Time"});
    const QStringList bars = wnd(*v, 902)->visible_texts();
    ASSERT_EQ(bars.size(), 1);
    // With nobody selected nothing is busy, so the free bar covers the full width. Its right end
    // is a pixel position and is therefore the width less one.
    EXPECT_EQ(bars[0], QStringLiteral("free:0-%1").arg(wnd(*v, 902)->width() - 1));
}

TEST_F(ChartTest, ManyRowsBringTheScrollBarAndFewNeverScroll) {
    for (uint32_t i = 0; i < 40; ++i) state.selected_resources.push_back(kRoom + i);
    state.selection_end = D(16, 5, 1993);
    auto v = view();
    auto* bar = v->findChild<QScrollBar*>("910");
    ASSERT_TRUE(bar->isVisible());
    // The area gives up 90 pixels to the row names and, while it is shown, the scroll bar's own
    // width.
    EXPECT_EQ(wnd(*v, 902)->width(), 800 - 90 - bar->width());
    bar->setValue(bar->maximum());
    EXPECT_GT(v->first_row(), 0);
    EXPECT_EQ(wnd(*v, 900)->visible_texts().last(), "Free Time");

    state.selected_resources = {kUser};
    v->reload();
    EXPECT_FALSE(bar->isVisible());
    // QScrollBar clamps a value to its range, so -5 must leave the first row at 0.
    bar->setValue(-5);
    EXPECT_EQ(v->first_row(), 0);
}

// A move inside the loaded span only shifts the view, while a move beyond it reads the store once
// more. After that read the visible span must lie wholly inside the new loaded span.
TEST_F(ChartTest, MovingReloadsOnlyOutsideTheLoadedSpan) {
    state.selection_end = D(12, 5, 1993);
    auto v = view();
    const int loads = v->loads();
    const int64_t step = v->model().step;
    const int64_t start = v->model().start;
    ASSERT_TRUE(v->command(kChartNextColumn));
    EXPECT_EQ(v->model().start, start + step);
    EXPECT_EQ(v->loads(), loads);
    // Four screens ahead are loaded: the fifth page forward needs the store again.
    int pages = 0;
    // The limit of 10 keeps the loop from running for ever if no reload comes, and the check on
    // the load count then fails instead.
    while (v->loads() == loads && pages < 10) {
        v->command(kChartNextPage);
        ++pages;
    }
    EXPECT_EQ(v->loads(), loads + 1);
    EXPECT_EQ(v->maps().opens, 1);
    EXPECT_GE(pages, 3);
    EXPECT_LE(v->model().end(), v->model().loaded_end);
    EXPECT_GE(v->model().start, v->model().loaded_start);
}

// A point gives a moment from its x and a Resource from its y. The sixth column starts at 9:00
// plus 5 hours, and half a column adds 30 minutes. The stop is an hour after the start.
TEST_F(ChartTest, HitTestNamesTheRowsResourceOrNone) {
    state.selected_resources = {kUser, kRoom};
    auto v = view();  // Snap: 8 hour columns from 09:00
    const int cw = v->column_width(), rh = v->row_height();
    // Half way into the sixth column is 14:30.
    const DateDropBlock on_room = v->hit_test(QPoint(5 * cw + cw / 2, rh + rh / 2));
    EXPECT_EQ(on_room.kind, DateDropBlock::kKindChartMoment);
    EXPECT_EQ(on_room.start_date, D(10, 5, 1993));
    EXPECT_EQ(on_room.start_time, T(14, 30));
    EXPECT_EQ(on_room.stop_time, T(15, 30));
    EXPECT_EQ(on_room.resource, kRoom);
    EXPECT_EQ(v->hit_test(QPoint(5 * cw + cw / 2, rh / 2)).resource, kUser);
    // Two Resources and Free Time make three rows, so five row heights down is past them. The
    // answer is then 0, for no Resource.
    EXPECT_EQ(v->hit_test(QPoint(5 * cw + cw / 2, 5 * rh)).resource, 0u);  // below the rows

    const PreparedActivity room = prepare_new_activity(on_room, NewKind::Schedule, state);
    EXPECT_EQ(room.resources, std::vector<uint32_t>{kRoom});
    EXPECT_EQ(room.record.start_time, T(14, 30));
    // The same moment with its Resource cleared: the new Schedule then goes to the whole selected
    // list.
    DateDropBlock outside = on_room;
    outside.resource = 0;
    EXPECT_EQ(prepare_new_activity(outside, NewKind::Schedule, state).resources,
              state.selected_resources);
    // A ToDo takes the row's time and stays the user's.
    const PreparedActivity todo = prepare_new_activity(on_room, NewKind::ToDo, state);
    EXPECT_EQ(todo.resources, std::vector<uint32_t>{kUser});
    EXPECT_EQ(todo.record.start_time, T(14, 30));
}

// The directory is changed before the view is made, so its first load fails. Free Time must be
// unknown too, since drawing it as free would claim that nobody is busy. The Snap box stays
// usable.
TEST_F(ChartTest, UnreadableStoreDrawsRowsAsUnknown) {
    state.calendar_dir = dir + "/missing";
    state.selection_end = D(12, 5, 1993);
    auto v = view();
    EXPECT_TRUE(v->maps().failed);
    EXPECT_FALSE(prompts.shown().empty());
    const QStringList bars = wnd(*v, 902)->visible_texts();
    EXPECT_TRUE(bars.contains("0:unknown"));
    EXPECT_TRUE(bars.contains("free:unknown"));
    EXPECT_TRUE(v->findChild<QCheckBox*>("909")->isEnabled());
}

// Follows the navigation bar as the chart changes: 1520 and 1521 are the zoom commands, there only
// outside Snap. A zoom command that arrives while its button is disabled or absent must change
// nothing.
TEST_F(ChartTest, TheContainerOffersItWithZoomButtonsOutsideSnap) {
    state.selection_end = D(12, 5, 1993);
    state.view = int(ViewMode::Chart);
    ViewContainer c(state);
    c.resize(800, 600);
    std::unique_ptr<VcrToolWnd> bar(c.make_navigation_bar(false));
    ASSERT_NE(c.chart_view(), nullptr);
    EXPECT_EQ(bar->commands_text(), "1588,1589,1520,1521,1590,1591");
    // One row of six cells: every button stays on the bar.
    VcrToolWnd plain(false);
    plain.add_standard_buttons();
    EXPECT_EQ(bar->sizeHint().height(), plain.sizeHint().height());
    // The two zoom buttons add 50 pixels each to the width of a plain bar and nothing to its
    // height.
    EXPECT_EQ(bar->sizeHint().width(), plain.sizeHint().width() + 2 * 50);
    while (c.chart_view()->model().step > 5) c.command(1520);
    EXPECT_EQ(bar->disabled_commands_text(), "1520");
    const int64_t start = c.chart_view()->model().start;
    c.command(1520);  // a no-op at 5 minutes
    EXPECT_EQ(c.chart_view()->model().start, start);
    // Checking this box turns Snap on. The bar must lose both zoom buttons at once and shrink back
    // to the plain size.
    c.findChild<QCheckBox*>("909")->setChecked(true);
    EXPECT_EQ(bar->commands_text(), "1588,1589,1590,1591");
    EXPECT_EQ(bar->sizeHint(), plain.sizeHint());
    const int64_t snap_start = c.chart_view()->model().start;
    c.command(1521);  // from a function key: ignored in Snap
    EXPECT_EQ(c.chart_view()->model().start, snap_start);
    EXPECT_EQ(c.chart_view()->model().step, 60);
    c.switch_view(int(ViewMode::Month));
    EXPECT_EQ(c.chart_view(), nullptr);
    // Leaving the Chart view must remove its child windows as well as the container's pointer to
    // it.
    EXPECT_EQ(c.findChild<QWidget*>("902"), nullptr);
    EXPECT_EQ(bar->commands_text(), "1588,1589,1590,1591");
}

TEST(SeriesReportWindowTest, RowsByDateCopyAndShowInChart) {
    // Comes before the widgets below because Qt needs its application object first, and this plain
    // TEST has no fixture.
    testing_support::app();
    SeriesReport report;
    report.occurrences = 8;
    report.clashing = 2;
    // The other Schedule lies on the clash's own date in both rows, so its time is expected in the
    // short form without dates.
    for (CalDate d : {D(10, 5, 1993), D(24, 5, 1993)}) {
        SeriesClash c;
        c.date = d;
        c.start = T(10);
        c.stop = T(11);
        c.resource = kRoom;
        c.other.start_date = c.other.stop_date = d;
        c.other.start_time = T(10, 30);
        c.other.stop_time = T(12);
        c.other.description = "Board";
        report.clashes.push_back(c);
    }
    SeriesReportWindow w(
        report, [](uint32_t) { return QStringLiteral("Room 4"); }, nullptr);
    // The window is a local variable, and deleting it on close would free an object that was never
    // made with new.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(w.windowTitle(), "Series Conflicts");
    EXPECT_FALSE(w.isModal());
    EXPECT_EQ(w.findChild<QLabel*>("2631")->text(), "2 of 8 occurrences clash");
    EXPECT_EQ(w.rows_text(),
              "5/10/1993\t10:00A-11:00A\tRoom 4\tBoard\t10:30A-12:00P\n"
              "5/24/1993\t10:00A-11:00A\tRoom 4\tBoard\t10:30A-12:00P");
    CalDate shown{};
    w.on_show_in_chart = [&](CalDate d) { shown = d; };
    auto* list = w.findChild<QTreeWidget*>("2632");
    // Taking the second row proves that the row number leads to its own clash, since the first row
    // is the fallback.
    list->setCurrentItem(list->topLevelItem(1));
    w.findChild<QPushButton*>("2633")->click();
    EXPECT_EQ(shown, D(24, 5, 1993));
    w.findChild<QPushButton*>("2634")->click();
    EXPECT_TRUE(
        QGuiApplication::clipboard()->text().startsWith("2 of 8 occurrences clash\n5/10/1993\t"));
    w.show();
    testing::save_grab(&w, "series_report");
}

}  // namespace
}  // namespace varnola
