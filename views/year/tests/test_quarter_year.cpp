// The Quarter and Year views on a small calendar: which months their grids show and where,
// whose Activities each marks (one scan per Resource over all their months), the narrowed
// reload, navigation, the filter, and the repaint of every grid a selection click touches.

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <map>

#include "dates/caldate.h"
#include "platform/string_table.h"
#include "store/resources.h"
#include "views/month/calendar_wnd.h"
#include "views/tests/view_fixture.h"
#include "views/view_container.h"
#include "views/year/month_marks.h"
#include "views/year/quarter_view.h"
#include "views/year/year_view.h"

namespace varnola {
namespace {

using testing::D;
using testing::kBob;
using testing::kRoom;
using testing::kUser;
using testing::task;

constexpr uint8_t kToDo = TaskRecord::kKindToDo;
constexpr uint8_t kSchedule = TaskRecord::kKindSchedule;
constexpr uint8_t kEvent = TaskRecord::kKindEvent;
constexpr uint32_t kHall = 0x80000002;  // a Resource nobody selected

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
  public:
    std::map<QObject*, int> paints;
    // Returning false lets the event go on to the widget, so watching a grid does not stop it from
    // painting. A grid that never painted has no entry, and reading its count through the map's
    // brackets gives 0.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints[o];
        return false;
    }
};

// Puts four records into the res set: the user, Bob, the Room and the Hall. The Year view takes
// its passes from this set, while the Quarter view goes by the selected Resources, which the tests
// set for themselves.
class QuarterYear : public testing::ViewFixture {
  protected:
    void SetUp() override {
        ViewFixture::SetUp();
        const CalendarDb db{store, dir};
        // The set has to exist before OpenSets can open it for the records added below.
        ASSERT_EQ(store.set_create(calendar_file_def(kResFile, dir)), 0);
        OpenSets sets(db, {kResFile});
        ASSERT_TRUE(sets.ok());
        for (auto [id, name] :
             {std::pair{kUser, "Ann"}, {kBob, "Bob"}, {kRoom, "Room 1"}, {kHall, "Hall"}}) {
            ResourceRecord r;
            r.id = id;
            r.description = name;
            const ResourceRecord::Bytes b = encode_resource(r);
            ASSERT_EQ(locked_write(store, [&] { return store.rec_add(kResFile, b.data()); }), 0);
        }
    }
    // The view number goes into the state before the container is built, so the container comes up
    // in that view. A test that needs a certain date or selection sets it before calling this. The
    // size is set before showing, and the wait lets the window appear before anything is checked.
    std::unique_ptr<ViewContainer> open_view(int view, QSize size = {1000, 600}) {
        state.view = view;
        auto v = std::make_unique<ViewContainer>(state);
        v->resize(size);
        v->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(v.get()));
        return v;
    }
    // Each grid's object name is its id in decimal. The result is null when no such grid exists,
    // which the tests use to see whether the Year grids are there.
    static CalendarWnd* grid(ViewContainer& v, int id) {
        return v.findChild<CalendarWnd*>(QString::number(id));
    }
    // Works out the cell from the grid's own rectangle, style and month, so the point is in the
    // grid's coordinates and can be clicked directly. Call it after layout, since the cells depend
    // on the size.
    static QPoint centre_of_day(const CalendarWnd& g, int day) {
        const GridGeometry geo = grid_geometry(g.rect(), g.style());
        return day_cell(geo, day, first_weekday_of(g.month(), g.year())).center();
    }
    static QString caption(const CalendarWnd* g) {
        return QString::fromStdString(month_caption(g->month(), g->year()));
    }
};

