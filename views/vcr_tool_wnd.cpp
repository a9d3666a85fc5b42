/*
 * Draws a grid of button cells and turns mouse input on them into command numbers handed to
 * on_command. A press on a fixed bar fires at once and then repeats on a timer; a floating bar
 * first waits to see whether the pointer moves, which makes the press a drag. The held index and
 * the waiting and dragging flags carry that state from press through move, timer and release, and
 * painting reads them too. The same operations can be driven by messages, which event() unpacks.
 */
#include "views/vcr_tool_wnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "controls/look.h"
#include "controls/text_menu.h"
#include "platform/messages.h"

namespace varnola {
namespace {

// These four must stay consecutive and in this order: paintEvent picks out the arrow buttons by
// the range from the first to the last.
constexpr int kPrevYear = 1588, kPrevMonth = 1589, kNextMonth = 1590, kNextYear = 1591;
constexpr int kToggleControlBar = 1547;
constexpr int kBorder = 2;

void draw_arrow(QPainter& p, QRect cell, int command, bool pressed) {
    const bool left = command == kPrevYear || command == kPrevMonth;
    const int count = (command == kPrevYear || command == kNextYear) ? 2 : 1;
    // In a 50 by 20 cell this is min(10, 8) = 8, so the two arrows of a year button take 16
    // pixels, centred on the cell.
    const int size = std::max(3, std::min(cell.height() / 2, cell.width() / 6));
    QPoint c = cell.center() + (pressed ? QPoint(3, 2) : QPoint());
    const int total = count * size;
    int x = c.x() - total / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(kBlack);
    for (int i = 0; i < count; ++i, x += size) {
        QPolygon tri;
        if (left)
            tri << QPoint(x, c.y()) << QPoint(x + size, c.y() - size)
                << QPoint(x + size, c.y() + size);
        else
            tri << QPoint(x + size, c.y()) << QPoint(x, c.y() - size) << QPoint(x, c.y() + size);
        p.drawPolygon(tri);
    }
}

}  // namespace

VcrToolWnd::VcrToolWnd(bool floating, QWidget* parent) : QWidget(parent) {
    setObjectName("VcrToolWnd");
    setMouseTracking(true);
    repeat_.setSingleShot(false);
    connect(&repeat_, &QTimer::timeout, this, &VcrToolWnd::repeat_tick);
    wait_.setSingleShot(true);
    connect(&wait_, &QTimer::timeout, this, [this] {
        waiting_ = false;
        // The button was held still through the wait, so the press starts now. The index is tested
        // because remove_button() can clear it while this timer runs.
        if (pressed_ >= 0 && !dragging_) start_press();
    });
    // floating() asks isWindow(), so a bar made without a parent also counts as floating until it
    // is given one.
    if (floating) setWindowFlag(Qt::Tool);
}

void VcrToolWnd::add_standard_buttons() {
    for (int c : {kPrevYear, kPrevMonth, kNextMonth, kNextYear}) buttons_.push_back({c, {}});
    updateGeometry();
    update();
}

// A known command gets its new face in place; an unknown one gets a new cell at the end, and only
// that changes the size hint.
void VcrToolWnd::set_image(int command, const QPixmap& image) {
    for (Button& b : buttons_)
        if (b.command == command) {
            b.image = image;
            update();
            return;
        }
    buttons_.push_back({command, image});
    updateGeometry();
    update();
}

void VcrToolWnd::insert_button(int command, int position, const QPixmap& image) {
    // A negative position puts the button first and one past the end appends it.
    position = std::clamp(position, 0, int(buttons_.size()));
    buttons_.insert(buttons_.begin() + position, Button{command, image});
    updateGeometry();
    if (isWindow()) resize(sizeHint());
    update();
}

void VcrToolWnd::remove_button(int command) {
    std::erase_if(buttons_, [command](const Button& b) { return b.command == command; });
    // The held index may now name another button or lie past the end, so the press is dropped,
    // even when no button matched.
    pressed_ = -1;
    repeat_.stop();
    updateGeometry();
    if (isWindow()) resize(sizeHint());
    update();
}

void VcrToolWnd::set_button_enabled(int command, bool enabled) {
    // The two flags are opposites, so they are equal exactly when the state has to change; a call
    // that changes nothing causes no repaint.
    for (Button& b : buttons_)
        if (b.command == command && b.disabled == enabled) {
            b.disabled = !enabled;
            if (b.disabled && pressed_ >= 0 && buttons_[size_t(pressed_)].command == command) {
                repeat_.stop();
                pressed_ = -1;
            }
            update();
        }
}

bool VcrToolWnd::button_enabled(int command) const {
    for (const Button& b : buttons_)
        if (b.command == command) return !b.disabled;
    return false;
}

bool VcrToolWnd::has_button(int command) const {
    return std::any_of(buttons_.begin(), buttons_.end(),
                       [command](const Button& b) { return b.command == command; });
}

void VcrToolWnd::set_cell_size(QSize s) {
    cell_ = s;
    updateGeometry();
    update();
}

void VcrToolWnd::set_per_row(int n) {
    // At least one, because the layout divides by this number.
    per_row_ = std::max(1, n);
    updateGeometry();
    if (isWindow()) resize(sizeHint());
    update();
}

void VcrToolWnd::set_drawing_suspended(bool s) {
    suspended_ = s;
    // Paint events are ignored while suspended, so resuming asks for one to catch up.
    if (!s) update();
}

QSize VcrToolWnd::sizeHint() const {
    // An empty bar keeps the size of one cell.
    const int n = std::max(1, int(buttons_.size()));
    const int cols = std::min(n, per_row_);
    // Rounds up: 6 buttons at 4 per row give (6 + 3) / 4 = 2 rows.
    const int rows = (n + per_row_ - 1) / per_row_;
    return {cols * cell_.width() + 2 * kBorder, rows * cell_.height() + 2 * kBorder};
}

QRect VcrToolWnd::cell_rect(int index) const {
    // A fixed bar is laid out across the main window; its cells stay centred.
    const QSize hint = sizeHint();
    // With four 50-pixel cells the hint is 204 wide, so in a bar of 800 the first cell starts at
    // 298 + 2 = 300. A bar narrower than its hint starts at the left border.
    const int x0 = std::max(0, (width() - hint.width()) / 2) + kBorder;
    return QRect(x0 + (index % per_row_) * cell_.width(),
                 kBorder + (index / per_row_) * cell_.height(), cell_.width(), cell_.height());
}

QString VcrToolWnd::commands_text() const {
    QStringList out;
    for (const Button& b : buttons_) out << QString::number(b.command);
    return out.join(',');
}

QString VcrToolWnd::disabled_commands_text() const {
    QStringList out;
    for (const Button& b : buttons_)
        if (b.disabled) out << QString::number(b.command);
    return out.join(',');
}

int VcrToolWnd::index_at(QPoint p) const {
    for (int i = 0; i < int(buttons_.size()); ++i)
        if (cell_rect(i).contains(p)) return i;
    return -1;
}

void VcrToolWnd::paintEvent(QPaintEvent*) {
    if (suspended_) return;
    QPainter p(this);
    p.fillRect(rect(), kLightGrey);
    for (int i = 0; i < int(buttons_.size()); ++i) {
        const QRect cell = cell_rect(i);
        const bool pressed = i == pressed_ && !waiting_ && !dragging_;
        p.fillRect(cell, kLightGrey);
        const int c = buttons_[i].command;
        if (c >= kPrevYear && c <= kNextYear)
            draw_arrow(p, cell, c, pressed);
        else if (!buttons_[i].image.isNull()) {
            p.setOpacity(buttons_[i].disabled ? 0.35 : 1.0);
            p.drawPixmap(cell.adjusted(2, 2, -2, -2), buttons_[i].image);
            p.setOpacity(1.0);
        }
        if (pressed)
            draw_sunken_edge(p, cell.adjusted(0, 0, -1, -1));
        else
            draw_raised_edge(p, cell.adjusted(0, 0, -1, -1));
    }
}

void VcrToolWnd::fire() {
    // The disabled test is needed here as well: a floating bar accepts a press on a disabled
    // button so that it can be dragged by it.
    if (pressed_ >= 0 && pressed_ < int(buttons_.size()) && !buttons_[pressed_].disabled &&
        on_command)
        on_command(buttons_[pressed_].command);
}

// Fires before starting the timer, so the time the command takes does not count towards the first
// repeat.
void VcrToolWnd::start_press() {
    update();
    fire();
    repeat_.start((QApplication::keyboardModifiers() & Qt::ControlModifier) ? kRepeatCtrlMs
                                                                            : kRepeatMs);
}

void VcrToolWnd::repeat_tick() {
    // A command can disable or remove its own button, and start_press() still starts the timer
    // afterwards; the tick that follows ends the repeat here.
    if (pressed_ < 0) {
        repeat_.stop();
        return;
    }
    fire();
    const int interval =
        (QApplication::keyboardModifiers() & Qt::ControlModifier) ? kRepeatCtrlMs : kRepeatMs;
    // Pressing or letting go of Ctrl during a hold changes the pace from the next tick on.
    if (repeat_.interval() != interval) repeat_.setInterval(interval);
}

void VcrToolWnd::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = index_at(e->position().toPoint());
    if (pressed_ >= 0 && buttons_[size_t(pressed_)].disabled && !floating()) pressed_ = -1;
    if (pressed_ < 0) return;
    // Kept in screen coordinates, with the window's place, so that the release can move the window
    // by the distance dragged.
    press_global_ = e->globalPosition().toPoint();
    press_window_pos_ = window()->pos();
    dragging_ = false;
    if (floating()) {
        waiting_ = true;
        wait_.start(kDragWaitMs);
    } else {
        start_press();
    }
}

