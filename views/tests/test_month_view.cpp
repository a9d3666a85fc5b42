// The Month view on a small calendar: what it lists where, the limit, navigation, the drop
// of an Activity icon, the press-and-hold popup and private descriptions.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialog>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <set>

#include "platform/string_table.h"
#include "dates/caldate.h"
#include "store/visible_description.h"
#include "views/activity_drag.h"
#include "views/month/calendar_wnd.h"
#include "views/tests/view_fixture.h"
#include "views/vcr_tool_wnd.h"
#include "views/view_container.h"

namespace varnola {
namespace {

using testing::D;
using testing::kBob;
using testing::kRoom;
using testing::kUser;
using testing::task;

// Fixture tests write records into a calendar store, set the chosen resources and the current date
// in the shared state, then open a ViewContainer whose grid loads them. From there they drive it
// with numbered commands, posted messages or synthetic mouse and key events. Posted work needs a
// processEvents call before its result can be read. Results are mostly compared as text, such as
// "12: Taxes", not as pixels. The popup and navigation bar tests depend on real elapsed time, so
// their waits must stay on the right side of the timers. The bar tests use no fixture and call
// testing::app() themselves.
constexpr uint8_t kToDo = TaskRecord::kKindToDo;
constexpr uint8_t kSchedule = TaskRecord::kKindSchedule;
constexpr uint8_t kEvent = TaskRecord::kKindEvent;

class MonthView : public testing::ViewFixture {
  protected:
    // Shows the container and waits until it is exposed, so that the grid has its real size before
    // a test computes cell positions or sends clicks. Tests set up records and state before
    // calling this, because the first load happens while the view opens.
    std::unique_ptr<ViewContainer> open_view(QSize size = {800, 560}) {
        auto v = std::make_unique<ViewContainer>(state);
        v->resize(size);
        v->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(v.get()));
        return v;
    }
    // Finds the cell with the same grid_geometry and day_cell functions that the geometry tests
    // use, from the grid's present size, style and month. The point is in the grid's own
    // coordinates and goes stale once the view is resized or another month is shown.
    QPoint centre_of_day(const CalendarWnd& grid, int day) {
        const GridGeometry g = grid_geometry(grid.rect(), grid.style());
        return day_cell(g, day, first_weekday_of(grid.month(), grid.year())).center();
    }
};

// The expected list is not written out by hand but built from a direct scan of the store, so the
// test compares two routes to the same records. Multisets are used because one day may hold equal
// texts, and an entry listed twice must count as a difference.
TEST_F(MonthView, ListsTheStoredOccurrencesOfTheMonthInTheirCells) {
    add(task(kSchedule, D(3, 2, 1993), D(3, 2, 1993), "Board meeting"), {kUser});
    add(task(kToDo, D(12, 2, 1993), D(12, 2, 1993), "Taxes & \tforms"), {kUser});
    add(task(kEvent, D(30, 1, 1993), D(2, 2, 1993), "Trade fair"), {kUser});
    // The weekly rule should put an entry on each Monday of the month: 1 February 1993 is a
    // Monday, so on the 1st, 8th, 15th and 22nd. The checks below name the first and the last of
    // them.
    TaskRecord weekly = task(kSchedule, D(1, 1, 1993), D(1, 1, 1993), "Weekly review");
    weekly.flags = TaskRecord::kFlagRepeats;
    weekly.repeat_kind = 1;
    weekly.repeat_param = 2;  // Mondays
    weekly.repeat_first = D(1, 1, 1993);
    weekly.repeat_last = D(31, 12, 1993);
    add(weekly, {kUser});
    add(task(kSchedule, D(15, 2, 1993), D(15, 2, 1993), "Room booked"), {kRoom});
    add(task(kSchedule, D(16, 2, 1993), D(16, 2, 1993), "Not selected"), {kBob});
    add(task(kSchedule, D(16, 3, 1993), D(16, 3, 1993), "Next month"), {kUser});
    state.selected_resources = {kUser, kRoom};
    state.current = D(10, 2, 1993);
    auto view = open_view();

    // What the store holds for the user and the Room in February, scanned directly.
    std::multiset<std::string> want;
    // An activity can turn up in the scans of both resources. Group and start date together form
    // the key: the group alone would merge the separate days of a repeating activity, the date
    // alone would merge unrelated activities of one day.
    std::set<std::pair<uint32_t, uint32_t>> seen;
    for (uint32_t r : {kUser, kRoom}) {
        scan_activities(ctx, r, 23, D(1, 2, 1993), D(28, 2, 1993), [&](const TaskRecord& t) {
            if (!seen.insert({t.group, date_value(t.start_date)}).second) return 1;
            // The scan also delivers activities that merely reach into February, such as the fair
            // of 30 January to 2 February. The grid lists an activity on its start day, so those
            // must not enter the expected list.
            if (t.start_date.month == 2)
                want.insert(std::to_string(t.start_date.day) + ": " + t.description);
            return 1;
        });
    }
    const QStringList got_list = view->month_grid()->visible_texts();
    std::multiset<std::string> got;
    for (const QString& s : got_list) got.insert(s.toStdString());
    EXPECT_EQ(got, want);
    // Comparing the two lists alone would also succeed if both were empty. These named entries
    // make sure that the repeating, the Room's and the specially spelled activity really arrived.
    EXPECT_TRUE(got.count("1: Weekly review") && got.count("22: Weekly review"))
        << got_list.join(" | ").toStdString();
    EXPECT_TRUE(got.count("15: Room booked"));
    // The ampersand and the tab must come back unchanged, neither taken as a shortcut mark nor
    // turned into a blank.
    EXPECT_TRUE(got.count("12: Taxes & \tforms"));
    EXPECT_FALSE(got.count("16: Not selected"));
    // The fair began in January: loaded, but listed on no day of February.
    EXPECT_EQ(view->month_grid()->entry_count(), int(got.size()) + 1);
    testing::save_grab(view.get(), "month_view_list");
}

// One activity held by two selected resources becomes a single entry whose show_bits combine both
// sides. Since either bit is enough, the entry stays visible when the filter changes from the
// user's own activities to those of others.
TEST_F(MonthView, AnActivityOfTheUserAndASelectedResourceStaysWithSelfAlone) {
    add(task(kSchedule, D(8, 2, 1993), D(8, 2, 1993), "Shared"), {kUser, kRoom});
    state.selected_resources = {kUser, kRoom};
    state.current = D(1, 2, 1993);
    state.resource_filter = show::kOwn;
    auto view = open_view();
    ASSERT_EQ(view->month_grid()->entry_count(), 1);
    EXPECT_EQ(view->month_grid()->data().entries[0].show_bits,
              show::kOwnSchedule | show::kOtherSchedule);
    EXPECT_EQ(view->month_grid()->visible_texts(), QStringList{"8: Shared"});
    view->set_resource_filter(show::kOthers);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->month_grid()->visible_texts(), QStringList{"8: Shared"});
}

