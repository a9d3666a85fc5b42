/*
 * Checks the helpers that record encoding rests on: the rotation that scrambles stored text, the
 * cut of UTF-8 text to a byte limit, and the test for file names without a path.
 */
#include <gtest/gtest.h>

#include <string>

#include "store/record_codec.h"

namespace varnola {
namespace {

using namespace rec;

TEST(RecordCodecTest, RotationIsTwoBitsAndNeverMakesANul) {
    // The two lowest bits move to the top: 01000010 becomes 10010000.
    EXPECT_EQ(rotate_right2(0x42), 0x90);
    EXPECT_EQ(rotate_right2(0x01), 0x40);
    EXPECT_EQ(rotate_right2(0x03), 0xC0);
    // Rotation keeps the number of set bits, so a nonzero byte stays nonzero. Unscrambling relies
    // on this to stop at the same NUL as scrambling did.
    for (int v = 1; v < 256; ++v) {
        const auto b = static_cast<uint8_t>(v);
        ASSERT_NE(rotate_right2(b), 0);
        ASSERT_EQ(rotate_left2(rotate_right2(b)), b);
    }
}

TEST(RecordCodecTest, ScramblingStopsAtTheNulOrTheFieldsEnd) {
    uint8_t field[6] = {'a', 'b', 0, 'c', 'd', 'e'};
    scramble_field(field);
    EXPECT_EQ(field[0], rotate_right2('a'));
    EXPECT_EQ(field[2], 0);
    EXPECT_EQ(field[3], 'c');  // after the NUL: untouched
    unscramble_field(field);
    EXPECT_EQ(field[0], 'a');

    // A damaged field without NUL: every byte of it and nothing beyond.
    uint8_t buffer[5] = {'x', 'y', 'z', 'w', 'v'};
    scramble_field(std::span(buffer, 3));
    EXPECT_EQ(buffer[2], rotate_right2('z'));
    EXPECT_EQ(buffer[3], 'w');
}

TEST(RecordCodecTest, Utf8PrefixNeverSplitsACharacter) {
    struct Case {
        std::string text;
        size_t max;
        std::string want;
    };
    // The last case has a continuation byte just after the cut, yet the é before it is whole.
    // Stepping back merely because of that byte would lose a good character.
    const Case cases[] = {
        {"abc", 5, "abc"},
        {"abcdef", 3, "abc"},
        {"a\xc3\xa9", 2, "a"},  // é would be split
        {"a\xc3\xa9", 3, "a\xc3\xa9"},
        {"\xe2\x82\xac\xe2\x82\xac", 5, "\xe2\x82\xac"},  // € €
        {"\xf0\x9f\x98\x80x", 3, ""},                     // a four-byte character
        {"\xf0\x9f\x98\x80x", 4, "\xf0\x9f\x98\x80"},
        {"ab\x80\x80\x80\x80", 5, "ab\x80\x80\x80"},  // not UTF-8: cut where asked
        {"\xc3\xa9\x80", 2, "\xc3\xa9"},              // stray continuation after a whole character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(std::string(utf8_prefix(c.text, c.max)), c.want);
    }
}

TEST(RecordCodecTest, BareFileNames) {
    for (const char* ok : {"VE3F21", "a.b", "~TMP1"}) EXPECT_TRUE(is_bare_file_name(ok)) << ok;
    // Backslash and colon are refused along with the slash, as are control characters.
    for (const char* bad : {"", ".", "..", "a/b", "..\\x", "C:x", "a\tb"})
        EXPECT_FALSE(is_bare_file_name(bad)) << bad;
}

}  // namespace
}  // namespace varnola
