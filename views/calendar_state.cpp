#include "views/calendar_state.h"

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
    return own ? bit : uint8_t(bit << 3);
}

void ViewState::start_at(CalDate day) { today = current = selection_start = selection_end = day; }

}  // namespace varnola
