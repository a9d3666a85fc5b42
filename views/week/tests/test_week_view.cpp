// The Week view: the week of a date, its headings, the boxes and their hit test, what the
// loader keeps, and the window's mouse and drop answers inside the view container.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>

#include "dates/caldate.h"
#include "views/tests/view_fixture.h"
#include "views/view_container.h"
#include "views/week/week_data.h"
#include "views/week/week_paint.h"
#include "views/week/week_wnd.h"

namespace varnola {
namespace {

using testing::D;
using testing::kRoom;
using testing::kUser;
using testing::task;

// Bare kinds; a test that wants a finished Activity adds kKindDone to one of them.
constexpr uint8_t kToDo = TaskRecord::kKindToDo;
constexpr uint8_t kSchedule = TaskRecord::kKindSchedule;
constexpr uint8_t kEvent = TaskRecord::kKindEvent;

// Pins both ends of the week: a Sunday goes back six days and a Monday none. The other rows cross
// a month, a year and the end of a leap February.
TEST(WeekOfADate, IsTheMondayBeforeOrOnIt) {
    const struct {
        CalDate day, monday;
    } cases[] = {
        {D(4, 4, 1993), D(29, 3, 1993)},   // a Sunday belongs to the week before
        {D(29, 3, 1993), D(29, 3, 1993)},  // a Monday is its own
        {D(3, 4, 1993), D(29, 3, 1993)},  {D(1, 1, 1993), D(28, 12, 1992)},  // across the year
        {D(29, 2, 1996), D(26, 2, 1996)},
    };
    for (const auto& c : cases) EXPECT_EQ(week_monday(c.day), c.monday) << int(c.day.day);
    // The heading has a blank after the first comma and none before the year, so the whole text is
    // compared.
    EXPECT_EQ(week_heading(D(29, 3, 1993)), "Monday, March 29,1993");
    EXPECT_EQ(week_heading(D(4, 4, 1993)), "Sunday, April 4,1993");
}

// Checks week_day_at against fixed points first, then against week_box, since the two work out the
// same borders separately and must be changed together.
TEST(WeekHitTest, ClampsTheEdgesAndSplitsTheLastBox) {
    // 801 x 601: W / 2 = 400, H / 3 = 200, with one pixel left over each way.
    const QRect area(0, 0, 801, 601);
    // The borders are at x 400 and y 200, 400 and 500. For (800, 499) the column 800 / 400 = 2 is
    // clamped to 1, the row is 2, and 499 - 400 = 99 is still under half of 200, so it is
    // Saturday; one line lower is Sunday. Points outside the page land on the nearest box.
    const struct {
        int x, y, day;
    } cases[] = {
        {0, 0, 0},     {399, 199, 0}, {0, 200, 1},   {0, 399, 1},
        {0, 400, 2},   {399, 600, 2},  // the last row's extra pixel stays Wednesday
        {400, 0, 3},   {800, 0, 3},    // the extra column pixel stays Thursday
        {400, 200, 4}, {800, 399, 4}, {400, 400, 5}, {800, 499, 5},
        {400, 500, 6}, {800, 600, 6}, {-5, -5, 0},   {900, 900, 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(week_day_at(area, QPoint(c.x, c.y)), c.day) << c.x << "," << c.y;
    // The boxes agree with the hit test and together cover the page.
    int covered = 0;
    // The top left and bottom right corners are the first and last pixels that belong to a box, so
    // a border that is off by one in either function shows here.
    for (int d = 0; d < 7; ++d) {
        const QRect box = week_box(area, d);
        covered += box.width() * box.height();
        EXPECT_EQ(week_day_at(area, box.center()), d);
        EXPECT_EQ(week_day_at(area, box.topLeft()), d);
        EXPECT_EQ(week_day_at(area, box.bottomRight()), d);
    }
    // A gap or an overlap between boxes would move the sum away from the page's own pixel count.
    EXPECT_EQ(covered, 801 * 601);
    // Too small to divide: still a day of the week, nothing divides by zero.
    for (QPoint p : {QPoint(0, 0), QPoint(0, 1), QPoint(1, 1)}) {
        // Here W / 2 and H / 3 are both 0 and are raised to 1. The point (0, 1) then gives column
        // 0 and row 1, Tuesday, and (1, 1) gives column 1 and row 1, Friday.
        const int d = week_day_at(QRect(0, 0, 1, 2), p);
        EXPECT_TRUE(d >= 0 && d <= 6) << d;
    }
}

class WeekView : public testing::ViewFixture {};

// Four Activities stand around the edges of the week of March 29: one reaches in from the Sunday
// before, one is on its last day, and two lie just outside.
TEST_F(WeekView, LoadsMondayToSundayAndListsLongActivitiesOnEveryDayTheyCover) {
    add(task(kEvent, D(28, 3, 1993), D(30, 3, 1993), "Fair"), {kUser});
    add(task(kSchedule, D(4, 4, 1993), D(4, 4, 1993), "Sunday talk"), {kUser});
    add(task(kToDo, D(5, 4, 1993), D(5, 4, 1993), "Next Monday"), {kUser});
    add(task(kToDo, D(27, 3, 1993), D(27, 3, 1993), "Last Saturday"), {kUser});
    WeekData week;
    ASSERT_TRUE(load_week(state, D(29, 3, 1993), true, week));
    std::vector<std::string> loaded;
    for (const WeekEntry& e : week.entries) loaded.push_back(e.description);
    EXPECT_EQ(loaded, (std::vector<std::string>{"Fair", "Sunday talk"}));
    const WeekEntry& fair = week.entries[0];
    // Fair runs from Sunday the 28th to Tuesday the 30th, so of this week it covers Monday and
    // Tuesday; the stop date counts as a covered day.
    const bool on[7] = {true, true, false, false, false, false, false};
    for (int d = 0; d < 7; ++d)
        EXPECT_EQ(entry_on_day(fair, date_plus_days(D(29, 3, 1993), d)), on[d]) << d;
}

// Covers the merging in load_week for a single and a repeating Activity, then the filter that
// paint_week applies to the merged bits.
TEST_F(WeekView, AnOccurrenceHeldByTheUserAndAResourceIsOneEntryWithBothBits) {
    add(task(kSchedule, D(30, 3, 1993), D(30, 3, 1993), "Shared"), {kUser, kRoom});
    TaskRecord daily = task(kToDo, D(29, 3, 1993), D(29, 3, 1993), "Daily");
    // With these repeat fields the test expects an occurrence on the 29th, 30th and 31st. They
    // belong to one stored Activity, so only the date in the merge key keeps them three entries.
    daily.flags = TaskRecord::kFlagRepeats;
    daily.repeat_kind = 0;
    daily.repeat_param = 1;
    daily.repeat_first = D(29, 3, 1993);
    daily.repeat_last = D(31, 3, 1993);
    add(daily, {kUser, kRoom});
    add(task(kEvent, D(1, 4, 1993), D(1, 4, 1993), "Room only"), {kRoom});
    // The user is in the selected list too; load_week skips that item because it has already
    // scanned the user with the own bits.
    state.selected_resources = {kUser, kRoom};
    // Without the assigned pass, which would bring the Room's Event with the user's own bit.
    state.config.type_filter = 0x07;
    WeekData week;
    ASSERT_TRUE(load_week(state, D(29, 3, 1993), true, week));
    std::vector<std::pair<std::string, int>> got;
    for (const WeekEntry& e : week.entries)
        got.push_back({e.description + " " + std::to_string(e.date.day), e.show_bits});
    // The day number in the text tells the Daily occurrences apart. The list also fixes the sorted
    // order, since the scans deliver the user's entries before the Room's.
    const std::vector<std::pair<std::string, int>> want{
        {"Daily 29", show::kOwnToDo | show::kOtherToDo},
        {"Daily 30", show::kOwnToDo | show::kOtherToDo},
        {"Shared 30", show::kOwnSchedule | show::kOtherSchedule},
        {"Daily 31", show::kOwnToDo | show::kOtherToDo},
        {"Room only 1", show::kOtherEvent},
    };
    EXPECT_EQ(got, want);
    // With only the user's own shown, the shared entries stay.
    WeekPicture pic = week_picture_of(state, week);
    // The filter belongs to the picture, not to the load, so the same WeekData can be painted
    // again with other bits.
    pic.resource_filter = show::kOwn;
    QImage image(800, 600, QImage::Format_RGB32);
    QPainter p(&image);
    const QStringList listed = paint_week(p, image.rect(), pic);
    // Shared carries an own bit as well as an other bit, and one matching bit is enough to be
    // drawn. Room only has just an other bit and drops out.
    EXPECT_TRUE(listed.contains("Tuesday:   9:00AM -  10:30AM Shared"))
        << listed.join('|').toStdString();
    EXPECT_FALSE(listed.join('|').contains("Room only"));
}

// Loading has no limit on entries; only painting stops when a box is full, and it stops for that
// day alone.
TEST_F(WeekView, AFullBoxKeepsEveryEntryAndShowsTheMoreMark) {
    // At 480 pixels high the Wednesday box gets 160, far too little for 150 lines of text.
    for (int i = 0; i < 150; ++i)
        add(task(kToDo, D(31, 3, 1993), D(31, 3, 1993), "Job " + std::to_string(i)), {kUser});
    add(task(kToDo, D(1, 4, 1993), D(1, 4, 1993), "Thursday job"), {kUser});
    WeekData week;
    ASSERT_TRUE(load_week(state, D(29, 3, 1993), true, week));
    EXPECT_EQ(week.entries.size(), 151u) << "no entry dropped";
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter p(&image);
    const QStringList listed = paint_week(p, image.rect(), week_picture_of(state, week));
    // The list entry "+" stands for the more mark, so the test can see it without looking at
    // pixels.
    EXPECT_TRUE(listed.contains("Wednesday: +"));
    EXPECT_TRUE(listed.contains("Thursday: Thursday job")) << "a full box holds back no other";
    EXPECT_FALSE(listed.contains("Thursday: +"));
}

// Uses with_done false, the value render_week_picture passes; the window itself loads with true
// and shows finished Activities struck out.
TEST_F(WeekView, ThePictureForOtherProgramsLeavesOutDoneActivities) {
    add(task(kToDo | TaskRecord::kKindDone, D(30, 3, 1993), D(30, 3, 1993), "Finished"), {kUser});
    add(task(kToDo, D(30, 3, 1993), D(30, 3, 1993), "Open"), {kUser});
    WeekData week;
    ASSERT_TRUE(load_week(state, D(29, 3, 1993), false, week));
    ASSERT_EQ(week.entries.size(), 1u);
    EXPECT_EQ(week.entries[0].description, "Open");
    // render_week_picture takes its week from the state's current date, so this must be set before
    // it draws.
    state.start_at(D(31, 3, 1993));
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&image);
        render_week_picture(p, image.rect(), state);
    }
    // The page is scaled onto the target: its frame reaches the far corner.
    EXPECT_NE(image.pixelColor(399, 399), QColor(Qt::white));
    // The 4000 unit page lands on 400 pixels, ten units to one. Without the scaling only the
    // page's top left part would be seen, and the far corner would stay white.
    EXPECT_NE(image.pixelColor(0, 0), QColor(Qt::white));
}

// Runs the window inside a real container, because presses and selection changes are sent there as
// messages.
TEST_F(WeekView, ClicksSelectDropsAnswerKindTwoAndAReleaseCancelsTheHold) {
    add(task(kToDo, D(31, 3, 1993), D(31, 3, 1993), "Letter"), {kUser});
    // April 4 is a Sunday, so the window has to open on the week of March 29, not on the following
    // day's week.
    state.start_at(D(4, 4, 1993));
    ViewContainer container(state);
    container.resize(800, 600);
    container.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&container));
    container.switch_view(int(ViewMode::Week));
    WeekWnd* week = container.week_view();
    ASSERT_NE(week, nullptr);
    EXPECT_TRUE(week->isVisible());
    EXPECT_EQ(week->week_start_text(), "3/29/1993");
    // visible_texts paints into an image of its own, so the answer does not depend on a paint
    // event having run.
    EXPECT_EQ(week->visible_texts(), QStringList{"Wednesday: Letter"});

