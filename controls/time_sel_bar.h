#pragma once
// "timeselbar": one or two days as an hour scale with the working hours shaded, and a span
// (start to stop) dragged with the mouse and snapped to a granularity.
//
// Moments are kept as minutes from 00:00 of the start date. The stop "24:00" of the start
// day is minute 1440: with dates it reads as 00:00 of the next day; for hours only it reads
// as stop_minute() 1440, which is what working-hour searches take.

#include <QColor>
#include <QWidget>
#include <vector>

#include "controls/text_menu.h"
#include "dates/cal_types.h"

namespace varnola {

class TimeSelBar : public QWidget {
    Q_OBJECT
  public:
    enum Style : int { kHoursOnly = 0x1, kWithDates = 0x2 };
    enum Granularity : int { kGran60 = 249, kGran1 = 250, kGran5 = 251, kGran15 = 252 };
    enum End : int { kStart = 247, kStop = 248 };
    enum Msg : int {
        kSetStartDate = 1025,
        kSetStopDate = 1026,
        kGetStartTime = 1027,
        kGetStopTime = 1028,
        kSetStartDateSpan = 1029,
        kSetStopDateSpan = 1030,
        kSetStartTime = 1031,
        kSetStopTime = 1032,
        kSetGranularity = 1033,
        kGetStopDate = 1034,
        kGetStartDate = 1035,
        kSetWorkingColour = 1036,
        kGetWorkingColour = 1037,
        kGetGranularity = 1038,
        // Notifications, with the end (kStart or kStop) as the first argument.
        kNotifyTime = 1028,
        kNotifyDate = 1029,
        kNotifySpan = 1030,
    };
    enum Drag : int { kNone = 0, kStartHandle = 1, kStopHandle = 2, kWholeSpan = 3 };

    explicit TimeSelBar(Style style, QWidget* parent = nullptr);

    Style style() const { return style_; }

    CalDate start_date() const { return start_date_; }
    ClockTime start_time() const;
    CalDate stop_date() const;
    ClockTime stop_time() const;
    // Minutes from 00:00 of the start date (0..1440 for hours only; 1440 is 24:00).
    int start_minute() const { return start_; }
    int stop_minute() const { return stop_; }
    int duration() const { return stop_ - start_; }
    // 24 or 48.
    int span_hours() const { return span_hours_; }

    // The start date; the stop keeps its date, so the duration changes.
    void set_start_date(CalDate d);
    void set_stop_date(CalDate d);
    void set_start_time(ClockTime t);
    // A stop time of 00:00 on the start date's next day (or, for hours only, 00:00) is 24:00.
    void set_stop_time(ClockTime t);
    // For hours only: the span in minutes of the day, 0..1440 each, start not after stop.
    void set_minutes(int start, int stop);

    // The granularity code (kGran60..kGran15): snaps start and stop to it and notifies.
    void set_granularity_code(int code);
    int granularity_code() const { return gran_code_; }
    int granularity_minutes() const;
    // The code for a TIMEGRANULARITY setting ("60", "1", "15"; anything else 5 minutes)
    // and the setting's text for a code.
    static int granularity_code_from_setting(const QString& text);
    static QString granularity_setting(int code);

    // The working hours as minutes of the day; drawn in the working colour.
    void set_working_hours(int from_minute, int to_minute);
    void set_working_colour(const QColor& c);
    QColor working_colour() const { return working_colour_; }

    // Snapping of a dragged minute: `direction` > 0 for a move towards later times, < 0
    // towards earlier ones; 0 leaves it. A minute already on a multiple stays where it is.
    static int snap_minute(int minute, int granularity, int direction);

    // The right-button menu (current granularity checked); its owner applies the choice.
    TextMenu granularity_menu();

    // Pixel positions of the span's start, stop and middle.
    int start_x() const;
    int stop_x() const;
    int middle_x() const;

    // The hour labels drawn at the present width: every third hour's, except those that
    // would touch the one before (the last one, right-aligned, is kept before its neighbour).
    struct HourLabel {
        QString text;
        int x = 0;  // left edge
        int width = 0;
    };
    std::vector<HourLabel> hour_labels() const;

  signals:
    void start_date_changed(CalDate d);    // 1029, kStart
    void stop_date_changed(CalDate d);     // 1029, kStop
    void start_time_changed(ClockTime t);  // 1028, kStart
    void stop_time_changed(ClockTime t);   // 1028, kStop
    void span_stepped(ClockTime stop);     // 1030, kStop: after every drag step
    // The user chose a granularity from the menu: the settings file keeps it.
    void granularity_chosen(int minutes);
    void notify(int message, int end, quint32 value);

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

  private:
    int x_of(int minute) const;
    int bar_top() const;
    int bar_bottom() const;
    void choose_span();
    void place_stop(long day, int minute_of_day);
    void drag_to(int x);
    void send_end(End end);

    Style style_;
    CalDate start_date_;
    int start_ = 0;    // minutes from 00:00 of start_date_
    int stop_ = 1440;  // likewise; may run into later days
    // The stop's date as days after the start date. It is what the stop time is set on, so
    // 24:00 of the start date (1440, day 0) and 00:00 of the next day (1440, day 1) differ
    // only here; both read back as 00:00 of the next day.
    int stop_day_ = 0;
    int span_hours_ = 24;
    int gran_code_ = kGran5;
    int work_from_ = 9 * 60;
    int work_to_ = 17 * 60;
    QColor working_colour_{0, 255, 255};

    Drag drag_ = kNone;
    int press_x_ = 0;
    int press_start_ = 0;
    int press_stop_ = 0;
};

}  // namespace varnola
