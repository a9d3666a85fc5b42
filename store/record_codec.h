#pragma once
// Building blocks shared by every record codec: little-endian integers at fixed offsets,
// NUL-terminated UTF-8 text fields, the two-bit rotation that scrambles stored text, and the
// result a decoder gives for bytes that come from a shared directory or the clipboard.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dates/cal_types.h"

namespace varnola {

// Faults a decoder found. Any record read from a shared file may be damaged; a decoder reads
// within the bounds of each field and reports what it had to repair.
enum RecordFault : uint32_t {
    kFaultNone = 0,
    kFaultLength = 1u << 0,            // wrong number of bytes for the layout: nothing decoded
    kFaultUnterminatedText = 1u << 1,  // a text field had no NUL; read up to the field's end
    kFaultBadKind = 1u << 2,           // the kind byte is not one of the known kinds
    kFaultBadName = 1u << 3,           // a file name field is not a bare file name
    kFaultCountTooLarge = 1u << 4,     // a count names more entries than the bytes hold
    kFaultBadObjectDir = 1u << 5,      // a clipboard object folder that is not a calendar's
    kFaultTrailingBytes = 1u << 6,     // bytes after the last field (ignored)
};

struct DecodeResult {
    bool ok = false;      // false: the bytes could not be decoded at all, the output is untouched
    uint32_t faults = 0;  // RecordFault bits; may be non-zero when ok
    explicit operator bool() const { return ok; }
};

// Whether stored text is in its on-disk (scrambled) form or plain, as on the clipboard.
enum class TextForm { Disk, Plain };

namespace rec {

inline uint8_t get_u8(std::span<const uint8_t> b, size_t off) { return b[off]; }
inline uint16_t get_u16(std::span<const uint8_t> b, size_t off) {
    return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}
inline uint32_t get_u32(std::span<const uint8_t> b, size_t off) {
    return static_cast<uint32_t>(b[off]) | (static_cast<uint32_t>(b[off + 1]) << 8) |
           (static_cast<uint32_t>(b[off + 2]) << 16) | (static_cast<uint32_t>(b[off + 3]) << 24);
}
inline void put_u8(std::span<uint8_t> b, size_t off, uint8_t v) { b[off] = v; }
inline void put_u16(std::span<uint8_t> b, size_t off, uint16_t v) {
    b[off] = static_cast<uint8_t>(v);
    b[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline void put_u32(std::span<uint8_t> b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

// CalDate on disk: day, month, year (i16 little-endian).
inline CalDate get_date(std::span<const uint8_t> b, size_t off) {
    CalDate d;
    d.day = b[off];
    d.month = b[off + 1];
    d.year = static_cast<int16_t>(get_u16(b, off + 2));
    return d;
}
inline void put_date(std::span<uint8_t> b, size_t off, CalDate d) {
    b[off] = d.day;
    b[off + 1] = d.month;
    put_u16(b, off + 2, static_cast<uint16_t>(d.year));
}
// ClockTime on disk: seconds, minute, hour, spare.
inline ClockTime get_time(std::span<const uint8_t> b, size_t off) {
    ClockTime t;
    t.seconds = b[off];
    t.minute = b[off + 1];
    t.hour = b[off + 2];
    t.spare = b[off + 3];
    return t;
}
inline void put_time(std::span<uint8_t> b, size_t off, ClockTime t) {
    b[off] = t.seconds;
    b[off + 1] = t.minute;
    b[off + 2] = t.hour;
    b[off + 3] = t.spare;
}

// A CalDate read as one little-endian 32-bit number (day | month << 8 | year << 16): the
// form in which the store's keys and the date-range scan compare dates.
inline uint32_t date_number(CalDate d) {
    return static_cast<uint32_t>(d.day) | (static_cast<uint32_t>(d.month) << 8) |
           (static_cast<uint32_t>(static_cast<uint16_t>(d.year)) << 16);
}
inline uint32_t time_number(ClockTime t) {
    return static_cast<uint32_t>(t.seconds) | (static_cast<uint32_t>(t.minute) << 8) |
           (static_cast<uint32_t>(t.hour) << 16) | (static_cast<uint32_t>(t.spare) << 24);
}
inline ClockTime time_from_number(uint32_t v) {
    return ClockTime{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                     static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
}

// The stored-text rotation. A non-zero byte never becomes zero, so a NUL stays where it is.
constexpr uint8_t rotate_right2(uint8_t b) { return static_cast<uint8_t>((b >> 2) | (b << 6)); }
constexpr uint8_t rotate_left2(uint8_t b) { return static_cast<uint8_t>((b << 2) | (b >> 6)); }

// Rotates every byte of the field up to its first NUL, or to the field's end when a damaged
// field holds none.
void scramble_field(std::span<uint8_t> field);
void unscramble_field(std::span<uint8_t> field);

// The longest prefix of `text` of at most `max_bytes` bytes that does not end inside a UTF-8
// sequence. Bytes that are not UTF-8 are kept as they are and cut at `max_bytes`.
std::string_view utf8_prefix(std::string_view text, size_t max_bytes);

// Writes `text` (up to its first NUL) into a NUL-terminated field: at most field.size() - 1
// bytes, cut at a character boundary; the rest of the field is zeroed.
void put_text(std::span<uint8_t> field, std::string_view text);

// Reads a NUL-terminated field. A field without NUL is read to its end, cut to
// field.size() - 1 bytes at a character boundary (so it can be written back), and
// kFaultUnterminatedText is added to `faults`.
std::string get_text(std::span<const uint8_t> field, uint32_t& faults);

// The same for a field stored scrambled (TextForm::Disk) or plain.
void put_text(std::span<uint8_t> field, std::string_view text, TextForm form);
std::string get_text(std::span<const uint8_t> field, TextForm form, uint32_t& faults);

// True for a name that can be opened inside its folder: not empty, not "." or "..", no
// separator, no control character.
bool is_bare_file_name(std::string_view name);

}  // namespace rec
}  // namespace varnola
