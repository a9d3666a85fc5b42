#pragma once
// The Activities of the small calendar the printout tests read back: every Monday of May 1993
// a meeting of the user, a done ToDo and a three-day Event of the user, a Room's cleaning and
// another User's private Schedule, which only its owner may read.

#include <cstdint>
#include <vector>

#include "store/task_record.h"
#include "store/tests/task_builders.h"

namespace varnola::testing {

// `add(record, resources, as_user)` stores one Activity as that user.
template <class Add>
void add_small_calendar(Add&& add, uint32_t user, uint32_t room, uint32_t other) {
    // Every Monday of May 1993 from nine to half past ten.
    TaskRecord weekly =
        task(TaskRecord::kKindSchedule, D(3, 5, 1993), D(3, 5, 1993), "Team meeting");
    weekly.flags = TaskRecord::kFlagRepeats;
    weekly.repeat_kind = 1;
    weekly.repeat_param = 2;
    weekly.repeat_first = D(3, 5, 1993);
    weekly.repeat_last = D(31, 5, 1993);
    add(weekly, std::vector<uint32_t>{user}, user);
    TaskRecord done = task(TaskRecord::kKindToDo, D(12, 5, 1993), D(12, 5, 1993), "File taxes");
    done.kind |= TaskRecord::kKindDone;
    add(done, std::vector<uint32_t>{user}, user);
    add(task(TaskRecord::kKindEvent, D(18, 5, 1993), D(20, 5, 1993), "Trade fair"),
        std::vector<uint32_t>{user}, user);
    add(task(TaskRecord::kKindSchedule, D(4, 5, 1993), D(4, 5, 1993), "Room cleaning", 14),
        std::vector<uint32_t>{room}, user);
    // The other User's own private Schedule: its description is theirs alone.
    TaskRecord secret =
        task(TaskRecord::kKindSchedule, D(5, 5, 1993), D(5, 5, 1993), "Secret interview", 11);
    secret.flags = TaskRecord::kFlagPrivate;
    add(secret, std::vector<uint32_t>{other}, other);
}

}  // namespace varnola::testing
