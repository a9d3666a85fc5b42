/*
 * Runs a check square and a push button inside one widget, by mouse, Space and access key. Each
 * part has its own flag byte: a mouse press sets kPressed on one part and stores its command,
 * painting reads the flags, and the release clears them and may emit the stored command. Space and
 * the access key emit at once without a pressed stage. A user's toggle changes the mark before the
 * command goes out, so a receiver already reads the new state.
 */
#include "controls/cbutton_wnd.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <cstring>

#include "controls/look.h"

namespace varnola {

namespace {
constexpr int kPictureSize = 13;
}

void draw_check_picture(QPainter& p, const QRect& r, bool checked) {
    p.save();
    p.fillRect(r, kWhite);
    draw_sunken_edge(p, r.adjusted(0, 0, -1, -1));
    if (checked) {
        QPen pen(kBlack);
        pen.setWidth(2);
        p.setPen(pen);
        // For a 13 by 13 picture at the origin the strokes run from (3, 6) to (5, 9) and on to
        // (10, 3).
        const int l = r.left() + 3, t = r.top() + 3, w = r.width() - 6, h = r.height() - 6;
        p.drawLine(l, t + h / 2, l + w / 3, t + h - 1);
        p.drawLine(l + w / 3, t + h - 1, l + w, t);
    }
    p.restore();
}

CButtonWnd::CButtonWnd(int id, const QString& caption, QWidget* parent) : QWidget(parent), id_(id) {
    setProperty("windowClass", "CButtonWnd");
    setObjectName(QString::number(id));
    // Reached by Tab, not by a click: a click acts on a part and leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setAutoFillBackground(true);
    // Must exist before set_caption below, which gives it its key.
    access_key_ = new QShortcut(this);
    access_key_->setContext(Qt::WindowShortcut);
    connect(access_key_, &QShortcut::activated, this, [this] { press_button(); });
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kLightGrey);
    setPalette(pal);
    set_caption(caption);
    resize(110, 24);
}

// Emits no command, so a parent can set the mark without hearing back from the control.
void CButtonWnd::set_checked(bool on) {
    check_flags_ = on ? (check_flags_ | kChecked) : (check_flags_ & ~kChecked);
    update();
}

QString CButtonWnd::caption() const { return QString::fromUtf8(caption_.data()); }

void CButtonWnd::set_caption(const QString& text) {
    const QByteArray b = text.toUtf8();
    // One byte is kept for the closing zero. If a 64-byte text ends in a two-byte character, n
    // starts at 63, inside that character, and steps back to 62, which drops it whole.
    size_t n = std::min<size_t>(b.size(), caption_.size() - 1);
    // Never split a character.
    if (n < size_t(b.size()))
        while (n > 0 && (static_cast<unsigned char>(b[int(n)]) & 0xC0) == 0x80) --n;
    // Clearing first ends the string and removes the rest of a longer earlier caption.
    caption_.fill(0);
    memcpy(caption_.data(), b.constData(), n);
    // The key comes from the stored caption, so a mnemonic lost in the cut gives none.
    access_key_->setKey(QKeySequence::mnemonic(caption()));
    update();
}

void CButtonWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width(), h = height();
    // The square is as wide as the control is high: at 110 by 24 the button starts at x = 24. The
    // mouse handlers split at height() too, so change them together.
    const QRect square(0, 0, h, h);
    const QRect button(h, 0, w - h, h);
    const bool check_down = check_flags_ & kPressed;
    const bool button_down = button_flags_ & kPressed;
    p.fillRect(rect(), kLightGrey);
    draw_button_frame(p, square, check_down);
    QRect pic(0, 0, kPictureSize, kPictureSize);
    pic.moveCenter(square.center());
    if (check_down) pic.translate(2, 2);
    draw_check_picture(p, pic, is_checked());
    draw_button_frame(p, button, button_down);
    p.setFont(parentWidget() ? parentWidget()->font() : font());
    p.setPen(button_flags_ & kEnabled ? kBlack : kDarkGrey);
    const QRect face = button.translated(button_down ? 1 : 0, button_down ? 1 : 0);
    p.drawText(face, Qt::AlignCenter | Qt::TextShowMnemonic, caption());
    if (hasFocus()) draw_focus_mark(p, face.adjusted(4, 4, -4, -4));
}

void CButtonWnd::press_button() {
    if (!(button_flags_ & kEnabled) || !isVisible()) return;
    emit command(id_ + 1);
}

void CButtonWnd::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space && e->modifiers() == Qt::NoModifier &&
        (check_flags_ & kEnabled)) {
        check_flags_ ^= kChecked;
        update();
        emit command(id_);
        return;
    }
    QWidget::keyPressEvent(e);
}

void CButtonWnd::focusInEvent(QFocusEvent* e) {
    update();
    QWidget::focusInEvent(e);
}

void CButtonWnd::focusOutEvent(QFocusEvent* e) {
    update();
    QWidget::focusOutEvent(e);
}

void CButtonWnd::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The grab brings the release here even when the pointer has left the control, so the pressed
    // look gets cleared.
    grabMouse();
    const int x = int(e->position().x());
    if (x < height()) {
        if (check_flags_ & kEnabled) check_flags_ |= kPressed, command_ = uint16_t(id_);
    } else if (button_flags_ & kEnabled) {
        button_flags_ |= kPressed;
        command_ = uint16_t(id_ + 1);
    }
    update();
}

void CButtonWnd::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    releaseMouse();
    const int x = int(e->position().x()), y = int(e->position().y());
    const int w = width(), h = height();
    int send = -1;
    if ((check_flags_ & kPressed) && x < h) {
        // Checking an enabled square takes its flags from 5 (pressed, enabled) to 13, and clearing
        // kPressed below leaves 12.
        check_flags_ ^= kChecked;
        send = command_;
    } else if ((button_flags_ & kPressed) && x > h && x < w && y > 0 && y < h) {
        send = command_;
    }
    check_flags_ &= ~kPressed;
    button_flags_ &= ~kPressed;
    update();
    // Sent last, so a receiver finds both parts released.
    if (send >= 0) emit command(send);
}

void CButtonWnd::changeEvent(QEvent* e) {
    // Also arrives when a parent is enabled or disabled, which keeps the flags in step with
    // isEnabled().
    if (e->type() == QEvent::EnabledChange) {
        const bool on = isEnabled();
        check_flags_ = on ? (check_flags_ | kEnabled) : (check_flags_ & ~kEnabled);
        button_flags_ = on ? (button_flags_ | kEnabled) : (button_flags_ & ~kEnabled);
        update();
    }
    QWidget::changeEvent(e);
}

}  // namespace varnola
