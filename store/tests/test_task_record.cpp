#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "store/done_record.h"
#include "store/task_record.h"
#include "store/tests/hex_bytes.h"
#include "store/visible_description.h"

namespace varnola {
namespace {

using testing::hex_bytes;
using testing::to_hex;

// A repeating Schedule with an alarm, a note and a slate, as the tasks file holds it.
// The description "Budget review café" is stored rotated right by two bits.
const char* const kTaskHex =
    "0000"                                          // 0 zero
    "2c010000"                                      // 2 serial 300
    "z(4)"                                          // 6
    "06000081"                                      // 10 resource 0x81000006
    "z(4)"                                          // 14
    "77000000"                                      // 18 group 119
    "z(4)"                                          // 22
    "05000040"                                      // 26 assigner 0x40000005
    "z(4)"                                          // 30
    "02"                                            // 34 kind Schedule
    "905d19d9591d089c599d5a59dd08d85899f06a z(81)"  // 35 description, scrambled
    "001e0900"                                      // 135 start time 09:30:00
    "0a05c907"                                      // 139 start date 10 May 1993
    "002d0a00"                                      // 143 stop time 10:45:00
    "0a05c907"                                      // 147 stop date
    "4200"                                          // 151 priority 'B'
    "0f000000"                                      // 153 alarm lead 15
    "0100"                                          // 157 unit minutes
    "426f6e64 z(16)"                                // 159 tune "Bond"
    "564533463231 z(3)"                             // 179 object file "VE3F21"
    "0d000000"                                      // 188 note 13
    "2d1b"                                          // 192 mark 6957
    "03"                                            // 194 flags repeats | alarm
    "00"                                            // 195
    "01"                                            // 196 repeat kind weekly
    "0200"                                          // 197 parameter: Monday
    "0a05c907"                                      // 199 first date 10 May 1993
    "1f0cc907"                                      // 203 last date 31 December 1993
    "0305c907"                                      // 207 created on 3 May 1993
    "05141000";                                     // 211 created at 16:20:05

TEST(TaskRecordTest, GoldenRecordDecodesFieldByFieldAndEncodesToTheSameBytes) {
    const auto bytes = hex_bytes(kTaskHex);
    ASSERT_EQ(bytes.size(), TaskRecord::kSize);

    TaskRecord r;
    const DecodeResult res = decode_task(bytes, r);
    ASSERT_TRUE(res.ok);
    EXPECT_EQ(res.faults, 0u);
    EXPECT_EQ(r.serial, 300u);
    EXPECT_EQ(r.resource, 0x81000006u);
    EXPECT_EQ(r.group, 119u);
    EXPECT_EQ(r.assigner, 0x40000005u);
    EXPECT_EQ(r.kind, TaskRecord::kKindSchedule);
    EXPECT_EQ(r.description, "Budget review caf\xc3\xa9");
    EXPECT_EQ(r.start_time, (ClockTime{0, 30, 9, 0}));
    EXPECT_EQ(r.start_date, (CalDate{10, 5, 1993}));
    EXPECT_EQ(r.stop_time, (ClockTime{0, 45, 10, 0}));
    EXPECT_EQ(r.stop_date, (CalDate{10, 5, 1993}));
    EXPECT_EQ(r.priority, 'B');
    EXPECT_EQ(r.alarm_lead(), 15);
    EXPECT_EQ(r.alarm_unit, 1);
    EXPECT_EQ(r.tune(), "Bond");
    EXPECT_EQ(r.object_file, "VE3F21");
    EXPECT_EQ(r.note, 13u);
    EXPECT_EQ(r.mark, TaskRecord::kMarkConflict);
    EXPECT_EQ(r.flags, TaskRecord::kFlagRepeats | TaskRecord::kFlagAlarm);
    EXPECT_EQ(r.repeat_kind, 1);
    EXPECT_EQ(r.repeat_param, 2);
    EXPECT_EQ(r.repeat_first, (CalDate{10, 5, 1993}));
    EXPECT_EQ(r.repeat_last, (CalDate{31, 12, 1993}));
    EXPECT_EQ(r.created_on, (CalDate{3, 5, 1993}));
    EXPECT_EQ(r.created_at, (ClockTime{5, 20, 16, 0}));

    EXPECT_EQ(to_hex(encode_task(r)), to_hex(bytes));
}

TEST(TaskRecordTest, PlainFormCarriesTheDescriptionUnrotated) {
    TaskRecord r;
    decode_task(hex_bytes(kTaskHex), r);
    const auto plain = encode_task(r, TextForm::Plain);
    const std::string stored(reinterpret_cast<const char*>(plain.data()) + 35);
    EXPECT_EQ(stored, r.description);
    TaskRecord back;
    ASSERT_TRUE(decode_task(plain, back, TextForm::Plain).ok);
    EXPECT_EQ(back, r);
}

TEST(TaskRecordTest, DescriptionLimitsKeepCharactersWhole) {
    struct Case {
        const char* name;
        std::string text;
        std::string stored;
    };
    const std::string ninety_nine(99, 'x');
    const std::string hundred(100, 'y');
    // Every byte value from 1 up, so each rotation is exercised and none becomes a NUL.
    std::string all_values;
    for (int i = 0; i < 99; ++i) all_values += static_cast<char>(1 + (i * 37) % 255);
    const Case cases[] = {
        {"99 bytes of many values survive scrambling", all_values, all_values},
        {"exactly 99 characters", ninety_nine, ninety_nine},
        {"100 characters become 99 and a NUL", hundred, std::string(99, 'y')},
        // 98 ASCII bytes then "é" (2 bytes) would need 100: the whole character goes.
        {"two-byte character at the limit", std::string(98, 'a') + "\xc3\xa9",
         std::string(98, 'a')},
        // 97 bytes then a 3-byte "€" needs 100: dropped; 96 + "€" fits exactly.
        {"three-byte character at the limit", std::string(97, 'a') + "\xe2\x82\xac",
         std::string(97, 'a')},
        {"three-byte character that fits", std::string(96, 'a') + "\xe2\x82\xac",
         std::string(96, 'a') + "\xe2\x82\xac"},
        {"text stops at an embedded NUL", std::string("ab\0cd", 5), "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& expected = c.stored;
        TaskRecord r;
        r.kind = TaskRecord::kKindToDo;
        r.description = c.text;
        const auto bytes = encode_task(r);
        // The field always ends in a NUL within its 100 bytes, however long the text.
        EXPECT_EQ(bytes[35 + expected.size()], 0);
        TaskRecord back;
        const DecodeResult res = decode_task(bytes, back);
        ASSERT_TRUE(res.ok);
        EXPECT_EQ(res.faults, 0u);
        EXPECT_EQ(back.description, expected);
    }
}

TEST(TaskRecordTest, DamagedRecordsAreReadWithinBounds) {
    const auto good = hex_bytes(kTaskHex);

    // A description with no NUL: unscrambling stops at the field's end and the start time
    // is not taken into the text.
    auto no_nul = good;
    std::fill(no_nul.begin() + 35, no_nul.begin() + 135, static_cast<uint8_t>(0x58));  // 'a'
    TaskRecord r;
    DecodeResult res = decode_task(no_nul, r);
    ASSERT_TRUE(res.ok);
    EXPECT_TRUE(res.faults & kFaultUnterminatedText);
    EXPECT_EQ(r.description, std::string(99, 'a'));
    EXPECT_EQ(r.start_time, (ClockTime{0, 30, 9, 0}));

    // Unknown kind: kept and reported.
    auto bad_kind = good;
    bad_kind[34] = 0x06;
    res = decode_task(bad_kind, r);
    ASSERT_TRUE(res.ok);
    EXPECT_TRUE(res.faults & kFaultBadKind);
    EXPECT_EQ(r.kind, 0x06);
    EXPECT_TRUE(is_known_kind(TaskRecord::kKindEvent | TaskRecord::kKindDone));
    EXPECT_FALSE(is_known_kind(0));

    // An object file naming another folder, and one with no NUL in its 9 bytes.
    auto bad_name = good;
    const char dotdot[9] = {'.', '.', '/', 'x', 0};
    std::copy(dotdot, dotdot + 9, bad_name.begin() + 179);
    res = decode_task(bad_name, r);
    EXPECT_TRUE(res.faults & kFaultBadName);
    std::fill(bad_name.begin() + 179, bad_name.begin() + 188, static_cast<uint8_t>('A'));
    res = decode_task(bad_name, r);
    EXPECT_TRUE(res.faults & kFaultUnterminatedText);
    EXPECT_EQ(r.object_file, "AAAAAAAA");

    // Wrong lengths decode nothing.
    TaskRecord untouched;
    untouched.serial = 77;
    for (size_t n : {size_t{0}, size_t{214}, size_t{216}}) {
        std::vector<uint8_t> bytes(n, 0);
        res = decode_task(bytes, untouched);
        EXPECT_FALSE(res.ok);
        EXPECT_EQ(res.faults, kFaultLength);
        EXPECT_EQ(untouched.serial, 77u);
    }
}

TEST(TaskRecordTest, DoneStampSharesTheTuneBytes) {
    TaskRecord r;
    r.set_tune("Bond");
    r.set_done_stamp(CalDate{14, 5, 1993}, ClockTime{7, 0, 12, 0});
    const auto bytes = encode_task(r);
    EXPECT_EQ(to_hex(std::vector<uint8_t>(bytes.begin() + 159, bytes.begin() + 179)),
              "0e05c90707000c00" + std::string(24, '0'));
    EXPECT_EQ(r.done_date(), (CalDate{14, 5, 1993}));
    EXPECT_EQ(r.done_time(), (ClockTime{7, 0, 12, 0}));
}

TEST(DoneRecordTest, BuiltFromATaskAndEncodedAtItsOwnOffsets) {
    TaskRecord task;
    decode_task(hex_bytes(kTaskHex), task);
    task.kind |= TaskRecord::kKindDone;
    task.set_done_stamp(CalDate{14, 5, 1993}, ClockTime{7, 0, 12, 0});
    const DoneRecord done = make_done_record(task, 41);

    const auto expected = hex_bytes(
        "0000"      // 0
        "29000000"  // 2 done serial 41
        "z(4)"
        "06000081"  // 10 resource
        "z(4)"
        "77000000"  // 18 group
        "z(4)"
        "05000040"                                      // 26 assigner
        "12"                                            // 30 kind Schedule | Done
        "z(4)"                                          // 31
        "905d19d9591d089c599d5a59dd08d85899f06a z(81)"  // 35 description, scrambled
        "001e0900 0a05c907 002d0a00 0a05c907"           // 135 times and dates
        "0000"                                          // 151
        "4200"                                          // 153 priority
        "0e05c907"                                      // 155 done date 14 May 1993
        "07000c00"                                      // 159 done time 12:00:07
        "z(4)"                                          // 163
        "2d");                                          // 167 low byte of the mark
    ASSERT_EQ(expected.size(), DoneRecord::kSize);
    EXPECT_EQ(to_hex(encode_done(done)), to_hex(expected));

    DoneRecord back;
    const DecodeResult res = decode_done(expected, back);
    ASSERT_TRUE(res.ok);
    EXPECT_EQ(res.faults, 0u);
    EXPECT_EQ(back, done);
    EXPECT_EQ(back.description, "Budget review caf\xc3\xa9");
    EXPECT_EQ(back.done_date, (CalDate{14, 5, 1993}));
    EXPECT_EQ(back.mark, 0x2d);
    EXPECT_FALSE(decode_done(std::vector<uint8_t>(167, 0), back).ok);
}

TEST(VisibleDescriptionTest, OnlyTheResourceAndTheAssignerSeeAPrivateDescription) {
    TaskRecord r;
    r.resource = 0x81000006;
    r.assigner = 0x40000005;
    r.description = "Dentist";
    EXPECT_EQ(visible_description(r, 0x40000007), "Dentist");
    r.flags = TaskRecord::kFlagPrivate;
    EXPECT_EQ(visible_description(r, 0x81000006), "Dentist");
    EXPECT_EQ(visible_description(r, 0x40000005), "Dentist");
    EXPECT_EQ(visible_description(r, 0x40000007), "Private Schedule. Description hidden.");
    EXPECT_TRUE(description_hidden(r, 0x40000007));
    r.flags = 0;
    EXPECT_FALSE(description_hidden(r, 0x40000007));
}

}  // namespace
}  // namespace varnola
