#pragma once
// The leading fields a TaskRecord and a DoneRecord share: serial, resource, group, assigner,
// kind, description, start, stop and priority. Each record names the offsets itself (its
// kind and priority lie elsewhere), so one encoder and one decoder serve both layouts.

#include <cstdint>
#include <span>

#include "store/record_codec.h"
#include "store/task_record.h"

namespace varnola::rec {

// REQUIRES: `b` is the whole record, R::kSize bytes.
template <class R>
void put_activity_fields(std::span<uint8_t> b, const R& r, TextForm form) {
    put_u32(b, R::kOffsetSerial, r.serial);
    put_u32(b, R::kOffsetResource, r.resource);
    put_u32(b, R::kOffsetGroup, r.group);
    put_u32(b, R::kOffsetAssigner, r.assigner);
    put_u8(b, R::kOffsetKind, r.kind);
    put_text(b.subspan(R::kOffsetDescription, R::kDescriptionSize), r.description, form);
    put_time(b, R::kOffsetStartTime, r.start_time);
    put_date(b, R::kOffsetStartDate, r.start_date);
    put_time(b, R::kOffsetStopTime, r.stop_time);
    put_date(b, R::kOffsetStopDate, r.stop_date);
    put_u16(b, R::kOffsetPriority, r.priority);
}

// An unknown kind is kept and reported as kFaultBadKind; text faults are added to `faults`.
// REQUIRES: `b` is the whole record, R::kSize bytes.
template <class R>
void get_activity_fields(std::span<const uint8_t> b, R& r, TextForm form, uint32_t& faults) {
    r.serial = get_u32(b, R::kOffsetSerial);
    r.resource = get_u32(b, R::kOffsetResource);
    r.group = get_u32(b, R::kOffsetGroup);
    r.assigner = get_u32(b, R::kOffsetAssigner);
    r.kind = get_u8(b, R::kOffsetKind);
    if (!is_known_kind(r.kind)) faults |= kFaultBadKind;
    r.description = get_text(b.subspan(R::kOffsetDescription, R::kDescriptionSize), form, faults);
    r.start_time = get_time(b, R::kOffsetStartTime);
    r.start_date = get_date(b, R::kOffsetStartDate);
    r.stop_time = get_time(b, R::kOffsetStopTime);
    r.stop_date = get_date(b, R::kOffsetStopDate);
    r.priority = get_u16(b, R::kOffsetPriority);
}

}  // namespace varnola::rec