TEST_F(MonthView, ListsAtMost511AndSaysSoOncePerMonthShown) {
    ActivityDraft d{task(kToDo, D(4, 2, 1993), D(4, 2, 1993), "many"), {}};
    std::vector<uint32_t> ids(500, kUser);
    ASSERT_TRUE(add_activity(ctx, d, ids));  // 500 copies of one group
    // One group is one entry; separate groups are separate entries.
    for (int i = 0; i < 520; ++i)
        add(task(kToDo, D(5, 2, 1993), D(5, 2, 1993), "todo " + std::to_string(i)),
            {i % 2 ? kUser : kRoom});
    state.selected_resources = {kUser, kRoom};
    state.current = D(1, 2, 1993);
    // Drops whatever was prompted during the setup, so that the counts below cover only what the
    // view itself reports.
    prompts.clear();
    auto view = open_view();
    EXPECT_EQ(view->month_grid()->entry_count(), 511);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().prompt.text,
              "Month Calendar can list at most 511 Activities.\nLimit has been reached.\n"
              "Extra Activities will be ignored.");
    // Reloads of the same month (after every change, and the start's several loads) do not
    // say it again; the month shown anew does.
    post_message(view.get(), msg::kReloadAll);
    QCoreApplication::processEvents();
    post_message(view.get(), msg::kReloadAll);
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.shown().size(), 1u);
    view->command(1590);  // next month: below the limit
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.shown().size(), 1u);
    view->command(1589);
    QCoreApplication::processEvents();
    // February is shown anew after the visit to March, so the message comes a second time: one
    // prompt from opening the view and one from the return.
    EXPECT_EQ(prompts.shown().size(), 2u);
}

