/*
 * Shows busy time of Resources against a time scale and turns mouse input on it into dates. The
 * model holds the visible span and its columns, ids_ and names_ hold the rows, and maps_ holds
 * their busy slots; picture() gathers these for the painters, so the drawing windows keep no chart
 * data themselves. A change goes through the model or the layout first, then load_maps() where new
 * maps are needed, then a repaint. Mouse input runs the other way: minute_at() turns a pixel into
 * a moment, the shared ViewState is updated and the container is told by message. Heights come
 * from measure(), which must run before lay_out().
 */
#include "views/chart/chart_view.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "controls/look.h"
#include "dates/caldate.h"
#include "dates/clock_time.h"
#include "platform/messages.h"
#include "platform/prompter.h"
#include "platform/string_table.h"
#include "sched/series_conflicts.h"
#include "store/resources.h"
#include "views/date_drop.h"
#include "views/view_messages.h"

namespace varnola {
namespace {

// Width in pixels of the names column, and so also the left edge of the scale and the chart area.
constexpr int kNamesWidth = 90;

// Month/day/year and 24-hour time; empty when the minute has no calendar moment.
QString moment_text(int64_t minute) {
    CalDate d;
    ClockTime t;
    if (!moment_of_minute(minute, d, t)) return QString();
    return QString::asprintf("%d/%d/%d %02d:%02d", d.month, d.day, d.year, t.hour, t.minute);
}

}  // namespace

QString chart_row_name(const std::string& description, bool found, uint32_t id) {
    if (!found) return QStringLiteral("0x%1").arg(id, 8, 16, QChar('0'));
    // At most 96 bytes, never ending inside a character.
    size_t n = std::min<size_t>(description.size(), 96);
    // The byte at n is the first one dropped. If it continues a character, the cut moves back to
    // that character's lead byte: a two-byte character at bytes 95 and 96 gives n = 95, so it is
    // dropped whole.
    if (n < description.size())
        while (n > 0 && (uint8_t(description[n]) & 0xC0) == 0x80) --n;
    return QString::fromUtf8(description.data(), qsizetype(n));
}

// ---- Drawing windows ---------------------------------------------------------------------------

ChartDrawWnd::ChartDrawWnd(int id, ChartView* owner, QWidget* parent)
    : QWidget(parent), id_(id), owner_(owner) {
    setObjectName(QString::number(id));
    // Qt does not clear the window before painting, so draw() has to fill the whole rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

QString ChartDrawWnd::chart_start_text() const { return moment_text(owner_->model().start); }
QString ChartDrawWnd::chart_end_text() const { return moment_text(owner_->model().end()); }
int ChartDrawWnd::step() const { return int(owner_->model().step); }
int ChartDrawWnd::columns() const { return owner_->model().columns; }
int ChartDrawWnd::granularity() const { return int(owner_->model().granularity); }
bool ChartDrawWnd::snap() const { return owner_->model().snap; }
int ChartDrawWnd::row_height() const { return owner_->row_height(); }
int ChartDrawWnd::column_width() const { return owner_->column_width(); }

// One text per row, the id as eight hexadecimal digits and then the name: id 31 starts with
// "0x0000001f".
QStringList ChartDrawWnd::rows() const {
    QStringList out;
    for (size_t i = 0; i < owner_->ids().size(); ++i)
        out << QStringLiteral("0x%1 %2")
                   .arg(owner_->ids()[i], 8, 16, QChar('0'))
                   .arg(owner_->names()[i]);
    return out;
}

QStringList ChartDrawWnd::busy() const {
    // Each row's busy runs within the visible span, as moments; Free Time last.
    const ChartModel& m = owner_->model();
    const ChartMaps& maps = owner_->maps();
    QStringList out;
    const int64_t g = std::max<int64_t>(1, m.granularity);
    // Slot numbers count from the start of the loaded span, not the visible one, and last is
    // inclusive, hence the - 1. With 15-minute slots and a view from 60 to 120 minutes after
    // loaded_start, first is 4 and last is 119 / 15 = 7.
    const int64_t first = (m.start - m.loaded_start) / g, last = (m.end() - 1 - m.loaded_start) / g;
    auto row = [&](const QString& name, const SpanBusyMap& map) {
        QStringList runs;
        if (maps.failed) {
            runs << QStringLiteral("unknown");
        } else {
            // Runs include both end slots, so a run ends where slot b + 1 begins: slots 4 to 5 of
            // 15 minutes cover minutes 60 to 90. Clamping keeps a slot that is only partly visible
            // from reaching past the chart's edges.
            for (auto [a, b] : map.runs(first, last))
                runs << moment_text(std::max(m.start, m.loaded_start + a * g)) + "-" +
                            moment_text(std::min(m.end(), m.loaded_start + (b + 1) * g));
        }
        out << name + ": " + runs.join(", ");
    };
    // Stops at the shorter list, because names and maps are refreshed in separate steps.
    for (size_t i = 0; i < maps.rows.size() && i < owner_->names().size(); ++i)
        row(owner_->names()[i], maps.rows[i]);
    row(QStringLiteral("Free Time"), maps.free);
    return out;
}

QStringList ChartDrawWnd::draw(QPainter& p) const {
    const ChartPicture c = owner_->picture();
    p.fillRect(rect(), c.background);
    if (id_ == ChartView::kNamesId) return paint_chart_names(p, rect(), c, true, kChartGridLines);
    if (id_ == ChartView::kScaleId) return paint_chart_scale(p, rect(), c, true);
    return paint_chart_area(p, rect(), c, true, kChartGridLines);
}

// Runs the same drawing code on an off-screen image and returns the texts it reports. The image is
// at least 1 x 1, since a QPainter cannot draw on an empty one.
QStringList ChartDrawWnd::visible_texts() const {
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter p(&image);
    return draw(p);
}

void ChartDrawWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    draw(p);
}

// Answers the date-drop question for the chart area only, with the point taken from the message's
// two parameters. Result 0 means the point is outside; result 1 comes with the block from
// hit_test() as the reply.
bool ChartDrawWnd::event(QEvent* e) {
    MessageEvent* m = as_message(e);
    if (!m || m->message() != msg::kDateDropBlock || id_ != ChartView::kAreaId)
        return QWidget::event(e);
    const QPoint at(int(m->w()), int(m->l()));
    if (!rect().contains(at)) {
        m->set_result(0);
        return true;
    }
    m->set_reply(make_payload(owner_->hit_test(at)));
    m->set_result(1);
    return true;
}

void ChartDrawWnd::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && id_ == ChartView::kAreaId)
        owner_->press_at(e->position().toPoint(), e->globalPosition().toPoint(), this);
}

