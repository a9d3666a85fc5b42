#pragma once
// Picture check boxes and radio buttons: the platform's buttons showing the program's own
// pictures (401 to 410) for their check and pressed states; a double click means Ok.

#include <QAbstractButton>

class QPainter;

namespace varnola {

// The picture numbers for a button: `radio` or a check box; `state` 0 unchecked,
// 1 checked, 2 the third state; `pressed` while the button is held.
int picture_number(bool radio, int state, bool pressed);
// Draws picture 401..410 into a cell over light grey.
void draw_button_picture(QPainter& p, const QRect& cell, int number);
// The size of one picture cell.
inline constexpr int kPictureCellWidth = 13;
inline constexpr int kPictureCellHeight = 13;

// Gives a QCheckBox or QRadioButton the pictures and the double-click rule. On a display of
// two colours or fewer the button keeps the platform's look (the double click still holds).
void install_picture_button(QAbstractButton* button);

}  // namespace varnola
