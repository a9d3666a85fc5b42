#pragma once
// The pictures objects show on a slate: an image scaled down, the first lines of a text, or
// else the type's icon and the document's name. A link shows only its icon and name: its
// target's content never enters the shared calendar.

#include <QImage>
#include <QPainter>
#include <QRect>
#include <cstdint>
#include <vector>

#include "platform/ole_object.h"

namespace varnola {

// The picture for an object's content, as PNG bytes (at most 256 × 256 pixels).
std::vector<uint8_t> make_object_picture(const ObjectData& object);

// Paints an object into a rectangle: its picture scaled to fit, else its icon and name.
void paint_object(QPainter& p, const QRect& r, const ObjectData& object);

// The extent (0.01 mm) of a picture of w × h pixels at the screen's resolution.
void extent_of_pixels(int w, int h, int32_t& extent_x, int32_t& extent_y);

}  // namespace varnola
