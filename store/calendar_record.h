#pragma once
// CalendarRecord: the calendar's own data, the config record with id 1 (255 bytes).
//
//   off  len  field
//     0    2  zero
//     2    4  1 (the key)
//     6  128  calendar name, NUL-terminated (at most 127 bytes)
//   134   16  check-out id of a transaction calendar (random), zero otherwise
//   150   84  zero
//   234    4  creation date (CalDate)
//   238    4  creation time (ClockTime)
//   242    4  transaction calendar: check-out date (CalDate), zero otherwise
//   246    4  transaction calendar: check-out time (ClockTime), zero otherwise
//   250    1  1 (in every calendar record)
//   251    4  transaction calendar: the user who checked it out, zero otherwise
//
// Byte 250 is 1 in every calendar, so it cannot tell a transaction calendar; a non-zero
// check-out id does.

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
    static constexpr size_t kOffsetCheckoutId = 134;
    static constexpr size_t kCheckoutIdSize = 16;
    static constexpr size_t kOffsetCreatedOn = 234;
    static constexpr size_t kOffsetCreatedAt = 238;
    static constexpr size_t kOffsetCheckoutOn = 242;
    static constexpr size_t kOffsetCheckoutAt = 246;
    static constexpr size_t kOffsetValue250 = 250;
    static constexpr size_t kOffsetCheckoutUser = 251;

    using CheckoutId = std::array<uint8_t, kCheckoutIdSize>;

    uint32_t id = kCalendarRecordId;
    std::string name;  // at most 127 bytes when written
    CalDate created_on;
    ClockTime created_at;
    uint8_t value250 = 1;
    CheckoutId checkout_id{};  // all zero: not a transaction calendar
    CalDate checkout_on;
    ClockTime checkout_at;
    uint32_t checkout_user = 0;

    bool is_transaction() const {
        for (uint8_t b : checkout_id)
            if (b) return true;
        return false;
    }

    friend bool operator==(const CalendarRecord&, const CalendarRecord&) = default;
};

static_assert(CalendarRecord::kOffsetCheckoutUser + 4 == CalendarRecord::kSize);
static_assert(CalendarRecord::kOffsetCheckoutId + CalendarRecord::kCheckoutIdSize <=
              CalendarRecord::kOffsetCreatedOn);
static_assert(CalendarRecord::kOffsetName + CalendarRecord::kNameSize <=
              CalendarRecord::kOffsetCreatedOn);

CalendarRecord::Bytes encode_calendar_record(const CalendarRecord& rec);
// Decodes exactly kSize bytes; otherwise kFaultLength and `out` untouched.
DecodeResult decode_calendar_record(std::span<const uint8_t> bytes, CalendarRecord& out);

}  // namespace varnola
