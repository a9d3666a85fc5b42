#pragma once
// The program's own look: light grey grounds, white and dark grey 3-D edges, black text,
// and the frames drawn around controls and windows.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRect>

class QAbstractButton;
class QPainter;
class QWidget;

namespace varnola {

inline const QColor kLightGrey(192, 192, 192);
inline const QColor kDarkGrey(128, 128, 128);
inline const QColor kWhite(255, 255, 255);
inline const QColor kBlack(0, 0, 0);

// The list fonts, "HELV" of height 14; `weight` is the old 100..900 scale (300 or 500).
QFont list_font(int weight);
// The variable-width system font used by menus and the time bar's labels.
QFont system_font();

// Frames around a control, drawn by its parent just outside `control` (parent coordinates).
// Every line is 1 pixel wide.
void draw_raised_frame(QPainter& p, const QRect& control);
void draw_sunken_frame(QPainter& p, const QRect& control);
// A white rectangle 2 pixels outside the window; dark grey 3 outside on the left and top
// and 1 outside on the right and bottom.
void draw_double_raised_frame(QPainter& p, const QRect& window);
// Button frames drawn on `r` itself: a black outline with open corners, and inside it white
// top/left and two-deep dark grey bottom/right lines (raised) or dark grey top/left (pressed).
void draw_button_frame(QPainter& p, const QRect& r, bool pressed);
// White left and top edges, dark grey right and bottom edges, on the rectangle itself.
void draw_raised_edge(QPainter& p, const QRect& r);
// The same edges with the colours exchanged.
void draw_sunken_edge(QPainter& p, const QRect& r);

// The keyboard focus mark: a black dotted rectangle just inside `r`.
void draw_focus_mark(QPainter& p, const QRect& r);
// `pal` with light grey grounds and, in every colour group, black text (dark grey when
// disabled).
QPalette program_palette(QPalette pal);

// Gives a dialog or window the program's look: a light grey ground, push buttons with the
// program's raised and pressed button frames, and on push buttons, check boxes and radio
// buttons a focus mark whenever they hold the focus. Call it once the buttons are made.
void apply_program_look(QWidget* window);
// The program's look for one button, for a window that makes buttons after
// apply_program_look.
void apply_program_button_look(QAbstractButton* button);

}  // namespace varnola