    const QRect area = week->rect();
    const QPoint wednesday = week_box(area, 2).center();
    // The message carries the point in its two numbers, relative to the window, and the reply is a
    // payload that is empty when the point lies outside.
    MessageReply r = send_message_reply(week, msg::kDateDropBlock, wednesday.x(), wednesday.y());
    auto* block = r.reply ? dynamic_cast<ValuePayload<DateDropBlock>*>(r.reply.get()) : nullptr;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->value.kind, DateDropBlock::kKindWeekDay);
    EXPECT_EQ(block->value.start_date, D(31, 3, 1993));

    // The left release sets the start of the selection to Monday; the right release on box 3 then
    // sets the end to Thursday, April 1. In the other order the result could differ, as a left
    // release moves the end when start and end are equal.
    QTest::mousePress(week, Qt::LeftButton, {}, week_box(area, 0).center());
    QTest::mouseRelease(week, Qt::LeftButton, {}, week_box(area, 0).center());
    QTest::mouseRelease(week, Qt::RightButton, {}, week_box(area, 3).center());
    EXPECT_EQ(container.selection_text(), "3/29/1993-4/1/1993");
    // Waits past the hold time, so a hold that was still running would have opened the day box by
    // now.
    QTest::qWait(ViewContainer::kHoldMs + 100);
    EXPECT_EQ(container.day_box(), nullptr) << "released before the hold time";

    // Leaving hides it; coming back finds the same window.
    container.switch_view(int(ViewMode::Month));
    EXPECT_FALSE(week->isVisible());
    container.switch_view(int(ViewMode::Week));
    // The same pointer shows that switching hides the window and does not build a new one.
    EXPECT_EQ(container.week_view(), week);
}

}  // namespace
}  // namespace varnola
