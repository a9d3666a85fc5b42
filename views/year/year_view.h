#pragma once
// The Year view: twelve month grids (400 January … 411 December), four across and three down,
// with three fonts they share, made and owned by the view. The view collects the marks of
// the whole year itself, one scan per User and Resource of the calendar, all with the user's
// own bits, and hands each grid its month's.

#include <QSize>
#include <array>
#include <memory>

#include "views/calendar_state.h"
#include "views/month/month_paint.h"

class QWidget;

namespace varnola {

class CalendarWnd;

class YearView {
  public:
    static constexpr int kFirstId = 400;
    static constexpr uint16_t kGridStyle = grid_style::kHighlight | grid_style::kPage;
    static constexpr uint16_t kFontStyle = 0x102;

    // Creates the twelve grids, hidden, as children of container (which gets their 1052 and
    // 1056). Null when they could not be made, after the boxes "Could not create Year mode
    // calendars !" and string 538.
    static std::unique_ptr<YearView> create(ViewState& state, QWidget* container);
    ~YearView();
    YearView(const YearView&) = delete;
    YearView& operator=(const YearView&) = delete;

    CalendarWnd* grid(int i) const { return grids_[size_t(i)]; }  // 0 = January
    bool owns(const QObject* o) const;
    const GridFonts& fonts() const { return fonts_; }

    void show();
    // Cells of W / 4 × H / 3, each grid 4 pixels smaller; the shared fonts built again for
    // the new grid size and handed to all twelve.
    void lay_out(QSize size);
    // The marks of day's year, then each grid its month, repainted at once; the hourglass
    // shows meanwhile. String 2047 when the marks find no memory: the grids show none.
    void go_to(CalDate day);
    // Message 1045: the current date's year again; with a month's date value (a sender
    // that knows what it changed) only that month's marks, and nothing for a month of
    // another year.
    void reload(uint32_t month_value = 0);
    // A font element changed: the shared fonts again for the grids' size, and a repaint.
    void fonts_changed();

  private:
    YearView(ViewState& state, QWidget* container);
    // The marks of `count` months from grid `first` on, handed to their grids and repainted.
    void mark_months(int first, int count, int16_t year);
    ViewState& state_;
    QSize size_;
    GridFonts fonts_;
    std::array<CalendarWnd*, 12> grids_{};
};

}  // namespace varnola