// In the names window only the right button acts, and it opens the menu. A release on the scale or
// the chart area sets the selection, so the scale can be clicked too.
void ChartDrawWnd::mouseReleaseEvent(QMouseEvent* e) {
    if (id_ == ChartView::kNamesId) {
        if (e->button() == Qt::RightButton)
            owner_->open_name_menu(e->position().toPoint(), e->globalPosition().toPoint());
        return;
    }
    if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)
        owner_->release_at(int(e->position().x()), e->button() == Qt::RightButton);
}

void ChartDrawWnd::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && id_ == ChartView::kAreaId)
        owner_->open_day_list_at(int(e->position().x()));
}

// ---- The view ----------------------------------------------------------------------------------

ChartView::ChartView(ViewState& state, QObject* container, QWidget* parent)
    : QWidget(parent), state_(state), container_(container) {
    setObjectName("ChartView");
    names_wnd_ = new ChartDrawWnd(kNamesId, this, this);
    scale_wnd_ = new ChartDrawWnd(kScaleId, this, this);
    area_wnd_ = new ChartDrawWnd(kAreaId, this, this);
    snap_box_ = new QCheckBox(QStringLiteral("Snap"), this);
    snap_box_->setObjectName(QString::number(kSnapId));
    snap_box_->setFocusPolicy(Qt::StrongFocus);
    scroll_ = new QScrollBar(Qt::Vertical, this);
    scroll_->setObjectName(QString::number(kScrollId));
    scroll_->setFocusPolicy(Qt::StrongFocus);
    connect(scroll_, &QScrollBar::valueChanged, this, [this](int v) { set_first_row(v); });
    for (QWidget* child :
         std::initializer_list<QWidget*>{names_wnd_, scale_wnd_, area_wnd_, snap_box_, scroll_})
        child->installEventFilter(this);

    // The order matters: lay_out() needs the heights from measure(), and columns_fit() reads the
    // area width that lay_out() sets. The second lay_out() follows read_rows() because the scroll
    // bar depends on the number of rows. Resizing a hidden widget sends no resize event until it
    // is shown, so the layout is called directly.
    measure();
    resize(parent ? parent->size() : QSize(640, 480));
    lay_out();
    model_.enter(state_.selection_start, state_.selection_end, state_.config.work_from,
                 state_.config.work_to, columns_fit());
    // Set before toggled is connected, so that taking over the model's state does not start
    // snap_toggled() and a load of its own.
    snap_box_->setChecked(model_.snap);
    connect(snap_box_, &QCheckBox::toggled, this, [this](bool on) { snap_toggled(on); });
    read_rows();
    lay_out();
    load_maps();
}

