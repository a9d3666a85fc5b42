// The time selection bar: snapping, dragging the handles and the span, the 24:00 stop,
// the two-day scale and the granularity menu.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "controls/time_sel_bar.h"
#include "qt_test_support.h"

namespace varnola {
namespace {

using testing_support::app;

// Checks the time bar from its rounding arithmetic up to full mouse drags. Times are plain minutes
// counted from midnight of the start day, so 24:00 is 1440 and a stop on the following day lies
// above that. The drag tests use a bar 1440 pixels wide, where one pixel is one minute on the
// one-day scale, so a distance in pixels reads directly as a change in minutes. Each drag goes
// through press, move and release, and the resulting span, dates and signals are compared with
// worked values. The menu test queues a timer before its click, because the click returns only
// after the menu has closed.
int hm(int h, int m) { return h * 60 + m; }

// Makes failures read as clock times; 1440 prints as 24:00. Negative minutes come out oddly (-10
// as 0:-10) but still differ from one another, so comparing the texts stays exact.
std::string show(int minute) {
    return QString::asprintf("%d:%02d", minute / 60, minute % 60).toStdString();
}

TEST(TimeSelBarSnap, TableOverTheGranularities) {
    // Below 60 minutes the direction decides: +1 goes up to the next multiple and -1 down to the
    // last one, so 9:46 at 15 gives 10:00. At 60 any direction but 0 rounds to the nearest hour,
    // with the half hour going up. Direction 0 changes nothing. Negative minutes round down away
    // from zero, -7 to -10, where plain integer division would give -5. The upper end is not
    // limited here: 23:58 gives 24:00.
    struct Case {
        int minute, granularity, direction, expected;
    } cases[] = {
        {hm(10, 7), 5, +1, hm(10, 10)},
        {hm(9, 53), 5, -1, hm(9, 50)},
        {hm(9, 56), 5, +1, hm(10, 0)},
        {hm(9, 55), 5, +1, hm(9, 55)},  // a multiple stays
        {hm(9, 50), 5, -1, hm(9, 50)},
        {hm(9, 46), 15, +1, hm(10, 0)},
        {hm(9, 45), 15, +1, hm(9, 45)},
        {hm(9, 31), 15, +1, hm(9, 45)},
        {hm(9, 44), 15, -1, hm(9, 30)},
        {hm(9, 29), 60, +1, hm(9, 0)},
        {hm(9, 30), 60, +1, hm(10, 0)},
        {hm(9, 30), 60, -1, hm(10, 0)},  // nearest either way
        {hm(9, 29), 60, -1, hm(9, 0)},
        {hm(10, 0), 60, -1, hm(10, 0)},
        {hm(9, 7), 1, +1, hm(9, 7)},
        {hm(9, 7), 1, -1, hm(9, 7)},
        {hm(9, 7), 5, 0, hm(9, 7)},
        {hm(9, 7), 60, 0, hm(9, 7)},  // not moved
        {-7, 5, -1, -10},
        {-7, 5, +1, -5},
        {hm(23, 58), 5, +1, hm(24, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(TimeSelBar::snap_minute(c.minute, c.granularity, c.direction)),
                  show(c.expected))
            << show(c.minute) << " at " << c.granularity << " dir " << c.direction;
}

TEST(TimeSelBarSnap, SettingTexts) {
    // The codes are not in order of length: 249 is 60 minutes, while 250 to 252 are 1, 5 and 15.
    // An empty, unknown or non-numeric text falls back to 5 minutes.
    struct Case {
        const char* text;
        int code, minutes;
    } cases[] = {{"60", 249, 60}, {"1", 250, 1},  {"5", 251, 5},  {"15", 252, 15},
                 {"", 251, 5},    {"30", 251, 5}, {"abc", 251, 5}};
    // This test has no fixture to do it, and the bars below are widgets, which need the
    // application object first.
    app();
    for (const auto& c : cases) {
        TimeSelBar bar(TimeSelBar::kHoursOnly);
        const int code = TimeSelBar::granularity_code_from_setting(c.text);
        EXPECT_EQ(code, c.code) << c.text;
        bar.set_granularity_code(code);
        EXPECT_EQ(bar.granularity_minutes(), c.minutes);
    }
    // The way back from code to text, so that a stored setting reads in again as the same code.
    EXPECT_EQ(TimeSelBar::granularity_setting(252), "15");
    EXPECT_EQ(TimeSelBar::granularity_setting(249), "60");
}

class TimeSelBarDrag : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { app(); }
    // One pixel per minute on a one-day scale.
    std::unique_ptr<TimeSelBar> make(TimeSelBar::Style style) {
        auto bar = std::make_unique<TimeSelBar>(style);
        bar->resize(1440, 44);
        bar->show();
        return bar;
    }
    // Works at half height, where the handles are. The extra move to the halfway point means that
    // the bar sees a drag in steps, so the result must depend on the total distance and not on
    // rounding piled up from move to move.
    void drag(TimeSelBar& bar, int from_x, int to_x) {
        const int y = bar.height() / 2;
        QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(from_x, y));
        QTest::mouseMove(&bar, QPoint((from_x + to_x) / 2, y));
        QTest::mouseMove(&bar, QPoint(to_x, y));
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(to_x, y));
    }
};

TEST_F(TimeSelBarDrag, HandlesAndSpanSnapAndClamp) {
    enum Grab { kStart, kStop, kMiddle };
    // An end snaps in the direction it is dragged: 10:00 plus 7 pixels is 10:07 and becomes 10:10,
    // while minus 7 is 9:53 and becomes 9:50. A drag of the middle snaps the start and keeps the
    // length: 9:00 plus 46 is 9:46, which becomes 10:00 with the stop at 11:00. An end dragged
    // past the other takes it along, leaving a span of no length.
    struct Case {
        int gran_code;
        int start, stop;
        Grab grab;
        int dx;
        int expect_start, expect_stop;
    } cases[] = {
        {251, hm(9, 0), hm(10, 0), kStop, +7, hm(9, 0), hm(10, 10)},
        {251, hm(9, 0), hm(10, 0), kStop, -7, hm(9, 0), hm(9, 50)},
        {251, hm(9, 0), hm(10, 0), kStop, +5, hm(9, 0), hm(10, 5)},     // onto a multiple
        {249, hm(8, 0), hm(12, 0), kStart, +89, hm(9, 0), hm(12, 0)},   // to 9:29
        {249, hm(8, 0), hm(12, 0), kStart, +90, hm(10, 0), hm(12, 0)},  // to 9:30
        {250, hm(9, 0), hm(10, 0), kStop, +7, hm(9, 0), hm(10, 7)},
        {252, hm(9, 0), hm(10, 0), kMiddle, +46, hm(10, 0), hm(11, 0)},
        {252, hm(9, 0), hm(10, 0), kMiddle, -20, hm(8, 30), hm(9, 30)},
        {251, hm(9, 0), hm(10, 0), kStart, +100, hm(10, 40), hm(10, 40)},  // stop pushed
        {251, hm(9, 0), hm(10, 0), kStop, -100, hm(8, 20), hm(8, 20)},     // start pushed
        {251, hm(1, 0), hm(2, 0), kStart, -200, 0, hm(2, 0)},              // not before 00:00
        {251, hm(22, 0), hm(23, 0), kStop, +200, hm(22, 0), hm(24, 0)},    // 24:00 at most
        {251, hm(22, 0), hm(23, 0), kMiddle, +200, hm(23, 0), hm(24, 0)},  // keeps its length
    };
    for (const auto& c : cases) {
        auto bar = make(TimeSelBar::kHoursOnly);
        // Set before the span, because changing the granularity snaps the span already in the bar.
        bar->set_granularity_code(c.gran_code);
        bar->set_minutes(c.start, c.stop);
        // The press lands 3 pixels inside the handle, and only the distance moved may count. If
        // the pointer's own position were used, the drag of 89 from 8:00 would reach 9:32 and snap
        // to 10:00 instead of 9:00.
        const int x = c.grab == kStart  ? bar->start_x() + 3
                      : c.grab == kStop ? bar->stop_x() - 3
                                        : bar->middle_x();
        drag(*bar, x, x + c.dx);
        EXPECT_EQ(show(bar->start_minute()), show(c.expect_start))
            << "grab " << c.grab << " dx " << c.dx << " gran " << c.gran_code;
        EXPECT_EQ(show(bar->stop_minute()), show(c.expect_stop))
            << "grab " << c.grab << " dx " << c.dx << " gran " << c.gran_code;
    }
}

TEST_F(TimeSelBarDrag, NotifiesTheEndThatMoved) {
    auto bar = make(TimeSelBar::kHoursOnly);
    bar->set_minutes(hm(9, 0), hm(10, 0));
    // The spies are attached after the span is set, so they hold only what the drag sends.
    QSignalSpy notes(bar.get(), &TimeSelBar::notify);
    QSignalSpy stops(bar.get(), &TimeSelBar::stop_time_changed);
    QSignalSpy starts(bar.get(), &TimeSelBar::start_time_changed);
    const int y = bar->height() / 2;
    const int x = bar->stop_x() - 2;
    QTest::mousePress(bar.get(), Qt::LeftButton, {}, QPoint(x, y));
    QTest::mouseMove(bar.get(), QPoint(x + 10, y));
    QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, QPoint(x + 10, y));
    // Dragging the stop must leave the start silent, or a listener would take it for a change of
    // both ends.
    EXPECT_EQ(starts.count(), 0);
    // ASSERT, because the next line reads the first entry.
    ASSERT_EQ(stops.count(), 1);
    const ClockTime t = stops[0][0].value<ClockTime>();
    EXPECT_EQ(t.hour, 10);
    EXPECT_EQ(t.minute, 10);
    ASSERT_GE(notes.count(), 2);
    EXPECT_EQ(notes[0][0].toInt(), TimeSelBar::kNotifyTime);
    EXPECT_EQ(notes[0][1].toInt(), TimeSelBar::kStop);
    // The time is packed with the hour from bit 16 and the minute from bit 8, here 10:10.
    EXPECT_EQ(notes[0][2].toUInt(), 10u << 16 | 10u << 8);
    // The notice about the span closes the drag, after those about the moving end.
    EXPECT_EQ(notes.last()[0].toInt(), TimeSelBar::kNotifySpan);
}