void VcrToolWnd::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    if (hover_ >= 0 && on_hover) on_hover(0);
    hover_ = -1;
}

void VcrToolWnd::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const int over = index_at(pos);
    if (over != hover_) {
        hover_ = over;
        // Off every button (0) the status help goes.
        if (on_hover) on_hover(over >= 0 ? buttons_[over].command : 0);
    }
    if (pressed_ < 0) return;
    if (waiting_) {
        // Moving within the first 180 ms drags the bar instead of pressing the button.
        if (e->globalPosition().toPoint() != press_global_) {
            waiting_ = false;
            wait_.stop();
            // The window stays where it is during the drag; the release moves it once.
            dragging_ = true;
        }
        return;
    }
    if (dragging_) return;
    // Sliding off the held button ends the press for good: coming back over it does not resume the
    // repeat.
    if (over != pressed_) {
        repeat_.stop();
        pressed_ = -1;
        update();
    }
}

void VcrToolWnd::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (dragging_) {
        const QPoint delta = e->globalPosition().toPoint() - press_global_;
        // A drag of (3, 2) sums to 5 and leaves the bar in place, (4, 2) moves it. Neither fires
        // the button.
        if (delta.manhattanLength() > 5) window()->move(press_window_pos_ + delta);
    } else if (waiting_) {
        // Released before the wait ended without moving: an ordinary press.
        wait_.stop();
        waiting_ = false;
        fire();
    }
    // On a fixed bar the command already ran at the press, so the release only ends the repeat.
    dragging_ = false;
    repeat_.stop();
    pressed_ = -1;
    update();
}

