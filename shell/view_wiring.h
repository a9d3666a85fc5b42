#pragma once
// Puts the view container into the main window: its navigation bar as the control bar, the
// drag behaviour of the three Activity icons, and the commands the container carries out.

#include "views/calendar_state.h"

namespace varnola {

class MainWindow;
class ViewContainer;
class RecordStore;
struct Session;

// The calendar state of the run: today, the current date, the user with the config record,
// the selected Resources, the calendar, the regional settings, the view to show and the live
// look made from the display preferences. `time_granularity` is TIMEGRANULARITY of VARNOLA.INI.
ViewState calendar_state_of(const Session& session, RecordStore& store, int time_granularity,
                            const ViewLook& look);
// After a user set-up or a change of calendar: the user's part of the state anew.
void update_calendar_state(ViewState& state, const Session& session, RecordStore& store);

// The window takes ownership of the container. Views the container does not offer are left
// out of the menu.
void attach_view_container(MainWindow& main, ViewContainer* container);

}  // namespace varnola
