/*
 * Holds the text handling the record codecs share: scrambling, cutting UTF-8 to a field's size,
 * and writing and reading NUL-terminated fields. Disk text is written plain first and then
 * scrambled in place; reading undoes this on a copy and then reads it as plain text.
 */
#include "store/record_codec.h"

#include <algorithm>
#include <cstring>

namespace varnola::rec {

// Rotation never turns a nonzero byte into zero, so the terminator stays where it was and
// unscrambling stops at the same place. For example, 0x41 is stored as 0x50.
void scramble_field(std::span<uint8_t> field) {
    for (uint8_t& b : field) {
        if (b == 0) break;
        b = rotate_right2(b);
    }
}

void unscramble_field(std::span<uint8_t> field) {
    for (uint8_t& b : field) {
        if (b == 0) break;
        b = rotate_left2(b);
    }
}

namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

size_t sequence_length(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

std::string_view utf8_prefix(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    size_t cut = max_bytes;
    size_t p = cut;
    // A character is at most four bytes, so its lead byte lies at most three before the cut.
    while (p > 0 && cut - p < 3 && is_continuation(static_cast<unsigned char>(text[p]))) --p;
    const auto lead = static_cast<unsigned char>(text[p]);
    // If the character begun before the cut would run past it, the cut moves back to its lead
    // byte. With the bytes 61 C3 A9 and a limit of 2, p goes back to 1 and only 61 is kept.
    if (p < cut && lead >= 0xC0 && p + sequence_length(lead) > cut) cut = p;
    return text.substr(0, cut);
}

void put_text(std::span<uint8_t> field, std::string_view text) {
    std::fill(field.begin(), field.end(), 0);
    // An empty field must leave here, as size() - 1 below would wrap around.
    if (field.empty()) return;
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    // One byte is held back for the NUL, so a 100-byte field takes at most 99 bytes of text.
    const std::string_view kept = utf8_prefix(text, field.size() - 1);
    std::memcpy(field.data(), kept.data(), kept.size());
}

std::string get_text(std::span<const uint8_t> field, uint32_t& faults) {
    const auto* begin = reinterpret_cast<const char*>(field.data());
    const auto* nul = static_cast<const char*>(std::memchr(begin, 0, field.size()));
    if (nul != nullptr) return std::string(begin, nul);
    faults |= kFaultUnterminatedText;
    if (field.empty()) return {};
    // An unterminated field gives up its last byte, so the text returned would fit the same field
    // again with its NUL.
    return std::string(utf8_prefix(std::string_view(begin, field.size()), field.size() - 1));
}

void put_text(std::span<uint8_t> field, std::string_view text, TextForm form) {
    put_text(field, text);
    if (form == TextForm::Disk) scramble_field(field);
}

std::string get_text(std::span<const uint8_t> field, TextForm form, uint32_t& faults) {
    if (form == TextForm::Plain) return get_text(field, faults);
    // The caller's bytes are read-only, so the unscrambling works on a copy.
    std::string copy(reinterpret_cast<const char*>(field.data()), field.size());
    auto bytes = std::span(reinterpret_cast<uint8_t*>(copy.data()), copy.size());
    unscramble_field(bytes);
    return get_text(bytes, faults);
}

// Accepts a single path component only: separators, drive colons, control characters and the two
// dot names are refused. Bytes above 0x7F pass, so UTF-8 names are accepted.
bool is_bare_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F;
    });
}

}  // namespace varnola::rec
