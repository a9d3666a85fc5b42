/*
 * Draws check and radio marks by picture number and hooks them into ordinary Qt buttons. A shared
 * proxy style turns the option's state flags into a number, and the drawing routine reads kind,
 * mark and pressed state back out of it, so both must agree on the numbering. An event filter on
 * each button adds the double-click rule.
 */
#include "controls/picture_button.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOption>

#include "controls/look.h"

namespace varnola {

// Released pictures have odd numbers and pressed ones the even number after: a checked, pressed
// check box is 403 + 1 = 404. For a radio button state 2 counts as checked.
int picture_number(bool radio, int state, bool pressed) {
    if (radio) return (state ? 409 : 407) + (pressed ? 1 : 0);
    const int base = state == 2 ? 405 : state == 1 ? 403 : 401;
    return base + (pressed ? 1 : 0);
}

void draw_button_picture(QPainter& p, const QRect& cell, int number) {
    p.save();
    p.fillRect(cell, kLightGrey);
    // The distance from 401 is odd just for the pressed pictures, as in 408 - 401 = 7.
    const bool pressed = (number - 401) % 2 == 1;
    const QRect box = cell.adjusted(0, 0, -1, -1);
    if (number >= 407) {
        // Radio: a sunken circle, white (grey while pressed), with a black dot when checked.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(pressed ? kLightGrey : kWhite);
        p.drawEllipse(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
        p.setPen(QPen(kDarkGrey, 1));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: 45 to
        // 225 degrees is the upper left half, and the white arc takes the lower right.
        p.drawArc(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 45 * 16, 180 * 16);
        p.setPen(QPen(kWhite, 1));
        p.drawArc(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 225 * 16, 180 * 16);
        p.setPen(QPen(kBlack, 1));
        p.drawArc(QRectF(box).adjusted(1.5, 1.5, -1.5, -1.5), 45 * 16, 180 * 16);
        if (number >= 409) {
            p.setPen(Qt::NoPen);
            p.setBrush(kBlack);
            p.drawEllipse(QRectF(box.center(), QSizeF()).adjusted(-2.5, -2.5, 2.5, 2.5));
        }
    } else {
        // Check box: a sunken square, white (grey while pressed), with a tick when checked
        // and a grey tick in the third state.
        p.fillRect(box, pressed ? kLightGrey : kWhite);
        draw_sunken_edge(p, box);
        p.setPen(kBlack);
        p.drawLine(box.left() + 1, box.top() + 1, box.right() - 1, box.top() + 1);
        p.drawLine(box.left() + 1, box.top() + 1, box.left() + 1, box.bottom() - 1);
        if (number >= 403) {
            QPen pen(number >= 405 ? kDarkGrey : kBlack);
            pen.setWidth(2);
            p.setPen(pen);
            // In a 12 by 12 box at the origin the tick runs from (3, 6) down to (5, 9) and up to
            // (9, 3).
            const int l = box.left() + 3, t = box.top() + 3;
            const int w = box.width() - 6, h = box.height() - 6;
            p.drawLine(l, t + h / 2, l + w / 3, t + h);
            p.drawLine(l + w / 3, t + h, l + w, t);
        }
    }
    p.restore();
}

namespace {

class PictureStyle : public QProxyStyle {
  public:
    PictureStyle() : QProxyStyle(QStringLiteral("Fusion")) {}

    int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
        switch (m) {
            // Qt lays out the caption beside an indicator of this size, so it must match the cell
            // that drawPrimitive() fills.
            case PM_IndicatorWidth:
            case PM_ExclusiveIndicatorWidth:
                return kPictureCellWidth;
            case PM_IndicatorHeight:
            case PM_ExclusiveIndicatorHeight:
                return kPictureCellHeight;
            default:
                return QProxyStyle::pixelMetric(m, o, w);
        }
    }

    void drawPrimitive(PrimitiveElement e, const QStyleOption* o, QPainter* p,
                       const QWidget* w) const override {
        // The focus mark shows whenever the button holds the focus, not only after a key.
        if (e == PE_FrameFocusRect) return draw_focus_mark(*p, o->rect);
        if (e != PE_IndicatorCheckBox && e != PE_IndicatorRadioButton)
            return QProxyStyle::drawPrimitive(e, o, p, w);
        const bool radio = e == PE_IndicatorRadioButton;
        // The third state is tested first, so it wins if both flags are set.
        const int state = (o->state & State_NoChange) ? 2 : (o->state & State_On) ? 1 : 0;
        const bool pressed = o->state & State_Sunken;
        QRect cell(0, 0, kPictureCellWidth, kPictureCellHeight);
        // Centres the cell vertically: in a rectangle 20 high it starts (20 - 13) / 2 = 3 below
        // the top.
        cell.moveTopLeft(
            QPoint(o->rect.left(), o->rect.top() + (o->rect.height() - cell.height()) / 2));
        draw_button_picture(*p, cell, picture_number(radio, state, pressed));
    }
};

PictureStyle* picture_style() {
    // One instance serves all the buttons and is never deleted, because setStyle() takes no
    // ownership and the style must outlive its widgets.
    static PictureStyle* s = new PictureStyle;
    return s;
}

// A double click on the button is the dialog's Ok (command 1).
class DoubleClickOk : public QObject {
  public:
    using QObject::QObject;
    // Returns false on every path, so the button still handles the double click itself.
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() != QEvent::MouseButtonDblClick) return false;
        auto* button = qobject_cast<QWidget*>(obj);
        QWidget* window = button ? button->window() : nullptr;
        if (!window) return false;
        // The Ok button is found by its object name. If it is there but disabled nothing happens;
        // accept() is the way out just for dialogs without one.
        if (auto* ok = window->findChild<QPushButton*>(QStringLiteral("1"))) {
            if (ok->isEnabled()) ok->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(window)) {
            dialog->accept();
        }
        return false;
    }
};

}  // namespace

void install_picture_button(QAbstractButton* button) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || screen->depth() > 1) button->setStyle(picture_style());
    // The button is the filter's parent and deletes it. Call this once per button, since each call
    // adds another filter.
    button->installEventFilter(new DoubleClickOk(button));
}

}  // namespace varnola
