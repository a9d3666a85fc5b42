/*
 * Translates the calendar record between its struct and its fixed 255-byte stored form. Both
 * directions use the same offsets from the class, so moving a field there changes writing and
 * reading together.
 */
#include "store/calendar_record.h"

#include <algorithm>

namespace varnola {

using namespace rec;

CalendarRecord::Bytes encode_calendar_record(const CalendarRecord& r) {
    using C = CalendarRecord;
    // Starts as all zeros, so the bytes no field covers, 0 to 1 and 150 to 233, are stored as
    // zero.
    C::Bytes bytes{};
    std::span<uint8_t> b(bytes);
    put_u32(b, C::kOffsetId, r.id);
    put_text(b.subspan(C::kOffsetName, C::kNameSize), r.name);
    put_date(b, C::kOffsetCreatedOn, r.created_on);
    put_time(b, C::kOffsetCreatedAt, r.created_at);
    put_u8(b, C::kOffsetValue250, r.value250);
    std::copy(r.checkout_id.begin(), r.checkout_id.end(), b.begin() + C::kOffsetCheckoutId);
    put_date(b, C::kOffsetCheckoutOn, r.checkout_on);
    put_time(b, C::kOffsetCheckoutAt, r.checkout_at);
    put_u32(b, C::kOffsetCheckoutUser, r.checkout_user);
    return bytes;
}

DecodeResult decode_calendar_record(std::span<const uint8_t> b, CalendarRecord& out) {
    using C = CalendarRecord;
    DecodeResult res;
    if (b.size() != C::kSize) {
        res.faults = kFaultLength;
        return res;
    }
    // Decoding fills a local record, and out is replaced only at the end. Text faults are
    // collected in res.faults without stopping the decoding, so ok can be true with faults set.
    C r;
    r.id = get_u32(b, C::kOffsetId);
    r.name = get_text(b.subspan(C::kOffsetName, C::kNameSize), res.faults);
    r.created_on = get_date(b, C::kOffsetCreatedOn);
    r.created_at = get_time(b, C::kOffsetCreatedAt);
    r.value250 = get_u8(b, C::kOffsetValue250);
    std::copy_n(b.begin() + C::kOffsetCheckoutId, C::kCheckoutIdSize, r.checkout_id.begin());
    r.checkout_on = get_date(b, C::kOffsetCheckoutOn);
    r.checkout_at = get_time(b, C::kOffsetCheckoutAt);
    r.checkout_user = get_u32(b, C::kOffsetCheckoutUser);
    out = std::move(r);
    res.ok = true;
    return res;
}

}  // namespace varnola