// Columns of ten average characters that fit the area's present width, at least one. An area of
// 600 pixels with 6-pixel characters gives 600 / 60 = 10.
int ChartView::columns_fit() const {
    return std::max(
        1, area_wnd_->width() /
               std::max(1, 10 * QFontMetrics(state_.look.chart_time_scale).averageCharWidth()));
}

void ChartView::measure() {
    row_height_ = chart_row_height(state_.look.chart_resource_list);
    scale_height_ = chart_scale_height(row_height_);
}

// The model and names are copied, but maps and free point into maps_. Use the picture at once: the
// next load_maps() replaces what they point to.
ChartPicture ChartView::picture() const {
    ChartPicture c;
    c.model = model_;
    c.names = names_;
    c.maps = &maps_.rows;
    c.free = &maps_.free;
    c.unknown = maps_.failed;
    c.first_row = first_row_;
    c.row_height = row_height_;
    c.column_width = column_width_;
    c.selection_start = state_.selection_start;
    c.selection_end = state_.selection_end;
    c.day_start = state_.config.work_from;
    c.scale_font = state_.look.chart_time_scale;
    c.scale_colour = state_.look.chart_time_scale_colour;
    c.names_font = state_.look.chart_resource_list;
    c.names_colour = state_.look.chart_resource_list_colour;
    c.busy = state_.look.chart_busy;
    c.free_colour = state_.look.chart_free;
    c.background = state_.look.chart_background;
    return c;
}

// Rebuilds ids_ and names_ together, so that index i means the same Resource in both. The list in
// the state is used unless the container replies with one. Without a store no record can be found
// and the rows show ids.
void ChartView::read_rows() {
    // The list as the container holds it: the user has a row only while in the list.
    std::vector<uint32_t> ids = state_.selected_resources;
    if (container_) {
        MessageReply r = send_message_reply(container_, msg::kSelectedResources);
        if (auto* v = dynamic_cast<ValuePayload<std::vector<uint32_t>>*>(r.reply.get()))
            ids = v->value;
    }
    ids_ = ids;
    names_.clear();
    for (uint32_t id : ids_) {
        std::string description;
        bool found = false;
        if (state_.store) {
            CalendarDb db{*state_.store, state_.calendar_dir};
            found = names_of(db, id, nullptr, &description);
        }
        names_.push_back(chart_row_name(description, found, id));
    }
    first_row_ = 0;
}

void ChartView::load_maps() {
    // Must come first: the fill below reads the loaded span from the model.
    model_.plan_load();
    snap_box_->setEnabled(false);
    ++loads_;
    if (state_.store) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        maps_ = fill_chart_maps(CalendarDb{*state_.store, state_.calendar_dir}, model_.loaded_start,
                                model_.loaded_end - model_.loaded_start, model_.granularity, ids_);
        QApplication::restoreOverrideCursor();
        if (maps_.short_of_memory) {
            // The chart shows the Resources whose maps could be made.
            ids_.resize(maps_.rows.size());
            names_.resize(maps_.rows.size());
            message_box(this, load_string(785), error_title(), mb::kOk | mb::kIconStop);
        }
    } else {
        maps_ = ChartMaps{};
        // Without a store nothing is known, so the rows are marked as failed rather than shown as
        // free.
        maps_.failed = true;
    }
    model_.loaded = true;
    snap_box_->setEnabled(true);
    zoom_state_changed();
}

// Zooming is offered only while Snap is off.
void ChartView::zoom_state_changed() {
    if (on_zoom_state) on_zoom_state(model_.can_zoom_in(), model_.can_zoom_out(), !model_.snap);
}

// Whole rows in the area less one, kept for Free Time: 200 pixels at 20 a row give 10 - 1 = 9.
int ChartView::visible_resource_rows() const {
    return std::max(0, area_wnd_->height() / std::max(1, row_height_) - 1);
}

