#pragma once
// What description of an Activity a user may see. Every view, list, printout, export and
// search asks here, so a private Activity is hidden the same way everywhere.

#include <cstdint>
#include <string>

#include "store/task_record.h"

namespace varnola {

// String 616: shown in place of the description of another user's private Activity.
inline constexpr int kStringPrivateHidden = 616;
inline constexpr char kPrivateHiddenText[] = "Private Schedule. Description hidden.";

// True when `viewer` may not read the description: the copy is private, its Resource is
// someone else, and so is the user who assigned it.
bool description_hidden(const TaskRecord& rec, uint32_t viewer);

// The record's plain description, or kPrivateHiddenText when it is hidden from `viewer`.
std::string visible_description(const TaskRecord& rec, uint32_t viewer);

}  // namespace varnola
