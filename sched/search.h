#pragma once
// The Search command's logic: the literal matcher, and the scan of the user's and the
// selected Resources' Activities over a date range for a text in descriptions or notes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dates/cal_types.h"
#include "store/activity_store.h"

namespace varnola {

// Search options and kinds, as the dialog sets them.
constexpr uint8_t kSearchIgnoreCase = 0x01;
constexpr uint8_t kSearchDescriptions = 0x04;
constexpr uint8_t kSearchNotes = 0x08;

struct SearchSettings {
    std::string text;  // UTF-8, at most 199 characters
    CalDate from, to;
    uint8_t options = kSearchDescriptions | kSearchNotes;
    uint8_t kinds = TaskRecord::kKindToDo | TaskRecord::kKindSchedule | TaskRecord::kKindEvent;
};

// Where the text was found.
constexpr int kFoundInDescription = 1;
constexpr int kFoundInNote = 2;

struct SearchMatch {
    uint32_t serial = 0;
    std::string description;  // plain
    CalDate start_date;       // the occurrence's
    ClockTime start_time;
    int where = kFoundInDescription;
};

// The position (in bytes) of the first occurrence of `pattern` in `text`, -1 when there is
// none; an empty pattern is found at 0. Literal: no character has a special meaning.
int contains(std::string_view text, std::string_view pattern);
// The same with both sides folded by Unicode simple case folding ("É" finds "é"); the
// position is that in the folded text.
int contains_ignoring_case(std::string_view text, std::string_view pattern);

struct SearchReport {
    int unreadable_notes = 0;  // notes that could not be read (their messages were shown)
};

// Scans the current user's own copies, then each selected Resource's but the user's, of the
// chosen kinds whose dates overlap the range (repeating ones by occurrence), and lists those
// whose description (where 1) or else note (where 2) holds the text. Another user's private
// Activity that the user may not read is left out. One entry per serial and occurrence,
// sorted by start date and time, stably.
std::vector<SearchMatch> find_matches(const ActivityContext& ctx, const SearchSettings& settings,
                                      SearchReport* report = nullptr);

}  // namespace varnola