void VcrToolWnd::closeEvent(QCloseEvent* e) {
    if (!floating()) return QWidget::closeEvent(e);
    e->ignore();
    // Fixed once the close has returned: the owner gives the bar another parent.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (on_command) on_command(kToggleControlBar);
        },
        Qt::QueuedConnection);
}

void VcrToolWnd::contextMenuEvent(QContextMenuEvent* e) {
    if (!(options_ & kOptionMenu)) return;
    TextMenu menu;
    menu.groups.push_back({TextMenuItem::make(
        floating() ? "Fix VCR Controls" : "Float VCR Controls", kToggleControlBar)});
    menu.font = system_font();
    menu.pos = e->globalPos();
    menu.owner = [this](int command) {
        if (on_command) on_command(command);
    };
    show_text_menu(menu);
}

bool VcrToolWnd::event(QEvent* e) {
    MessageEvent* m = as_message(e);
    if (!m) return QWidget::event(e);
    // Without a payload the button gets a null pixmap and is painted as a bare cell.
    const QPixmap* image = m->payload_as<QPixmap>();
    switch (m->message()) {
        case kSetImage:
            set_image(int(m->w()), image ? *image : QPixmap());
            return true;
        case kRemove:
            remove_button(int(m->w()));
            return true;
        case kSetCellSize:
            // A cell of 50 by 20 travels as 20 * 65536 + 50 = 1310770.
            set_cell_size(QSize(int(m->w() & 0xFFFF), int((m->w() >> 16) & 0xFFFF)));
            return true;
        case kGetCellSize:
            m->set_result(cell_.width() | cell_.height() << 16);
            return true;
        case kSetPerRow:
            set_per_row(int(m->w()));
            return true;
        case kGetLayout:
            m->set_result(per_row_);
            return true;
        case kSetOptions:
            set_options(uint32_t(m->w()));
            return true;
        case kGetOptions:
            m->set_result(options_);
            return true;
        case kInsert:
            insert_button(int(m->w()), int(m->l()), image ? *image : QPixmap());
            return true;
        case kCount:
            m->set_result(button_count());
            return true;
        default:
            return QWidget::event(e);
    }
}

}  // namespace varnola
