#pragma once
// The password digest kept in a ResourceRecord's 20-byte field.
//
// The res file can be read by everyone on the share, so the digest is a slow salted hash:
// Argon2id (libsodium) with fixed costs, a 16-byte salt derived from the record's id and a
// 20-byte output. The same text always gives the same digest for the same id, so a record
// copied to another calendar still verifies. The text is folded to upper case first, so a
// password typed in another case is accepted.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnola {

using PasswordDigest = std::array<uint8_t, 20>;

// Fixed cost constants: changing either changes every stored digest.
inline constexpr unsigned long long kPasswordOpsLimit = 2;
inline constexpr size_t kPasswordMemLimit = size_t{16} << 20;  // 16 MiB

// The typed text folded to upper case (Unicode case mapping; UTF-8 in, UTF-8 out).
std::string fold_password(std::string_view text);

// The digest of `text` for the record with id `record_id`; the empty text is digested the
// same way. None only when the hash could not get its working memory.
std::optional<PasswordDigest> password_digest(uint32_t record_id, std::string_view text);

// True when `typed` digests to `stored` for that id (compared in constant time).
bool password_matches(const PasswordDigest& stored, uint32_t record_id, std::string_view typed);

}  // namespace varnola
