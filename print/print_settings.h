#pragma once
// The options of the next printout and the page furniture every printout shares.

#include <QDateTime>
#include <QFont>
#include <QRect>
#include <cstdint>
#include <string>

#include "dates/cal_types.h"
#include "dates/date_text.h"

class QPainter;

namespace varnola {

enum class PrintType : int {
    Week = 0,
    Month = 1,
    Year = 2,
    TriFold = 3,
    Chart = 4,
    MultipleResource = 5
};

namespace print_flag {
constexpr uint16_t kTimeStamp = 0x01;
constexpr uint16_t kResourceName = 0x02;
constexpr uint16_t kBorder = 0x04;
constexpr uint16_t kGrid = 0x08;
}  // namespace print_flag

// Kind bits of the printed Activities (those of the records).
namespace print_kind {
constexpr uint8_t kToDos = 0x01;
constexpr uint8_t kSchedules = 0x02;
constexpr uint8_t kEvents = 0x04;
constexpr uint8_t kAll = 0x07;
}  // namespace print_kind

struct PrintSettings {
    PrintType type = PrintType::Month;
    uint16_t format_flags = 0x0F;
    uint8_t activity_kinds = print_kind::kAll;
    CalDate start;
    CalDate stop;
    bool print_calendars = true;  // Week
    ClockTime chart_start;        // Chart
    ClockTime chart_stop;
    bool grid = true;          // Chart
    int columns_per_page = 3;  // Multiple Resource, 1..4
    bool separate_page_per_day = false;
    uint16_t reserved = 0;
};

// The list texts of the six print types, in the list's order.
const char* print_type_name(PrintType t);

// What a type's defaults need to know of the program.
struct PrintDefaultsInput {
    CalDate view_first;  // first and last date of the current view
    CalDate view_last;
    ClockTime chart_start;  // the Chart view's time range
    ClockTime chart_stop;
    bool landscape_page = false;  // the printer's page is less high than wide
};

// Resets the settings to the defaults of `type`.
void apply_type_defaults(PrintSettings& s, PrintType type, const PrintDefaultsInput& in);

// "Schedules,To-Dos,Events" for the selected kinds, in that order.
std::string kinds_text(uint8_t kinds);

// The default printer font ("HELV", a Swiss face) with the pixel height given.
QFont print_font(int pixel_height, int weight = QFont::Normal);

// The text height of the device's default font.
int print_text_height(QPainter& p);

// Draws string 805 with the date and time of `now` right-aligned and vertically centred in a
// strip of one text height at the page's bottom; returns that height.
int draw_time_stamp(QPainter& p, const QRect& page, const QDateTime& now,
                    const RegionalSettings& rs);

// The border's thickness (1 % of the shorter side); draws it unless measuring: four bars in
// the frame brush, then the rectangle's outline with the current pen.
int draw_border(QPainter& p, const QRect& page, bool measure_only = false);

// Restores a fresh page's rectangle, cuts off the time stamp strip and the border as the
// flags ask, and returns the body rectangle.
QRect begin_page_body(QPainter& p, const QRect& page, uint16_t flags, const QDateTime& now,
                      const RegionalSettings& rs);

}  // namespace varnola