TEST_F(TimeSelBarDrag, StopAtMidnightIs1440ForHoursAndNextDayForDates) {
    auto hours = make(TimeSelBar::kHoursOnly);
    hours->set_start_time(ClockTime{0, 0, 9, 0});
    // A stop of 0:00 means the end of the day, not its beginning, so it counts as minute 1440 and
    // the span does not turn negative.
    hours->set_stop_time(ClockTime{0, 0, 0, 0});
    EXPECT_EQ(hours->stop_minute(), 1440);
    EXPECT_EQ(hours->stop_time().hour, 0);  // a valid time of day, never hour 24
    EXPECT_EQ(hours->span_hours(), 24);

    auto dates = make(TimeSelBar::kWithDates);
    dates->set_start_date(CalDate{31, 12, 1993});
    dates->set_start_time(ClockTime{0, 0, 22, 0});
    // With dates the same midnight is written as 0:00 on the next day, here across the end of a
    // year. It still counts as minute 1440 from the start day.
    dates->set_stop_date(CalDate{1, 1, 1994});
    dates->set_stop_time(ClockTime{0, 0, 0, 0});
    EXPECT_EQ(dates->stop_minute(), 1440);
    EXPECT_EQ(dates->span_hours(), 24);  // 24:00 lies inside the one-day scale
    EXPECT_EQ(dates->stop_date(), (CalDate{1, 1, 1994}));
    EXPECT_EQ(dates->stop_time(), (ClockTime{0, 0, 0, 0}));
    // Setting the start date keeps the stop where it was in time.
    dates->set_start_date(CalDate{30, 12, 1993});
    EXPECT_EQ(dates->stop_date(), (CalDate{1, 1, 1994}));
    // Midnight at the start of 1 January is now 2880 minutes after the start day's midnight, which
    // just fits the two-day scale.
    EXPECT_EQ(dates->span_hours(), 48);
}

