/*
 * Converts a note between its plain text and its stored, scrambled bytes. The layout chosen for
 * encoding decides the length and whether the owner serial is kept; decoding takes either layout,
 * because it stops at the first NUL.
 */
#include "store/note_record.h"

#include <algorithm>
#include <cstring>

namespace varnola {

using namespace rec;

std::vector<uint8_t> encode_note(const NoteRecord& r, NoteLayout layout) {
    using N = NoteRecord;
    // Without a NUL, find gives npos and min falls back to the whole size.
    const std::string_view text(r.text.data(), std::min(r.text.find('\0'), r.text.size()));
    const size_t spare = layout == NoteLayout::Rewritten ? 1 : 0;
    // For "Hi" this makes 13 bytes when added and 14 when rewritten.
    std::vector<uint8_t> bytes(N::kHeaderSize + text.size() + 1 + spare, 0);
    std::span<uint8_t> b(bytes);
    put_u32(b, N::kOffsetId, r.id);
    put_u32(b, N::kOffsetOwnerSerial, layout == NoteLayout::Added ? r.owner_serial : 0);
    std::memcpy(bytes.data() + N::kOffsetText, text.data(), text.size());
    scramble_field(b.subspan(N::kOffsetText));
    return bytes;
}

DecodeResult decode_note(std::span<const uint8_t> b, NoteRecord& out) {
    using N = NoteRecord;
    DecodeResult res;
    if (b.size() < N::kHeaderSize) {
        res.faults = kFaultLength;
        return res;
    }
    N r;
    r.id = get_u32(b, N::kOffsetId);
    r.owner_serial = get_u32(b, N::kOffsetOwnerSerial);
    const auto stored = b.subspan(N::kOffsetText);
    const auto nul = std::find(stored.begin(), stored.end(), uint8_t{0});
    // A record of exactly 10 bytes has no text part, so it decodes as an empty text with this
    // fault.
    if (nul == stored.end()) res.faults |= kFaultUnterminatedText;
    r.text.resize(static_cast<size_t>(nul - stored.begin()));
    std::transform(stored.begin(), nul, r.text.begin(),
                   [](uint8_t c) { return static_cast<char>(rotate_left2(c)); });
    out = std::move(r);
    res.ok = true;
    return res;
}

}  // namespace varnola
