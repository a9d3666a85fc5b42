/*
 * Pins the fixed byte layouts of the user config, resource and calendar records. The golden tests
 * write a record out as hex, decode it, compare the fields and encode it again, so a field that
 * moves or changes width or byte order shows up in one direction or the other. In the hex text
 * z(n) stands for n zero bytes, and numbers are little-endian. The other tests cover defaults
 * applied by section, text too long for its field and input one byte short of a record.
 */
#include <gtest/gtest.h>

#include "store/calendar_record.h"
#include "store/resource_record.h"
#include "store/tests/hex_bytes.h"
#include "store/user_config_record.h"

namespace varnola {
namespace {

using testing::hex_bytes;
using testing::to_hex;

// The setup user's config record with every default.
const char* const kDefaultConfigHex =
    "0000"                      // 0
    "05000040"                  // 2 id 0x40000005
    "c0c0c000"                  // 6 light grey
    "z(12)"                     // 10 three colours, black
    "ff00"                      // 22 255
    "0000"                      // 24
    "0a00 1e00 3200 3c00 4600"  // 26 list columns 10 30 50 60 70
    "0500 1200 2100 3c00 4600"  // 36 day list 5 18 33 60 70
    "0500 1200 2100 3c00 4600"  // 46 Day view 5 18 33 60 70
    "41"                        // 56 Saturday and Sunday off
    "0100"                      // 57
    "42"                        // 59 'B'
    "17"                        // 60 type filter
    "00000900"                  // 61 09:00
    "00001100"                  // 65 17:00
    "0300"                      // 69 private, show notes
    "0070"                      // 71 display flags 0x7000
    "z(182)";                   // 73

TEST(UserConfigRecordTest, DefaultRecordBytes) {
    UserConfigRecord r;
    r.id = ResourceRecord::kSetupUserId;
    const auto expected = hex_bytes(kDefaultConfigHex);
    ASSERT_EQ(expected.size(), UserConfigRecord::kSize);
    // Compared as hex text so that a mismatch prints readable bytes.
    EXPECT_EQ(to_hex(encode_user_config(r)), to_hex(expected));

    // A record cleared to zero and given every section's defaults is the same record.
    UserConfigRecord cleared;
    // Decoding zeros is how the test gets a record without defaults, because a newly constructed
    // one already carries them.
    ASSERT_TRUE(decode_user_config(std::vector<uint8_t>(UserConfigRecord::kSize, 0), cleared).ok);
    // The id lies outside every section that has defaults, so it has to be set by hand again after
    // the zero decode.
    cleared.id = ResourceRecord::kSetupUserId;
    set_config_defaults(cleared, ConfigSection::All);
    EXPECT_EQ(cleared, r);
}

TEST(UserConfigRecordTest, GoldenRecordDecodesFieldByFieldAndEncodesToTheSameBytes) {
    const auto bytes = hex_bytes(
        "0000 07000040"
        "11223300 44556600 778899aa ff000000"  // 6 colours, text colour red
        "fe00 0100"                            // 22, 24
        "0100 0200 0300 0400 0500"             // 26
        "0600 0700 0800 0900 0a00"             // 36
        "0b00 0c00 0d00 0e00 0f00"             // 46
        "3e"                                   // 56 Monday to Friday off
        "0200 41 05"                           // 57, 'A', ToDos and Events
        "1e000800 001e1200"                    // 08:00:30, 18:30
        "0200 0010"                            // 69, 71
        "ab z(180) cd");                       // 73 unused bytes kept as read
    UserConfigRecord r;
    const DecodeResult res = decode_user_config(bytes, r);
    ASSERT_TRUE(res.ok);
    EXPECT_EQ(r.id, 0x40000007u);
    // All four bytes of a colour are kept: 77 88 99 aa reads as 0xaa998877, with the top byte not
    // masked off.
    EXPECT_EQ(r.colours, (std::array<uint32_t, 4>{0x00332211, 0x00665544, 0xaa998877, 0xff}));
    // The text colour is the fourth entry of the array, and red sits in the lowest byte: ff 00 00
    // 00 is 0xff.
    EXPECT_EQ(r.text_colour(), 0xffu);
    EXPECT_EQ(r.value22, 254);
    EXPECT_EQ(r.value24, 1);
    EXPECT_EQ(r.list_columns, (std::array<uint16_t, 5>{1, 2, 3, 4, 5}));
    EXPECT_EQ(r.day_list_columns, (std::array<uint16_t, 5>{6, 7, 8, 9, 10}));
    EXPECT_EQ(r.day_view_columns, (std::array<uint16_t, 5>{11, 12, 13, 14, 15}));
    // A set bit means a day off. 0x3e sets bits 1 to 5, Monday to Friday, while the default 0x41
    // sets bits 0 and 6, the weekend.
    EXPECT_EQ(r.working_week, 0x3e);
    EXPECT_EQ(r.value57, 2);
    EXPECT_EQ(r.default_priority, 'A');
    EXPECT_EQ(r.type_filter, 0x05);
    // Times are stored as seconds, minutes, hours and a fourth byte that is zero here, so 1e 00 08
    // 00 is 08:00:30.
    EXPECT_EQ(r.work_from, (ClockTime{30, 0, 8, 0}));
    EXPECT_EQ(r.work_to, (ClockTime{0, 30, 18, 0}));
    EXPECT_EQ(r.dialog_defaults, UserConfigRecord::kDialogShowNotes);
    EXPECT_EQ(r.display_flags, UserConfigRecord::kDisplayMenuBar);
    // The 182 bytes from offset 73 must survive a decode and encode. The markers at both ends
    // would show a copy that starts late or stops early.
    EXPECT_EQ(r.unused.front(), 0xab);
    EXPECT_EQ(r.unused.back(), 0xcd);
    EXPECT_EQ(to_hex(encode_user_config(r)), to_hex(bytes));
    // The record is 255 bytes long, so 254 must be refused rather than read past the end.
    EXPECT_FALSE(decode_user_config(std::vector<uint8_t>(254, 0), r).ok);
}

TEST(UserConfigRecordTest, DefaultsAreSetSectionBySection) {
    // Each section resets exactly the offsets it covers; a record of 0xee bytes shows which.
    struct Case {
        ConfigSection section;
        size_t first, last;  // inclusive offsets the section covers
    };
    // Sorted by offset, the six ranges run from 6 to 72 with no gap or overlap, so each byte there
    // belongs to exactly one section. Colours also takes in value22 and value24, at offsets 22 to
    // 25.
    const Case cases[] = {
        {ConfigSection::Colours, 6, 25},         {ConfigSection::Settings, 57, 72},
        {ConfigSection::DayListColumns, 36, 45}, {ConfigSection::DayViewColumns, 46, 55},
        {ConfigSection::ListColumns, 26, 35},    {ConfigSection::WorkingWeek, 56, 56},
    };
    const auto defaults = hex_bytes(kDefaultConfigHex);
    // No default byte is 0xee, so a byte that was reset cannot be mistaken for one left alone.
    const std::vector<uint8_t> filled(UserConfigRecord::kSize, 0xee);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.section));
        UserConfigRecord r;
        ASSERT_TRUE(decode_user_config(filled, r).ok);
        set_config_defaults(r, c.section);
        const auto bytes = encode_user_config(r);
        // The first two bytes are left out of the comparison. The id at 2 to 5 is included, so
        // setting defaults must not touch it.
        for (size_t i = 2; i < UserConfigRecord::kSize; ++i) {
            // For WorkingWeek, offset 56 must become 0x41 while 55 and 57 stay 0xee.
            const uint8_t want = (i >= c.first && i <= c.last) ? defaults[i] : 0xee;
            ASSERT_EQ(bytes[i], want) << "offset " << i;
        }
    }
    UserConfigRecord r;
    ASSERT_TRUE(decode_user_config(filled, r).ok);
    const UserConfigRecord before = r;
    // A value that matches no section must change nothing, rather than fall back to resetting
    // everything.
    set_config_defaults(r, static_cast<ConfigSection>(7));
    EXPECT_EQ(r, before);
}