TEST_F(TimeSelBarDrag, StopPastMidnightMakesTwoDaysAndBack) {
    auto bar = make(TimeSelBar::kWithDates);
    // 1993 is not a leap year, so the day after 28 February must come out as 1 March.
    bar->set_start_date(CalDate{28, 2, 1993});
    bar->set_stop_date(CalDate{28, 2, 1993});
    bar->set_start_time(ClockTime{0, 0, 22, 0});
    bar->set_stop_time(ClockTime{0, 0, 23, 0});
    bar->set_granularity_code(TimeSelBar::kGran15);
    QSignalSpy dates(bar.get(), &TimeSelBar::stop_date_changed);
    const int y = bar->height() / 2;
    const int x = bar->stop_x() - 3;
    QTest::mousePress(bar.get(), Qt::LeftButton, {}, QPoint(x, y));
    // 120 pixels are 120 minutes on the one-day scale, so 23:00 becomes 1:00 on the next day. The
    // button stays down while the scale changes under the pointer.
    QTest::mouseMove(bar.get(), QPoint(x + 120, y));
    EXPECT_EQ(bar->span_hours(), 48);
    EXPECT_EQ(bar->stop_date(), (CalDate{1, 3, 1993}));
    EXPECT_EQ(bar->stop_time(), (ClockTime{0, 0, 1, 0}));
    ASSERT_EQ(dates.count(), 1);
    // On two days a pixel is two minutes; the drag now runs from the handle.
    const int back = bar->stop_x() - 60;
    QTest::mouseMove(bar.get(), QPoint(back, y));
    QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, QPoint(back, y));
    // The 60 pixels back are 120 minutes on the two-day scale: from 1:00 to 23:00 on the first
    // day, which brings the one-day scale back.
    EXPECT_EQ(bar->span_hours(), 24);
    EXPECT_EQ(bar->stop_date(), (CalDate{28, 2, 1993}));
    EXPECT_EQ(bar->stop_time(), (ClockTime{0, 0, 23, 0}));
    // One signal for each crossing of midnight; the release adds none.
    EXPECT_EQ(dates.count(), 2);
}

