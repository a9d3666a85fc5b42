#pragma once
// DoneRecord: an Activity moved out of the tasks file by the clean-up of done Activities
// (donetask file, 168 bytes, little-endian). Nothing reads the done file back; it keeps
// what was cleaned out.
//
//   off  len  field                       (from TaskRecord offset)
//     0    2  zero
//     2    4  serial, unique over the done file
//     6    4  zero
//    10    4  resource                    (10)
//    14    4  zero
//    18    4  group                       (18)
//    22    4  zero
//    26    4  assigner                    (26)
//    30    1  kind                        (34)
//    31    4  zero
//    35  100  description, scrambled      (35)
//   135    4  start time (135)   139 4 start date (139)   143 4 stop time (143)
//   147    4  stop date (147)
//   151    2  zero
//   153    2  priority                    (151)
//   155    4  done date                   (159)
//   159    4  done time                   (163)
//   163    4  zero
//   167    1  low byte of the mark        (192)

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "dates/cal_types.h"
#include "store/record_codec.h"
#include "store/task_record.h"

namespace varnola {

struct DoneRecord {
    static constexpr size_t kSize = 168;
    using Bytes = std::array<uint8_t, kSize>;

    static constexpr size_t kOffsetSerial = 2;
    static constexpr size_t kOffsetResource = 10;
    static constexpr size_t kOffsetGroup = 18;
    static constexpr size_t kOffsetAssigner = 26;
    static constexpr size_t kOffsetKind = 30;
    static constexpr size_t kOffsetDescription = 35;
    static constexpr size_t kDescriptionSize = 100;
    static constexpr size_t kOffsetStartTime = 135;
    static constexpr size_t kOffsetStartDate = 139;
    static constexpr size_t kOffsetStopTime = 143;
    static constexpr size_t kOffsetStopDate = 147;
    static constexpr size_t kOffsetPriority = 153;
    static constexpr size_t kOffsetDoneDate = 155;
    static constexpr size_t kOffsetDoneTime = 159;
    static constexpr size_t kOffsetMark = 167;

    uint32_t serial = 0;
    uint32_t resource = 0;
    uint32_t group = 0;
    uint32_t assigner = 0;
    uint8_t kind = 0;
    std::string description;  // plain UTF-8, at most 99 bytes when written
    ClockTime start_time;
    CalDate start_date;
    ClockTime stop_time;
    CalDate stop_date;
    uint16_t priority = 0;
    CalDate done_date;
    ClockTime done_time;
    uint8_t mark = 0;

    friend bool operator==(const DoneRecord&, const DoneRecord&) = default;
};

static_assert(DoneRecord::kOffsetMark + 1 == DoneRecord::kSize);
static_assert(DoneRecord::kOffsetDescription + DoneRecord::kDescriptionSize ==
              DoneRecord::kOffsetStartTime);

// The done record of a task (its description plain), under the given done serial.
DoneRecord make_done_record(const TaskRecord& task, uint32_t done_serial);

// The description is always scrambled, as in the tasks file.
DoneRecord::Bytes encode_done(const DoneRecord& rec);
// Decodes exactly kSize bytes; otherwise kFaultLength and `out` untouched.
DecodeResult decode_done(std::span<const uint8_t> bytes, DoneRecord& out);

}  // namespace varnola
