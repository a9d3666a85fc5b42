#pragma once
// The calendar print layouts: free functions drawing page after page into a PrintTarget.

#include <QColor>
#include <QDateTime>
#include <functional>
#include <string>

#include "print/print_settings.h"
#include "print/print_target.h"
#include "views/calendar_state.h"

namespace varnola {

// What every layout reads besides the settings.
struct PrintContext {
    const ViewState* state = nullptr;  // store, user, look and regional settings
    std::string user_name;             // printed in the headers
    // The clock of the time stamp, asked on every page (a job may run past midnight).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
};

struct LayoutResult {
    bool completed = false;  // false: cancelled or the output failed
    std::string warning;     // a message for the user, printed pages notwithstanding
};

// A text colour readable in grey: one whose grey (0.299 R + 0.587 G + 0.114 B) is above 128
// is darkened to 128, its hue kept.
QColor print_text_colour(const QColor& c);

// The shape that starts each printed entry, so kinds read without colour: ■ Schedule,
// ● To-Do, ◆ Event.
QString kind_shape(uint8_t kind);

// Whether the type's layout can print yet.
bool print_type_available(PrintType t);
// Runs the layout of the settings' type into `target`.
LayoutResult run_print_layout(PrintTarget& target, const PrintSettings& s, const PrintContext& c);

// One page per month from the start month to the stop month; the user's own Activities of
// the selected kinds in their day cells.
LayoutResult print_month_layout(PrintTarget& target, const PrintSettings& s, const PrintContext& c);

}  // namespace varnola
