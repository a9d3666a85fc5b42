/*
 * Draws and runs the floating button window shared by the open slates. A press records the button
 * or, outside the buttons, the start of a drag; the release turns a button press into a command
 * for the owner slate, or moves the window to where the outline was left. Button numbers double as
 * command numbers, and button_rect is the one source of the layout for painting, hit testing and
 * the child widgets. The window is a child of its owner, so ownership must pass to another slate
 * before the owner is deleted if the tool is to live on.
 */
#include "ole/slate_tool.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRubberBand>
#include <QScreen>

#include "controls/look.h"
#include "controls/text_menu.h"
#include "ole/slate_window.h"
#include "platform/messages.h"

namespace varnola {
namespace {

constexpr int kBitmapW = 24;
constexpr int kBitmapH = 20;
// Each cell leaves 3 pixels around its picture, giving 30 by 26. With the 4 pixel border the whole
// window is 98 by 60.
constexpr int kCellW = kBitmapW + 6;
constexpr int kCellH = kBitmapH + 6;

// The tool is a window of its owner slate (so no modal dialog blocks it) and goes with it.
QPointer<SlateTool>& the_tool() {
    // The guarded pointer turns null when a parent slate deletes the tool, so the next instance()
    // call makes a new one instead of returning a dead pointer.
    static QPointer<SlateTool> tool;
    return tool;
}

// Maps a command to its status line number; the numbers do not run in command order. Button 906,
// and 0 for no button, give 0.
int status_help_of(int command) {
    switch (command) {
        case 901:
            return 2130;
        case 902:
            return 2132;
        case 903:
            return 2131;
        case 904:
            return 2134;
        case 905:
            return 2133;
        case 907:
            return 2136;
        case 908:
            return 2135;
        case 911:
            return 2137;
        case 1554:
            return 2138;
    }
    return 0;
}

// The six button pictures: insert (a new sheet), cut (scissors), copy (two sheets), link (a
// chain), paste (a clipboard), and the menu (three lines).
void draw_bitmap(QPainter& p, int command, const QRect& r) {
    p.save();
    p.translate(r.topLeft());
    p.setPen(Qt::black);
    auto sheet = [&](int x, int y, int w, int h) {
        p.setBrush(Qt::white);
        p.drawRect(x, y, w, h);
    };
    switch (command) {
        case 901:
            sheet(6, 2, 12, 15);
            p.drawLine(9, 9, 15, 9);
            p.drawLine(12, 6, 12, 12);
            break;
        case 902:
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(4, 12, 6, 6);
            p.drawEllipse(14, 12, 6, 6);
            p.drawLine(9, 12, 16, 2);
            p.drawLine(15, 12, 8, 2);
            break;
        case 903:
            sheet(3, 2, 11, 12);
            sheet(10, 6, 11, 12);
            break;
        case 904:
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(2, 7, 11, 6, 3, 3);
            p.drawRoundedRect(11, 7, 11, 6, 3, 3);
            break;
        case 905:
            p.setBrush(kLightGrey);
            p.drawRect(4, 3, 16, 15);
            sheet(8, 6, 9, 10);
            p.setBrush(kDarkGrey);
            p.drawRect(9, 1, 6, 3);
            break;
        case 906:
            for (int y : {5, 10, 15}) p.drawLine(5, y, 19, y);
            break;
    }
    p.restore();
}

}  // namespace

SlateTool* SlateTool::instance() {
    if (!the_tool()) the_tool() = new SlateTool;
    return the_tool();
}

void SlateTool::destroy() {
    // Deleting null is harmless, so this may be called when no tool exists.
    delete the_tool().data();
    the_tool() = nullptr;
}

SlateTool::SlateTool() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName("VEOLETOOL");
    setMouseTracking(true);
    setFixedSize(3 * kCellW + 8, 2 * kCellH + 8);
    // Each button is a named child so that it can be found and clicked like any control.
    for (int c = 901; c <= 906; ++c) {
        auto* b = new QWidget(this);
        b->setObjectName(QString::number(c));
        b->setGeometry(button_rect(c));
        // The children only mark the places: mouse events pass through them to the tool, which
        // does its own hit testing.
        b->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

QRect SlateTool::button_rect(int command) const {
    // Row and column come from the index. For 905, i is 4, so column 1 and row 1, and the cell
    // starts at x 34, y 30. Numbers outside 901 to 906 give an empty rectangle, which contains no
    // point.
    const int i = command - 901;
    if (i < 0 || i > 5) return {};
    return QRect(4 + (i % 3) * kCellW, 4 + (i / 3) * kCellH, kCellW, kCellH);
}

int SlateTool::button_at(const QPoint& p) const {
    for (int c = 901; c <= 906; ++c)
        if (button_rect(c).contains(p)) return c;
    return 0;
}

void SlateTool::set_owner(SlateWindow* slate) {
    owner_ = slate;
    if (!slate) {
        hide();
        return;
    }
    // Changing the parent hides a widget and resets its place, so the move and show below have to
    // follow. A null slate only hides the tool and leaves its parent as it was.
    if (parentWidget() != slate) setParent(slate, Qt::Tool | Qt::FramelessWindowHint);
    // The top right corner of the slate's client area, above it.
    const QPoint corner = slate->mapToGlobal(QPoint(slate->width(), 0));
    // The right edges of tool and slate are lined up.
    move(corner.x() - width(), corner.y());
    show();
    raise();
}

bool SlateTool::event(QEvent* e) {
    if (MessageEvent* m = as_message(e); m && m->message() == kSetToolOwner) {
        SlateWindow** slate = m->payload_as<SlateWindow*>();
        // A message without a slate falls back on the parent, which is the slate set last, if
        // there is one.
        set_owner(slate && *slate ? *slate : qobject_cast<SlateWindow*>(parentWidget()));
        m->set_result(1);
        return true;
    }
    return QWidget::event(e);
}

void SlateTool::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kLightGrey);
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    for (int c = 901; c <= 906; ++c) {
        const QRect r = button_rect(c).adjusted(1, 1, -1, -1);
        // A pressed button looks raised again while the mouse is off it, matching the release,
        // which then does nothing.
        const bool down = c == pressed_ && button_rect(c).contains(mapFromGlobal(QCursor::pos()));
        if (down)
            draw_sunken_edge(p, r);
        else
            draw_raised_edge(p, r);
        QRect bm(r.left() + (r.width() - kBitmapW) / 2, r.top() + (r.height() - kBitmapH) / 2,
                 kBitmapW, kBitmapH);
        if (down) bm.translate(1, 1);
        if (!isEnabled()) p.setOpacity(0.4);
        draw_bitmap(p, c, bm);
        p.setOpacity(1.0);
    }
}