TEST_F(QuarterYear, QuarterOfJanuary1993ShowsDecemberAndFebruaryBesideJanuary) {
    state.start_at(D(12, 1, 1993));
    // The odd height shows how the halves are shared: 601 / 2 is 300, so the upper grid gets 300 -
    // 8 = 292 and the lower one the remaining 301 - 8 = 293. The main grid is 850 - 320 - 8 = 522
    // wide.
    auto view = open_view(int(ViewMode::Quarter), {850, 601});
    EXPECT_EQ(view->view_mode(), 4);
    const struct {
        int id;
        const char* caption;
        QRect geometry;  // c = 40 × (850 / 100) = 320
        uint16_t style;
    } cases[] = {
        {700, "December '92", QRect(4, 4, 312, 292), 2 | 4},
        {701, "February '93", QRect(4, 304, 312, 293), 2 | 4},
        {702, "January '93", QRect(324, 4, 522, 593), 2 | 8},
    };
    for (const auto& c : cases) {
        CalendarWnd* g = grid(*view, c.id);
        ASSERT_NE(g, nullptr) << c.id;
        EXPECT_EQ(caption(g), c.caption) << c.id;
        EXPECT_EQ(g->geometry(), c.geometry) << c.id;
        // The 2 that all three share is the highlight bit; 4 marks the small side grids and 8 the
        // main one.
        EXPECT_EQ(g->style(), c.style) << c.id;
        EXPECT_TRUE(g->isVisible()) << c.id;
    }
    testing::save_grab(view.get(), "quarter_january_1993");
}

// Grid 702 can be found while the Month view is showing because the container makes the Quarter
// grids up front. Its empty marks show that no scan has filled them, although a matching Schedule
// is already stored.
TEST_F(QuarterYear, QuarterGridsReadNothingUntilTheViewIsEntered) {
    add(task(kSchedule, D(3, 1, 1993), D(3, 1, 1993), "Kick-off"), {kUser});
    auto view = open_view(int(ViewMode::Month));
    CalendarWnd* main = grid(*view, 702);
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(main->marks(), DayMarks{}) << "made with the container, nothing read yet";
    // Entering the view is what triggers the scan; no reload message is sent here.
    view->switch_view(int(ViewMode::Quarter));
    EXPECT_EQ(main->marks_text(), "3:1");
    view->switch_view(int(ViewMode::Month));
    EXPECT_FALSE(main->isVisible());
}

TEST_F(QuarterYear, QuarterMarksTheUserAndTheSelectedResourcesOnly) {
    state.start_at(D(12, 1, 1993));
    state.selected_resources = {kUser, kRoom};
    // One occurrence that has to appear in two grids: days 30 and 31 in January, days 1 and 2 in
    // February.
    add(task(kSchedule, D(30, 1, 1993), D(2, 2, 1993), "Across the month's end"), {kUser});
    add(task(kToDo, D(16, 2, 1993), D(16, 2, 1993), "Room's ToDo"), {kRoom});
    // The Hall is in the res set but not selected, so December 20 and 21 must be missing from grid
    // 700.
    add(task(kEvent, D(20, 12, 1992), D(21, 12, 1992), "Hall's fair"), {kHall});
    add(task(kEvent, D(24, 12, 1992), D(24, 12, 1992), "Eve"), {kUser});
    // Starts before the current month and reaches all three: December 7, 14, 21 and 28, January 4,
    // 11, 18 and 25, February 1, 8, 15 and 22.
    TaskRecord weekly = task(kSchedule, D(7, 12, 1992), D(7, 12, 1992), "Weekly since 1992");
    weekly.flags = TaskRecord::kFlagRepeats;
    weekly.repeat_param = 2;  // Mondays
    weekly.repeat_first = D(7, 12, 1992);
    weekly.repeat_last = D(31, 12, 1993);
    state.config.type_filter = 0x07;  // no assigned pass: the Room's ToDo is the Room's alone
    add(weekly, {kRoom});
    auto view = open_view(int(ViewMode::Quarter));
    EXPECT_EQ(grid(*view, 700)->marks_text(), "7:8,14:8,21:8,24:4,28:8");
    EXPECT_EQ(grid(*view, 702)->marks_text(), "4:8,11:8,18:8,25:8,30:1,31:1");
    // February 1 carries both the user's long Schedule and the Room's weekly one, 1 | 8 = 9.
    EXPECT_EQ(grid(*view, 701)->marks_text(), "1:9,2:1,8:8,15:8,16:16,22:8");
    // "&Self" off: only the Room's marks; "&Resources" off: only the user's.
    view->set_resource_filter(show::kOthers);
    QCoreApplication::processEvents();
    // With the user's bits hidden, day 1 falls from 9 to 8 and day 2, which had only the user's 1,
    // disappears.
    EXPECT_EQ(grid(*view, 701)->marks_text(), "1:8,8:8,15:8,16:16,22:8");
    view->set_resource_filter(show::kOwn);
    QCoreApplication::processEvents();
    // The other way round, day 1 keeps only its 1 and the Room's days vanish.
    EXPECT_EQ(grid(*view, 701)->marks_text(), "1:1,2:1");
    EXPECT_EQ(grid(*view, 700)->marks_text(), "24:4");
}

