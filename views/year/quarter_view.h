#pragma once
// The Quarter view: three month grids, the months before and after the current date's in a
// narrow left column (700 above, 701 below) and the current date's month large on the right
// (702). The grids live as long as the view container and read nothing until shown; their
// marks come from one scan per Resource over the three months.

#include <QSize>
#include <array>
#include <cstdint>

#include "views/calendar_state.h"

class QWidget;

namespace varnola {

class CalendarWnd;

class QuarterView {
  public:
    static constexpr int kPreviousId = 700;
    static constexpr int kNextId = 701;
    static constexpr int kCurrentId = 702;

    // Creates the three grids, hidden, as children of container (which gets their 1052 and
    // 1056). state and container must outlive the view.
    QuarterView(ViewState& state, QWidget* container);

    // 0 = grid 700, 1 = 701, 2 = 702.
    CalendarWnd* grid(int i) const { return grids_[size_t(i)]; }
    bool owns(const QObject* o) const;

    void show();
    void hide();
    // c = 40 × (W / 100): the side grids in the left c pixels, the current month beside them.
    void lay_out(QSize size);
    // The months around `day`, their marks, and a repaint (at once when asked).
    void go_to(CalDate day, bool at_once);
    // Message 1045: month_value 0 marks all three grids again; the date value of a month
    // (day 1, or any day of it) only the grids that show that month.
    void reload(uint32_t month_value);
    // New fonts or colours (1224): fonts rebuilt from each grid's size; while the view is
    // shown, its marks rebuilt too, and a repaint.
    void fonts_changed(bool shown);

  private:
    ViewState& state_;
    std::array<CalendarWnd*, 3> grids_{};
};

// The month `delta` months away from the month of `day` (December 1992 for January 1993 and
// −1), as day 1.
CalDate month_from(CalDate day, int delta);

}  // namespace varnola
