/*
 * Converts a TaskRecord to and from its fixed 215-byte layout, and registers the range index
 * during static initialization. Encoding and decoding mirror each other: both pass the record
 * through the shared activity-field helpers, then handle the remaining fields by offset, so a
 * change to one side needs the same change in the other. Decoding gathers the faults of all its
 * steps in one result.
 */
#include "store/task_record.h"

#include <algorithm>

#include "store/activity_fields_p.h"
#include "store/task_span.h"

namespace varnola {

// Every program that reads or writes tasks records defines the tasks files with their range
// index, before main runs, so that no copy opens them with a definition that lacks it.
namespace {
struct RangeIndexRegistrar {
    RangeIndexRegistrar() { register_task_span_index(); }
} range_index_registrar;
}  // namespace

using namespace rec;

std::string TaskRecord::tune() const {
    // get_text reports faults through this argument; the accessor has nowhere to pass them on, so
    // they are dropped.
    uint32_t ignored = 0;
    return get_text(tune_area, ignored);
}

void TaskRecord::set_tune(std::string_view name) { put_text(tune_area, name); }

CalDate TaskRecord::done_date() const { return get_date(tune_area, 0); }

ClockTime TaskRecord::done_time() const { return get_time(tune_area, 4); }

// Offsets 0 and 4 here are record bytes 159 and 163. The stamp overwrites the first eight bytes of
// the tune name, so tune() no longer gives the name afterwards.
void TaskRecord::set_done_stamp(CalDate date, ClockTime time) {
    put_date(tune_area, 0, date);
    put_time(tune_area, 4, time);
}

bool is_known_kind(uint8_t kind) {
    // Done is masked off before the comparison: 0x12 becomes 0x02 and passes, while 0x03 (two
    // kinds at once) and 0x10 (Done alone, leaving 0) match nothing.
    const uint8_t base = kind & static_cast<uint8_t>(~TaskRecord::kKindDone);
    return base == TaskRecord::kKindToDo || base == TaskRecord::kKindSchedule ||
           base == TaskRecord::kKindEvent;
}

void encode_task(const TaskRecord& r, std::span<uint8_t, TaskRecord::kSize> b, TextForm form) {
    using T = TaskRecord;
    // Zeroing first gives bytes that no field covers, such as offset 195, a fixed value whatever
    // the caller's buffer held.
    std::fill(b.begin(), b.end(), 0);
    put_activity_fields(b, r, form);
    put_u32(b, T::kOffsetAlarmSetting, r.alarm_setting);
    put_u16(b, T::kOffsetAlarmUnit, r.alarm_unit);
    std::copy(r.tune_area.begin(), r.tune_area.end(), b.begin() + T::kOffsetTune);
    put_text(b.subspan(T::kOffsetObjectFile, T::kObjectFileSize), r.object_file);
    put_u32(b, T::kOffsetNote, r.note);
    put_u16(b, T::kOffsetMark, r.mark);
    put_u8(b, T::kOffsetFlags, r.flags);
    put_u8(b, T::kOffsetRepeatKind, r.repeat_kind);
    put_u16(b, T::kOffsetRepeatParam, r.repeat_param);
    put_date(b, T::kOffsetRepeatFirst, r.repeat_first);
    put_date(b, T::kOffsetRepeatLast, r.repeat_last);
    put_date(b, T::kOffsetCreatedOn, r.created_on);
    put_time(b, T::kOffsetCreatedAt, r.created_at);
}

TaskRecord::Bytes encode_task(const TaskRecord& rec, TextForm form) {
    TaskRecord::Bytes bytes{};
    encode_task(rec, bytes, form);
    return bytes;
}

DecodeResult decode_task(std::span<const uint8_t> b, TaskRecord& out, TextForm form) {
    using T = TaskRecord;
    DecodeResult res;
    // The reads below use fixed offsets up to the last byte, so the length has to be settled
    // before them.
    if (b.size() != T::kSize) {
        res.faults = kFaultLength;
        return res;
    }
    T r;
    get_activity_fields(b, r, form, res.faults);
    r.alarm_setting = get_u32(b, T::kOffsetAlarmSetting);
    r.alarm_unit = get_u16(b, T::kOffsetAlarmUnit);
    std::copy_n(b.begin() + T::kOffsetTune, T::kTuneSize, r.tune_area.begin());
    r.object_file = get_text(b.subspan(T::kOffsetObjectFile, T::kObjectFileSize), res.faults);
    // An empty name means there is no slate, so it is not a fault.
    if (!r.object_file.empty() && !is_bare_file_name(r.object_file)) res.faults |= kFaultBadName;
    r.note = get_u32(b, T::kOffsetNote);
    r.mark = get_u16(b, T::kOffsetMark);
    r.flags = get_u8(b, T::kOffsetFlags);
    r.repeat_kind = get_u8(b, T::kOffsetRepeatKind);
    r.repeat_param = get_u16(b, T::kOffsetRepeatParam);
    r.repeat_first = get_date(b, T::kOffsetRepeatFirst);
    r.repeat_last = get_date(b, T::kOffsetRepeatLast);
    r.created_on = get_date(b, T::kOffsetCreatedOn);
    r.created_at = get_time(b, T::kOffsetCreatedAt);
    out = std::move(r);
    // Set even when fault bits were raised: a bad object file name still decodes, so callers have
    // to look at faults as well as ok.
    res.ok = true;
    return res;
}

}  // namespace varnola