TEST_F(QuarterYear, AReloadNamingAMonthMarksOnlyTheGridsShowingIt) {
    state.start_at(D(12, 1, 1993));
    auto view = open_view(int(ViewMode::Quarter));
    add(task(kToDo, D(5, 2, 1993), D(5, 2, 1993), "February"), {kUser});
    add(task(kToDo, D(6, 1, 1993), D(6, 1, 1993), "January"), {kUser});
    // The value names February, so the scan covers that month alone and only grid 701 takes new
    // marks.
    post_message(view.get(), msg::kReloadAll, date_value(D(1, 2, 1993)));
    QCoreApplication::processEvents();
    EXPECT_EQ(grid(*view, 701)->marks_text(), "5:2");
    EXPECT_EQ(grid(*view, 702)->marks_text(), "") << "January was not named";
    post_message(view.get(), msg::kReloadAll, date_value(D(1, 3, 1993)));  // shown nowhere
    // Without a month the value is 0, which marks all three grids again around the current date.
    post_message(view.get(), msg::kReloadAll);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid(*view, 702)->marks_text(), "6:2");
}

TEST_F(QuarterYear, AYearReloadNamingAMonthRescansThatMonthOnly) {
    state.start_at(D(12, 5, 1993));
    auto view = open_view(int(ViewMode::Year), {1280, 800});
    ASSERT_NE(view->year_view(), nullptr);
    add(task(kToDo, D(5, 2, 1993), D(5, 2, 1993), "February"), {kUser});
    // Belongs to the Hall, which is not the user, so its appearance in the last step also shows
    // that a full reload covers every Resource.
    add(task(kToDo, D(6, 1, 1993), D(6, 1, 1993), "January"), {kHall});
    add(task(kToDo, D(6, 1, 1994), D(6, 1, 1994), "Next January"), {kUser});
    // The steps build on one another: February's mark from the first step has to survive the
    // second, and January stays empty until the third.
    const struct {
        uint32_t month_value;  // what the reload names; 0 for everything
        const char* january;
        const char* february;
    } steps[] = {
        {date_value(D(1, 2, 1993)), "", "5:2"},  // January was not named
        {date_value(D(1, 1, 1994)), "", "5:2"},  // a month of another year: nothing
        {0, "6:2", "5:2"},                       // the whole year, the Hall's ToDo with it
    };
    for (const auto& step : steps) {
        post_message(view.get(), msg::kReloadAll, step.month_value);
        QCoreApplication::processEvents();
        EXPECT_EQ(grid(*view, 400)->marks_text(), step.january) << step.month_value;
        EXPECT_EQ(grid(*view, 401)->marks_text(), step.february) << step.month_value;
        // A reload naming 1994 must not move the grids to that year.
        EXPECT_EQ(grid(*view, 401)->year(), 1993);
    }
}

