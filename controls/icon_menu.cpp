/*
 * A popup column of pictures worked by press, drag and release. Press and drag pass the item under
 * the pointer to highlight, which repaints and tells the owner through on_select; the release
 * decides whether the menu stays, closes, or closes and runs on_command. The window owns its copy
 * of the menu description and deletes itself on closing.
 */
#include "controls/icon_menu.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>

#include "controls/look.h"

namespace varnola {

IconMenuWnd::IconMenuWnd(IconMenu menu)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint),
      menu_(std::move(menu)),
      launcher_(menu_.launcher) {
    setObjectName(menu_.name.isEmpty() ? QStringLiteral("icoMenu") : menu_.name);
    setProperty("windowClass", "icoMenu");
    setAttribute(Qt::WA_DeleteOnClose);
    menu_.item_width = std::max(1, menu_.item_width);
    // item_at divides by this height, so it must not be 0.
    menu_.item_height = std::max(1, menu_.item_height);
    setFixedSize(menu_.item_width, menu_.item_height * static_cast<int>(menu_.items.size()));
    move(menu_.position);
}

IconMenuWnd* IconMenuWnd::show_icon_menu(IconMenu menu) {
    auto* w = new IconMenuWnd(std::move(menu));
    w->show();
    return w;
}

QStringList IconMenuWnd::texts() const {
    QStringList out;
    for (const IconMenuItem& i : menu_.items) out << i.text;
    return out;
}

int IconMenuWnd::item_at(const QPoint& p) const {
    // A negative y needs its own test, since -10 / 50 truncates to 0 and would hit the first item.
    // With items 50 high, y = 120 gives item 2, or -1 if there are only two.
    if (p.x() < 0 || p.x() >= width() || p.y() < 0) return -1;
    const int i = p.y() / menu_.item_height;
    return i < static_cast<int>(menu_.items.size()) ? i : -1;
}

void IconMenuWnd::highlight(int item) {
    // Moves within one item stop here, so on_select runs once on entering an item and not for each
    // mouse move. Leaving the items repaints but does not call it.
    if (item == menu_.highlighted) return;
    menu_.highlighted = item;
    update();
    if (item >= 0 && menu_.on_select) menu_.on_select(menu_.items[item].command);
}

void IconMenuWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    for (int i = 0; i < static_cast<int>(menu_.items.size()); ++i) {
        const QRect r(0, i * menu_.item_height, menu_.item_width, menu_.item_height);
        const bool down = i == menu_.highlighted;
        draw_button_frame(p, r, down);
        const QPixmap& pm = menu_.items[i].picture;
        QRect picture(QPoint(0, 0), pm.deviceIndependentSize().toSize());
        picture.moveCenter(r.center());
        if (down) picture.translate(2, 2);
        p.drawPixmap(picture, pm);
    }
}

void IconMenuWnd::mousePressEvent(QMouseEvent* e) {
    // A press away from the menu does not close it: the release decides.
    if (e->button() == Qt::LeftButton) highlight(item_at(e->position().toPoint()));
}

void IconMenuWnd::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) highlight(item_at(e->position().toPoint()));
}

void IconMenuWnd::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The popup receives this release even when the pointer is over the launcher, so the point is
    // converted through screen coordinates.
    if (launcher_ && launcher_->isVisible() &&
        launcher_->rect().contains(launcher_->mapFromGlobal(e->globalPosition().toPoint())))
        return;  // over the launcher the menu stays up
    const int item = item_at(e->position().toPoint());
    const int command = item >= 0 ? menu_.items[item].command : 0;
    // Command and callback are copied out first, because closing lets the window be deleted. A
    // release on no item closes the menu without running anything.
    auto on_command = menu_.on_command;
    close();
    if (item >= 0 && on_command) on_command(command);
}

void IconMenuWnd::closeEvent(QCloseEvent* e) {
    // The launcher never saw the release that ended its press.
    if (auto* button = qobject_cast<QAbstractButton*>(launcher_.data())) button->setDown(false);
    QWidget::closeEvent(e);
}

}  // namespace varnola