// The clamped day becomes the new current day and the original one is not remembered: 31 January
// goes to 28 February, and the next step gives 28 March, not the 31st.
TEST_F(MonthView, NextMonthClampsTheDayAndKeepsTheGoToLabels) {
    state.start_at(D(31, 1, 1993));
    auto view = open_view();
    int relabels = 0;
    // Counts each request to change a menu text. The count must still be zero after the switch to
    // the Quarter view.
    view->relabel = [&](int, const QString&) { ++relabels; };
    view->command(1590);
    EXPECT_EQ(view->current_date_text(), "2/28/1993");
    EXPECT_EQ(view->month_grid()->shown_month_text(), "2/1993");
    view->command(1590);
    EXPECT_EQ(view->current_date_text(), "3/28/1993");
    // 1588 goes back a year, 1591 forward a year and 1589 back a month, so the date runs from
    // 3/28/1993 to 3/28/1992, back to 3/28/1993 and then to 2/28/1993.
    view->command(1588);
    EXPECT_EQ(view->current_date_text(), "3/28/1992");
    view->command(1591);
    view->command(1589);
    EXPECT_EQ(view->current_date_text(), "2/28/1993");
    view->command(1508);  // to the Quarter view: the Go To items keep their texts
    QCoreApplication::processEvents();
    EXPECT_EQ(view->view_mode(), 4);
    EXPECT_EQ(relabels, 0);
    view->command(1504);
    // Command 1504 brings back the date given to start_at, with the day 31 that the clamping had
    // lost. The selection still holds that date because month and year steps do not touch it.
    EXPECT_EQ(view->current_date_text(), "1/31/1993");
    EXPECT_EQ(view->selection_text(), "1/31/1993-1/31/1993");
}

// Follows a drop from the icon through the date block to the prepared record, then checks the
// encoded bytes. Fixed offsets are used on purpose: a field that moves within the record fails
// here even if its value is right.
TEST_F(MonthView, DraggingTheToDoIconOntoADayPreparesAToDoForTheUser) {
    state.current = D(3, 2, 1993);
    state.time_granularity = 15;
    auto view = open_view();
    QWidget icon;
    icon.setObjectName("2281");
    icon.setGeometry(900, 10, 35, 32);
    icon.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&icon));
    // The drag only reports a block and a kind. This callback hands them to the view, so
    // prepared() stays empty until a release has hit a target.
    ActivityIconDrag drag(
        &icon, [&](const DateDropBlock& b, NewKind k) { view->prepare_from_block(b, k); });

    CalendarWnd* grid = view->month_grid();
    const QPoint day12 = grid->mapToGlobal(centre_of_day(*grid, 12));
    // A release over no target prepares nothing.
    QTest::mousePress(&icon, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&icon, Qt::LeftButton, {}, icon.mapFromGlobal(QPoint(850, 5)));
    EXPECT_FALSE(view->prepared().has_value());

    QTest::mousePress(&icon, Qt::LeftButton, {}, QPoint(5, 5));
    // The pressed icon goes on receiving the mouse events, so the grid's point is turned into a
    // screen position and then into the icon's coordinates, although it lies far outside the icon.
    QTest::mouseMove(&icon, icon.mapFromGlobal(day12));
    QTest::mouseRelease(&icon, Qt::LeftButton, {}, icon.mapFromGlobal(day12));
    ASSERT_TRUE(view->prepared().has_value());
    EXPECT_EQ(view->prepared()->resources, std::vector<uint32_t>{kUser});
    const TaskRecord::Bytes b = encode_task(view->prepared()->record);
    EXPECT_EQ(b[34], 1);  // ToDo
    // Day and month take one byte each and the year two, low byte first: 0xC9, 0x07 is 0x07C9,
    // which is 1993.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 139, b.begin() + 143),
              (std::vector<uint8_t>{12, 2, 0xC9, 0x07}));  // 12 February 1993
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 135, b.begin() + 139),
              (std::vector<uint8_t>{0, 0, 9, 0}));  // default start 9:00
    // The stop time is one hour after the start. In these four bytes the hour is the third, with
    // the minutes before it.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 143, b.begin() + 147),
              (std::vector<uint8_t>{0, 0, 10, 0}));
    // The 15 put into state.time_granularity above, stored as four bytes with the lowest first.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 153, b.begin() + 157),
              (std::vector<uint8_t>{15, 0, 0, 0}));  // TIMEGRANULARITY
    EXPECT_EQ(b[194], 4);
    // Read as a C string, so the encoded name must end with a zero byte within its field.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[159])), "Bond");
    EXPECT_EQ(b[151], 'B');
    EXPECT_EQ(b[196], 1);
    // Weekdays count from Sunday as 1, which makes Friday 6. The weekly rule in the first test
    // uses the same count, with 2 for Monday.
    EXPECT_EQ(b[197], 6);  // 12 February 1993 is a Friday
    EXPECT_EQ(view->prepared()->record.assigner, kUser);
    EXPECT_EQ(view->prepared()->record.resource, kUser);
}