TEST_F(TimeSelBarDrag, NarrowSpanGrabsFromTheEnds) {
    auto bar = make(TimeSelBar::kHoursOnly);
    // With steps of one minute no snapping hides an error of a few pixels in these small spans.
    bar->set_granularity_code(TimeSelBar::kGran1);
    bar->set_minutes(hm(9, 0), hm(9, 20));  // 20 pixels
    // The span is only 20 pixels wide, so the handles have little room. A press 5 pixels in must
    // still take the start and not the whole span: 30 pixels left turns 9:00 into 8:30 and leaves
    // 9:20 alone.
    const int x = bar->start_x() + 5;
    drag(*bar, x, x - 30);
    EXPECT_EQ(show(bar->start_minute()), "8:30");
    EXPECT_EQ(show(bar->stop_minute()), "9:20");
    // The middle of a narrow span moves the whole span.
    bar->set_minutes(hm(9, 0), hm(9, 30));
    drag(*bar, bar->start_x() + 15, bar->start_x() + 25);
    EXPECT_EQ(show(bar->start_minute()), "9:10");
    EXPECT_EQ(show(bar->stop_minute()), "9:40");
    testing_support::save_grab(bar.get(), "time_sel_bar_narrow");
}

TEST_F(TimeSelBarDrag, AShortSpansTwoHandlesStayApart) {
    auto bar = make(TimeSelBar::kHoursOnly);
    bar->set_granularity_code(TimeSelBar::kGran1);
    // No minutes at all: a press just right of it takes the stop, just left the start.
    bar->set_minutes(hm(9, 0), hm(9, 0));
    // The same x serves for the later drag and for the picture as well, since the span is put back
    // to 9:00 before each.
    const int at = bar->start_x();
    drag(*bar, at + 3, at + 23);
    EXPECT_EQ(show(bar->start_minute()), "9:00");
    EXPECT_EQ(show(bar->stop_minute()), "9:20");
    bar->set_minutes(hm(9, 0), hm(9, 0));
    drag(*bar, at - 3, at - 23);
    EXPECT_EQ(show(bar->start_minute()), "8:40");
    EXPECT_EQ(show(bar->stop_minute()), "9:00");
    // Drawn apart: the start's green grip left of the span, the stop's red one right of it.
    bar->set_minutes(hm(9, 0), hm(9, 0));
    const QImage img = bar->grab().toImage();
    // Searches the whole column, so the test does not depend on the row in which a grip is drawn.
    auto column_has = [&img](int x, const QColor& c) {
        for (int row = 0; row < img.height(); ++row)
            if (img.pixelColor(x, row) == c) return true;
        return false;
    };
    EXPECT_TRUE(column_has(at - 3, QColor(0, 255, 0)));
    EXPECT_FALSE(column_has(at - 3, QColor(255, 0, 0)));
    EXPECT_TRUE(column_has(at + 3, QColor(255, 0, 0)));
    EXPECT_FALSE(column_has(at + 3, QColor(0, 255, 0)));
    testing_support::save_grab(bar.get(), "time_sel_bar_no_minutes");
}