// The steps run on one view, each starting from the date the last one left. January 31 becomes
// February 28 on the first step, and the lost days do not come back: the later January dates are
// the 28th.
TEST_F(QuarterYear, NavigationStepsTheQuarterByMonthsAndTheYearByYearsOnly) {
    state.start_at(D(31, 1, 1993));
    auto view = open_view(int(ViewMode::Quarter));
    std::map<int, QString> labels;
    // Collects the texts the container sends for its commands. An empty map after the Quarter
    // steps means that no text was changed.
    view->relabel = [&](int c, const QString& t) { labels[c] = t; };
    const struct {
        int command;
        const char* current;
        const char *left, *right, *main;
    } quarter[] = {
        {1590, "2/28/1993", "January '93", "March '93", "February '93"},  // the day clamps
        {1591, "2/28/1994", "January '94", "March '94", "February '94"},
        {1589, "1/28/1994", "December '93", "February '94", "January '94"},
        {1588, "1/28/1993", "December '92", "February '93", "January '93"},
    };
    for (const auto& c : quarter) {
        view->command(c.command);
        EXPECT_EQ(view->current_date_text(), c.current) << c.command;
        EXPECT_EQ(caption(grid(*view, 700)), c.left) << c.command;
        EXPECT_EQ(caption(grid(*view, 701)), c.right) << c.command;
        EXPECT_EQ(caption(grid(*view, 702)), c.main) << c.command;
    }
    EXPECT_TRUE(labels.empty()) << "the Quarter view keeps the month texts";

    view->switch_view(int(ViewMode::Year));
    // On entering the Year view the container sends texts for all four commands: 1588 and 1591 for
    // years, 1589 and 1590 for months.
    EXPECT_EQ(labels[1590], "Next Month");
    EXPECT_EQ(labels[1589], "Previous Month");
    EXPECT_EQ(labels[1591], "Next Year");
    EXPECT_EQ(labels[1588], "Previous Year");
    view->command(1590);
    view->command(1589);
    EXPECT_EQ(view->current_date_text(), "1/28/1993") << "the month keys do nothing";
    view->command(1591);
    EXPECT_EQ(view->current_date_text(), "1/28/1994");
    // Grid ids run from 400 for January to 411 for December, so this caption also shows that the
    // whole year moved.
    EXPECT_EQ(caption(grid(*view, 411)), "December '94");
    // Two steps back from 1994 lead to 1992.
    view->command(1588);
    view->command(1588);
    EXPECT_EQ(caption(grid(*view, 400)), "January '92");
}

TEST_F(QuarterYear, YearMarksEveryOccurrenceTouchingTheYearOfEveryResource) {
    state.start_at(D(12, 5, 1993));
    // Only the user is selected, yet the Hall's Event is expected below: the Year view's passes
    // come from the res set, not from the selection.
    state.selected_resources = {kUser};
    add(task(kSchedule, D(30, 1, 1993), D(2, 2, 1993), "Across the month's end"), {kUser});
    // Starts in the year before, so only its days 1 to 3 of January are marked.
    add(task(kEvent, D(28, 12, 1992), D(3, 1, 1993), "Over New Year"), {kUser});
    // Mondays up to March 22. February 1 is one of them and also lies in the long Schedule, hence
    // 1 | 2 = 3 there.
    TaskRecord weekly = task(kToDo, D(2, 11, 1992), D(2, 11, 1992), "Weekly since 1992");
    weekly.flags = TaskRecord::kFlagRepeats;
    weekly.repeat_param = 2;  // Mondays
    weekly.repeat_first = D(2, 11, 1992);
    weekly.repeat_last = D(22, 3, 1993);
    add(weekly, {kUser});
    add(task(kEvent, D(9, 7, 1993), D(9, 7, 1993), "Hall's fair"), {kHall});
    add(task(kSchedule, D(1, 1, 1994), D(1, 1, 1994), "Next year"), {kUser});
    // Dates no calendar has: marked nowhere, and nothing breaks.
    add(task(kSchedule, D(31, 2, 1993), D(31, 2, 1993), "No such day"), {kUser});
    // The stop, April 3, is a real date, but one bad end drops the whole occurrence, so April
    // stays empty.
    add(task(kSchedule, D(0, 4, 1993), D(3, 4, 1993), "Day zero"), {kUser});
    auto view = open_view(int(ViewMode::Year), {1280, 800});
    ASSERT_NE(view->year_view(), nullptr);
    const char* const want[12] = {
        "1:4,2:4,3:4,4:2,11:2,18:2,25:2,30:1,31:1",
        "1:3,2:1,8:2,15:2,22:2",
        "1:2,8:2,15:2,22:2",
        "",
        "",
        "",
        "9:4",  // the Hall's Event with the user's bits: the Year view covers everyone
        "",
        "",
        "",
        "",
        ""};
    for (int m = 0; m < 12; ++m) {
        const CalendarWnd* g = grid(*view, 400 + m);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->month(), m + 1);
        EXPECT_EQ(g->year(), 1993);
        // The highlight bit together with 0x100, the style the Year grids carry.
        EXPECT_EQ(g->style(), 2 | 0x100);
        EXPECT_EQ(g->marks_text(), want[m]) << "month " << m + 1;
    }
    testing::save_grab(view.get(), "year_1993");
    // "&Resources" has no effect here; "&Self" off takes every mark away.
    view->set_resource_filter(show::kOwn);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid(*view, 406)->marks_text(), "9:4");
    view->set_resource_filter(show::kOthers);
    QCoreApplication::processEvents();
    // Every Year pass uses the user's own bits, so a filter that leaves only the others' bits
    // hides the Hall's Event too.
    for (int m = 0; m < 12; ++m) EXPECT_EQ(grid(*view, 400 + m)->marks_text(), "") << m + 1;
}

