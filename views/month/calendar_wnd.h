#pragma once
// "CalendarWnd": one month as a caption, weekday names and five rows of day cells. The
// Month view grid lists the month's Activities in its cells; small grids keep day marks.

#include <QWidget>
#include <optional>
#include <utility>

#include "views/calendar_state.h"
#include "views/month/month_data.h"
#include "views/month/month_paint.h"

namespace varnola {

class CalendarWnd : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString windowClass READ window_class)
    Q_PROPERTY(QString shownMonth READ shown_month_text)
    Q_PROPERTY(int entryCount READ entry_count)
    Q_PROPERTY(QStringList visibleTexts READ visible_texts)
    Q_PROPERTY(QString marks READ marks_text)

  public:
    // `state` and `container` (which receives 1056 and 1052) must outlive the grid.
    CalendarWnd(int id, uint16_t style, ViewState& state, QObject* container, QWidget* parent);

    uint16_t style() const { return style_; }
    int month() const { return month_; }
    int year() const { return year_; }
    // Shows the month of day 1 of `first` (1035); rebuilds marks; the caller repaints. A new
    // grid shows the current date's month and has read nothing yet.
    void show_month(CalDate first);
    // The same with marks built elsewhere (a list loaded from the same pass); no scan.
    void show_month_with_marks(CalDate first, const DayMarks& marks);
    // The Month view grid: loads the month's Activities afresh. Shows string 2051 once when
    // the load met more occurrences than the grid can list, the store's message when the set
    // could not be read, and on the status line how many records were skipped.
    void reload();
    const MonthViewData& data() const { return data_; }
    const DayMarks& marks() const { return marks_; }
    const GridFonts& fonts() const { return fonts_; }
    // Fonts made by the grid's owner for several grids: kept through resizes until the owner
    // hands new ones.
    void use_fonts(const GridFonts& fonts);
    // Builds the grid's own fonts again for its size (after a font element changed).
    void rebuild_fonts();
    MonthPicture picture() const;
    std::optional<CalDate> day_at(QPoint p) const;

    // Ctrl+Insert: the grid's picture on the clipboard, as SVG and as a PNG image.
    void copy_picture();

    QString window_class() const { return QStringLiteral("CalendarWnd"); }
    QString shown_month_text() const;
    int entry_count() const { return int(data_.entries.size()); }
    // "d: text" for every Activity line listed in a day cell, in drawing order.
    QStringList visible_texts() const;
    // The days marked as drawn: "day:bits" for each day whose marks pass the ResourceFilter,
    // the bits being the marks that pass it, comma-separated.
    QString marks_text() const;

  protected:
    bool event(QEvent* e) override;

  private:
    // The month (month, year) whose limit of entries was last told: reloading it again,
    // as every change and the start-up's several loads do, says nothing new.
    std::pair<int, int> limit_told_{0, 0};
    bool failure_told_ = false;  // a load's failure message is waiting or open

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    // A double click opens the day list window for the current date (message 1039 to the
    // container); on the credits days Shift opens the credits box and a plain one nothing.
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    // The Month view grid's keys: the arrows move the current day (a week up and down),
    // with Shift they extend the selection from its other end; PageUp and PageDown step a
    // month, Home and End go to the month's first and last day; Enter opens the day's list
    // popup, or a new Schedule on a day without Activities. Ctrl+Insert copies the picture.
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void click_day(CalDate day, Qt::MouseButton button);
    // Makes `day` the current day, the selection running to it from `anchor` (the day itself
    // without one), and shows its month.
    void move_to(CalDate day, std::optional<CalDate> anchor);
    void repaint_other_grids(const CalDate (&dates)[4]);

    uint16_t style_;
    ViewState& state_;
    QObject* container_;
    int month_ = 1;
    int year_ = 1993;
    int selected_day_ = 0;
    int64_t owner_a_ = 255;
    int64_t owner_b_ = 0;
    MonthViewData data_;
    DayMarks marks_{};
    GridFonts fonts_;
    bool owner_fonts_ = false;
};

}  // namespace varnola
