/*
 * Paints menu items as raised or pressed buttons and measures them to match. Qt asks
 * ButtonMenuStyle for an item's size and later has it draw the item; both steps split the item's
 * text at its first tab into label and key. drawControl packs the style option into a
 * ButtonMenuItemState and passes it to the state overload of draw_button_menu_item, which does the
 * painting. Separators and other controls go to the base style. Measuring and painting must keep
 * the same font and margins, or labels and keys run into each other.
 */
#include "controls/button_menu_item.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionMenuItem>
#include <algorithm>

#include "controls/look.h"

namespace varnola {
namespace {

constexpr int kSelectedShift = 2;
// Space between the right edge and a key text.
constexpr int kEdgeRoom = 6;

// Right and bottom of a QRect are its last pixels, so the frame stays inside r. The bottom_right
// lines come second and win the two shared corners.
void frame(QPainter& p, const QRect& r, const QColor& top_left, const QColor& bottom_right) {
    p.setPen(top_left);
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    p.setPen(bottom_right);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

}  // namespace

// A number other than 1228 gives the black mark. The ground is transparent so that the item's grey
// shows through.
QPixmap menu_check_picture(int number) {
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(number == 1228 ? kWhite : kBlack, 2));
    p.drawLine(QPointF(2, 6), QPointF(5, 9));
    p.drawLine(QPointF(5, 9), QPointF(10, 2));
    return pm;
}

void draw_button_menu_item(QPainter& p, const QRect& r, const QString& text, bool selected,
                           bool checked) {
    ButtonMenuItemState state;
    state.selected = selected;
    state.checked = checked;
    draw_button_menu_item(p, r, text, state);
}

void draw_button_menu_item(QPainter& p, const QRect& r, const QString& text,
                           const ButtonMenuItemState& state) {
    const bool selected = state.selected && state.enabled;
    p.save();
    p.fillRect(r, selected ? kDarkGrey : kLightGrey);
    if (selected)
        frame(p, r, kBlack, kWhite);
    else
        frame(p, r, kWhite, kBlack);
    const QFont font = list_font(500);
    const QFontMetrics fm(font);
    p.setFont(font);
    const QColor ink = !state.enabled ? kDarkGrey : selected ? kWhite : kBlack;
    p.setPen(ink);
    const int shift = selected ? kSelectedShift : 0;
    const int x = r.left() + (r.width() - fm.horizontalAdvance(text)) / 2 + shift;
    // drawText wants the baseline, hence the ascent. With a height of 20, a font height of 14 and
    // an ascent of 11, the baseline is 3 + 11 = 14 below the top, or 16 when pressed.
    const int y = r.top() + (r.height() - fm.height()) / 2 + fm.ascent() + shift;
    p.drawText(x, y, text);
    if (!state.shortcut.isEmpty())
        p.drawText(r.right() - kEdgeRoom - fm.horizontalAdvance(state.shortcut) + shift, y,
                   state.shortcut);
    if (state.sub_menu) {
        const int h = 7, ax = r.right() - 9 + shift, ay = r.top() + (r.height() - h) / 2 + shift;
        // With h = 7 the tip is 4 right of and 3 below the upper corner, midway between the
        // corners at ay and ay + 6.
        const QPoint arrow[] = {{ax, ay}, {ax + h / 2 + 1, ay + h / 2}, {ax, ay + h - 1}};
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPolygon(arrow, 3);
    }
    if (state.checked) {
        const QPixmap mark = menu_check_picture(selected ? 1228 : 1227);
        const int mx = r.left() + (selected ? 4 : 2);
        const int my = r.top() + (r.height() - mark.height()) / 2 + (selected ? kSelectedShift : 0);
        p.drawPixmap(mx, my, mark);
    }
    p.restore();
}

QSize ButtonMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                        const QSize& size, const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || !item || item->menuItemType == QStyleOptionMenuItem::Separator)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    // Room for the centred text with a check mark on its left, and for the key or the
    // sub-menu arrow on its right.
    const QFontMetrics fm(list_font(500));
    QString text = item->text.section('\t', 0, 0);
    text.remove('&');
    const QString key = item->text.section('\t', 1);
    // The wider side is reserved on both sides because the label is centred. A key 50 wide gives
    // max(22, 62) = 62, so the item is 124 wider than its label; without a key it is 44 wider.
    const int side =
        std::max(16 + kEdgeRoom, key.isEmpty() ? 16 : fm.horizontalAdvance(key) + 2 * kEdgeRoom);
    return QSize(fm.horizontalAdvance(text) + 2 * side, fm.height() + 6);
}

void ButtonMenuStyle::drawControl(ControlElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element == CE_MenuItem && item && item->menuItemType != QStyleOptionMenuItem::Separator) {
        // The label is drawn at a plain position, where a mnemonic's ampersand would appear as a
        // character.
        QString text = item->text.section('\t', 0, 0);
        text.remove('&');
        ButtonMenuItemState state;
        state.selected = item->state & State_Selected;
        state.checked = item->checked;
        state.enabled = item->state & State_Enabled;
        state.sub_menu = item->menuItemType == QStyleOptionMenuItem::SubMenu;
        state.shortcut = item->text.section('\t', 1);
        draw_button_menu_item(*painter, item->rect, text, state);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

}  // namespace varnola
