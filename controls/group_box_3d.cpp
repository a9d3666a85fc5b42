/*
 * Paints the etched frame and the title itself, without the base class's painting. The measures
 * come from the font, so a larger font lowers the top edge and widens the gap left in it for the
 * title.
 */
#include "controls/group_box_3d.h"

#include <QPainter>

#include "controls/look.h"

namespace varnola {

GroupBox3D::GroupBox3D(const QString& title, QWidget* parent) : QGroupBox(title, parent) {
    setProperty("windowClass", "Button");
}

void GroupBox3D::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetrics fm(font());
    const int c = fm.averageCharWidth() / 2;
    const int h = fm.height();
    const int top = h / 3;
    const int right = width() - 2, bottom = height() - 2;
    const QString t = title();
    // The gap leaves c pixels on each side of the text: with c = 3 and a title 40 wide it ends at
    // 49, and the text is centred in the 46 pixels from 3. The '&' marks are not drawn, so they
    // are not measured. Without a title the two top pieces overlap and the edge is unbroken.
    const int gap_end = t.isEmpty() ? c : fm.horizontalAdvance(QString(t).remove('&')) + 3 * c;
    auto line = [&p](int x1, int y1, int x2, int y2, const QColor& col) {
        p.setPen(col);
        p.drawLine(x1, y1, x2, y2);
    };
    // Dark grey outer lines, white lines 1 pixel inside and below them.
    line(0, bottom, 0, top, kDarkGrey);
    line(0, top, c + 1, top, kDarkGrey);
    line(gap_end, top, right, top, kDarkGrey);
    line(right - 1, top, right - 1, bottom - 1, kDarkGrey);
    line(0, bottom - 1, right - 1, bottom - 1, kDarkGrey);
    line(1, bottom - 1, 1, top + 1, kWhite);
    line(1, top + 1, c + 1, top + 1, kWhite);
    line(gap_end, top + 1, right - 1, top + 1, kWhite);
    line(right, top, right, bottom, kWhite);
    line(0, bottom, right, bottom, kWhite);
    if (!t.isEmpty()) {
        p.setPen(isEnabled() ? kBlack : kDarkGrey);
        p.drawText(QRect(c, h / 12, gap_end - c, h), Qt::AlignCenter | Qt::TextShowMnemonic, t);
    }
}

}  // namespace varnola