// Calls prepare_new_activity directly, without a view. Work starting at 23:30 plus the default
// hour gives 0:30, so the date has to move on as well, and from 28 February 1993 it must also
// cross into March.
TEST_F(MonthView, PreparedStopTimeAfterElevenAtNightIsOnTheNextDay) {
    state.config.work_from = ClockTime{0, 30, 23, 0};
    state.config.dialog_defaults = UserConfigRecord::kDialogNewPrivate;
    const PreparedActivity p =
        prepare_new_activity(DateDropBlock::whole_day(D(28, 2, 1993)), NewKind::Schedule, state);
    EXPECT_EQ(p.record.stop_time, (ClockTime{0, 30, 0, 0}));
    EXPECT_EQ(date_value(p.record.stop_date), date_value(D(1, 3, 1993)));
    EXPECT_EQ(p.record.flags, 12);
    EXPECT_EQ(p.record.kind, kSchedule);
    EXPECT_EQ(p.record.alarm_setting, 0u);
    EXPECT_EQ(p.record.alarm_unit, 1);
}

TEST_F(MonthView, HoldingTheButtonOnADayOpensItsPopupAfterHalfASecond) {
    add(task(kToDo, D(9, 2, 1993), D(9, 2, 1993), "Buy milk"), {kUser});
    add(task(kSchedule, D(9, 2, 1993), D(9, 2, 1993), "Dentist", 14), {kUser});
    // These four touch 9 February in different ways, which decides the times the popup prints.
    // Visit ends that day and shows only its stop, Course begins that day and shows only its
    // start, while Trip and Conference run through it and show no time.
    add(task(kEvent, D(8, 2, 1993), D(11, 2, 1993), "Conference"), {kUser});
    add(task(kSchedule, D(8, 2, 1993), D(10, 2, 1993), "Trip"), {kUser});
    add(task(kSchedule, D(9, 2, 1993), D(12, 2, 1993), "Course"), {kUser});
    add(task(kSchedule, D(6, 2, 1993), D(9, 2, 1993), "Visit"), {kUser});
    add(task(kSchedule, D(9, 2, 1993), D(9, 2, 1993), "Room only"), {kRoom});
    state.current = D(1, 2, 1993);
    state.selected_resources = {kUser, kRoom};
    auto view = open_view();
    CalendarWnd* grid = view->month_grid();
    const QPoint day9 = centre_of_day(*grid, 9);

    QTest::mousePress(grid, Qt::LeftButton, {}, day9);
    // Released after 400 ms, short of the half second. The further 300 ms carry the test past the
    // moment the popup would have opened, which proves that the release cancels it and not merely
    // that it was still pending.
    QTest::qWait(400);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, day9);
    QTest::qWait(300);
    EXPECT_EQ(view->day_box(), nullptr);

    QTest::mousePress(grid, Qt::LeftButton, {}, day9);
    QTest::qWait(600);
    ASSERT_NE(view->day_box(), nullptr);
    // In the order of their start dates; the Room's Schedule comes with the user's own
    // because the user assigned it (type filter 0x10).
    const QStringList want = {".... -  10:30AM Visit",      "Trip",
                              "<EVENT> Conference",         "<TODO> Buy milk",
                              "  9:00AM - .... Course",     "  9:00AM -  10:30AM Room only",
                              "  2:00PM -   3:30PM Dentist"};
    // The order is not that of adding: Trip was added after Conference but comes before it, both
    // starting on the 8th, and Dentist, added second, comes last because it starts at 2 PM.
    EXPECT_EQ(view->day_box()->texts(), want);
    testing::save_grab(view->day_box(), "day_box");
    view->day_box()->close();
}