TEST(ResourceRecordTest, GoldenRecordDecodesFieldByFieldAndEncodesToTheSameBytes) {
    const auto bytes = hex_bytes(
        "0000"
        "06000081"                                  // 2 id 0x81000006
        "6a7369 z(13)"                              // 6 login "jsi"
        "4d656574696e6720726f6f6d20c3a9 z(85)"      // 22 "Meeting room é"
        "0102030405060708090a0b0c0d0e0f1011121314"  // 122 digest
        "0200"                                      // 142
        "z(4)"                                      // 144
        "05000040");                                // 148 owner
    ASSERT_EQ(bytes.size(), ResourceRecord::kSize);
    ResourceRecord r;
    const DecodeResult res = decode_resource(bytes, r);
    ASSERT_TRUE(res.ok);
    EXPECT_EQ(res.faults, 0u);
    EXPECT_EQ(r.id, 0x81000006u);
    EXPECT_EQ(r.login_name, "jsi");
    // The é takes two bytes in UTF-8, so the text fills 15 bytes and 85 zeros complete the
    // 100-byte field.
    EXPECT_EQ(r.description, "Meeting room \xc3\xa9");
    // The digest is 20 raw bytes, not text; checking the first and last pins both ends of the
    // field.
    EXPECT_EQ(r.password[0], 1);
    EXPECT_EQ(r.password[19], 20);
    EXPECT_EQ(r.value142, 2);
    EXPECT_EQ(r.owner, ResourceRecord::kSetupUserId);
    EXPECT_EQ(to_hex(encode_resource(r)), to_hex(bytes));
}

