/*
 * Tells which view numbers the program shows and turns a number outside them, such as 0 or 7, into
 * the Month view.
 */
#include "views/view_offered.h"

#include "views/calendar_state.h"

namespace varnola {

bool view_offered(int view) {
    switch (ViewMode(view)) {
        case ViewMode::Day:
        case ViewMode::Week:
        case ViewMode::Month:
        case ViewMode::Quarter:
        case ViewMode::Year:
        case ViewMode::Chart:
            return true;
    }
    return false;
}

int offered_view_or_month(int view) { return view_offered(view) ? view : int(ViewMode::Month); }

}  // namespace varnola
