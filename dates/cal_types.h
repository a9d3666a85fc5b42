#pragma once
// The calendar's small value types, laid out as the stored records hold them.

#include <cstdint>

namespace varnola {

// A calendar date: day 1..31, month 1..12, year as a signed 16-bit number. A stored or
// damaged record may hold any bytes here; validity is checked, never assumed.
struct CalDate {
    uint8_t day = 0;
    uint8_t month = 0;
    int16_t year = 0;
    friend bool operator==(const CalDate&, const CalDate&) = default;
};

// A time of day: one byte each; spare is kept as stored.
struct ClockTime {
    uint8_t seconds = 0;
    uint8_t minute = 0;
    uint8_t hour = 0;
    uint8_t spare = 0;
    friend bool operator==(const ClockTime&, const ClockTime&) = default;
};

using JulianDay = int32_t;

}  // namespace varnola