TEST_F(QuarterYear, YearGridsShareTheViewsFontsAndComeAndGoWithTheView) {
    auto view = open_view(int(ViewMode::Year), {1280, 800});
    YearView* year = view->year_view();
    // Asserted first because the lines below go through this pointer.
    ASSERT_NE(year, nullptr);
    // Cells of 320 × 266; grid 5 (June) in the second row, second column.
    EXPECT_EQ(grid(*view, 405)->geometry(), QRect(322, 268, 316, 262));
    // The size is that of one grid, not of its cell, and 0x102 is the grids' style. One set built
    // for these values serves all twelve, as they are equally large.
    const GridFonts want = build_grid_fonts(QRect(0, 0, 316, 262), 0x102, state.look);
    EXPECT_EQ(year->fonts().day_number.pixelSize(), want.day_number.pixelSize());
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(grid(*view, 400 + i)->fonts().day_number, year->fonts().day_number);
        EXPECT_EQ(grid(*view, 400 + i)->fonts().caption, year->fonts().caption);
    }
    view->resize(1000, 600);
    EXPECT_EQ(grid(*view, 411)->fonts().day_number, view->year_view()->fonts().day_number);
    // Cells are now 1000 / 4 = 250 by 600 / 3 = 200. December is in the fourth column and third
    // row, so it starts at 750 + 2 and 400 + 2 and loses 4 pixels each way.
    EXPECT_EQ(grid(*view, 411)->geometry(), QRect(752, 402, 246, 196));
    view->switch_view(int(ViewMode::Month));
    // Leaving the Year view removes it together with its grids, so pointers taken earlier must not
    // be used from here on; entering again makes new ones.
    EXPECT_EQ(view->year_view(), nullptr);
    EXPECT_EQ(grid(*view, 400), nullptr);
    view->switch_view(int(ViewMode::Year));
    EXPECT_NE(grid(*view, 400), nullptr);
}

TEST_F(QuarterYear, ANewCaptionFontReachesTheGridsOfBothViews) {
    auto view = open_view(int(ViewMode::Quarter));
    // Added after the view was filled, so it can show up only if the font change reads the marks
    // again.
    add(task(kToDo, D(6, 1, 1993), D(6, 1, 1993), "Read after the change"), {kUser});
    // The message is sent, not posted, so the fonts can be checked straight after the call without
    // running the event loop.
    auto change = [&] {
        QFont font(QStringLiteral("Courier"));
        font.setItalic(true);
        send_message(view.get(), msg::kFontChanged, 0, 0,
                     make_payload(FontElementValue{font, QColor(0, 0, 128)}));
    };
    change();
    EXPECT_TRUE(grid(*view, 702)->fonts().caption.italic());
    EXPECT_TRUE(grid(*view, 700)->fonts().caption.italic());
    EXPECT_EQ(grid(*view, 702)->marks_text(), "6:2") << "the shown view's marks are read again";
    view->switch_view(int(ViewMode::Year));
    // This view did not exist when the font changed; it gets the italic from the look kept in the
    // state.
    EXPECT_TRUE(view->year_view()->fonts().caption.italic());
    // Makes the look differ from the font about to be sent, so the second change has something to
    // alter.
    view->state().look.month_caption.setItalic(false);
    change();
    EXPECT_TRUE(grid(*view, 403)->fonts().caption.italic());
    EXPECT_EQ(grid(*view, 403)->fonts().caption, view->year_view()->fonts().caption);
}

