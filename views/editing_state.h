#pragma once
// The edit operations take the calendar they work on from the program-wide state.

#include "editing/activity_editing.h"
#include "views/calendar_state.h"

namespace varnola {

// Fills the calendar's part from the program-wide state: the store and directory, the user
// and the selected Resources, every other User and Resource for the assignment lists, the
// show-notes setting, the working hours and the selected range.
void take_calendar_state(ActivityEditing& editing, const ViewState& state);

}  // namespace varnola
