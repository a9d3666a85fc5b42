/*
 * Checks the clipboard block, a flat byte layout that carries one task with its calendar folder, a
 * cut flag, login names and a note. Encoded blocks are compared with hand-built bytes and decoded
 * again; further tests damage a good block at known offsets. A block with a wrong length, name
 * count or note ending is refused whole, while a bad folder or padding is noted as a fault and the
 * rest is still used. Folders are judged by a callable the test passes in, or by the disk if that
 * argument is left out.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "store/calendar_files.h"
#include "store/clipboard_block.h"
#include "store/tests/hex_bytes.h"

namespace varnola {
namespace {

using testing::hex_bytes;
using testing::to_hex;

// Calendars this test pretends exist.
IsCalendarDir known_calendars(std::set<std::string> dirs) {
    // The set is moved into the lambda, so the returned callable owns its data and can outlive
    // this call.
    return [dirs = std::move(dirs)](const std::string& dir) { return dirs.count(dir) > 0; };
}

// The serial reaches beyond one byte (300 is 0x012C), and the empty first login name shows that a
// name slot keeps its 16 bytes even when unused. Later tests rely on exactly two names and a
// six-byte note.
ClipboardBlock sample_block() {
    ClipboardBlock b;
    b.task.serial = 300;
    b.task.resource = 0x40000005;
    b.task.group = 119;
    b.task.kind = TaskRecord::kKindSchedule;
    b.task.description = "Plan";
    b.calendar_dir = "/srv/cal";
    b.cut = true;
    b.login_names = {"", "jsi"};
    b.note_text = "Room 2";
    return b;
}

TEST(ClipboardBlockTest, GoldenBlock) {
    std::vector<uint8_t> expected(TaskRecord::kSize, 0);
    expected[2] = 0x2c;  // serial 300
    expected[3] = 0x01;
    expected[10] = 0x05;  // resource 0x40000005
    expected[13] = 0x40;
    expected[18] = 119;  // group
    expected[34] = 0x02;
    const std::string plan = "Plan";  // plain, not rotated
    std::copy(plan.begin(), plan.end(), expected.begin() + 35);
    // z(n) stands for n zero bytes. The folder text has 13 bytes, so 118 zeros fill its field of
    // 131 and the cut flag lands at 215 + 131 = 346; name slots are filled up to 16 in the same
    // way.
    const auto tail = hex_bytes(
        "2f7372762f63616c 5c6f626a5c z(118)"  // 215 "/srv/cal\obj\"
        "0100"                                // 346 cut
        "0200"                                // 348 two names
        "z(16)"                               // 350 ""
        "6a7369 z(13)"                        // 366 "jsi"
        "526f6f6d2032 00");                   // 382 note "Room 2"
    expected.insert(expected.end(), tail.begin(), tail.end());
    // 351 bytes are the fixed part with the note's NUL; two names and the note text bring the
    // total to 389.
    ASSERT_EQ(expected.size(), 351u + 16 * 2 + 6);

    const ClipboardBlock block = sample_block();
    EXPECT_EQ(to_hex(encode_clipboard_block(block)), to_hex(expected));

    ClipboardBlock back;
    const DecodeResult res = decode_clipboard_block(expected, back, known_calendars({"/srv/cal"}));
    ASSERT_TRUE(res.ok);
    EXPECT_EQ(res.faults, 0u);
    EXPECT_EQ(back, block);
    EXPECT_EQ(back.object_dir(), "/srv/cal/OBJ");
}

TEST(ClipboardBlockTest, ObjectFolderForms) {
    ClipboardBlock block = sample_block();
    block.note_text.clear();
    block.login_names.clear();
    auto bytes = encode_clipboard_block(block);
    ASSERT_EQ(bytes.size(), ClipboardBlock::kMinSize);  // the empty note is its NUL alone

    // The clipboard folder.
    block.in_clipboard_folder = true;
    bytes = encode_clipboard_block(block);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 215),
              "/srv/cal\\OBJ\\CB\\");
    ClipboardBlock back;
    ASSERT_TRUE(decode_clipboard_block(bytes, back, known_calendars({"/srv/cal"})).ok);
    EXPECT_EQ(back.object_dir(), "/srv/cal/OBJ/CB");

    // A directory too long for the 131-byte field is carried as empty, never cut short.
    block.calendar_dir = "/" + std::string(125, 'd');
    // 126 characters plus the 8 of the clipboard folder's suffix make 134, too many for the 130
    // that fit before the NUL.
    bytes = encode_clipboard_block(block);
    EXPECT_EQ(bytes[215], 0);
    block.calendar_dir = "/" + std::string(124, 'd');  // + "\obj\" = 130 bytes and the NUL
    block.in_clipboard_folder = false;
    bytes = encode_clipboard_block(block);
    EXPECT_EQ(bytes[215 + 129], '\\');
    EXPECT_EQ(bytes[215 + 130], 0);
}

// Overwrites the object folder field of a block.
std::vector<uint8_t> with_folder(std::vector<uint8_t> bytes, const std::string& folder) {
    // Clears all 131 bytes, then copies the folder in. A longer folder would run into the cut flag
    // at 346; exactly 131 characters leave the field without a NUL.
    std::fill(bytes.begin() + 215, bytes.begin() + 346, uint8_t{0});
    std::copy(folder.begin(), folder.end(), bytes.begin() + 215);
    return bytes;
}

TEST(ClipboardBlockTest, ObjectFolderIsAcceptedOnlyForAValidCalendar) {
    struct Case {
        const char* name;
        std::string folder;
        std::string calendar_dir;  // empty: refused
    };
    const Case cases[] = {
        {"ours", "/srv/cal\\obj\\", "/srv/cal"},
        {"upper case and slashes", "/srv/cal/OBJ/", "/srv/cal"},
        {"clipboard folder", "/srv/cal\\obj\\cb\\", "/srv/cal"},
        {"no folder", "", ""},
        {"not a calendar", "/etc\\obj\\", ""},
        {"relative", "srv/cal\\obj\\", ""},
        {"dot-dot part", "/srv/cal/../cal\\obj\\", ""},
        {"another folder of the calendar", "/srv/cal\\mail\\", ""},
        {"the calendar itself", "/srv/cal", ""},
        {"bare suffix", "\\obj\\", ""},
        {"control character", "/srv/cal\n\\obj\\", ""},
        {"no NUL in the field", std::string(131, 'x'), ""},
    };
    const auto good = encode_clipboard_block(sample_block());
    // The path with the newline is listed as known, so its refusal must come from the control
    // character and not from the lookup.
    const auto check = known_calendars({"/srv/cal", "/srv/cal\n"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardBlock back;
        const DecodeResult res = decode_clipboard_block(with_folder(good, c.folder), back, check);
        ASSERT_TRUE(res.ok);  // the Activity can still be pasted, without its slate
        EXPECT_EQ(back.calendar_dir, c.calendar_dir);
        // An empty field means there is no folder and is no fault; the bit is set when a folder
        // was given and refused.
        EXPECT_EQ((res.faults & kFaultBadObjectDir) != 0,
                  !c.folder.empty() && c.calendar_dir.empty());
        EXPECT_EQ(back.note_text, "Room 2");
    }
    ClipboardBlock back;
    // Without a callable no folder can be confirmed, so even a good one is refused.
    EXPECT_TRUE(decode_clipboard_block(good, back, nullptr).faults & kFaultBadObjectDir);
}

TEST(ClipboardBlockTest, ACalendarOnDiskIsOneWithAllItsRecordFiles) {
    char pattern[] = "/tmp/varnola-clip-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    ClipboardBlock block = sample_block();
    block.calendar_dir = dir;
    const auto bytes = encode_clipboard_block(block);

    ClipboardBlock back;
    DecodeResult res = decode_clipboard_block(bytes, back);
    ASSERT_TRUE(res.ok);
    EXPECT_TRUE(res.faults & kFaultBadObjectDir);  // an empty directory is no calendar
    EXPECT_EQ(back.calendar_dir, "");

    for (CalendarFile f : kCreateOrder)
        for (bool index : {false, true}) std::ofstream(check_form(dir, f, index)).put('\0');
    res = decode_clipboard_block(bytes, back);
    ASSERT_TRUE(res.ok);
    EXPECT_EQ(res.faults, 0u);
    EXPECT_EQ(back.object_dir(), dir + "/OBJ");
    std::filesystem::remove_all(dir);
}

TEST(ClipboardBlockTest, HostileBlocksAreRefusedWithinBounds) {
    const auto good = encode_clipboard_block(sample_block());  // 2 names, note "Room 2"
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t fault;
    };
    auto count_of = [&](uint16_t n) {
        auto b = good;
        // The count is stored low byte first. The good block has 389 bytes with names from 350 on,
        // so two names end at 382, while a count of three would need 398.
        b[348] = static_cast<uint8_t>(n);
        b[349] = static_cast<uint8_t>(n >> 8);
        return b;
    };
    auto unterminated = good;
    unterminated.pop_back();
    const Case cases[] = {
        {"empty", {}, kFaultLength},
        {"shorter than the fixed part", std::vector<uint8_t>(good.begin(), good.begin() + 350),
         kFaultLength},
        {"more names than bytes", count_of(0xffff), kFaultCountTooLarge},
        {"names reach the end, no room for the note's NUL", count_of(3), kFaultCountTooLarge},
        {"note without terminator", unterminated, kFaultUnterminatedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardBlock out;
        out.note_text = "untouched";
        const DecodeResult res =
            decode_clipboard_block(c.bytes, out, known_calendars({"/srv/cal"}));
        EXPECT_FALSE(res.ok);
        EXPECT_TRUE(res.faults & c.fault);
        EXPECT_EQ(out.note_text, "untouched");
    }

    // Padding after the note's NUL is ignored and reported; unterminated names stay in
    // their 16 bytes; a description without NUL stays in its 100.
    auto padded = good;
    padded.insert(padded.end(), 5, 0xAA);
    // All 16 bytes of the second name are filled, but the last is kept for a NUL, so 15 come back;
    // the description likewise gives 99 of its 100.
    std::fill(padded.begin() + 366, padded.begin() + 382, uint8_t{'n'});
    std::fill(padded.begin() + 35, padded.begin() + 135, uint8_t{'d'});
    ClipboardBlock out;
    const DecodeResult res = decode_clipboard_block(padded, out, known_calendars({"/srv/cal"}));
    ASSERT_TRUE(res.ok);
    EXPECT_TRUE(res.faults & kFaultTrailingBytes);
    // The same bit accompanied the refusal of a note without NUL; for names and description it is
    // only a report, because their fields have a fixed end.
    EXPECT_TRUE(res.faults & kFaultUnterminatedText);
    EXPECT_EQ(out.login_names[1], std::string(15, 'n'));
    EXPECT_EQ(out.task.description, std::string(99, 'd'));
    EXPECT_EQ(out.note_text, "Room 2");
}

}  // namespace
}  // namespace varnola