TEST_F(MonthView, AnotherUsersPrivateDescriptionIsHidden) {
    TaskRecord secret = task(kSchedule, D(4, 2, 1993), D(4, 2, 1993), "Secret");
    secret.flags = TaskRecord::kFlagPrivate;
    // A copy of the context with only the user changed lets Bob add the activity, so it belongs to
    // someone else from the viewer's side. It is given to the Room, which the viewer has selected,
    // and would otherwise be listed in full.
    ActivityContext bob = ctx;
    bob.user = kBob;
    ActivityDraft d{secret, {}};
    ASSERT_TRUE(add_activity(bob, d, {kRoom}));
    TaskRecord mine = task(kSchedule, D(5, 2, 1993), D(5, 2, 1993), "My own secret");
    mine.flags = TaskRecord::kFlagPrivate;
    add(mine, {kUser});
    state.selected_resources = {kUser, kRoom};
    state.current = D(1, 2, 1993);
    auto view = open_view();
    // The entry keeps its place on the 4th and only its description is replaced by string 616. The
    // private flag does not hide the user's own text.
    EXPECT_EQ(view->month_grid()->visible_texts(),
              (QStringList{"4: " + QString::fromStdString(load_string(616)), "5: My own secret"}));
}

TEST_F(MonthView, PopupKeysCopyCutAndPasteThroughTheClipboard) {
    // The rest of the record files, so that the folder is a calendar: a block naming a folder
    // that is none is refused.
    for (int f : {kResFile, kStatusFile, kConfigFile, kMailFile})
        ASSERT_EQ(store.set_create(calendar_file_def(f, dir)), 0);
    const uint32_t serial =
        add(task(kSchedule, D(9, 2, 1993), D(10, 2, 1993), "Workshop"), {kUser});
    state.current = D(1, 2, 1993);
    auto view = open_view();
    DayBoxEntry entry;
    // Only the serial is filled in, since that is enough for the actions to find the activity. The
    // date passed along matters for Paste, where it names the day that receives the copy.
    entry.serial = serial;
    view->day_box_chosen(entry, DayBoxAction::Copy, D(9, 2, 1993));
    view->day_box_chosen(entry, DayBoxAction::Paste, D(20, 2, 1993));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->month_grid()->visible_texts(), (QStringList{"9: Workshop", "20: Workshop"}));
    // Cutting the original after the paste shows that the copy is a record of its own: the entry
    // of the 20th remains.
    view->day_box_chosen(entry, DayBoxAction::Cut, D(9, 2, 1993));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->month_grid()->visible_texts(), QStringList{"20: Workshop"});
    // The pasted copy runs two days, as the original did.
    std::vector<DayBoxEntry> day21;
    // The grid lists an activity on its first day only, so its texts cannot show the length of the
    // copy. The popup's entries for the 21st can: a copy from the 20th to the 21st must appear
    // there as begun earlier and ending that day.
    ASSERT_TRUE(load_day_box(view->state(), D(21, 2, 1993), day21));
    ASSERT_EQ(day21.size(), 1u);
    // Compared with the whole mask and not with zero, so that every bit in it has to be set.
    EXPECT_EQ(day21[0].type & DayBoxEntry::kBeganEarlierEndsHere,
              DayBoxEntry::kBeganEarlierEndsHere);
}

