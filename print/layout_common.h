#pragma once
// Pieces the print layouts share: whose Activities they read, the Meter counted in any range,
// fonts at printer sizes, the small month calendar and the ruled Notes area.

#include <QFont>
#include <QPainter>
#include <QRect>
#include <QString>
#include <cstdint>
#include <string>

#include "dates/cal_types.h"
#include "print/print_layouts.h"
#include "views/activity_load.h"
#include "views/calendar_state.h"

namespace varnola {

// The state the layouts of the user's own calendar load with: only the user's Activities
// (and those the user assigned to others), whatever the screen shows.
ViewState own_print_state(const ViewState& state);

// The Meter holds 16 bits: steps of any count are scaled into it.
class MeterSteps {
  public:
    MeterSteps(PrintTarget& t, long long total);
    void step();
    // Sets the position to `done` steps of the total.
    void set(long long done);
    long long done() const { return done_; }

  private:
    PrintTarget& t_;
    long long total_;
    long long done_ = 0;
    int range_ = 1;
};

// A display font at a printer size: its face kept, pixel height and weight set.
QFont font_at(QFont f, int pixel_height, int weight, bool strike = false);

QString qstr(const std::string& s);

// The text height of the printer's default font at the printouts' resolution.
int printer_text_height();

// "%s, %s %d, %d": weekday, month name, day, year ("Monday, May 3, 1993").
QString print_day_title(CalDate d);

// The headers' "whose and which" words: `format` ("%s for %s", "%s - %s") over the kinds
// text and the user's name in the order `kinds_first` says; the name alone without kinds.
QString name_and_kinds(const std::string& user, uint8_t kinds, bool kinds_first,
                       const char* separator);

// Small month calendar drawing flags.
namespace small_month {
constexpr uint16_t kGrid = 0x08;
constexpr uint16_t kShortCaptions = 0x10;
}  // namespace small_month

// The small month calendar in `cell`: title, weekday captions, five rows of day numbers (a
// sixth-row day in the first row) and, with marks, a square, circle or diamond for the
// user's own Schedules, ToDos and Events of the printed kinds.
void draw_small_month(QPainter& p, int month, int year, uint16_t flags, const QRect& cell,
                      const ViewLook& look, const DayMarks* marks = nullptr, uint8_t kinds = 0x07);

// The Notes area: "Notes" at the top left, then a line at every multiple of `spacing` below
// the top while it lies above the bottom.
void draw_notes_area(QPainter& p, const QRect& r, int spacing);

// The three legend shapes, centred on `centre` with side `size`.
void draw_mark_shape(QPainter& p, uint8_t kind, const QRect& box, bool filled);

}  // namespace varnola