TEST_F(TimeSelBarDrag, HourLabelsNeverTouchAtAnyWidth) {
    for (TimeSelBar::Style style : {TimeSelBar::kHoursOnly, TimeSelBar::kWithDates}) {
        auto bar = make(style);
        if (style == TimeSelBar::kWithDates) {
            bar->set_start_date(CalDate{3, 5, 1993});
            bar->set_stop_date(CalDate{4, 5, 1993});
            bar->set_stop_time(ClockTime{0, 0, 1, 0});
            // A stop at 1:00 on the second day is enough to bring in the two-day scale; the labels
            // are then checked with twice as many hours in the same width.
            ASSERT_EQ(bar->span_hours(), 48);
        }
        // Steps of 7 pixels give many different roundings of the label positions, from very narrow
        // bars up to 599 pixels.
        for (int width = 60; width <= 600; width += 7) {
            bar->resize(width, bar->height());
            const auto labels = bar->hour_labels();
            // Stops here if there are no labels, since front() and back() need at least one.
            ASSERT_FALSE(labels.empty()) << width;
            EXPECT_EQ(labels.front().text, "12A");
            EXPECT_EQ(labels.front().x, 0);
            for (size_t i = 1; i < labels.size(); ++i)
                EXPECT_LT(labels[i - 1].x + labels[i - 1].width, labels[i].x)
                    << "width " << width << ": " << labels[i - 1].text.toStdString() << " and "
                    << labels[i].text.toStdString();
            EXPECT_LE(labels.back().x + labels.back().width, width) << width;
            // Wide enough, every third hour is labelled, the scale's end included.
            if (width >= 400 && style == TimeSelBar::kHoursOnly) {
                // Hours 0 to 24 in steps of three make nine labels. The last one ends flush with
                // the right edge instead of starting at its hour, which would put it outside the
                // bar.
                EXPECT_EQ(labels.size(), 9u) << width;
                EXPECT_EQ(labels.back().x + labels.back().width, width);
            }
        }
    }
}