TEST(ResourceRecordTest, OverlongAndUnterminatedNamesStayInTheirFields) {
    ResourceRecord r;
    r.login_name = std::string(40, 'L');
    r.description = std::string(150, 'D');
    auto bytes = encode_resource(r);
    // The login field is 16 bytes, offsets 6 to 21. Only 15 of the 40 characters fit, because the
    // last byte is kept for the NUL.
    EXPECT_EQ(bytes[6 + 15], 0);
    // Likewise the description holds 99 characters and a NUL in offsets 22 to 121.
    EXPECT_EQ(bytes[22 + 99], 0);
    EXPECT_EQ(bytes[122], 0);  // the digest is not overwritten

    // Overwrites both text fields, terminators included, and stops just before the digest at 122.
    std::fill(bytes.begin() + 6, bytes.begin() + 122, static_cast<uint8_t>('Q'));
    ResourceRecord back;
    const DecodeResult res = decode_resource(bytes, back);
    ASSERT_TRUE(res.ok);
    // A missing terminator is reported as a fault but does not fail the decode, so callers that
    // care must look at faults as well as ok.
    EXPECT_TRUE(res.faults & kFaultUnterminatedText);
    // The field holds 16 Qs, but the last byte is the terminator's place and is dropped, so the
    // login name cannot run on into the description.
    EXPECT_EQ(back.login_name, std::string(15, 'Q'));
    EXPECT_EQ(back.description, std::string(99, 'Q'));
    EXPECT_FALSE(decode_resource(std::vector<uint8_t>(151, 0), back).ok);
}

TEST(CalendarRecordTest, GoldenRecordDecodesFieldByFieldAndEncodesToTheSameBytes) {
    const auto bytes = hex_bytes(
        "0000"
        "01000000"         // 2 key 1
        "5465616d z(124)"  // 6 name "Team"
        "z(100)"           // 134
        "0a05c907"         // 234 10 May 1993
        "3b2c0900"         // 238 09:44:59
        "z(8)"             // 242
        "01"               // 250
        "z(4)");           // 251
    ASSERT_EQ(bytes.size(), CalendarRecord::kSize);
    CalendarRecord r;
    ASSERT_TRUE(decode_calendar_record(bytes, r).ok);
    EXPECT_EQ(r.id, 1u);
    EXPECT_EQ(r.name, "Team");
    // Day and month take one byte each and the year two: c9 07 is 0x07c9, 1993.
    EXPECT_EQ(r.created_on, (CalDate{10, 5, 1993}));
    EXPECT_EQ(r.created_at, (ClockTime{59, 44, 9, 0}));
    EXPECT_EQ(r.value250, 1);
    EXPECT_EQ(to_hex(encode_calendar_record(r)), to_hex(bytes));

    CalendarRecord fresh;
    fresh.name = std::string(200, 'n');
    // A newly constructed record already has key 1 and a 1 at offset 250. The 200-character name
    // is cut to 127 bytes, and the NUL goes in the last byte of its 128-byte field.
    const auto out = encode_calendar_record(fresh);
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(out[6 + 127], 0);
    EXPECT_EQ(out[250], 1);
}

// A transaction calendar's record keeps its check-out fields and id through a re-encode: a
// program that rewrote it without them would turn the copy into an ordinary calendar that no
// merge accepts.
TEST(CalendarRecordTest, TransactionFieldsDecodeAndSurviveAReencode) {
    const auto bytes = hex_bytes(
        "0000"
        "01000000"                          // 2 key 1
        "5465616d z(124)"                   // 6 name "Team"
        "00112233445566778899aabbccddeeff"  // 134 check-out id
        "z(84)"                             // 150
        "0a05c907"                          // 234 10 May 1993
        "3b2c0900"                          // 238 09:44:59
        "0301ca07"                          // 242 3 January 1994
        "0f1e0800"                          // 246 08:30:15
        "01"                                // 250
        "05000040");                        // 251 the setup user
    ASSERT_EQ(bytes.size(), CalendarRecord::kSize);
    CalendarRecord r;
    ASSERT_TRUE(decode_calendar_record(bytes, r).ok);
    EXPECT_TRUE(r.is_transaction());
    // The check-out id is binary and starts with a zero byte here, so code that handled it as text
    // would lose all of it.
    EXPECT_EQ(r.checkout_id[0], 0x00);
    EXPECT_EQ(r.checkout_id[15], 0xff);
    EXPECT_EQ(r.checkout_on, (CalDate{3, 1, 1994}));
    EXPECT_EQ(r.checkout_at, (ClockTime{15, 30, 8, 0}));
    EXPECT_EQ(r.checkout_user, 0x40000005u);
    EXPECT_EQ(to_hex(encode_calendar_record(r)), to_hex(bytes));
    // A record with nothing set counts as an ordinary calendar.
    EXPECT_FALSE(CalendarRecord{}.is_transaction());
}

}  // namespace
}  // namespace varnola