void ChartView::lay_out() {
    const int a = width(), b = height();
    const int fit = (b - scale_height_) / std::max(1, row_height_) - 1;
    const bool needed = int(ids_.size()) >= fit && !ids_.empty();
    const int s = needed ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    const int w = std::max(0, a - s - kNamesWidth), h = std::max(0, b - scale_height_);
    names_wnd_->setGeometry(0, scale_height_, kNamesWidth, h);
    scale_wnd_->setGeometry(kNamesWidth, 0, w, scale_height_);
    area_wnd_->setGeometry(kNamesWidth, scale_height_, w, h);
    snap_box_->setGeometry(5, 6, 80, std::max(1, scale_height_ - 12));
    scroll_->setGeometry(a - s, scale_height_, s, needed ? h : 0);
    scroll_->setVisible(needed);
    scroll_needed_ = needed;
    // Without Snap the column count follows the width, and the area already has its new geometry
    // here. With Snap the count stays and the columns stretch instead. Either way the count must
    // be final before the column width is derived: 600 pixels over 7 columns give 85 each.
    if (!model_.snap) model_.set_columns(columns_fit());
    column_width_ = std::max(1, w / std::max(1, model_.columns));
    const int visible = visible_resource_rows();
    scroll_->setRange(0, std::max(0, int(ids_.size()) - visible));
    scroll_->setPageStep(std::max(1, visible));
    // Clamps the old first row again, as a taller window or a shorter list lowers the highest
    // allowed one.
    set_first_row(first_row_);
    if (!model_.needs_load()) return;
    // Before the first load, or after command 1552 clears the flag, the caller does the loading.
    if (model_.loaded) load_maps();
}

void ChartView::set_first_row(int row) {
    // Never below 0, even when every row fits.
    const int top = std::max(0, int(ids_.size()) - visible_resource_rows());
    row = std::clamp(row, 0, top);
    if (row == first_row_) return;
    // Stored before setValue(), whose signal calls this method again; that inner call then finds
    // the row unchanged and returns.
    first_row_ = row;
    if (scroll_->value() != row) scroll_->setValue(row);
    names_wnd_->update();
    area_wnd_->update();
}

void ChartView::resizeEvent(QResizeEvent*) { lay_out(); }

// Only watches: the events still go on to the child.
bool ChartView::eventFilter(QObject* watched, QEvent* e) {
    if (on_hover_help && (e->type() == QEvent::Enter || e->type() == QEvent::Leave))
        on_hover_help(e->type() == QEvent::Leave ? 0 : watched == snap_box_ ? kSnapId : 301);
    return QWidget::eventFilter(watched, e);
}

void ChartView::open_name_menu(QPoint local, QPoint global) {
    // With rows of 20 in a window 200 high, y = 170 is position 8 and passes, as (8 + 2) * 20 =
    // 200. At y = 185 position 9 gives 220, which is the Free Time row, so no menu opens.
    const int row = first_row_ + local.y() / std::max(1, row_height_);
    // The Resource rows end one row above the last visible one, which is Free Time.
    if (local.y() < 0 || row >= int(ids_.size()) ||
        (local.y() / std::max(1, row_height_) + 2) * row_height_ > names_wnd_->height() ||
        !state_.store)
        return;
    const std::vector<TaskRecord> series =
        repeating_schedules_in(CalendarDb{*state_.store, state_.calendar_dir}, ids_[size_t(row)],
                               model_.start, model_.end(), state_.user);
    auto* menu = new QMenu(this);
    menu->setObjectName("ChartNameMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (series.empty()) {
        QAction* none = menu->addAction(QStringLiteral("No repeating Schedules"));
        none->setEnabled(false);
    }
    for (const TaskRecord& r : series) {
        CalDate d;
        ClockTime t;
        QString when;
        // The time is that of the series' own start, on the 12-hour clock: 0:30 reads "12:30A" and
        // 13:05 reads "1:05P". If the start is no valid moment, the description stands alone.
        if (moment_of_minute(minute_number(r.start_date.year, r.start_date, r.start_time), d, t))
            when = QString::asprintf("%d:%02d%c", t.hour % 12 == 0 ? 12 : t.hour % 12, t.minute,
                                     t.hour < 12 ? 'A' : 'P');
        // Menu texts take '&' as an access key: a description shows its own as typed.
        QString text = QString::fromStdString(r.description).replace('&', "&&");
        QAction* a = menu->addAction(when.isEmpty() ? text : when + "  " + text);
        a->setObjectName(QStringLiteral("series-%1").arg(r.serial));
        // Copied because popup() returns at once and the series list is gone by the time an entry
        // is chosen. The rows are read from ids_ at that later moment.
        const uint32_t serial = r.serial;
        connect(a, &QAction::triggered, this, [this, serial] {
            if (on_series_report) on_series_report(serial, ids_);
        });
    }
    menu->popup(global);
}

void ChartView::repaint_all() {
    names_wnd_->update();
    scale_wnd_->update();
    area_wnd_->update();
}

