#include "controls/look.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QWidget>

namespace varnola {

namespace {

void hline(QPainter& p, int x1, int x2, int y, const QColor& c) {
    p.setPen(c);
    p.drawLine(x1, y, x2, y);
}

void vline(QPainter& p, int x, int y1, int y2, const QColor& c) {
    p.setPen(c);
    p.drawLine(x, y1, x, y2);
}

// Edges on the rectangle from (l, t) to (r, b) inclusive.
void edges(QPainter& p, int l, int t, int r, int b, const QColor& top_left,
           const QColor& bottom_right) {
    hline(p, l, r, t, top_left);
    vline(p, l, t, b, top_left);
    hline(p, l, r, b, bottom_right);
    vline(p, r, t, b, bottom_right);
}

}  // namespace

QFont list_font(int weight) {
    QFont f(QStringLiteral("Helvetica"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(14);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

QFont system_font() {
    QFont f(QStringLiteral("Helvetica"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(13);
    f.setWeight(QFont::Bold);
    return f;
}

void draw_raised_frame(QPainter& p, const QRect& c) {
    p.save();
    edges(p, c.left() - 1, c.top() - 1, c.right() + 1, c.bottom() + 1, kWhite, kDarkGrey);
    p.restore();
}

void draw_sunken_frame(QPainter& p, const QRect& c) {
    p.save();
    edges(p, c.left() - 1, c.top() - 1, c.right() + 1, c.bottom() + 1, kDarkGrey, kWhite);
    p.restore();
}

void draw_double_raised_frame(QPainter& p, const QRect& w) {
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(kWhite);
    p.drawRect(QRect(w.left() - 2, w.top() - 2, w.width() + 3, w.height() + 3));
    hline(p, w.left() - 3, w.right() + 1, w.top() - 3, kDarkGrey);
    vline(p, w.left() - 3, w.top() - 3, w.bottom() + 1, kDarkGrey);
    hline(p, w.left() - 1, w.right() + 1, w.bottom() + 1, kDarkGrey);
    vline(p, w.right() + 1, w.top() - 1, w.bottom() + 1, kDarkGrey);
    p.restore();
}

void draw_button_frame(QPainter& p, const QRect& r, bool pressed) {
    p.save();
    const int l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
    // Outline with its corners left open.
    hline(p, l + 1, rt - 1, t, kBlack);
    hline(p, l + 1, rt - 1, b, kBlack);
    vline(p, l, t + 1, b - 1, kBlack);
    vline(p, rt, t + 1, b - 1, kBlack);
    if (pressed) {
        hline(p, l + 1, rt - 1, t + 1, kDarkGrey);
        vline(p, l + 1, t + 1, b - 1, kDarkGrey);
    } else {
        hline(p, l + 1, rt - 2, t + 1, kWhite);
        vline(p, l + 1, t + 1, b - 2, kWhite);
        hline(p, l + 1, rt - 1, b - 1, kDarkGrey);
        hline(p, l + 2, rt - 2, b - 2, kDarkGrey);
        vline(p, rt - 1, t + 1, b - 1, kDarkGrey);
        vline(p, rt - 2, t + 2, b - 2, kDarkGrey);
    }
    p.restore();
}

void draw_raised_edge(QPainter& p, const QRect& r) {
    p.save();
    edges(p, r.left(), r.top(), r.right(), r.bottom(), kWhite, kDarkGrey);
    p.restore();
}

void draw_sunken_edge(QPainter& p, const QRect& r) {
    p.save();
    edges(p, r.left(), r.top(), r.right(), r.bottom(), kDarkGrey, kWhite);
    p.restore();
}

namespace {

class ProgramStyle : public QProxyStyle {
  public:
    ProgramStyle() : QProxyStyle(QStringLiteral("Fusion")) {}

    void drawPrimitive(PrimitiveElement e, const QStyleOption* o, QPainter* p,
                       const QWidget* w) const override {
        if (e == PE_PanelButtonCommand) {
            p->fillRect(o->rect, kLightGrey);
            draw_button_frame(*p, o->rect, o->state & (State_Sunken | State_On));
            return;
        }
        if (e == PE_FrameFocusRect) {
            draw_focus_mark(*p, o->rect);
            return;
        }
        QProxyStyle::drawPrimitive(e, o, p, w);
    }

    // Drawn here rather than left to the base style, which marks the focus on its own panel
    // only and only after a key was pressed.
    void drawControl(ControlElement e, const QStyleOption* o, QPainter* p,
                     const QWidget* w) const override {
        QProxyStyle::drawControl(e, o, p, w);
        if (e == CE_PushButton && (o->state & State_HasFocus))
            draw_focus_mark(*p, o->rect.adjusted(4, 4, -4, -4));
    }

    // A default button keeps the same frame; the focus rectangle shows which one is active.
    int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
        if (m == PM_ButtonDefaultIndicator) return 0;
        if (m == PM_ButtonShiftHorizontal || m == PM_ButtonShiftVertical) return 1;
        return QProxyStyle::pixelMetric(m, o, w);
    }
};

ProgramStyle* program_style() {
    static ProgramStyle* style = new ProgramStyle;
    return style;
}

}  // namespace

void draw_focus_mark(QPainter& p, const QRect& r) {
    p.save();
    p.setPen(QPen(kBlack, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.restore();
}

QPalette program_palette(QPalette pal) {
    pal.setColor(QPalette::Window, kLightGrey);
    pal.setColor(QPalette::Button, kLightGrey);
    // Every group is set: a group left alone keeps the desktop's colours, and a disabled
    // control would then be drawn in black like an enabled one.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor& text = g == QPalette::Disabled ? kDarkGrey : kBlack;
        pal.setColor(g, QPalette::WindowText, text);
        pal.setColor(g, QPalette::ButtonText, text);
        pal.setColor(g, QPalette::Text, text);
    }
    pal.setColor(QPalette::Disabled, QPalette::Light, kWhite);
    return pal;
}

void apply_program_button_look(QAbstractButton* button) {
    // A button with a style of its own (the picture check boxes) keeps it; that style draws
    // the same focus mark.
    if (qobject_cast<QPushButton*>(button) || button->style() == QApplication::style())
        button->setStyle(program_style());
}

void apply_program_look(QWidget* window) {
    window->setPalette(program_palette(window->palette()));
    window->setAutoFillBackground(true);
    // A style set on a widget does not pass to its children, so each button gets it.
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (qobject_cast<QPushButton*>(b) || qobject_cast<QCheckBox*>(b) ||
            qobject_cast<QRadioButton*>(b))
            apply_program_button_look(b);
    }
}

}  // namespace varnola
