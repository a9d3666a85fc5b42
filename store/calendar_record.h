#pragma once
// CalendarRecord: the calendar's own data, the config record with id 1 (255 bytes).
//
//   off  len  field
//     0    2  zero
//     2    4  1 (the key)
//     6  128  calendar name, NUL-terminated (at most 127 bytes)
//   134  100  zero
//   234    4  creation date (CalDate)
//   238    4  creation time (ClockTime)
//   242    8  zero
//   250    1  1
//   251    4  zero

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "dates/cal_types.h"
#include "store/record_codec.h"

namespace varnola {

struct CalendarRecord {
    static constexpr size_t kSize = 255;
    using Bytes = std::array<uint8_t, kSize>;

    static constexpr uint32_t kCalendarRecordId = 1;

    static constexpr size_t kOffsetId = 2;
    static constexpr size_t kOffsetName = 6;
    static constexpr size_t kNameSize = 128;
    static constexpr size_t kOffsetCreatedOn = 234;
    static constexpr size_t kOffsetCreatedAt = 238;
    static constexpr size_t kOffsetValue250 = 250;

    uint32_t id = kCalendarRecordId;
    std::string name;  // at most 127 bytes when written
    CalDate created_on;
    ClockTime created_at;
    uint8_t value250 = 1;

    friend bool operator==(const CalendarRecord&, const CalendarRecord&) = default;
};

static_assert(CalendarRecord::kOffsetValue250 + 1 + 4 == CalendarRecord::kSize);
static_assert(CalendarRecord::kOffsetName + CalendarRecord::kNameSize <=
              CalendarRecord::kOffsetCreatedOn);

CalendarRecord::Bytes encode_calendar_record(const CalendarRecord& rec);
// Decodes exactly kSize bytes; otherwise kFaultLength and `out` untouched.
DecodeResult decode_calendar_record(std::span<const uint8_t> bytes, CalendarRecord& out);

}  // namespace varnola
