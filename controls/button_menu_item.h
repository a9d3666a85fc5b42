#pragma once
// Button-look menu items: owner-drawn menu items that look like the program's buttons, light
// grey and raised, dark grey and pressed while selected. ButtonMenuStyle gives a QMenu's
// items this look.

#include <QPixmap>
#include <QProxyStyle>
#include <QRect>
#include <QString>

class QPainter;

namespace varnola {

// Bitmaps 1227 (the check mark of an item not selected) and 1228 (of a selected one).
QPixmap menu_check_picture(int number);

// How one item is drawn besides its text.
struct ButtonMenuItemState {
    bool selected = false;
    bool checked = false;
    bool enabled = true;    // a grey item: dark grey text, never drawn pressed
    bool sub_menu = false;  // an arrow at the right edge
    QString shortcut;       // the key after the text's tab, drawn at the right edge
};

// Draws one item on r: the list font of weight 500, the text centred; checked items show
// their check mark at the left.
void draw_button_menu_item(QPainter& p, const QRect& r, const QString& text, bool selected,
                           bool checked);
void draw_button_menu_item(QPainter& p, const QRect& r, const QString& text,
                           const ButtonMenuItemState& state);

class ButtonMenuStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};

}  // namespace varnola
