/*
 * Copies the calendar's part of the program-wide state into an edit operation, its context and its
 * environment. The list of others and the user's name are looked up only when there is a store and
 * a directory; otherwise the list ends up empty and the name unchanged.
 */
#include "views/editing_state.h"

#include "store/resources.h"

namespace varnola {

void take_calendar_state(ActivityEditing& e, const ViewState& state) {
    e.ctx.store = state.store;
    e.ctx.calendar_dir = state.calendar_dir;
    e.ctx.user = state.user;
    e.ctx.selected_resources = state.selected_resources;
    e.env.user = state.user;
    e.env.show_notes = state.config.dialog_defaults & UserConfigRecord::kDialogShowNotes;
    e.env.time_granularity = state.time_granularity;
    // Minutes since midnight: 8:30 becomes 510.
    e.env.work_from = state.config.work_from.hour * 60 + state.config.work_from.minute;
    e.env.work_to = state.config.work_to.hour * 60 + state.config.work_to.minute;
    e.env.selection_start = state.selection_start;
    e.env.selection_end = state.selection_end;
    e.env.others.clear();
    if (state.store && !state.calendar_dir.empty()) {
        const CalendarDb db{*state.store, state.calendar_dir};
        for (ResourceListEntry& r : list_resources(db, 0xC300, 0, 0))
            if (r.id != state.user) e.env.others.push_back(std::move(r));
        std::string name;
        if (short_name_of(db, state.user, name)) e.user_name = name;
    }
}

}  // namespace varnola
