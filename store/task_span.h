#pragma once
// The range index of the tasks file: for each Activity, the first and last day any of its
// occurrences can touch, so that a scan of one Resource over a range of dates reads only
// the Activities that can overlap it.
//
// Key (18 bytes, compared byte by byte; numbers big-endian):
//    0  Resource u32
//    4  span class u8: the bit width of last - first (date numbers), 0..32
//    5  first day u32 (date number)       9  last day u32 (date number)
//   13  kind u8                           14  assigner u32
// Within one class every span is shorter than 2^class, so the Activities of a class that
// reach a day D begin in the 2^class date numbers before D or later: a range scan reads per
// class only the entries that begin in [from - 2^class + 1, to].
//
// The bounds come from the repeat expansion itself: a repeating Activity spans from its
// first occurrence's start (weekly and monthly rules may begin before the stored start
// date) to its rule's last date plus the stop - start length of every occurrence; a record
// whose stop precedes its start spans at least its start. A record whose repeat rule gives
// no occurrence is keyed by its stored dates (it yields nothing, so any key would do).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/record_store.h"

namespace varnola {

constexpr uint16_t kTaskSpanKeyLength = 18;

// Writes the range key of a 215-byte tasks record.
void task_span_key(const uint8_t* record, uint8_t* key);

// Gives the tasks files' definitions their range index (calendar_file_def). The store
// library does this before main; tools and tests that build definitions early may call it.
void register_task_span_index();

// One Activity a range scan must look at: what the range index holds of it.
struct SpanCandidate {
    uint32_t serial = 0;
    uint32_t first = 0, last = 0;  // date numbers
    uint8_t kind = 0;
    uint32_t assigner = 0;
    uint32_t location = 0;  // where the record lay when the index was read (read_located)
};

// The ranges of the range index (low and high key, kTaskSpanKeyLength bytes each; one per span
// class) that hold the Activities of `resource` that can meet [from_n, to_n].
std::vector<std::pair<std::string, std::string>> span_ranges(uint32_t resource, uint32_t from_n,
                                                             uint32_t to_n);

// The Activities of `resource` in the open tasks set whose kind has a bit of `mask` and whose
// span meets [from_n, to_n] (date numbers; from_n > to_n reads as [to_n, from_n]), in serial
// order. Returns 0 or the store error.
int span_candidates(RecordStore& store, int tasks_file, uint32_t resource, uint8_t mask,
                    uint32_t from_n, uint32_t to_n, std::vector<SpanCandidate>* out);

}  // namespace varnola