// Returns true for each number handled here, even when the model could not move or zoom any
// further; in that case nothing is loaded or repainted.
bool ChartView::command(int number) {
    switch (number) {
        case kChartPrevPage:
        case kChartPrevColumn:
        case kChartNextColumn:
        case kChartNextPage:
            if (!model_.move(number)) return true;
            break;
        case 1520:
            if (!model_.zoom_in()) return true;
            break;
        case 1521:
            if (!model_.zoom_out()) return true;
            break;
        case 1552: {
            model_.enter(state_.selection_start, state_.selection_end, state_.config.work_from,
                         state_.config.work_to, columns_fit());
            // Keeps setChecked() from running snap_toggled(), which would change the model just
            // entered and load again.
            const QSignalBlocker block(snap_box_);
            snap_box_->setChecked(model_.snap);
            model_.loaded = false;
            lay_out();
            break;
        }
        default:
            return false;
    }
    if (model_.needs_load()) load_maps();
    zoom_state_changed();
    scale_wnd_->update();
    area_wnd_->update();
    return true;
}

void ChartView::snap_toggled(bool on) {
    model_.set_snap(on, state_.config.work_from, state_.config.work_to, columns_fit());
    // The layout comes first, since Snap changes how the column count and width are found.
    lay_out();
    load_maps();
    repaint_all();
}

void ChartView::go_to(CalDate day) {
    CalDate d;
    ClockTime t;
    // Nothing happens for an invalid date or when the chart already starts on that day, whatever
    // the hour.
    if (!is_valid_date(day) || (moment_of_minute(model_.start, d, t) && d == day)) return;
    model_.go_to(day, state_.config.work_from, state_.config.work_to, columns_fit());
    lay_out();
    load_maps();
    repaint_all();
}

void ChartView::reload() {
    measure();
    read_rows();
    lay_out();
    load_maps();
    repaint_all();
}

void ChartView::fonts_changed() {
    measure();
    lay_out();
    repaint_all();
}

// Positions left of the window count as its left edge, which matters because a drag can be
// released outside.
int64_t ChartView::minute_at(int x) const {
    return model_.minute_at(std::max(0, x), column_width_);
}

// Expects a point inside the chart area, which event() checks beforehand. The block lasts one step
// but at most a day: a step of 10080 minutes still gives 1440. Over Free Time or below the last
// row, resource keeps its default.
DateDropBlock ChartView::hit_test(QPoint p) const {
    DateDropBlock b;
    b.kind = DateDropBlock::kKindChartMoment;
    const int64_t start = minute_at(p.x());
    const int64_t stop = start + std::min<int64_t>(model_.step, 1440);
    moment_of_minute(start, b.start_date, b.start_time);
    moment_of_minute(stop, b.stop_date, b.stop_time);
    const int r = p.y() / std::max(1, row_height_);
    const int row = first_row_ + r;
    // A Resource row only where another whole row (at least Free Time) fits below it.
    if (row < int(ids_.size()) && (r + 2) * row_height_ <= area_wnd_->height())
        b.resource = ids_[size_t(row)];
    return b;
}

// Tells the container which day was pressed, with the window and the screen position; the time of
// day is dropped.
void ChartView::press_at(QPoint local, QPoint global, QWidget* from) {
    CalDate d;
    ClockTime t;
    if (!container_ || !moment_of_minute(minute_at(local.x()), d, t)) return;
    send_message(container_, msg::kPressOnDay, 0, 0, make_payload(DayPress{from, global, d}));
}

void ChartView::release_at(int x, bool right) {
    CalDate day;
    ClockTime t;
    if (!moment_of_minute(minute_at(x), day, t)) return;
    state_.current = day;
    if (right) {
        state_.selection_end = day;
    } else {
        // A left release moves the start, and takes the end along if only one day was selected.
        // From 10-10, left on 14 gives 14-14, right on 18 gives 14-18, and left on 16 gives 16-18.
        if (state_.selection_start == state_.selection_end) state_.selection_end = day;
        state_.selection_start = day;
    }
    // Keeps the end from lying before the start: with 16-18 selected, right on 12 leaves 16-16.
    if (date_value(state_.selection_end) < date_value(state_.selection_start))
        state_.selection_end = state_.selection_start;
    scale_wnd_->repaint();
    if (container_) post_message(container_, msg::kSelectionChanged);
}

void ChartView::open_day_list_at(int x) {
    CalDate day;
    ClockTime t;
    if (!moment_of_minute(minute_at(x), day, t)) return;
    // Set before posting, because the message asks for the list of the current date. The selection
    // stays as it is.
    state_.current = day;
    if (container_) post_message(container_, msg::kOpenDayList, msg::kDayListOfCurrentDate);
}

}  // namespace varnola