TEST_F(MonthView, DamagedDatesAndCrowdedDaysAreShownWithinTheLimits) {
    // Records as a damaged file may hold them: no real date, a month 13, a year 0.
    ASSERT_EQ(store.set_open(calendar_file_def(kTasksFile, dir)), 0);
    // The records are written straight into the file, past add_activity, and rec_add runs between
    // lock_on and lock_release. The file is closed again before the ordinary add below.
    ASSERT_EQ(store.lock_on(), 0);
    uint32_t serial = 9000;
    for (CalDate bad : {D(31, 2, 1993), D(0, 2, 1993), D(5, 13, 1993), D(255, 255, -1)}) {
        TaskRecord r = task(kSchedule, bad, bad, "bad date");
        r.serial = serial++;
        // The serial has already been advanced, so the first record gets serial 9000 and group
        // 9001, the second 9001 and 9002. Each has a group of its own and none can drop out as a
        // copy of another.
        r.group = serial;
        r.resource = r.assigner = kUser;
        const TaskRecord::Bytes b = encode_task(r);
        ASSERT_EQ(store.rec_add(kTasksFile, b.data()), 0);
    }
    ASSERT_EQ(store.lock_release(), 0);
    ASSERT_EQ(store.set_close(calendar_file_def(kTasksFile, dir)), 0);
    // A good record on the last day of the month shows that the bad ones do not stop the load. Its
    // 99 ampersands must all survive, though Qt can read that character as a shortcut mark.
    add(task(kToDo, D(28, 2, 1993), D(28, 2, 1993), std::string(99, '&')), {kUser});
    state.current = D(1, 2, 1993);
    auto view = open_view(QSize(300, 240));
    QImage image(view->size(), QImage::Format_RGB32);
    // Forces a full paint at a small size with the overlong text present. The picture is not
    // examined; painting just has to finish.
    view->render(&image);
    const QStringList texts = view->month_grid()->visible_texts();
    EXPECT_EQ(texts, QStringList{"28: " + QString(99, '&')});
    // The hit test never names a day that is not one.
    for (int x = -5; x < 300; x += 7)
        for (int y = -5; y < 240; y += 7)
            if (auto d = view->month_grid()->day_at(QPoint(x, y))) {
                EXPECT_TRUE(is_valid_date(*d));
            }
}

TEST_F(MonthView, TheGridHidesWhenTooSmallForItsDayNumbers) {
    auto view = open_view(QSize(800, 560));
    EXPECT_TRUE(view->month_grid()->isVisible());
    view->resize(30, 60);  // the grid is 10 pixels wide
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->month_grid()->isVisible());
    // The grid must come back once there is room, so its visibility has to be decided anew at each
    // resize.
    view->resize(640, 400);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->month_grid()->isVisible());
}

TEST_F(MonthView, CtrlInsertPutsTheMonthPictureOnTheClipboard) {
    add(task(kSchedule, D(3, 2, 1993), D(3, 2, 1993), "Pictured"), {kUser});
    state.current = D(1, 2, 1993);
    auto view = open_view();
    // Emptied first, so that what is found afterwards can only come from the key press.
    QApplication::clipboard()->clear();
    QTest::keyClick(view->month_grid(), Qt::Key_Insert, Qt::ControlModifier);
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    const QByteArray svg = mime->data("image/svg+xml");
    EXPECT_TRUE(svg.contains("<svg")) << svg.left(200).toStdString();
    // The caption is searched for as plain characters, so the SVG has to keep its text as text and
    // not as outlines.
    EXPECT_TRUE(svg.contains("February '93"));
    const QImage png = qvariant_cast<QImage>(mime->imageData());
    // The bitmap has the grid's size pixel for pixel. A missing image would give a null QImage of
    // size 0 x 0 and fail here too.
    EXPECT_EQ(png.size(), view->month_grid()->size());
}

// The left button sets the start of the selection and the right button its end, and the end never
// comes to lie before the start. Each step builds on the selection left by the one before, so the
// clicks cannot be reordered.
TEST_F(MonthView, ClicksSetTheCurrentDateAndTheSelection) {
    state.start_at(D(10, 12, 1992));
    auto view = open_view();
    CalendarWnd* grid = view->month_grid();
    // The cell is looked up anew for each click, because the commands in between change the month
    // and with it the column in which a day stands.
    auto click = [&](int day, Qt::MouseButton b) {
        QTest::mouseClick(grid, b, {}, centre_of_day(*grid, day));
    };
    click(28, Qt::LeftButton);  // start and end were equal: the end moves along
    EXPECT_EQ(view->selection_text(), "12/28/1992-12/28/1992");
    view->command(1590);
    EXPECT_EQ(view->current_date_text(), "1/28/1993");
    click(2, Qt::RightButton);  // an end in the next year is kept
    EXPECT_EQ(view->selection_text(), "12/28/1992-1/2/1993");
    EXPECT_EQ(view->current_date_text(), "1/2/1993");
    view->command(1589);
    click(20, Qt::RightButton);  // an end before the start becomes the start
    EXPECT_EQ(view->selection_text(), "12/28/1992-12/28/1992");
    click(5, Qt::LeftButton);
    EXPECT_EQ(view->selection_text(), "12/5/1992-12/5/1992");
    click(9, Qt::RightButton);
    click(7, Qt::LeftButton);  // start and end differ: only the start moves
    EXPECT_EQ(view->selection_text(), "12/7/1992-12/9/1992");
}

