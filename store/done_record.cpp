/*
 * Builds the done file's record from a task and converts it to and from its 168 stored bytes. The
 * fields shared with other Activity records go through the helpers of activity_fields_p.h; only
 * the done date, done time and mark are placed here.
 */
#include "store/done_record.h"

#include <algorithm>

#include "store/activity_fields_p.h"

namespace varnola {

using namespace rec;

DoneRecord make_done_record(const TaskRecord& task, uint32_t done_serial) {
    DoneRecord d;
    // The copy gets the done file's own serial; the task's serial is not carried over.
    d.serial = done_serial;
    d.resource = task.resource;
    d.group = task.group;
    d.assigner = task.assigner;
    d.kind = task.kind;
    d.description = task.description;
    d.start_time = task.start_time;
    d.start_date = task.start_date;
    d.stop_time = task.stop_time;
    d.stop_date = task.stop_date;
    d.priority = task.priority;
    d.done_date = task.done_date();
    d.done_time = task.done_time();
    // Only the low byte fits the field: 0x0103 would be kept as 0x03.
    d.mark = static_cast<uint8_t>(task.mark);
    return d;
}

DoneRecord::Bytes encode_done(const DoneRecord& r) {
    using D = DoneRecord;
    // Starting from zeros fills the gaps of the layout, which no put call writes.
    D::Bytes bytes{};
    std::span<uint8_t> b(bytes);
    put_activity_fields(b, r, TextForm::Disk);
    put_date(b, D::kOffsetDoneDate, r.done_date);
    put_time(b, D::kOffsetDoneTime, r.done_time);
    put_u8(b, D::kOffsetMark, r.mark);
    return bytes;
}

DecodeResult decode_done(std::span<const uint8_t> b, DoneRecord& out) {
    using D = DoneRecord;
    DecodeResult res;
    if (b.size() != D::kSize) {
        res.faults = kFaultLength;
        return res;
    }
    // Decoding into a local keeps `out` whole until the length has been accepted.
    D r;
    get_activity_fields(b, r, TextForm::Disk, res.faults);
    r.done_date = get_date(b, D::kOffsetDoneDate);
    r.done_time = get_time(b, D::kOffsetDoneTime);
    r.mark = get_u8(b, D::kOffsetMark);
    out = std::move(r);
    res.ok = true;
    return res;
}

}  // namespace varnola
