/*
 * Runs three month grids as one view whose months always follow from a single date. Entering,
 * navigating and full reloads go through go_to, which scans the three months once and hands each
 * grid its part; a reload naming a month scans that month alone. The grids are children of the
 * container, so this class holds plain pointers and deletes nothing.
 */
#include "views/year/quarter_view.h"

#include <QWidget>

#include "dates/caldate.h"
#include "views/month/calendar_wnd.h"
#include "views/view_messages.h"
#include "views/year/month_marks.h"

namespace varnola {

CalDate month_from(CalDate day, int delta) {
    // Counts months from year 0 with January as 0, so the division carries over the year's end:
    // January 1993 and -1 give 23915, which is year 1992 with remainder 11, December.
    const int index = day.year * 12 + (day.month - 1) + delta;
    return CalDate{1, uint8_t(index % 12 + 1), int16_t(index / 12)};
}

QuarterView::QuarterView(ViewState& state, QWidget* container) : state_(state) {
    const uint16_t side = grid_style::kHighlight | grid_style::kSmall;
    const uint16_t main = grid_style::kHighlight | grid_style::kQuarterMain;
    grids_[0] = new CalendarWnd(kPreviousId, side, state, container, container);
    grids_[1] = new CalendarWnd(kNextId, side, state, container, container);
    grids_[2] = new CalendarWnd(kCurrentId, main, state, container, container);
    for (CalendarWnd* g : grids_) g->hide();
}

bool QuarterView::owns(const QObject* o) const {
    for (CalendarWnd* g : grids_)
        if (g == o) return true;
    return false;
}

void QuarterView::show() {
    for (CalendarWnd* g : grids_) g->show();
}

void QuarterView::hide() {
    for (CalendarWnd* g : grids_) g->hide();
}

void QuarterView::lay_out(QSize size) {
    const int W = size.width(), H = size.height();
    // W / 100 is a whole number, so the column grows by 40 pixels per full hundred: 850 gives 320.
    // Below 100 it is 0 and the side grids get no width.
    const int c = 40 * (W / 100);
    grids_[0]->setGeometry(4, 4, std::max(0, c - 8), std::max(0, H / 2 - 8));
    grids_[1]->setGeometry(4, H / 2 + 4, std::max(0, c - 8), std::max(0, H - H / 2 - 8));
    grids_[2]->setGeometry(c + 4, 4, std::max(0, W - c - 8), std::max(0, H - 8));
}

void QuarterView::go_to(CalDate day, bool at_once) {
    const CalDate before = month_from(day, -1);
    const std::vector<DayMarks> marks =
        collect_marks(state_, MonthSpan{before.month, before.year, 3}, quarter_passes(state_),
                      quarter_assigned(state_));
    // The span runs previous, current, next; the grids are 700 previous, 701 next, 702 current.
    grids_[0]->show_month_with_marks(before, marks[0]);
    grids_[2]->show_month_with_marks(month_from(day, 0), marks[1]);
    grids_[1]->show_month_with_marks(month_from(day, 1), marks[2]);
    for (CalendarWnd* g : grids_) at_once ? g->repaint() : g->update();
}

void QuarterView::reload(uint32_t month_value) {
    if (month_value == 0) {
        go_to(state_.current, false);
        return;
    }
    const CalDate named = date_from_value(month_value);
    std::vector<CalendarWnd*> showing;
    for (CalendarWnd* g : grids_)
        if (g->month() == named.month && g->year() == named.year) showing.push_back(g);
    // A month that no grid shows costs no scan.
    if (showing.empty()) return;
    const std::vector<DayMarks> marks =
        collect_marks(state_, MonthSpan{named.month, named.year, 1}, quarter_passes(state_),
                      quarter_assigned(state_));
    for (CalendarWnd* g : showing) {
        g->show_month_with_marks(CalDate{1, named.month, named.year}, marks[0]);
        g->update();
    }
}

void QuarterView::fonts_changed(bool shown) {
    // Each grid's fonts again for its size; the marks from one pass for all three.
    for (CalendarWnd* g : grids_) g->rebuild_fonts();
    // While hidden only the fonts are rebuilt; reading the store is left until the view needs
    // marks.
    if (shown) go_to(state_.current, false);
}

}  // namespace varnola