// The marks are indexed by the day itself, so entry 30 is the 30th. An activity marks each day it
// covers, cut off at the ends of the month: 30 January to 2 February gives 30 and 31 in one month,
// 1 and 2 in the other.
TEST_F(MonthView, DayMarksOfASmallGridCoverEveryDayAnOccurrenceTouches) {
    add(task(kSchedule, D(30, 1, 1993), D(2, 2, 1993), "Across"), {kUser});
    add(task(kToDo, D(16, 2, 1993), D(16, 2, 1993), "Room todo"), {kRoom});
    add(task(kEvent, D(27, 2, 1993), D(3, 3, 1993), "Into March"), {kUser});
    add(task(kToDo | TaskRecord::kKindDone, D(5, 2, 1993), D(5, 2, 1993), "Done"), {kUser});
    state.selected_resources = {kUser, kRoom};
    const DayMarks jan = build_day_marks(state, 1, 1993);
    EXPECT_EQ(jan[30], show::kOwnSchedule);
    EXPECT_EQ(jan[31], show::kOwnSchedule);
    EXPECT_EQ(jan[29], 0);
    const DayMarks feb = build_day_marks(state, 2, 1993);
    // Starts with all days unmarked. Comparing the whole array then also proves that no other day
    // got a mark.
    DayMarks want{};
    want[1] = want[2] = show::kOwnSchedule;
    // The user assigned the Room's ToDo: the user's pass marks it too (type filter 0x10).
    want[16] = show::kOtherToDo | show::kOwnToDo;
    want[27] = want[28] = show::kOwnEvent;
    want[5] = show::kOwnToDo;  // marks take the kinds 1, 2, 4 with or without Done
    EXPECT_EQ(feb, want);
}

// Both the day and the Shift key are needed. The first double click has the day without Shift, the
// second has Shift on the 13th, and only the third has both.
TEST_F(MonthView, AShiftDoubleClickOnACreditsDayOpensTheCreditsBox) {
    state.current = D(1, 2, 1993);
    auto view = open_view();
    CalendarWnd* grid = view->month_grid();
    QTest::mouseDClick(grid, Qt::LeftButton, {}, centre_of_day(*grid, 14));
    EXPECT_EQ(grid->findChild<QDialog*>("MAGICPROC"), nullptr);
    QTest::mouseDClick(grid, Qt::LeftButton, Qt::ShiftModifier, centre_of_day(*grid, 13));
    EXPECT_EQ(grid->findChild<QDialog*>("MAGICPROC"), nullptr);
    QTest::mouseDClick(grid, Qt::RightButton, Qt::ShiftModifier, centre_of_day(*grid, 14));
    // A QPointer turns null if the dialog is deleted while it closes. The last check can therefore
    // accept either a deleted or a hidden box without touching freed memory.
    QPointer<QDialog> box = grid->findChild<QDialog*>("MAGICPROC");
    ASSERT_NE(box.data(), nullptr);
    testing::save_grab(box, "credits_box");
    QTest::keyClick(box, Qt::Key_A);
    QCoreApplication::processEvents();
    EXPECT_TRUE(!box || !box->isVisible());
}

TEST_F(MonthView, TheContainerHandsOutTheSelectedResources) {
    state.selected_resources = {kUser, kRoom, kBob};
    auto view = open_view();
    MessageReply r = send_message_reply(view.get(), msg::kSelectedResources);
    // The pointer leads into the reply that r owns, so r has to live as long as ids is used. The
    // cast gives null if the payload is of another type, which the assertion catches.
    auto* ids =
        r.reply ? dynamic_cast<ValuePayload<std::vector<uint32_t>>*>(r.reply.get()) : nullptr;
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids->value, (std::vector<uint32_t>{kUser, kRoom, kBob}));
}

