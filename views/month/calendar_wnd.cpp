/*
 * Draws one month of days and turns mouse, keyboard and in-program messages into changes of the
 * current day and the selection. Each grid keeps its own month, marks, entries and fonts, but the
 * current day and the selection live in the shared ViewState, so a change made in one grid must
 * also repaint its siblings. show_month switches the month and reload reads the entries for it, in
 * that order; neither repaints, which is left to the caller. Painting and copying both take their
 * input from picture(). The container learns of presses, new selections and list requests by
 * messages.
 */
#include "views/month/calendar_wnd.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgGenerator>
#include <QTimer>

#include "dates/caldate.h"
#include "platform/prompter.h"
#include "platform/string_table.h"
#include "store/store_ops.h"
#include "views/credits_box.h"
#include "views/date_drop.h"
#include "views/status_notice.h"
#include "views/view_messages.h"

namespace varnola {

CalendarWnd::CalendarWnd(int id, uint16_t style, ViewState& state, QObject* container,
                         QWidget* parent)
    : QWidget(parent), style_(style), state_(state), container_(container) {
    setObjectName(QString::number(id));
    // Qt does not clear the background of an opaque widget, so paintEvent has to fill the whole
    // rectangle before the grid is drawn.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The Month view grid is worked from the keyboard too; the small grids by the mouse.
    setFocusPolicy((style & grid_style::kMonthView) ? Qt::StrongFocus : Qt::ClickFocus);
    setCursor(Qt::ArrowCursor);
    // Marks are built when the owner shows a month, not before: a grid made hidden (the
    // Quarter view's) reads nothing until its view is entered.
    month_ = state.current.month;
    year_ = state.current.year;
}

void CalendarWnd::show_month(CalDate first) {
    month_ = first.month;
    year_ = first.year;
    // A page grid, or one that is neither small nor quarter-main, keeps the marks it had. The
    // entries in data_ are not touched either: they stay those of the month loaded before until
    // reload runs.
    if (!(style_ & grid_style::kPage) && (style_ & (grid_style::kSmall | grid_style::kQuarterMain)))
        marks_ = build_day_marks(state_, month_, year_);
}

void CalendarWnd::show_month_with_marks(CalDate first, const DayMarks& marks) {
    month_ = first.month;
    year_ = first.year;
    marks_ = marks;
}

void CalendarWnd::reload() {
    // Fields that load_month reads but does not set, type_mask and max_entries, are back at their
    // defaults for each load.
    data_ = MonthViewData{};
    load_month(state_, month_, year_, data_);
    // An empty month that could not be read must not pass for a month without Activities:
    // told once per load, after the grid has been drawn; the next reload tries again.
    // Loads that fail while the message waits to be shown or is open add no second one.
    if (const std::string failed = month_load_failure_text(data_);
        !failed.empty() && !failure_told_) {
        // The box is queued with a copy of the text, and with the grid as context object, so Qt
        // drops the call if the grid is destroyed first.
        failure_told_ = true;
        // The same failure reported meanwhile by another reader of the set (the alarms' at
        // the start) was the user's one box about it.
        QTimer::singleShot(0, this, [this, failed, reported = store_failures_reported()] {
            if (!store_failure_reported_since(reported, failed))
                message_box(this, failed, error_title(), mb::kOk | mb::kIconStop);
            failure_told_ = false;
        });
    }
    if (const std::string skipped = month_load_skipped_text(data_); !skipped.empty())
        show_status_notice(skipped);
    if (!data_.limit_reached) {
        // A load below the limit forgets the month last told, so reaching the limit there again
        // later is announced anew.
        limit_told_ = {0, 0};
    } else if (limit_told_ != std::pair<int, int>(month_, year_)) {
        // Set before the box opens: a reload while it is open finds it told.
        limit_told_ = {month_, year_};
        char text[256];
        std::snprintf(text, sizeof text, load_string(2051).c_str(), int(data_.entries.size()));
        message_box(this, std::string(text), error_title(), mb::kOk | mb::kIconStop);
    }
}

// Gathers what the painter needs from the grid and the shared state. The marks and activities are
// pointers into this grid, not copies, so a picture is for immediate use and must not outlive the
// grid. Without the Month view style activities is null.
MonthPicture CalendarWnd::picture() const {
    MonthPicture m;
    m.month = month_;
    m.year = year_;
    m.style = style_;
    m.highlight = style_ & grid_style::kHighlight;
    m.today = state_.today;
    m.selection_start = state_.selection_start;
    m.selection_end = state_.selection_end;
    m.resource_filter = state_.resource_filter;
    m.non_working_days = state_.config.working_week;
    m.marks = &marks_;
    m.activities = (style_ & grid_style::kMonthView) ? &data_ : nullptr;
    m.look = state_.look;
    return m;
}

std::optional<CalDate> CalendarWnd::day_at(QPoint p) const {
    return hit_test_day(rect(), style_, month_, year_, p);
}

void CalendarWnd::use_fonts(const GridFonts& fonts) {
    fonts_ = fonts;
    // The flag is not cleared again: from here on rebuild_fonts and a font change message leave
    // the fonts alone as well.
    owner_fonts_ = true;
}

void CalendarWnd::rebuild_fonts() {
    if (!owner_fonts_) fonts_ = build_grid_fonts(rect(), style_, state_.look);
}

// The marks are indexed by the day number itself. With a filter of 4, marks of 5 on day 12 give
// "12:4", while marks of 1 on day 13 leave that day out.
QString CalendarWnd::marks_text() const {
    QStringList days;
    for (int d = 1; d <= 31; ++d)
        if (const uint8_t shown = marks_[size_t(d)] & state_.resource_filter)
            days << QStringLiteral("%1:%2").arg(d).arg(shown);
    return days.join(',');
}

QString CalendarWnd::shown_month_text() const {
    return QStringLiteral("%1/%2").arg(month_).arg(year_);
}

QStringList CalendarWnd::visible_texts() const {
    QStringList out;
    for (const MonthEntry& e : data_.entries) {
        // show_month leaves data_ alone, so the entries may still be those of another month;
        // comparing the dates keeps them out of the list.
        if (e.date.month != month_ || e.date.year != year_) continue;
        if (!(e.show_bits & state_.resource_filter)) continue;
        out << QStringLiteral("%1: %2").arg(e.date.day).arg(QString::fromStdString(e.description));
    }
    return out;
}

void CalendarWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), state_.look.month_background);
    paint_month_grid(p, rect(), picture(), fonts_);
}

