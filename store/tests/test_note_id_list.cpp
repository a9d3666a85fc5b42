/*
 * Checks the stored forms of notes and id lists, both of which vary in length. A note is a
 * ten-byte header followed by its text, each byte rotated, and a NUL; an id list is a 32-bit count
 * followed by that many 32-bit ids. The tests encode known values, read them back, and then give
 * the decoders damaged blocks to see that they stay within the bytes they were handed.
 */
#include <gtest/gtest.h>

#include "store/id_list.h"
#include "store/note_record.h"
#include "store/tests/hex_bytes.h"

namespace varnola {
namespace {

using testing::hex_bytes;
using testing::to_hex;

TEST(NoteRecordTest, AddedAndRewrittenLayouts) {
    // "Hi\xe9" (a byte above 127): rotated right by two bits each, then the NUL.
    NoteRecord note{.id = 2, .owner_serial = 300, .text = "Hi\xe9"};
    // 'H' is 0x48, 01001000, and rotates to 00010010, 0x12. The owner serial 300 is 0x12c, stored
    // as 2c 01 00 00.
    EXPECT_EQ(to_hex(encode_note(note, NoteLayout::Added)),
              to_hex(hex_bytes("0000 02000000 2c010000 125a7a 00")));
    // The rewritten layout zeroes the owner serial and ends with a second zero byte.
    EXPECT_EQ(to_hex(encode_note(note, NoteLayout::Rewritten)),
              to_hex(hex_bytes("0000 02000000 00000000 125a7a 00 00")));
    EXPECT_EQ(note.text, "Hi\xe9");  // the caller's text is unchanged

    // A note of one character is 12 bytes when added and 13 after a rewrite.
    const NoteRecord one{.id = 9, .owner_serial = 1, .text = "x"};
    EXPECT_EQ(encode_note(one, NoteLayout::Added).size(), 12u);
    EXPECT_EQ(encode_note(one, NoteLayout::Rewritten).size(), 13u);
}

TEST(NoteRecordTest, EveryByteValueReadsBackUnchanged) {
    NoteRecord note{.id = 5, .owner_serial = 7, .text = {}};
    // Starts at 1 because a zero byte would end the text early.
    for (int v = 1; v < 256; ++v) note.text += static_cast<char>(v);
    note.text += note.text;  // longer than any fixed field
    for (NoteLayout layout : {NoteLayout::Added, NoteLayout::Rewritten}) {
        const auto bytes = encode_note(note, layout);
        NoteRecord back;
        const DecodeResult res = decode_note(bytes, back);
        ASSERT_TRUE(res.ok);
        EXPECT_EQ(res.faults, 0u);
        EXPECT_EQ(back.text, note.text);
        EXPECT_EQ(back.id, 5u);
        // The owner cannot be recovered from a rewritten note, so it reads back as 0.
        EXPECT_EQ(back.owner_serial, layout == NoteLayout::Added ? 7u : 0u);
    }
}

TEST(NoteRecordTest, DamagedNotesAreReadWithinBounds) {
    NoteRecord back;
    // No NUL: the text runs to the record's end and no further.
    DecodeResult res = decode_note(hex_bytes("0000 03000000 00000000 125a"), back);
    ASSERT_TRUE(res.ok);
    EXPECT_TRUE(res.faults & kFaultUnterminatedText);
    EXPECT_EQ(back.text, "Hi");
    // Header only.
    res = decode_note(hex_bytes("0000 03000000 00000000"), back);
    ASSERT_TRUE(res.ok);
    EXPECT_EQ(back.text, "");
    // Shorter than the header: nothing decoded.
    back.id = 42;
    // Five bytes end inside the id. The 42 set beforehand shows that a refused decode leaves the
    // caller's record alone.
    res = decode_note(hex_bytes("0000 030000"), back);
    EXPECT_FALSE(res.ok);
    EXPECT_EQ(back.id, 42u);
}

TEST(IdListTest, CountThenIds) {
    const IdList list{{5, 9, 0x81000012}};
    const auto bytes = encode_id_list(list);
    EXPECT_EQ(to_hex(bytes), to_hex(hex_bytes("03000000 05000000 09000000 12000081")));
    IdList back;
    const DecodeResult res = decode_id_list(bytes, back);
    ASSERT_TRUE(res.ok);
    EXPECT_EQ(res.faults, 0u);
    EXPECT_EQ(back, list);
    // An empty list is still written as its four-byte count.
    EXPECT_EQ(to_hex(encode_id_list(IdList{})), "00000000");
}

TEST(IdListTest, DamagedBlocksAreRefusedOrReportedWithinBounds) {
    struct Case {
        const char* name;
        const char* hex;
        bool ok;
        uint32_t fault;
        size_t ids;
    };
    // A count of 3 needs 16 bytes, but the first block has 12. With the huge count, a size worked
    // out in 32 bits, 4 + 4 * 0xffffffff, would wrap to 0 and seem to fit.
    const Case cases[] = {
        {"count longer than the block", "03000000 05000000 09000000", false, kFaultCountTooLarge,
         0},
        {"huge count", "ffffffff 05000000", false, kFaultCountTooLarge, 0},
        {"no count", "0300", false, kFaultLength, 0},
        {"spare bytes after the ids", "01000000 05000000 0900", true, kFaultTrailingBytes, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 77 is a marker: a refused block must leave it in place, and an accepted one must
        // replace it.
        IdList out{{77}};
        const DecodeResult res = decode_id_list(hex_bytes(c.hex), out);
        EXPECT_EQ(res.ok, c.ok);
        EXPECT_TRUE(res.faults & c.fault);
        if (c.ok) {
            EXPECT_EQ(out.ids.size(), c.ids);
        } else {
            EXPECT_EQ(out.ids, std::vector<uint32_t>{77});
        }
    }
}

}  // namespace
}  // namespace varnola