TEST_F(QuarterYear, ASelectionClickRepaintsEveryGridShowingTheOldOrTheNewFrames) {
    state.start_at(D(12, 1, 1993));
    auto view = open_view(int(ViewMode::Quarter));
    PaintCounter counter;
    CalendarWnd *dec = grid(*view, 700), *feb = grid(*view, 701), *jan = grid(*view, 702);
    for (CalendarWnd* g : {dec, feb, jan}) g->installEventFilter(&counter);
    QCoreApplication::processEvents();  // the first paints of the shown grids
    // Drops the paints caused by showing the grids, so that only those due to the click are
    // counted.
    counter.paints.clear();
    // The selection leaves January for December: both repaint, February does not.
    QTest::mouseClick(dec, Qt::LeftButton, {}, centre_of_day(*dec, 28));
    EXPECT_EQ(view->selection_text(), "12/28/1992-12/28/1992");
    // A repaint may come as more than one paint event, so touched grids are checked for at least
    // one and untouched grids for exactly none.
    EXPECT_GE(counter.paints[dec], 1);
    EXPECT_GE(counter.paints[jan], 1);
    EXPECT_EQ(counter.paints[feb], 0);
    counter.paints.clear();
    // A right click in February sets the end there: December keeps the start and repaints.
    QTest::mouseClick(feb, Qt::RightButton, {}, centre_of_day(*feb, 3));
    EXPECT_EQ(view->selection_text(), "12/28/1992-2/3/1993");
    EXPECT_GE(counter.paints[feb], 1);
    EXPECT_GE(counter.paints[dec], 1);
    EXPECT_EQ(counter.paints[jan], 0) << "no frame was or is in January";

    // In the Year view, the twelve grids: only January and July repaint.
    view->switch_view(int(ViewMode::Year));
    CalendarWnd* july = grid(*view, 406);
    // The Year view has grids of its own, so the counter must be installed on them as well.
    for (int i = 0; i < 12; ++i) grid(*view, 400 + i)->installEventFilter(&counter);
    QCoreApplication::processEvents();
    counter.paints.clear();
    QTest::mouseClick(july, Qt::LeftButton, {}, centre_of_day(*july, 14));
    // The start moves to July; the end, now before it, follows.
    EXPECT_EQ(view->selection_text(), "7/14/1993-7/14/1993");
    for (int i = 0; i < 12; ++i) {
        // The old selection ran from December 28, 1992, which no grid of 1993 shows, to February
        // 3, so February is the only grid that loses a frame.
        const bool touched = i == 6 || i == 1;  // the new start in July, the old end in February
        EXPECT_EQ(counter.paints[grid(*view, 400 + i)] > 0, touched) << "month " << i + 1;
    }
}