void CalendarWnd::resizeEvent(QResizeEvent*) {
    if (!owner_fonts_) fonts_ = build_grid_fonts(rect(), style_, state_.look);
}

// In-program messages are answered here; other events go on to QWidget, which passes them to the
// paint, mouse and key handlers below.
bool CalendarWnd::event(QEvent* e) {
    MessageEvent* m = as_message(e);
    if (!m) return QWidget::event(e);
    switch (m->message()) {
        case msg::kGridGetOwnerA:
            m->set_result(owner_a_);
            return true;
        case msg::kGridSetOwnerA:
            owner_a_ = m->w();
            repaint();
            return true;
        case msg::kGridGetOwnerB:
            m->set_result(owner_b_);
            return true;
        case msg::kGridSetOwnerB:
            owner_b_ = m->w();
            repaint();
            return true;
        case msg::kGridGetMonth:
            // The month travels as the date value of its first day, the same form kGridShowMonth
            // reads from w.
            m->set_result(date_value(CalDate{1, uint8_t(month_), int16_t(year_)}));
            return true;
        case msg::kGridShowMonth:
            show_month(date_from_value(uint32_t(m->w())));
            return true;
        case msg::kGridGetSelectedDay:
            m->set_result(selected_day_);
            return true;
        case msg::kGridSetSelectedDay:
            selected_day_ = int(m->w());
            repaint();
            return true;
        case msg::kDateDropBlock: {
            // w and l are a point in the grid's own coordinates, as day_at tests against rect().
            // Over a day the reply carries a whole-day block and the result is 1; elsewhere the
            // result is 0 and no reply is set.
            const auto day = day_at(QPoint(int(m->w()), int(m->l())));
            if (day) m->set_reply(make_payload(DateDropBlock::whole_day(*day)));
            m->set_result(day ? 1 : 0);
            return true;
        }
        case msg::kGridRebuildMarks:
            // Showing the same month again is what rebuilds the marks, for the styles that build
            // them in show_month.
            show_month(CalDate{1, uint8_t(month_), int16_t(year_)});
            return true;
        case msg::kFontChanged:
            if (!(style_ & grid_style::kPage))
                show_month(CalDate{1, uint8_t(month_), int16_t(year_)});
            if (!owner_fonts_) fonts_ = build_grid_fonts(rect(), style_, state_.look);
            update(rect().adjusted(3, 3, -3, -3));
            return true;
        default:
            return QWidget::event(e);
    }
}

