#include "controls/button_menu_item.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionMenuItem>

#include "controls/look.h"

namespace varnola {
namespace {

constexpr int kSelectedShift = 2;

void frame(QPainter& p, const QRect& r, const QColor& top_left, const QColor& bottom_right) {
    p.setPen(top_left);
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    p.setPen(bottom_right);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

}  // namespace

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
    p.save();
    p.fillRect(r, selected ? kDarkGrey : kLightGrey);
    if (selected)
        frame(p, r, kBlack, kWhite);
    else
        frame(p, r, kWhite, kBlack);
    const QFont font = list_font(500);
    const QFontMetrics fm(font);
    p.setFont(font);
    p.setPen(selected ? kWhite : kBlack);
    const int shift = selected ? kSelectedShift : 0;
    const int x = r.left() + (r.width() - fm.horizontalAdvance(text)) / 2 + shift;
    const int y = r.top() + (r.height() - fm.height()) / 2 + fm.ascent() + shift;
    p.drawText(x, y, text);
    if (checked) {
        const QPixmap mark = menu_check_picture(selected ? 1228 : 1227);
        const int mx = r.left() + (selected ? 4 : 2);
        const int my = r.top() + (r.height() - mark.height()) / 2 + (selected ? kSelectedShift : 0);
        p.drawPixmap(mx, my, mark);
    }
    p.restore();
}

void ButtonMenuStyle::drawControl(ControlElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element == CE_MenuItem && item && item->menuItemType != QStyleOptionMenuItem::Separator) {
        QString text = item->text.section('\t', 0, 0);
        text.remove('&');
        draw_button_menu_item(*painter, item->rect, text, item->state & State_Selected,
                              item->checked);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

}  // namespace varnola