TEST_F(TimeSelBarDrag, CursorFollowsWhatAPressWouldGrab) {
    auto bar = make(TimeSelBar::kHoursOnly);
    bar->set_minutes(hm(9, 0), hm(12, 0));
    const int y = bar->height() / 2;
    // The span is 180 pixels wide, so there is room between the grab zones. 40 pixels in from the
    // start is neither handle nor middle, and 30 beyond the stop is outside the span; both show
    // the arrow.
    struct Case {
        int x;
        Qt::CursorShape shape;
    } cases[] = {{bar->middle_x(), Qt::CrossCursor},      {bar->middle_x() + 5, Qt::CrossCursor},
                 {bar->start_x() + 6, Qt::SizeHorCursor}, {bar->stop_x() - 12, Qt::SizeHorCursor},
                 {bar->start_x() + 40, Qt::ArrowCursor},  {bar->stop_x() + 30, Qt::ArrowCursor}};
    for (const auto& c : cases) {
        // Hovering with no button down changes no times, so one bar serves all the rows.
        QTest::mouseMove(bar.get(), QPoint(c.x, y));
        EXPECT_EQ(bar->cursor().shape(), c.shape) << "x " << c.x;
    }
    // Above the bar (among the hour labels) the arrow stays.
    QTest::mouseMove(bar.get(), QPoint(bar->middle_x(), 2));
    EXPECT_EQ(bar->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(TimeSelBarDrag, SettingTheGranularitySendsFourNotifications) {
    auto bar = make(TimeSelBar::kWithDates);
    bar->set_start_date(CalDate{3, 5, 1993});
    bar->set_stop_date(CalDate{3, 5, 1993});
    bar->set_start_time(ClockTime{0, 7, 9, 0});
    bar->set_stop_time(ClockTime{0, 40, 9, 0});
    QSignalSpy notes(bar.get(), &TimeSelBar::notify);
    bar->set_granularity_code(TimeSelBar::kGran60);
    // The count is checked first because the lines below index all four entries.
    ASSERT_EQ(notes.count(), 4);
    // The order is start date, start time, stop date, stop time: 1029 carries a date and 1028 a
    // time, while 247 marks the start and 248 the stop.
    const std::pair<int, int> order[] = {{1029, 247}, {1028, 247}, {1029, 248}, {1028, 248}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(notes[i][0].toInt(), order[i].first);
        EXPECT_EQ(notes[i][1].toInt(), order[i].second);
    }
    // A date is packed with the day in the lowest byte, the month from bit 8 and the year from bit
    // 16, here 3 May 1993.
    EXPECT_EQ(notes[0][2].toUInt(), 3u | 5u << 8 | 1993u << 16);
    EXPECT_EQ(notes[1][2].toUInt(), 9u << 16);   // 9:07 to the nearest hour
    EXPECT_EQ(notes[3][2].toUInt(), 10u << 16);  // 9:40 likewise
    bar->set_granularity_code(300);              // not a granularity: ignored
    EXPECT_EQ(bar->granularity_minutes(), 60);
}

TEST_F(TimeSelBarDrag, ZeroWidthBarIgnoresDrags) {
    auto bar = make(TimeSelBar::kHoursOnly);
    bar->set_minutes(hm(9, 0), hm(10, 0));
    // With no width there is no way to turn pixels into minutes, and a division by the width would
    // fail. The drag must leave the span as it was.
    bar->resize(0, 44);
    drag(*bar, 0, 50);
    EXPECT_EQ(bar->start_minute(), hm(9, 0));
    EXPECT_EQ(bar->stop_minute(), hm(10, 0));
}

TEST_F(TimeSelBarDrag, GranularityMenuSetsAndReports) {
    auto bar = make(TimeSelBar::kHoursOnly);
    bar->set_minutes(hm(9, 7), hm(10, 8));
    QSignalSpy chosen(bar.get(), &TimeSelBar::granularity_chosen);
    QString screenshot;
    QStringList texts;
    bool checked_five = false;
    // Runs inside the open menu's event loop. Everything read from the menu is copied out here, as
    // the menu is closed by the time the click returns.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return ADD_FAILURE() << "no menu";
        EXPECT_EQ(menu->objectName(), "txtMenu");
        for (QAction* a : menu->actions()) {
            texts << a->text();
            // No granularity was set on this bar, so the mark at 251 shows that 5 minutes is the
            // starting value.
            if (a->objectName() == "251") checked_five = a->isChecked();
        }
        menu->setActiveAction(menu->findChild<QAction*>("252"));
        // Saved before Return is sent, while the menu is still on the screen.
        screenshot = testing_support::save_grab(menu, "time_sel_bar_menu");
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::mouseClick(bar.get(), Qt::RightButton, {}, QPoint(100, 20));
    EXPECT_EQ(texts, (QStringList{"1 Minute", "5 Minutes", "15 Minutes", "60 Minutes"}));
    EXPECT_TRUE(checked_five);
    ASSERT_EQ(chosen.count(), 1);
    // The signal carries the minutes, 15, and not the granularity code.
    EXPECT_EQ(chosen[0][0].toInt(), 15);
    EXPECT_EQ(bar->granularity_code(), TimeSelBar::kGran15);
    // The span was snapped outwards to the new granularity.
    EXPECT_EQ(show(bar->start_minute()), "9:00");
    // The start goes down and the stop goes up, from 9:07 to 9:00 and from 10:08 to 10:15, so the
    // new span still covers the old one.
    EXPECT_EQ(show(bar->stop_minute()), "10:15");
}

TEST_F(TimeSelBarDrag, Screenshots) {
    auto bar = make(TimeSelBar::kWithDates);
    bar->resize(480, 44);
    bar->set_start_time(ClockTime{0, 0, 9, 0});
    bar->set_stop_time(ClockTime{0, 30, 11, 0});
    EXPECT_EQ(bar->span_hours(), 24);
    // No date has been set yet; a new bar has both ends on the same day.
    EXPECT_EQ(bar->stop_date(), bar->start_date());
    testing_support::save_grab(bar.get(), "time_sel_bar_day");
    bar->set_stop_date(CalDate{2, 1, 1993});
    bar->set_stop_time(ClockTime{0, 0, 3, 0});
    EXPECT_EQ(bar->span_hours(), 48);
    // 3:00 on the second day is 24 + 3 hours. The start date was left alone, so this relies on a
    // new bar starting on 1 January 1993.
    EXPECT_EQ(bar->stop_minute(), 27 * 60);
    testing_support::save_grab(bar.get(), "time_sel_bar_two_days");
}

}  // namespace
}  // namespace varnola

// Lets a QVariant hold a ClockTime, which is how the spied signals hand the time over. The macro
// specialises a Qt template and so has to stand outside the namespaces, with the full name of the
// type.
Q_DECLARE_METATYPE(varnola::ClockTime)
