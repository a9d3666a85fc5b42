/*
 * Turns the fields of a ResourceRecord into its fixed 152-byte stored form and back, using the
 * same offsets both ways.
 */
#include "store/resource_record.h"

#include <algorithm>

namespace varnola {

using namespace rec;

ResourceRecord::Bytes encode_resource(const ResourceRecord& r) {
    using R = ResourceRecord;
    // Zero-filled first, so the bytes no field covers, 0 to 1 and 144 to 147, are written as zero.
    R::Bytes bytes{};
    std::span<uint8_t> b(bytes);
    put_u32(b, R::kOffsetId, r.id);
    put_text(b.subspan(R::kOffsetLoginName, R::kLoginNameSize), r.login_name);
    put_text(b.subspan(R::kOffsetDescription, R::kDescriptionSize), r.description);
    std::copy(r.password.begin(), r.password.end(), b.begin() + R::kOffsetPassword);
    put_u16(b, R::kOffsetValue142, r.value142);
    put_u32(b, R::kOffsetOwner, r.owner);
    return bytes;
}

DecodeResult decode_resource(std::span<const uint8_t> b, ResourceRecord& out) {
    using R = ResourceRecord;
    DecodeResult res;
    if (b.size() != R::kSize) {
        res.faults = kFaultLength;
        return res;
    }
    // Decoded into a local record, so out changes only at the end. Text faults go into res.faults,
    // yet ok is still set.
    R r;
    r.id = get_u32(b, R::kOffsetId);
    r.login_name = get_text(b.subspan(R::kOffsetLoginName, R::kLoginNameSize), res.faults);
    r.description = get_text(b.subspan(R::kOffsetDescription, R::kDescriptionSize), res.faults);
    std::copy_n(b.begin() + R::kOffsetPassword, R::kPasswordSize, r.password.begin());
    r.value142 = get_u16(b, R::kOffsetValue142);
    r.owner = get_u32(b, R::kOffsetOwner);
    out = std::move(r);
    res.ok = true;
    return res;
}

}  // namespace varnola
