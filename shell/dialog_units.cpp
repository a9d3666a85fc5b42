#include "shell/dialog_units.h"

#include <QFontMetrics>
#include <algorithm>

namespace varnola {

DialogUnits::DialogUnits(const QFont& font) {
    QFontMetrics fm(font);
    // The average over the letters, rounded, as the old platform measured its dialog font.
    int letters = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    base_x_ = std::max(1, (letters / 26 + 1) / 2);
    base_y_ = std::max(1, fm.height());
}

int DialogUnits::x(int units) const { return (units * base_x_ + 2) / 4; }
int DialogUnits::y(int units) const { return (units * base_y_ + 4) / 8; }

QRect DialogUnits::rect(int xu, int yu, int wu, int hu) const {
    return QRect(x(xu), y(yu), x(wu), y(hu));
}

}  // namespace varnola
