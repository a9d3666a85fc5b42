/*
 * Shows one year as twelve month grids that share one set of fonts. Creation either yields all
 * twelve grids or reports the failure and returns null. Layout sizes the grids and builds their
 * fonts, while go_to and reload both run through mark_months, which collects marks and hands each
 * grid its month. The grids start hidden, so show must be called before they can appear.
 */
#include "views/year/year_view.h"

#include <QApplication>
#include <QWidget>
#include <new>

#include "dates/caldate.h"
#include "platform/prompter.h"
#include "views/month/calendar_wnd.h"
#include "views/year/month_marks.h"

namespace varnola {

std::unique_ptr<YearView> YearView::create(ViewState& state, QWidget* container) {
    try {
        return std::unique_ptr<YearView>(new YearView(state, container));
    } catch (const std::bad_alloc&) {
        error_box_text("Could not create Year mode calendars !");
        error_box_id(538);
        return nullptr;
    }
}

YearView::YearView(ViewState& state, QWidget* container) : state_(state) {
    // Grids made before a failure go with their owner's unwinding.
    struct Made {
        std::array<CalendarWnd*, 12>& grids;
        bool done = false;
        // A constructor that throws never reaches ~YearView, so this guard deletes instead. If the
        // fifth grid fails, four are deleted and the other slots are still null, where delete does
        // nothing.
        ~Made() {
            if (done) return;
            for (CalendarWnd*& g : grids) delete g, g = nullptr;
        }
    } made{grids_};
    for (int i = 0; i < 12; ++i) {
        grids_[size_t(i)] = new CalendarWnd(kFirstId + i, kGridStyle, state, container, container);
        grids_[size_t(i)]->hide();
    }
    made.done = true;
}

YearView::~YearView() {
    for (CalendarWnd* g : grids_) delete g;
}

bool YearView::owns(const QObject* o) const {
    for (CalendarWnd* g : grids_)
        if (g == o) return true;
    return false;
}

void YearView::show() {
    for (CalendarWnd* g : grids_) g->show();
}

void YearView::lay_out(QSize size) {
    size_ = size;
    const int cw = size.width() / 4, ch = size.height() / 3;
    // A 1000 × 700 view gives cells of 250 × 233 and grids of 246 × 229; the clamp stops a tiny
    // view from yielding negative sizes.
    const QRect one(0, 0, std::max(0, cw - 4), std::max(0, ch - 4));
    fonts_ = build_grid_fonts(one, kFontStyle, state_.look);
    for (int i = 0; i < 12; ++i) {
        CalendarWnd* g = grids_[size_t(i)];
        g->use_fonts(fonts_);
        g->setGeometry((i % 4) * cw + 2, (i / 4) * ch + 2, one.width(), one.height());
    }
}

void YearView::go_to(CalDate day) { mark_months(0, 12, day.year); }

void YearView::mark_months(int first, int count, int16_t year) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<DayMarks> marks;
    bool no_memory = false;
    try {
        marks =
            collect_marks(state_, MonthSpan{first + 1, year, count}, year_passes(state_), false);
    } catch (const std::bad_alloc&) {
        marks.clear();
        no_memory = true;
    }
    QApplication::restoreOverrideCursor();
    for (int i = first; i < first + count; ++i) {
        const CalDate month_first{1, uint8_t(i + 1), year};
        // marks counts from the first month asked for: reloading March alone puts marks[0] into
        // grid 2. After a failed collection it is empty and must not be indexed.
        grids_[size_t(i)]->show_month_with_marks(month_first,
                                                 no_memory ? DayMarks{} : marks[size_t(i - first)]);
        grids_[size_t(i)]->repaint();
    }
    if (no_memory) error_box_id(2047);
}

void YearView::reload(uint32_t month_value) {
    if (month_value == 0) {
        go_to(state_.current);
        return;
    }
    // Only that month changed: the other eleven keep their marks.
    const CalDate named = date_from_value(month_value);
    // The grids show the current year only, and the month check keeps the grid index within 0 to
    // 11.
    if (named.year != state_.current.year || named.month < 1 || named.month > 12) return;
    mark_months(named.month - 1, 1, named.year);
}

void YearView::fonts_changed() {
    lay_out(size_);
    for (CalendarWnd* g : grids_) g->update();
}

}  // namespace varnola
