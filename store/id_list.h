#pragma once
// The id list block handed between operations (the Resources of a group, the Users of a
// calendar): a u32 count, then that many u32 ids, little-endian.

#include <cstdint>
#include <span>
#include <vector>

#include "store/record_codec.h"

namespace varnola {

struct IdList {
    static constexpr size_t kOffsetCount = 0;
    static constexpr size_t kOffsetIds = 4;

    std::vector<uint32_t> ids;

    friend bool operator==(const IdList&, const IdList&) = default;
};

std::vector<uint8_t> encode_id_list(const IdList& list);

// Decodes a block. A count that names more ids than the block holds decodes nothing
// (kFaultCountTooLarge, `out` untouched): a shortened list would read as Resources removed.
// Bytes after the last id are ignored (kFaultTrailingBytes).
DecodeResult decode_id_list(std::span<const uint8_t> bytes, IdList& out);

}  // namespace varnola
