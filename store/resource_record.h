#pragma once
// ResourceRecord: a User or a Resource (res file, 152 bytes, little-endian).
//
//   off  len  field
//     0    2  zero
//     2    4  id: low 24 bits sequence number, top byte type bits (0x40 User, 0x80 Resource)
//     6   16  login name, NUL-terminated; empty for Resources and for the setup user
//    22  100  description: the name shown everywhere, NUL-terminated (stored as typed)
//   122   20  password digest (see password_digest.h)
//   142    2  2 in every record the program writes
//   144    4  zero
//   148    4  owner: id of the user who added the record; 0 for the setup user

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "store/record_codec.h"

namespace varnola {

struct ResourceRecord {
    static constexpr size_t kSize = 152;
    using Bytes = std::array<uint8_t, kSize>;

    static constexpr size_t kOffsetId = 2;
    static constexpr size_t kOffsetLoginName = 6;
    static constexpr size_t kLoginNameSize = 16;
    static constexpr size_t kOffsetDescription = 22;
    static constexpr size_t kDescriptionSize = 100;
    static constexpr size_t kOffsetPassword = 122;
    static constexpr size_t kPasswordSize = 20;
    static constexpr size_t kOffsetValue142 = 142;
    static constexpr size_t kOffsetOwner = 148;

    // Type bits in the id's top byte.
    static constexpr uint32_t kTypeUser = 0x40;
    static constexpr uint32_t kTypeResource = 0x80;
    static constexpr uint32_t kSetupUserId = 0x40000005;

    uint32_t id = 0;
    std::string login_name;   // at most 15 bytes when written
    std::string description;  // at most 99 bytes when written
    std::array<uint8_t, kPasswordSize> password{};
    uint16_t value142 = 2;  // its use is not settled: stored and kept
    uint32_t owner = 0;

    friend bool operator==(const ResourceRecord&, const ResourceRecord&) = default;
};

static_assert(ResourceRecord::kOffsetOwner + 4 == ResourceRecord::kSize);
static_assert(ResourceRecord::kOffsetPassword + ResourceRecord::kPasswordSize ==
              ResourceRecord::kOffsetValue142);

ResourceRecord::Bytes encode_resource(const ResourceRecord& rec);
// Decodes exactly kSize bytes; otherwise kFaultLength and `out` untouched.
DecodeResult decode_resource(std::span<const uint8_t> bytes, ResourceRecord& out);

}  // namespace varnola