TEST(NavigationBar, AHeldButtonRepeatsAndAFloatingBarDragsAfterAMove) {
    testing::app();
    QWidget main_window;  // a fixed bar is a child of the main window
    // Declared after its parent so that it is destroyed first and takes itself off the parent's
    // list of children. In the reverse order the parent would delete an object that lives on the
    // stack.
    VcrToolWnd bar(false, &main_window);
    bar.add_standard_buttons();
    std::vector<int> commands;
    bar.on_command = [&](int c) { commands.push_back(c); };
    bar.resize(bar.sizeHint());
    main_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main_window));
    EXPECT_FALSE(bar.floating());
    EXPECT_EQ(bar.commands_text(), "1588,1589,1590,1591");
    const QPoint next = bar.cell_rect(2).center();
    QTest::mousePress(&bar, Qt::LeftButton, {}, next);
    EXPECT_EQ(commands, std::vector<int>{1590});  // at once
    // One and a half seconds lie between the first repeat, due after one second, and the second,
    // due after two. A wait close to either would make the count uncertain.
    QTest::qWait(1500);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, next);
    EXPECT_EQ(commands, (std::vector<int>{1590, 1590}));  // one repeat per second
    QTest::qWait(1100);
    EXPECT_EQ(commands.size(), 2u);  // released: no more

    // Moving off the cell ends the repeats.
    commands.clear();
    QTest::mousePress(&bar, Qt::LeftButton, {}, bar.cell_rect(0).center());
    QTest::mouseMove(&bar, bar.cell_rect(3).center());
    QTest::qWait(1200);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, bar.cell_rect(3).center());
    // The release over the last cell sends nothing either: only the cell that was pressed has
    // given its command, once.
    EXPECT_EQ(commands, std::vector<int>{1588});

    // The Chart view's zoom buttons go in at positions 2 and 3.
    bar.insert_button(1520, 2, QPixmap());
    bar.insert_button(1521, 3, QPixmap());
    EXPECT_EQ(bar.commands_text(), "1588,1589,1520,1521,1590,1591");
    bar.remove_button(1520);
    bar.remove_button(1521);
    // The buttons were removed by command number, not by position, which leaves the four standard
    // ones.
    EXPECT_EQ(send_message(&bar, VcrToolWnd::kCount), 4);
}

TEST(NavigationBar, TheStatusHelpGoesWhenThePointerLeavesTheButtons) {
    testing::app();
    VcrToolWnd bar(true);
    bar.add_standard_buttons();
    std::vector<int> hovered;
    bar.on_hover = [&](int c) { hovered.push_back(c); };
    bar.resize(bar.sizeHint());
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QTest::mouseMove(&bar, bar.cell_rect(1).center());
    // The leave event is sent by hand so that the test does not depend on the real pointer. The
    // bar then reports 0, meaning no button.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&bar, &leave);
    EXPECT_EQ(hovered, (std::vector<int>{1589, 0}));
}

// A floating bar cannot act at once as the fixed one does, because a press may be the start of a
// drag. It holds the command back for a short wait, and a move within it shifts the bar by the
// same distance: 100, 100 plus 20, 15 gives 120, 115.
TEST(NavigationBar, AFloatingBarMovedWithinItsWaitIsDraggedNotPressed) {
    testing::app();
    VcrToolWnd bar(true);
    bar.add_standard_buttons();
    std::vector<int> commands;
    bar.on_command = [&](int c) { commands.push_back(c); };
    bar.resize(bar.sizeHint());
    bar.move(100, 100);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    const QPoint at = bar.cell_rect(1).center();
    QTest::mousePress(&bar, Qt::LeftButton, {}, at);
    QTest::mouseMove(&bar, at + QPoint(20, 15));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, at + QPoint(20, 15));
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(bar.pos(), QPoint(120, 115));
    // Held still past the wait: an ordinary press.
    QTest::mousePress(&bar, Qt::LeftButton, {}, at);
    // Long enough for the wait to run out, yet well short of the one second after which a held
    // button would repeat, so exactly one command is expected.
    QTest::qWait(300);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, at);
    EXPECT_EQ(commands, std::vector<int>{1589});
}

}  // namespace
}  // namespace varnola
