#pragma once
// Busy maps of the Chart view: one bit per `granularity` minutes from an origin moment that
// may be any minute (not only 00:00), over a span of at most 32 768 slots (4096 bytes).
// Within a byte the first slot is bit 0x80; a set bit means busy. The Free Time map is the
// complement of the union of the Resources' maps.

#include <cstdint>
#include <utility>
#include <vector>

#include "dates/cal_types.h"
#include "store/store_ops.h"

namespace varnola {

constexpr int64_t kChartMapBytes = 4096;
constexpr int64_t kChartMapSlots = kChartMapBytes * 8;

// The smallest whole number of minutes per slot that lets `minutes` fit in at most
// kChartMapSlots slots (at least 1). Computed at once rather than by counting up.
int64_t chart_granularity(int64_t minutes);

class SpanBusyMap {
  public:
    SpanBusyMap() = default;
    // origin: a minute number (dates/clock_time.h); the map covers `minutes` from it in
    // ceil(minutes / g) slots. REQUIRES: g >= 1, minutes >= 0.
    SpanBusyMap(int64_t origin, int64_t minutes, int64_t g);

    int64_t origin() const { return origin_; }
    int64_t granularity() const { return g_; }
    int64_t slot_count() const { return slots_; }
    const std::vector<uint8_t>& bytes() const { return bits_; }
    bool busy(int64_t slot) const {
        return slot >= 0 && slot < slots_ && (bits_[size_t(slot >> 3)] & (0x80 >> (slot & 7)));
    }
    // Marks the moments [start, stop) given as minute numbers; every slot they touch is busy.
    // Clipped to the map: nothing is written outside it.
    void mark_span(int64_t start, int64_t stop);
    // Every slot set where none of `maps` has it set (all of the same shape as this one).
    void set_free_of(const std::vector<SpanBusyMap>& maps);
    // The runs of set bits [first, last] (slot numbers, both included) meeting the slots
    // from..to, clipped to them; found a byte at a time.
    std::vector<std::pair<int64_t, int64_t>> runs(int64_t from, int64_t to) const;

  private:
    int64_t origin_ = 0, g_ = 1, slots_ = 0;
    std::vector<uint8_t> bits_;
};

struct ChartMaps {
    std::vector<SpanBusyMap> rows;  // one per Resource, in the order asked for
    SpanBusyMap free;
    // The store failed (the tasks set would not open, or a scan ended early): the maps say
    // nothing about who is free. The failure was already shown.
    bool failed = false;
    // A map could not be allocated: rows holds the maps made before it (and is filled), the
    // Resources after it have none.
    bool short_of_memory = false;
    int opens = 0;  // opens of the tasks set made for this fill
};

// Fills one map per Resource over [origin, origin + minutes) at granularity g with the
// Resource's Schedules, repeating ones by occurrence (ToDos and Events take no time), with one
// open of the tasks set for every Resource; then the Free Time map. Schedules whose dates are
// invalid or whose stop lies before their start mark nothing. A store failure is shown once.
ChartMaps fill_chart_maps(const CalendarDb& db, int64_t origin, int64_t minutes, int64_t g,
                          const std::vector<uint32_t>& resources);

// The date and time of a minute number (the inverse of minute_number); false when it lies
// outside the dates the date routines accept.
bool moment_of_minute(int64_t minute, CalDate& date, ClockTime& time);

}  // namespace varnola
