#pragma once
// TaskRecord: one copy of an Activity, as the tasks file holds it (215 bytes, little-endian).
//
//   off  len  field
//     0    2  zero (the record store's own use)
//     2    4  serial (unique over the tasks file)
//     6    4  zero
//    10    4  resource: id of the Resource whose calendar holds this copy
//    14    4  zero
//    18    4  group: the same in every copy of one Activity
//    22    4  zero
//    26    4  assigner: id of the user who created the Activity
//    30    4  zero
//    34    1  kind: 0x01 ToDo, 0x02 Schedule or 0x04 Event, plus 0x10 Done
//    35  100  description, NUL-terminated; scrambled on disk up to the NUL
//   135    4  start time     139  4  start date     143  4  stop time     147  4  stop date
//   151    2  priority character in the low byte ('A', 'B', 'C')
//   153    4  alarm setting: Schedule lead amount (u16, then u16 0); Event alarm time of day
//   157    2  alarm unit (1 minutes, 2 hours, 3 days) or, for an Event, days before the start
//   159   20  alarm tune name, NUL-terminated; when done: 159 done date, 163 done time
//   179    9  work-slate object file name in the calendar's OBJ folder, empty when none
//   188    4  note id, 0 when none
//   192    2  mark (6957 set by conflict handling)
//   194    1  flags (kFlag* below)
//   195    1  zero
//   196    1  repeat kind       197  2  repeat parameter
//   199    4  repeat first date 203  4  repeat last date
//   207    4  created on (date) 211  4  created at (time)

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dates/cal_types.h"
#include "store/record_codec.h"

namespace varnola {

struct TaskRecord {
    static constexpr size_t kSize = 215;
    using Bytes = std::array<uint8_t, kSize>;

    static constexpr size_t kOffsetSerial = 2;
    static constexpr size_t kOffsetResource = 10;
    static constexpr size_t kOffsetGroup = 18;
    static constexpr size_t kOffsetAssigner = 26;
    static constexpr size_t kOffsetKind = 34;
    static constexpr size_t kOffsetDescription = 35;
    static constexpr size_t kDescriptionSize = 100;
    static constexpr size_t kOffsetStartTime = 135;
    static constexpr size_t kOffsetStartDate = 139;
    static constexpr size_t kOffsetStopTime = 143;
    static constexpr size_t kOffsetStopDate = 147;
    static constexpr size_t kOffsetPriority = 151;
    static constexpr size_t kOffsetAlarmSetting = 153;
    static constexpr size_t kOffsetAlarmUnit = 157;
    static constexpr size_t kOffsetTune = 159;
    static constexpr size_t kTuneSize = 20;
    static constexpr size_t kOffsetDoneDate = 159;
    static constexpr size_t kOffsetDoneTime = 163;
    static constexpr size_t kOffsetObjectFile = 179;
    static constexpr size_t kObjectFileSize = 9;
    static constexpr size_t kOffsetNote = 188;
    static constexpr size_t kOffsetMark = 192;
    static constexpr size_t kOffsetFlags = 194;
    static constexpr size_t kOffsetRepeatKind = 196;
    static constexpr size_t kOffsetRepeatParam = 197;
    static constexpr size_t kOffsetRepeatFirst = 199;
    static constexpr size_t kOffsetRepeatLast = 203;
    static constexpr size_t kOffsetCreatedOn = 207;
    static constexpr size_t kOffsetCreatedAt = 211;

    static constexpr uint8_t kKindToDo = 0x01;
    static constexpr uint8_t kKindSchedule = 0x02;
    static constexpr uint8_t kKindEvent = 0x04;
    static constexpr uint8_t kKindDone = 0x10;

    static constexpr uint8_t kFlagRepeats = 0x01;
    static constexpr uint8_t kFlagAlarm = 0x02;
    static constexpr uint8_t kFlagNoConflictCheck = 0x04;
    static constexpr uint8_t kFlagPrivate = 0x08;
    static constexpr uint8_t kFlagAssignerNotResource = 0x10;

    static constexpr uint16_t kMarkConflict = 6957;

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
    uint32_t alarm_setting = 0;  // see alarm_lead() / alarm_time()
    uint16_t alarm_unit = 0;
    // The tune name, or once done the done date and time in its first eight bytes with the
    // rest of the name left as it was: kept as bytes so both readings survive a rewrite.
    std::array<uint8_t, kTuneSize> tune_area{};
    std::string object_file;  // bare file name, at most 8 bytes when written
    uint32_t note = 0;
    uint16_t mark = 0;
    uint8_t flags = 0;
    uint8_t repeat_kind = 0;
    uint16_t repeat_param = 0;
    CalDate repeat_first;
    CalDate repeat_last;
    CalDate created_on;
    ClockTime created_at;

    bool is_done() const { return (kind & kKindDone) != 0; }
    bool repeats() const { return (flags & kFlagRepeats) != 0; }
    bool is_private() const { return (flags & kFlagPrivate) != 0; }

    // Schedule: the alarm's lead amount. Event: the alarm's time of day.
    uint16_t alarm_lead() const { return static_cast<uint16_t>(alarm_setting); }
    void set_alarm_lead(uint16_t lead) { alarm_setting = lead; }
    ClockTime alarm_time() const { return rec::time_from_number(alarm_setting); }
    void set_alarm_time(ClockTime t) { alarm_setting = rec::time_number(t); }

    // The tune name up to its NUL (up to the 20 bytes when there is none).
    std::string tune() const;
    // Writes the name, at most 19 bytes cut at a character boundary, the rest zeroed.
    void set_tune(std::string_view name);
    CalDate done_date() const;
    ClockTime done_time() const;
    // Stamps bytes 159-166 with the done date and time; the kind's Done bit is the caller's.
    void set_done_stamp(CalDate date, ClockTime time);

    friend bool operator==(const TaskRecord&, const TaskRecord&) = default;
};

static_assert(TaskRecord::kOffsetCreatedAt + 4 == TaskRecord::kSize);
static_assert(TaskRecord::kOffsetDescription + TaskRecord::kDescriptionSize ==
              TaskRecord::kOffsetStartTime);
static_assert(TaskRecord::kOffsetTune + TaskRecord::kTuneSize == TaskRecord::kOffsetObjectFile);
static_assert(TaskRecord::kOffsetObjectFile + TaskRecord::kObjectFileSize ==
              TaskRecord::kOffsetNote);

// True when the kind byte is exactly one of ToDo, Schedule, Event, with or without Done.
bool is_known_kind(uint8_t kind);

// Encodes the record; the description is scrambled for TextForm::Disk and plain for the
// clipboard. Text longer than its field is cut at a character boundary.
TaskRecord::Bytes encode_task(const TaskRecord& rec, TextForm form = TextForm::Disk);
void encode_task(const TaskRecord& rec, std::span<uint8_t, TaskRecord::kSize> out,
                 TextForm form = TextForm::Disk);

// Decodes exactly kSize bytes (otherwise kFaultLength and `out` untouched). An unknown kind
// is kept and reported (kFaultBadKind); an object file that is not a bare name is kept and
// reported (kFaultBadName): whoever opens the slate must refuse it.
DecodeResult decode_task(std::span<const uint8_t> bytes, TaskRecord& out,
                         TextForm form = TextForm::Disk);

}  // namespace varnola
