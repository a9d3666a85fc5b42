/*
 * Turns a list of ids into a counted little-endian block and back, checking the count against the
 * block's size before any id is read.
 */
#include "store/id_list.h"

namespace varnola {

using namespace rec;

std::vector<uint8_t> encode_id_list(const IdList& list) {
    std::vector<uint8_t> bytes(IdList::kOffsetIds + 4 * list.ids.size(), 0);
    std::span<uint8_t> b(bytes);
    put_u32(b, IdList::kOffsetCount, static_cast<uint32_t>(list.ids.size()));
    for (size_t i = 0; i < list.ids.size(); ++i)
        put_u32(b, IdList::kOffsetIds + 4 * i, list.ids[i]);
    return bytes;
}

DecodeResult decode_id_list(std::span<const uint8_t> b, IdList& out) {
    DecodeResult res;
    if (b.size() < IdList::kOffsetIds) {
        res.faults = kFaultLength;
        return res;
    }
    // In 64 bits, 4 * count cannot wrap even for the largest stored count.
    const uint64_t count = get_u32(b, IdList::kOffsetCount);
    // Division drops a partial id: 11 bytes leave room for one, and a count of 1 then reports the
    // 3 bytes left over.
    const uint64_t room = (b.size() - IdList::kOffsetIds) / 4;
    if (count > room) {
        res.faults = kFaultCountTooLarge;
        return res;
    }
    if (IdList::kOffsetIds + 4 * count != b.size()) res.faults |= kFaultTrailingBytes;
    IdList list;
    list.ids.reserve(static_cast<size_t>(count));
    for (size_t i = 0; i < count; ++i) list.ids.push_back(get_u32(b, IdList::kOffsetIds + 4 * i));
    out = std::move(list);
    res.ok = true;
    return res;
}

}  // namespace varnola
