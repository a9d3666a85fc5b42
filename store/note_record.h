#pragma once
// NoteRecord: the note of one copy of an Activity (note file, variable length).
//
//   off  len    field
//     0    2    zero
//     2    4    note id (unique key)
//     6    4    serial of the TaskRecord the note was added for; zero after a rewrite
//    10  n + 1  the text and its NUL, every byte rotated right by 2 bits (the NUL stays 0)
//
// A note as added is 11 + n bytes; a rewritten note is 12 + n, with one spare zero byte at
// the end. Text bytes are kept as they are, whatever their value above 127.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "store/record_codec.h"

namespace varnola {

struct NoteRecord {
    static constexpr size_t kOffsetId = 2;
    static constexpr size_t kOffsetOwnerSerial = 6;
    static constexpr size_t kOffsetText = 10;
    static constexpr size_t kHeaderSize = 10;
    // The fixed leading part the note file is defined with: the header and a NUL.
    static constexpr size_t kFixedPart = 11;
    // The first note id: an empty note file counts as highest id 1.
    static constexpr uint32_t kFirstNoteId = 2;

    uint32_t id = 0;
    uint32_t owner_serial = 0;
    std::string text;  // plain; written up to its first NUL

    friend bool operator==(const NoteRecord&, const NoteRecord&) = default;
};

enum class NoteLayout {
    Added,      // 11 + n bytes, owner serial as given
    Rewritten,  // 12 + n bytes, owner serial 0
};

// The stored bytes of a note; the caller's text is not changed.
std::vector<uint8_t> encode_note(const NoteRecord& rec, NoteLayout layout);

// Decodes a stored note of any length from 10 bytes on (shorter: kFaultLength and `out`
// untouched). A text without its NUL is read to the record's end (kFaultUnterminatedText).
DecodeResult decode_note(std::span<const uint8_t> bytes, NoteRecord& out);

}  // namespace varnola
