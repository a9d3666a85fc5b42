#pragma once
// The eight font elements and thirteen colour elements every view and printout draws with,
// and the program-wide drawing objects made from them: the live font of each font element and
// the brushes of the colour elements that have one. The descriptions live in the run's
// Settings (read at start-up, written back at exit); the objects here are made again whenever
// a description changes.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <array>

#include "shell/settings.h"
#include "views/view_look.h"

namespace varnola {

// Whether the font dialog offers a size or a text colour for a font element: the month grids
// scale elements 0 and 1 to their cells, and Activity texts (2, 3, 5) take the colours of
// their Activity types.
bool font_size_editable(int element);
bool font_colour_editable(int element);

QColor to_qcolor(ColorRef c);  // the top byte is not a colour and is ignored
ColorRef from_qcolor(const QColor& c);

// The live font for a stored description. A positive height is the cell height in pixels, a
// negative one the character height; a face the system lacks falls back to a sans-serif face
// of the same size, while the description keeps the stored face.
QFont make_font(const FontSetting& font);

class DisplayElements {
  public:
    // REQUIRES: settings outlives this object. The objects are made from it at once.
    explicit DisplayElements(Settings& settings);

    const FontSetting& font_setting(int element) const { return settings_.fonts[element]; }
    const QFont& font(int element) const { return fonts_[element]; }
    // Replaces a font element's description and makes its font again.
    void set_font(int element, const FontSetting& font);

    ColorRef color(int element) const { return settings_.colors[element]; }
    // Replaces a colour element's colour and makes again the brush made from it, if any.
    void set_color(int element, ColorRef color);

    // The fill brush of ToDos, Schedules or Events (element 0, 1 or 2).
    const QBrush& activity_brush(int element) const { return activity_brushes_[element]; }
    const QBrush& week_background() const { return week_background_; }
    const QBrush& month_background() const { return month_background_; }
    const QBrush& chart_background() const { return chart_background_; }
    const QBrush& day_rows() const { return day_rows_; }
    const QBrush& popup_list() const { return popup_list_; }

    // The views' live look made from every element, and what messages 1224 and 1225 carry
    // for one element.
    ViewLook view_look() const;
    FontElementValue font_value(int element) const;

  private:
    void make_brush(int element);

    Settings& settings_;
    std::array<QFont, kFontElementCount> fonts_;
    std::array<QBrush, 3> activity_brushes_;
    QBrush week_background_;
    QBrush month_background_;
    QBrush chart_background_;
    QBrush day_rows_;
    QBrush popup_list_;
};

// The run's elements, for the views and printouts that draw with them; null before the
// start-up has made them and after the run.
DisplayElements* display_elements();
void set_display_elements(DisplayElements* elements);

}  // namespace varnola
