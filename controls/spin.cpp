/*
 * Paints two stacked arrow halves and reports steps while one is held. A left press records the
 * half, emits a step and starts a single-shot timer; each timeout emits another step and starts
 * the timer again, until the release clears the half and stops it. The recorded half also decides
 * which one is drawn sunken.
 */
#include "controls/spin.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

#include "controls/look.h"

namespace varnola {

Spin::Spin(QWidget* parent) : QWidget(parent) {
    setProperty("windowClass", "Spin");
    setFocusPolicy(Qt::NoFocus);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &Spin::repeat);
}

void Spin::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int h = height() / 2;
    // The lower half takes the odd pixel: a height of 25 splits into 12 and 13.
    const QRect halves[2] = {QRect(0, 0, width(), h), QRect(0, h, width(), height() - h)};
    for (int i = 0; i < 2; ++i) {
        const QRect r = halves[i];
        const bool down = pressed_ == i;
        p.fillRect(r, kLightGrey);
        if (down)
            draw_sunken_edge(p, r.adjusted(0, 0, -1, -1));
        else
            draw_raised_edge(p, r.adjusted(0, 0, -1, -1));
        const int off = down ? 1 : 0;
        const int cx = r.center().x() + off;
        // The triangle is th rows high and 2 * th - 1 wide, with th at least 2 so that it keeps a
        // shape.
        const int th = std::max(2, std::min(r.height() / 3, width() / 3));
        const int top = r.top() + (r.height() - th) / 2 + off;
        QPolygon tri;
        if (i == kUp)
            tri << QPoint(cx, top) << QPoint(cx - th + 1, top + th - 1)
                << QPoint(cx + th - 1, top + th - 1);
        else
            tri << QPoint(cx - th + 1, top) << QPoint(cx + th - 1, top) << QPoint(cx, top + th - 1);
        p.setPen(isEnabled() ? kBlack : kDarkGrey);
        p.setBrush(isEnabled() ? kBlack : kDarkGrey);
        p.drawPolygon(tri);
    }
}

void Spin::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = e->position().y() < height() / 2 ? kUp : kDown;
    update();
    emit stepped(pressed_, e->modifiers());
    timer_->start(e->modifiers() & Qt::ControlModifier ? kFastRepeatMs : kRepeatMs);
}

void Spin::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = -1;
    timer_->stop();
    update();
}

void Spin::repeat() {
    if (pressed_ < 0) return;
    // Read afresh for each step, so pressing or letting go of Ctrl during a hold changes the pace.
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    emit stepped(pressed_, mods);
    timer_->start(mods & Qt::ControlModifier ? kFastRepeatMs : kRepeatMs);
}

}  // namespace varnola
