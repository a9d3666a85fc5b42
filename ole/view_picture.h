#pragma once
// Pictures of a calendar view for other programs (Edit > Copy, an embedded object, the
// render mode): the view's own painters over a QPainter, as SVG or PNG bytes. The picture
// shows the view's month, quarter or year around the state's current date, as the view does.

#include <QPainter>
#include <QRect>
#include <QSize>
#include <functional>
#include <string>
#include <vector>

#include "views/calendar_state.h"

namespace varnola {

// A painter of one view's page for pictures, given the state and the area. The Day and Week
// views register theirs; Month, Quarter and Year are built in.
using ViewPagePainter = std::function<void(QPainter& p, const QRect& area, const ViewState& state)>;
void register_view_page_painter(int view, ViewPagePainter painter);

// Paints view 1..5 into the area; false for a view without a picture (the Chart view, string
// 845) or an unknown number, with nothing drawn.
bool paint_view_picture(QPainter& p, const QRect& area, const ViewState& state, int view);

// The picture as SVG: `extent` in 0.01 mm (both sides positive), the document's size and
// viewBox `extent` + 2 as the object's size field says. Empty when the view has no picture.
std::vector<uint8_t> view_picture_svg(const ViewState& state, int view, QSize extent);
// A picture of that size with nothing on it (the Chart view's).
std::vector<uint8_t> blank_picture_svg(QSize extent);
// The picture as a PNG of `pixels`.
std::vector<uint8_t> view_picture_png(const ViewState& state, int view, QSize pixels);

}  // namespace varnola
