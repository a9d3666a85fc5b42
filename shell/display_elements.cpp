/*
 * Keeps the fonts and brushes used for drawing in step with their stored descriptions. The
 * constructor makes every object from the settings; after that the setters write the description
 * first and then rebuild the one object that depends on it. Changing the settings directly would
 * leave the old font or brush in use. view_look() gathers all elements into one value for the
 * views.
 */
#include "shell/display_elements.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <algorithm>
#include <cstdint>

namespace varnola {
namespace {

// Not owned: whoever sets it must reset it to null before the object goes away.
DisplayElements* g_elements = nullptr;

}  // namespace

DisplayElements* display_elements() { return g_elements; }
void set_display_elements(DisplayElements* elements) { g_elements = elements; }

bool font_size_editable(int element) {
    return element != kFontMonthCaption && element != kFontMonthDayOfWeek;
}

bool font_colour_editable(int element) {
    return element != kFontMonthActivities && element != kFontWeekActivities &&
           element != kFontDayActivities;
}

QColor to_qcolor(ColorRef c) { return QColor(red_of(c), green_of(c), blue_of(c)); }

ColorRef from_qcolor(const QColor& c) {
    return rgb(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
               static_cast<uint8_t>(c.blue()));
}

QFont make_font(const FontSetting& s) {
    QFont f(QString::fromStdString(s.face));
    f.setStyleHint(QFont::SansSerif);
    // Keeps a stored weight within the 1 to 1000 that Qt accepts.
    f.setWeight(static_cast<QFont::Weight>(std::clamp(s.weight, 1, 1000)));
    f.setItalic(s.italic != 0);
    f.setUnderline(s.underline != 0);
    f.setStrikeOut(s.strikeout != 0);
    // Heights beyond any screen font are brought to a size the font engine handles.
    // (In 64 bits: the magnitude of the lowest int is no int.)
    const int64_t stored = s.height;
    // The sign only selects the meaning of the height, so the magnitude is used: -700 becomes 500,
    // and 0 becomes 1.
    const int height = static_cast<int>(std::clamp<int64_t>(stored < 0 ? -stored : stored, 1, 500));
    f.setPixelSize(height);
    // A line is often taller than the font's pixel size, so the size is lowered one pixel at a
    // time until the line fits, or until it reaches 1.
    if (s.height > 0) {
        // A cell height: the largest pixel size whose line fits in it.
        for (int px = height; px > 1 && QFontMetrics(f).height() > height; --px)
            f.setPixelSize(px - 1);
    }
    return f;
}

DisplayElements::DisplayElements(Settings& settings) : settings_(settings) {
    for (int n = 0; n < kFontElementCount; ++n) fonts_[n] = make_font(settings_.fonts[n]);
    for (int n = 0; n < kColorElementCount; ++n) make_brush(n);
}

// An element out of range is ignored. The font is replaced in place, so a reference obtained from
// font() shows the new one.
void DisplayElements::set_font(int element, const FontSetting& font) {
    if (element < 0 || element >= kFontElementCount) return;
    settings_.fonts[element] = font;
    fonts_[element] = make_font(font);
}

void DisplayElements::set_color(int element, ColorRef color) {
    if (element < 0 || element >= kColorElementCount) return;
    settings_.colors[element] = color;
    make_brush(element);
}

// A snapshot by value; later setter calls do not reach it, so it has to be fetched again after a
// change.
ViewLook DisplayElements::view_look() const {
    ViewLook look;
    for (int n = 0; n < kFontElementCount; ++n) {
        const FontElementValue v = font_value(n);
        look.set_font(n, v.font, v.colour);
    }
    for (int n = 0; n < kColorElementCount; ++n) look.set_colour(n, to_qcolor(color(n)));
    return look;
}

FontElementValue DisplayElements::font_value(int element) const {
    if (element < 0 || element >= kFontElementCount) return {};
    return {fonts_[element], to_qcolor(settings_.fonts[element].color)};
}

void DisplayElements::make_brush(int element) {
    const QBrush brush(to_qcolor(settings_.colors[element]));
    switch (element) {
        case kColorToDo:
        case kColorSchedule:
        case kColorEvent:
            // The element number is also the index here, which requires these three elements to be
            // 0, 1 and 2.
            activity_brushes_[element] = brush;
            break;
        case kColorWeekBackground:
            week_background_ = brush;
            break;
        case kColorMonthBackground:
            month_background_ = brush;
            break;
        case kColorChartBackground:
            chart_background_ = brush;
            break;
        case kColorDayBackground:
            day_rows_ = brush;
            break;
        case kColorPopupListBackground:
            popup_list_ = brush;
            break;
        default:
            break;  // grid, busy, free and working-time colours are read when painting
    }
}

}  // namespace varnola
