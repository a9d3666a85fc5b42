#pragma once
// The content of an Activity group as a merge compares it: one 32-bit hash per field class,
// so that equal hashes mean the content is the same and the classes that differ say which
// fields changed. Keys (serials, group, assigner, note ids, the created moment), the conflict
// mark and the work slate's name are not content: a copy's own keys stay local.

#include <cstdint>
#include <string>
#include <vector>

#include "store/checkout_registry.h"
#include "store/task_record.h"

namespace varnola {

enum GroupField : int {
    kFieldKind = 0,     // Schedule, ToDo or Event, and done
    kFieldDescription,  // 35..134
    kFieldTimes,        // start and stop dates and times, 135..150
    kFieldPriority,     // 151..152
    kFieldAlarm,        // alarm setting, unit, tune or done stamp, 153..178
    kFieldFlags,        // 194
    kFieldRepeat,       // 196..206
    kFieldNote,         // the note's text
    kFieldResources,    // the Resources holding copies
};
static_assert(kFieldResources + 1 == kGroupFieldCount);

// "kind", "description", "times", "priority", "alarm", "flags", "repeat", "note",
// "Resources".
const char* group_field_name(int field);

// The hashes of a group held by `copies`, notes[i] being the note text of copies[i]. Each
// field class hashes the distinct values its copies hold, so copies that agree hash as one
// copy does, and one copy edited apart from the others changes the group's hash.
GroupHashes group_hashes(const std::vector<const TaskRecord*>& copies,
                         const std::vector<std::string>& notes);

// Bit f set for every field class f whose hashes differ.
uint32_t changed_fields(const GroupHashes& a, const GroupHashes& b);

// Copies the record fields of the classes in `fields` (kind to repeat) from `from` to `to`;
// keys, note id, mark, slate name and created moment of `to` stay.
void copy_fields(TaskRecord& to, const TaskRecord& from, uint32_t fields);

}  // namespace varnola