// A press only tells the container which day was hit and where on the screen. The current day and
// the selection change on release.
void CalendarWnd::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const auto day = day_at(e->position().toPoint());
    if (!day || !container_) return;
    send_message(container_, msg::kPressOnDay, 0, 0,
                 make_payload(DayPress{this, e->globalPosition().toPoint(), *day}));
}

void CalendarWnd::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
    // The day comes from the point of release, so pressing on one day and letting go on another
    // picks the second. A release outside the day cells changes nothing.
    if (const auto day = day_at(e->position().toPoint())) click_day(*day, e->button());
}

void CalendarWnd::mouseDoubleClickEvent(QMouseEvent* e) {
    const auto day = day_at(e->position().toPoint());
    if (!day) return;
    // Tested before the button and the container, so on these days the list stays closed whichever
    // button was used.
    if (is_credits_day(*day)) {
        if (e->modifiers() & Qt::ShiftModifier) {
            auto* box = new CreditsBox(this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        }
        return;
    }
    if (e->button() != Qt::LeftButton || !container_) return;
    // The day double-clicked is the day the list opens for, whatever the clicks before
    // left current.
    state_.current = *day;
    post_message(container_, msg::kOpenDayList, msg::kDayListOfCurrentDate);
}

// A left click sets the start of the selection and a right click its end; when the selection is a
// single day, a left click moves both. From 5–9, a left click on 7 gives 7–9. A left click on 12
// puts the start after the end, so the end follows and 12 alone is selected. A right click on 3
// puts the end before the start, so the selection shrinks to 5, though 3 becomes the current day.
void CalendarWnd::click_day(CalDate day, Qt::MouseButton button) {
    const CalDate old_start = state_.selection_start, old_end = state_.selection_end;
    state_.current = day;
    if (button == Qt::RightButton) {
        state_.selection_end = day;
    } else {
        if (state_.selection_start == state_.selection_end) state_.selection_end = day;
        state_.selection_start = day;
    }
    if (int32_t(date_value(state_.selection_end)) < int32_t(date_value(state_.selection_start)))
        state_.selection_end = state_.selection_start;
    repaint();
    repaint_other_grids({old_start, old_end, state_.selection_start, state_.selection_end});
    if (container_) post_message(container_, msg::kSelectionChanged);
}

void CalendarWnd::repaint_other_grids(const CalDate (&dates)[4]) {
    // The frames left behind or drawn anew may lie in the other grids of the view.
    QWidget* parent = parentWidget();
    if (!parent) return;
    // Only direct children of the same parent are found, so grids must be siblings to stay in
    // step. Hidden ones are skipped, as Qt paints them when they are shown.
    for (CalendarWnd* grid : parent->findChildren<CalendarWnd*>(Qt::FindDirectChildrenOnly)) {
        if (grid == this || !grid->isVisible()) continue;
        for (CalDate d : dates)
            if (d.month == grid->month_ && d.year == grid->year_) {
                grid->repaint();
                // One matching date is enough; without the break a grid holding several of the
                // four dates would be repainted once for each.
                break;
            }
    }
}

// The two ends are put in order whichever way the day lies from the anchor: anchor 10 and day 7
// give 7–10, anchor 10 and day 12 give 10–12. A day that fails is_valid_date leaves the state as
// it was.
void CalendarWnd::move_to(CalDate day, std::optional<CalDate> anchor) {
    if (!is_valid_date(day)) return;
    const CalDate old_start = state_.selection_start, old_end = state_.selection_end;
    state_.current = day;
    const CalDate from = anchor.value_or(day);
    const bool forward = int32_t(date_value(from)) <= int32_t(date_value(day));
    state_.selection_start = forward ? from : day;
    state_.selection_end = forward ? day : from;
    if (day.month != month_ || day.year != year_) {
        // Has to come before reload, which loads whatever month_ and year_ hold.
        show_month(CalDate{1, day.month, day.year});
        reload();
    }
    repaint();
    repaint_other_grids({old_start, old_end, state_.selection_start, state_.selection_end});
    if (container_) post_message(container_, msg::kSelectionChanged);
}

void CalendarWnd::keyPressEvent(QKeyEvent* e) {
    // Copying works for a grid of any style, so it is tested before the keys that need the Month
    // view style.
    if (e->key() == Qt::Key_Insert && (e->modifiers() & Qt::ControlModifier)) {
        copy_picture();
        return;
    }
    // Keys on the number pad carry KeypadModifier; without removing it they would be taken for a
    // modified key and passed on.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (!(style_ & grid_style::kMonthView) || (mods & ~Qt::ShiftModifier)) {
        QWidget::keyPressEvent(e);
        return;
    }
    // With 20 May current and March shown, stepping starts at 1 March, so Right leads to 2 March.
    CalDate day = state_.current;
    // The current day of another month (a view entered from the Year view) starts here.
    if (day.month != month_ || day.year != year_) day = CalDate{1, uint8_t(month_), int16_t(year_)};
    switch (e->key()) {
        case Qt::Key_Left:
            step_date(day, -1, 0, 0);
            break;
        case Qt::Key_Right:
            step_date(day, 1, 0, 0);
            break;
        case Qt::Key_Up:
            step_date(day, -7, 0, 0);
            break;
        case Qt::Key_Down:
            step_date(day, 7, 0, 0);
            break;
        case Qt::Key_PageUp:
            step_date(day, 0, -1, 0);
            break;
        case Qt::Key_PageDown:
            step_date(day, 0, 1, 0);
            break;
        case Qt::Key_Home:
            day.day = 1;
            break;
        case Qt::Key_End:
            day.day = uint8_t(days_in_month(day.month, day.year));
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // The popup opens at the day's cell, as a held press there opens it.
            const GridGeometry g = grid_geometry(rect(), style_);
            // The day number is enough to find the cell, because the day has been brought into the
            // shown month above.
            const QRect cell = day_cell(g, day.day, first_weekday_of(month_, year_));
            if (container_)
                send_message(container_, msg::kEnterOnDay, 0, 0,
                             make_payload(DayPress{this, mapToGlobal(cell.center()), day}));
            return;
        }
        default:
            QWidget::keyPressEvent(e);
            return;
    }
    // Shift keeps the end of the selection the current day did not lie on.
    std::optional<CalDate> anchor;
    // With 5–9 selected and 9 current, the anchor is 5 and Shift+Right gives 5–10. With 5 current,
    // the anchor is 9 and the same key gives 6–9.
    if (mods & Qt::ShiftModifier)
        anchor = state_.current == state_.selection_start ? state_.selection_end
                                                          : state_.selection_start;
    move_to(day, anchor);
}

// Draws the same picture twice, as vectors and as pixels, and offers both in one clipboard entry
// so that the receiving program can take the form it knows.
void CalendarWnd::copy_picture() {
    const QRect area(QPoint(0, 0), size());
    QByteArray svg;
    {
        // The order of declaration matters: at the end of the block the painter goes first, which
        // finishes the SVG while the generator and the buffer still exist. Only after the block is
        // svg complete.
        QBuffer buffer(&svg);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(size());
        generator.setViewBox(area);
        generator.setTitle(QString::fromStdString(month_caption(month_, year_)));
        QPainter p(&generator);
        p.fillRect(area, state_.look.month_background);
        paint_month_grid(p, area, picture(), fonts_);
    }
    QImage image(size(), QImage::Format_RGB32);
    {
        QPainter p(&image);
        // A new QImage has undefined pixels, so the background must be filled before the grid is
        // drawn.
        p.fillRect(area, state_.look.month_background);
        paint_month_grid(p, area, picture(), fonts_);
    }
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/svg+xml"), svg);
    mime->setImageData(image);
    // The clipboard takes ownership of mime, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(mime);
}

}  // namespace varnola