void SlateTool::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Zero here means the press missed the buttons, and that is what lets the move handler start a
    // drag.
    pressed_ = button_at(e->position().toPoint());
    press_global_ = e->globalPosition().toPoint();
    press_pos_ = pos();
    dragging_ = false;
    update();
}

void SlateTool::mouseMoveEvent(QMouseEvent* e) {
    const int over = button_at(e->position().toPoint());
    // The status line is told only when the button under the mouse changes, not on each move.
    if (over != hovered_) {
        hovered_ = over;
        SlateWindow::status_help(status_help_of(over));
    }
    if (!(e->buttons() & Qt::LeftButton)) return;
    if (pressed_) {
        update();
        return;
    }
    const QPoint d = e->globalPosition().toPoint() - press_global_;
    // More than 5 pixels of travel, x and y added, are needed, so a slightly shaky click does not
    // move the window.
    if (!dragging_ && d.manhattanLength() > 5) {
        dragging_ = true;
        outline_ = new QRubberBand(QRubberBand::Rectangle);
    }
    if (dragging_ && outline_) {
        // The outline is placed from the position at the press plus the whole distance moved, so
        // rounding or lost events do not add up.
        outline_->setGeometry(QRect(press_pos_ + d, size()));
        outline_->show();
    }
}

void SlateTool::mouseReleaseEvent(QMouseEvent* e) {
    if (dragging_) {
        if (outline_) {
            move(outline_->geometry().topLeft());
            delete outline_;
            outline_ = nullptr;
        }
        dragging_ = false;
        return;
    }
    const int released_on = button_at(e->position().toPoint());
    const int command = pressed_;
    pressed_ = 0;
    update();
    // Sliding off the button before letting go cancels the command.
    if (!command || command != released_on || !owner_) return;
    if (command == 906) {
        TextMenu menu;
        menu.groups = {{TextMenuItem::make("Cascade", 907), TextMenuItem::make("Tile", 908),
                        TextMenuItem::make("Links...", 911)}};
        menu.font = system_font();
        menu.pos = e->globalPosition().toPoint();
        menu.on_highlight = [](int c) { SlateWindow::status_help(status_help_of(c)); };
        // The slate may be gone by the time an item is chosen, so the menu holds a guarded
        // pointer.
        QPointer<SlateWindow> owner = owner_;
        menu.owner = [owner](int c) {
            if (owner) owner->command(c);
        };
        show_text_menu(menu);
        return;
    }
    QPointer<SlateWindow> owner = owner_;
    // Posted, as the buttons do: the command runs once the press is over.
    QMetaObject::invokeMethod(
        this,
        [owner, command] {
            if (owner) owner->command(command);
        },
        Qt::QueuedConnection);
}

void SlateTool::leaveEvent(QEvent*) {
    // Clears the status help, as no move event comes once the mouse is outside.
    if (hovered_) SlateWindow::status_help(0);
    hovered_ = 0;
}

}  // namespace varnola
