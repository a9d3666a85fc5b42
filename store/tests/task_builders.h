#pragma once
// Dates and Activity records for tests, written the short way.

#include <cstdint>
#include <string>
#include <utility>

#include "dates/cal_types.h"
#include "store/task_record.h"

namespace varnola::testing {

inline CalDate D(int day, int month, int year) {
    return CalDate{uint8_t(day), uint8_t(month), int16_t(year)};
}

// From 9:00 to 10:00 on its dates, not repeating.
inline TaskRecord make_task(uint8_t kind, CalDate start, CalDate stop, std::string text = "Meet") {
    TaskRecord r;
    r.kind = kind;
    r.description = std::move(text);
    r.start_date = start;
    r.stop_date = stop;
    r.start_time = ClockTime{0, 0, 9, 0};
    r.stop_time = ClockTime{0, 0, 10, 0};
    r.repeat_kind = 1;
    return r;
}

// From `hour` to half past the next hour on its dates, priority B, not repeating.
inline TaskRecord task(uint8_t kind, CalDate start, CalDate stop, std::string text, int hour = 9) {
    TaskRecord r;
    r.kind = kind;
    r.description = std::move(text);
    r.start_date = start;
    r.stop_date = stop;
    r.start_time = ClockTime{0, 0, uint8_t(hour), 0};
    r.stop_time = ClockTime{0, 30, uint8_t(hour + 1), 0};
    r.repeat_kind = 1;
    r.priority = 'B';
    return r;
}

}  // namespace varnola::testing
