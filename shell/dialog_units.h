#pragma once
// Dialog units: the program's dialogs give positions and sizes in units of a quarter of the
// dialog font's average character width and an eighth of its character height.

#include <QFont>
#include <QRect>

namespace varnola {

class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font);
    int x(int units) const;  // horizontal units to pixels
    int y(int units) const;  // vertical units to pixels
    QRect rect(int x_units, int y_units, int w_units, int h_units) const;
    int base_x() const { return base_x_; }
    int base_y() const { return base_y_; }

  private:
    int base_x_;  // average character width in pixels
    int base_y_;  // character height in pixels
};

}  // namespace varnola