TEST_F(QuarterYear, MarksTheFilterHidesAreNotDrawn) {
    // A day with the user's Schedule and a Resource's ToDo: with "Self" off the ToDo's
    // triangle stays and the Schedule's fill goes.
    DayMarks marks{};
    // Two bits from different owners on one day, so each filter can hide one and leave the other.
    marks[10] = show::kOwnSchedule | show::kOtherToDo;
    MonthPicture m;
    m.month = 2;
    m.year = 1993;
    m.style = grid_style::kSmall;
    m.highlight = false;
    // The picture only points at the marks, which must stay alive while it is painted.
    m.marks = &marks;
    m.look = state.look;
    const QRect area(0, 0, 350, 300);
    const QPoint middle =
        day_cell(grid_geometry(area, m.style), 10, first_weekday_of(2, 1993)).center();
    for (uint8_t filter : {show::kAll, show::kOthers, show::kOwn}) {
        m.resource_filter = filter;
        QImage image(area.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        paint_month_grid(p, area, m);
        // Painting has to end before the image is read.
        p.end();
        // Samples the cell of day 10 four pixels above its centre, where the Schedule's fill
        // shows. Only the filter without the user's bits may leave another colour there.
        const bool filled = image.pixelColor(middle + QPoint(0, -4)) == state.look.schedule_colour;
        EXPECT_EQ(filled, filter != show::kOthers) << int(filter);
    }
}

TEST_F(QuarterYear, OnePassCoversEveryMonthOfTheSpan) {
    // An Event over three months marks all of them; an occurrence of a day-long ToDo each of
    // its months' days; a span over the year's end continues into January.
    add(task(kEvent, D(20, 11, 1993), D(5, 1, 1994), "Long"), {kBob});
    // Calls the scan directly with Bob as a pass for others, so neither the selection nor the res
    // set matters. The result is indexed by month of the span and then by day.
    const std::vector<DayMarks> marks =
        collect_marks(state, MonthSpan{11, 1993, 3}, {{kBob, false}}, false);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0][19], 0);
    EXPECT_EQ(marks[0][20], show::kOtherEvent);
    EXPECT_EQ(marks[0][30], show::kOtherEvent);
    EXPECT_EQ(marks[0][31], 0) << "November has no 31st";
    for (int d = 1; d <= 31; ++d) EXPECT_EQ(marks[1][d], show::kOtherEvent) << d;
    EXPECT_EQ(marks[2][5], show::kOtherEvent);
    EXPECT_EQ(marks[2][6], 0);
    // Days start at 1, so the first slot of each month must stay unused.
    EXPECT_EQ(marks[0][0] | marks[1][0] | marks[2][0], 0);
}

TEST(WrapText, BlanksWhereALineBreaksMakeNoLineOfTheirOwn) {
    // Qt needs an application object before fonts can be measured.
    testing::app();
    QImage image(300, 200, QImage::Format_RGB32);
    QPainter p(&image);
    QFont font;
    font.setPixelSize(20);
    // Measured for the image that is painted on, so the widths agree with those the wrapping
    // finds.
    const QFontMetrics fm(font, &image);
    // The height of one line as the expected results count it; each case multiplies it by its
    // number of lines.
    const int line = fm.boundingRect(QStringLiteral("X")).height();
    // With 2 pixels to spare this width holds a single "10" but not "10 10", so any extra line
    // must come from the way blanks are treated.
    const int ten = fm.horizontalAdvance(QStringLiteral("10"));
    const struct {
        const char* text;
        int width;
        int lines;
        bool all;
    } cases[] = {
        {" 10 ", ten + 2, 1, true},  // a day number's padding does not push it off its cell
        {"10 ", ten + 2, 1, true},
        {"10 10", ten + 2, 2, true},  // words still break as before
        {"10 \n10", 200, 2, true},    // and a line feed still ends a line
    };
    for (const auto& c : cases) {
        const WrapResult r =
            wrap_text(p, font, QString::fromLatin1(c.text), QRect(0, 0, c.width, line * 3 + 1),
                      wrap_mode::kRight | wrap_mode::kMeasure);
        EXPECT_EQ(r.height, c.lines * line) << c.text;
        EXPECT_EQ(r.all_drawn, c.all) << c.text;
    }
}

TEST(YearTexts, TheOutOfMemoryTextReadsOnTwoLines) {
    // The line feed belongs to the stored text, so the message box shows two lines without
    // composing them.
    EXPECT_EQ(load_string(2047),
              "Insufficient memory to load Activities in Year calendar.\n"
              "Activities will not be shown.");
}

}  // namespace
}  // namespace varnola
