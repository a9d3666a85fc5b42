/*
 * Keeps the selected Resources and their names in step, and maps stored view numbers and record
 * kinds to values the views can use. A selection by id looks up the names first and then replaces
 * both lists together.
 */
#include "views/calendar_state.h"

#include <algorithm>

#include "store/resources.h"
#include "store/task_record.h"

namespace varnola {

int view_number_from_setting(int stored) { return stored >= 1 && stored <= 6 ? stored : 1; }

uint8_t show_bit(uint8_t kind, bool own) {
    uint8_t bit = 0;
    if (kind & TaskRecord::kKindSchedule)
        bit = show::kOwnSchedule;
    else if (kind & TaskRecord::kKindToDo)
        bit = show::kOwnToDo;
    else if (kind & TaskRecord::kKindEvent)
        bit = show::kOwnEvent;
    // The bits of others lie three places above the own bits: 1, 2 and 4 become 8, 16 and 32.
    return own ? bit : uint8_t(bit << 3);
}

void ViewState::start_at(CalDate day) { today = current = selection_start = selection_end = day; }

void ViewState::select_resources(std::vector<uint32_t> ids, std::vector<std::string> names) {
    if (ids.size() > kMaxSelectedResources) ids.resize(kMaxSelectedResources);
    // Cuts surplus names or adds empty ones, so both lists have equal length.
    names.resize(ids.size());
    selected_resources = std::move(ids);
    selected_names = std::move(names);
}

bool ViewState::deselect_resource(uint32_t id) {
    const auto it = std::find(selected_resources.begin(), selected_resources.end(), id);
    if (it == selected_resources.end()) return false;
    // The index is taken before the erase, which invalidates the iterator.
    const auto i = it - selected_resources.begin();
    selected_resources.erase(it);
    if (size_t(i) < selected_names.size()) selected_names.erase(selected_names.begin() + i);
    return true;
}

void select_resources_by_id(ViewState& state, std::vector<uint32_t> ids) {
    // Names start empty and stay so without a store or calendar directory.
    std::vector<std::string> names(ids.size());
    if (state.store && !state.calendar_dir.empty()) {
        const CalendarDb db{*state.store, state.calendar_dir};
        for (size_t i = 0; i < ids.size(); ++i) short_name_of(db, ids[i], names[i]);
    }
    state.select_resources(std::move(ids), std::move(names));
}

}  // namespace varnola
