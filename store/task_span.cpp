/*
 * Builds the index key that finds Activities by the days they touch, and runs range scans over it.
 * span_of reduces a record, repeats included, to a first and last date number, and task_span_key
 * stores them behind the Resource and span class. For a query, span_ranges makes one key interval
 * per class, and span_candidates reads those intervals, drops what does not fit and sorts the
 * rest. The scan relies on the exact byte offsets the key writer uses, so they must change
 * together.
 */
#include "store/task_span.h"

#include <algorithm>
#include <bit>

#include "dates/caldate.h"
#include "dates/repeat.h"
#include "platform/store_files.h"
#include "store/record_codec.h"
#include "store/task_record.h"

namespace varnola {
namespace {

// High byte first, so that comparing keys byte by byte orders the numbers too: 255 ends in 00 ff
// and sorts before 256, which ends in 01 00.
void put_be32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
uint32_t get_be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint32_t get_le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The first and last date numbers any occurrence of the record can touch.
void span_of(const uint8_t* rec, uint32_t* first, uint32_t* last) {
    uint32_t start = get_le32(rec + TaskRecord::kOffsetStartDate);
    uint32_t stop = get_le32(rec + TaskRecord::kOffsetStopDate);
    *first = start;
    *last = std::max(start, stop);
    if (!(rec[TaskRecord::kOffsetFlags] & TaskRecord::kFlagRepeats)) return;
    RepeatRule rule = read_repeat_rule(rec);
    RepeatRule occ;
    if (!nth_occurrence(rule, 0, occ)) return;  // no occurrence: nothing to find
    int32_t length = julian_day(rule.stop_date) - julian_day(rule.start_date);
    CalDate end = rule.last_date;
    // The last occurrence may start on the rule's last date and run on for the Activity's length.
    // If that day cannot be represented, the bound goes to the maximum: too wide a span only costs
    // an extra candidate, too narrow a one would hide the Activity.
    if (length > 0 && !add_days(end, length)) {
        *last = UINT32_MAX;  // past every date
    } else {
        *last = std::max(rec::date_number(rule.last_date), rec::date_number(end));
    }
    *first = std::min({rec::date_number(occ.start_date), rec::date_number(rule.first_date), start});
    // The rule's dates were read whole from the record: an occurrence never ends before it
    // starts in date numbers, so the span covers the stored dates too.
    *last = std::max(
        {*last, rec::date_number(occ.start_date), rec::date_number(occ.stop_date), start, stop});
}

}  // namespace

void task_span_key(const uint8_t* rec, uint8_t* key) {
    uint32_t first, last;
    span_of(rec, &first, &last);
    put_be32(key, get_le32(rec + TaskRecord::kOffsetResource));
    // A one-day span has difference 0 and class 0; a difference of 5 gives class 3. span_of keeps
    // last at or above first, so the subtraction cannot wrap.
    key[4] = static_cast<uint8_t>(std::bit_width(last - first));
    put_be32(key + 5, first);
    put_be32(key + 9, last);
    key[13] = rec[TaskRecord::kOffsetKind];
    put_be32(key + 14, get_le32(rec + TaskRecord::kOffsetAssigner));
}

void register_task_span_index() { set_tasks_derived_index(task_span_key, kTaskSpanKeyLength); }

std::vector<std::pair<std::string, std::string>> span_ranges(uint32_t resource, uint32_t from_n,
                                                             uint32_t to_n) {
    if (from_n > to_n) std::swap(from_n, to_n);
    uint8_t low[kTaskSpanKeyLength] = {}, high[kTaskSpanKeyLength];
    // The 0xff tail lets the high key admit any last day, kind and assigner for an entry that
    // begins on to_n, as the zero tail does for the low key.
    std::fill(std::begin(high), std::end(high), 0xff);
    put_be32(low, resource);
    put_be32(high, resource);
    std::vector<std::pair<std::string, std::string>> ranges;
    for (int cls = 0; cls <= 32; ++cls) {
        // The largest difference a class can hold. For class 3 it is 7, so with from_n 100 the
        // scan begins at 93: an Activity over 93 to 100 still meets the range. The shift is done
        // in 64 bits because class 32 would overflow 32, and begin stops at 0 instead of wrapping.
        uint64_t reach = (uint64_t{1} << cls) - 1;
        uint32_t begin = from_n > reach ? static_cast<uint32_t>(from_n - reach) : 0;
        low[4] = high[4] = static_cast<uint8_t>(cls);
        put_be32(low + 5, begin);
        put_be32(high + 5, to_n);
        ranges.emplace_back(std::string(reinterpret_cast<const char*>(low), kTaskSpanKeyLength),
                            std::string(reinterpret_cast<const char*>(high), kTaskSpanKeyLength));
    }
    return ranges;
}

int span_candidates(RecordStore& store, int tasks_file, uint32_t resource, uint8_t mask,
                    uint32_t from_n, uint32_t to_n, std::vector<SpanCandidate>* out) {
    out->clear();
    // span_ranges swaps only its own copies, and the test on sc.last below needs ordered bounds as
    // well.
    if (from_n > to_n) std::swap(from_n, to_n);
    const auto ranges = span_ranges(resource, from_n, to_n);
    // Under the caller's read bracket the pages of all the ranges are asked for together.
    if (store.prefetch_pays(tasks_file)) store.prefetch_derived(tasks_file, ranges);
    std::vector<std::string> entries;
    std::vector<uint32_t> locations;
    std::string next;
    for (size_t cls = 0; cls < ranges.size(); ++cls) {
        const auto& [lo, hi] = ranges[cls];
        int rc = store.derived_range(tasks_file, lo.data(), hi.data(), &entries, &locations, &next);
        if (rc) return rc;
        for (size_t i = 0; i < entries.size(); ++i) {
            const auto* k = reinterpret_cast<const uint8_t*>(entries[i].data());
            SpanCandidate sc;
            sc.first = get_be32(k + 5);
            sc.last = get_be32(k + 9);
            sc.kind = k[13];
            // The key interval limits only the first day. In class 3 with from_n 100, an entry
            // over 93 to 97 is read too and is dropped here.
            if (sc.last < from_n || !(sc.kind & mask)) continue;
            sc.assigner = get_be32(k + 14);
            // The entry runs on past the 18 key bytes, with the serial right behind them, high
            // byte first.
            sc.serial = get_be32(k + kTaskSpanKeyLength);
            sc.location = locations[i];
            out->push_back(sc);
        }
        // The classes between this one and the next entry's hold nothing of the Resource.
        const auto* n = reinterpret_cast<const uint8_t*>(next.data());
        // Keys sort by Resource first, so a following entry of another Resource, or none, means
        // the higher classes are empty as well.
        if (next.size() < 5 || get_be32(n) != resource) break;
        // One less than the next class, because the loop adds one: after class 2, a next entry in
        // class 9 sets 8 and the loop goes on with 9.
        if (n[4] > cls + 1) cls = n[4] - 1;
    }
    std::sort(out->begin(), out->end(),
              [](const SpanCandidate& a, const SpanCandidate& b) { return a.serial < b.serial; });
    return 0;
}

}  // namespace varnola
