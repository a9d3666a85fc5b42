#pragma once
// The live look every view draws with: the eight font elements (font and text colour) and the
// thirteen colour elements of the display preferences, as the font and colour dialogs last
// set them. The view container holds one in its ViewState; views read it when they paint,
// never a copy taken earlier. Messages 1224 and 1225 carry a changed element's new value
// (FontElementValue, a QColor) so that the container can update it before the views repaint.

#include <QColor>
#include <QFont>

namespace varnola {

// Font element numbers (display text 881 + n).
enum FontElementId : int {
    kFontMonthCaption = 0,
    kFontMonthDayOfWeek = 1,
    kFontMonthActivities = 2,
    kFontWeekActivities = 3,
    kFontWeekDayOfWeek = 4,
    kFontDayActivities = 5,
    kFontChartTimeScale = 6,
    kFontChartResourceList = 7,
};

// Colour element numbers (display text 952 + n).
enum ColorElementId : int {
    kColorToDo = 0,
    kColorSchedule = 1,
    kColorEvent = 2,
    kColorWeekGrid = 3,
    kColorWeekBackground = 4,
    kColorMonthGrid = 5,
    kColorMonthBackground = 6,
    kColorChartBusy = 7,
    kColorChartFree = 8,
    kColorChartBackground = 9,
    kColorDayBackground = 10,
    kColorWorkingTime = 11,
    kColorPopupListBackground = 12,
};

// What message 1224 carries: the element's new live font and text colour.
struct FontElementValue {
    QFont font;
    QColor colour;
};

struct ViewLook {
    // Font elements; the colours are the elements' text colours. Activity texts (2, 3, 5)
    // take the colours of their Activity types instead.
    QFont month_caption{"Helvetica", 12};
    QColor month_caption_colour{0, 0, 0};
    QFont month_day_of_week{"Helvetica", 12};
    QColor month_day_of_week_colour{0, 0, 0};
    QFont month_activities{"Helvetica", 9};
    QFont week_activities{"Helvetica", 9};
    QFont week_day_of_week{"Helvetica", 12};
    QColor week_day_of_week_colour{0, 0, 0};
    QFont day_activities{"Helvetica", 9};
    QFont chart_time_scale{"Helvetica", 9};
    QColor chart_time_scale_colour{0, 0, 0};
    QFont chart_resource_list{"Helvetica", 9};
    QColor chart_resource_list_colour{0, 0, 0};

    // Colour elements, with their built-in colours.
    QColor todo_colour{0, 255, 0};
    QColor schedule_colour{0, 0, 255};
    QColor event_colour{255, 0, 0};
    QColor week_grid{0, 0, 0};
    QColor week_background{255, 255, 255};
    QColor month_grid{128, 128, 128};
    QColor month_background{255, 255, 255};
    QColor chart_busy{255, 0, 0};
    QColor chart_free{0, 255, 0};
    QColor chart_background{255, 255, 255};
    QColor day_background{255, 255, 255};
    QColor working_time{0, 255, 255};
    QColor popup_list_background{255, 255, 255};

    // Element by number; false (nothing changed) for a number outside 0..7 or 0..12. The
    // text colour of an element whose colour is not editable (2, 3, 5) is not kept.
    bool set_font(int element, const QFont& font, const QColor& text_colour);
    bool set_colour(int element, const QColor& colour);
    // The element's value, or nullptr outside the range.
    const QFont* font(int element) const;
    const QColor* colour(int element) const;
};

}  // namespace varnola
