// Cut, copy and paste of an Activity: the block built from the stored copy, the paste rules
// in this calendar and in another one, hostile blocks, and the system clipboard.

#include <QClipboard>
#include <QGuiApplication>
#include <filesystem>
#include <fstream>

#include "dates/caldate.h"
#include "store/activity_clipboard.h"
#include "store/slate_file.h"
#include "store/resource_record.h"
#include "store/system_clipboard.h"
#include "store/tests/activity_fixture.h"

namespace varnola::testing {
namespace {

// Sends Activities out of a store as a block of bytes and back in again, then reads the calendar
// to see what arrived. A block comes from copy_activity or cut_activity, is opened with
// decode_clipboard_block where its fields matter, and goes to paste_activity with a new start
// date. The calendar tests share the fixture's store, context and folder, and find a paste's
// result by its group number, the highest in the calendar. The system clipboard test uses no
// calendar, only a Qt application object and plain bytes.
constexpr uint32_t kRoom = 0x80000001;
constexpr uint32_t kBeamer = 0x80000002;

class ClipboardTest : public CalendarFixture {
  protected:
    // Writes the record straight into the Resource file of the named calendar, which must already
    // have been created. The set is opened for this one record and closed again. The return type
    // has to stay void, because the ASSERT macros leave the function with a bare return.
    void add_user(const std::string& cal, uint32_t id, const std::string& login) {
        ResourceRecord r;
        r.id = id;
        r.login_name = login;
        r.description = "user " + login;
        ResourceRecord::Bytes bytes = encode_resource(r);
        FileDef def = calendar_file_def(kResFile, cal);
        ASSERT_EQ(store.set_open(def), 0);
        ASSERT_EQ(store.rec_add(kResFile, bytes.data()), 0);
        ASSERT_EQ(store.set_close(def), 0);
    }
    // The copies of the last group added, by Resource.
    std::map<uint32_t, ActivityDraft> last_group(const ActivityContext& c) {
        // The map is keyed by Resource, so its size counts different Resources; two copies for the
        // same one would show up as a single entry.
        std::map<uint32_t, ActivityDraft> out;
        uint32_t group = highest_group(c);
        // Activity serials start at 2, and a serial whose record was cut or deleted makes
        // read_activity return false, so gaps are passed over.
        for (uint32_t s = 2; s <= highest_task_serial(c); ++s) {
            ActivityDraft d;
            if (read_activity(c, s, d, true) && d.record.group == group) out[d.record.resource] = d;
        }
        return out;
    }
    // Lasts three days, 2 to 4 March, so that a paste has a length to preserve. Calling it also
    // writes the slate file which the record names, so the fixture's OBJ folder must exist.
    TaskRecord sample() {
        TaskRecord r = make_task(TaskRecord::kKindSchedule, D(2, 3, 1993), D(4, 3, 1993), "trip");
        r.object_file = "SLATE1";
        std::ofstream(dir + "/OBJ/SLATE1") << "slate";
        return r;
    }
};

TEST_F(ClipboardTest, CopyAndPasteInTheSameCalendarTakesTheSourceGroupById) {
    // The returned serial is that of the last Resource's copy, here kBeamer's; the paste must
    // still reach the other two through the group.
    uint32_t last = add(sample(), {kUser, kRoom, kBeamer}, "pack");
    std::vector<uint8_t> bytes = copy_activity(ctx, last);
    ASSERT_FALSE(bytes.empty());
    ClipboardBlock b;
    ASSERT_TRUE(decode_clipboard_block(bytes, b));
    EXPECT_FALSE(b.cut);
    EXPECT_EQ(b.login_names.size(), 3u);
    EXPECT_EQ(b.note_text, "pack");
    EXPECT_EQ(b.calendar_dir, dir);

    ASSERT_TRUE(paste_activity(ctx, bytes, D(30, 3, 1993)));
    auto pasted = last_group(ctx);
    ASSERT_EQ(pasted.size(), 3u);
    for (uint32_t id : {kUser, kRoom, kBeamer}) {
        // The source runs from 2 to 4 March, two days apart. Starting on 30 March, the same
        // distance passes 31 March and ends on 1 April, so the move has to count days across the
        // month end.
        const TaskRecord& t = pasted[id].record;
        EXPECT_EQ(t.start_date, D(30, 3, 1993));
        EXPECT_EQ(t.stop_date, D(1, 4, 1993)) << "the stop date moves with the start date";
        EXPECT_EQ(t.description, "trip");
        EXPECT_EQ(t.object_file, "") << "the source's slate is not shared";
        EXPECT_EQ(pasted[id].note_text, "pack");
        // A pasted copy gets a note record of its own with the same text. Sharing the source's id
        // would let an edit or delete of one Activity change the other's note.
        EXPECT_NE(t.note, read(last).note);
    }
    EXPECT_TRUE(exists(last)) << "copy leaves the source";
}

TEST_F(ClipboardTest, CutNeedsTheUsersOwnCopyAndKeepsTheLastSlateInTheClipboardFolder) {
    // kUser comes last so that add returns the user's own copy. Copies take consecutive serials in
    // list order, which makes the Room's copy the one just before it.
    uint32_t mine = add(sample(), {kRoom, kUser});
    uint32_t room = mine - 1;
    EXPECT_TRUE(cut_activity(ctx, room).empty()) << "the user does not hold the Room's copy";
    EXPECT_TRUE(exists(room));

    std::vector<uint8_t> bytes = cut_activity(ctx, mine);
    ASSERT_FALSE(bytes.empty());
    EXPECT_FALSE(exists(mine));
    ClipboardBlock b;
    ASSERT_TRUE(decode_clipboard_block(bytes, b));
    EXPECT_TRUE(b.cut);
    // Both names are in the block although the user's copy is already gone from the store, which
    // is what lets the paste below restore two copies.
    EXPECT_EQ(b.login_names.size(), 2u);
    // SLATE1 is still named by the Room's copy, so it stays where it is.
    EXPECT_FALSE(b.in_clipboard_folder);
    EXPECT_TRUE(std::filesystem::exists(dir + "/OBJ/SLATE1"));

    // Pasting the cut Activity brings it back for the group's Resources and its own.
    ASSERT_TRUE(paste_activity(ctx, bytes, D(5, 3, 1993)));
    auto pasted = last_group(ctx);
    ASSERT_EQ(pasted.size(), 2u);
    EXPECT_TRUE(pasted.count(kUser) && pasted.count(kRoom));

    TaskRecord r = sample();
    r.object_file = "SLATE2";
    {
        // SLATE2 holds an encoded slate, unlike the plain text in SLATE1, and is written in binary
        // mode so that its bytes stay as encoded. The unnamed stream ends with its statement, so
        // the file is flushed and closed before the cut runs.
        const std::vector<uint8_t> empty = encode_slate_file(SlateBlock{});
        std::ofstream(dir + "/OBJ/SLATE2", std::ios::binary)
            .write(reinterpret_cast<const char*>(empty.data()), std::streamsize(empty.size()));
    }
    // With a single copy, the cut leaves no record naming SLATE2, the opposite of the SLATE1 case
    // above.
    mine = add(r, {kUser});
    bytes = cut_activity(ctx, mine);
    ASSERT_TRUE(decode_clipboard_block(bytes, b));
    EXPECT_TRUE(b.in_clipboard_folder) << "the last copy's slate lives on with the clipboard";
    // An empty name would turn the path below into the CB folder itself, which exists, and the
    // next check would pass without any slate.
    ASSERT_FALSE(b.task.object_file.empty());
    EXPECT_TRUE(std::filesystem::exists(dir + "/OBJ/CB/" + b.task.object_file))
        << "the block names the slate's new file in the clipboard folder";
    EXPECT_FALSE(std::filesystem::exists(dir + "/OBJ/SLATE2"));
}

TEST_F(ClipboardTest, PasteIntoAnotherCalendarMatchesLoginNamesElseTheCurrentUser) {
    add_user(dir, 0x40000006, "alice");
    add_user(dir, 0x40000007, "bob");
    uint32_t last = add(sample(), {kUser, kRoom, 0x40000006, 0x40000007}, "n");
    std::vector<uint8_t> bytes = copy_activity(ctx, last);

    std::string other = dir + "/other";
    std::filesystem::create_directories(other + "/OBJ/CB");
    for (int f : kCalendarSetOrder) ASSERT_EQ(store.set_create(calendar_file_def(f, other)), 0);
    std::filesystem::create_directories(other + "/OBJ/CB");
    // Only the folder differs from ctx; the store and the current user stay the same.
    ActivityContext there = ctx;
    there.calendar_dir = other;
    // bob has id 0x40000007 in the source calendar and 0x40000009 here, so finding him proves that
    // the match goes by login name and not by id. alice is missing here and carol is not in the
    // source, so neither gets a copy.
    add_user(other, 0x40000009, "bob");
    add_user(other, 0x4000000A, "carol");
    ASSERT_TRUE(paste_activity(there, bytes, D(2, 3, 1993)));
    auto pasted = last_group(there);
    ASSERT_EQ(pasted.size(), 1u) << "the empty names of Resources and the setup user match nothing";
    EXPECT_TRUE(pasted.count(0x40000009));

    // Nobody matches: the current user gets it.
    ActivityContext none = there;
    std::string third = dir + "/third";
    std::filesystem::create_directories(third);
    for (int f : kCalendarSetOrder) ASSERT_EQ(store.set_create(calendar_file_def(f, third)), 0);
    none.calendar_dir = third;
    // The same bytes are pasted a second time; pasting does not use a block up. This calendar was
    // given no users, so no login name can match.
    ASSERT_TRUE(paste_activity(none, bytes, D(2, 3, 1993)));
    pasted = last_group(none);
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_TRUE(pasted.count(kUser));
}

// Damages one good block in a different way for each case. Besides the refusal, the unchanged
// highest serial shows that no record was added before the fault was found.
TEST_F(ClipboardTest, HostileBlocksAddNothing) {
    uint32_t last = add(sample(), {kUser});
    std::vector<uint8_t> good = copy_activity(ctx, last);
    uint32_t before = highest_task_serial(ctx);
    ASSERT_GT(good.size(), ClipboardBlock::kMinSize);
    std::vector<uint8_t> shortened = good;
    shortened.resize(good.size() - 20);  // fewer names than counted
    std::vector<uint8_t> unterminated = good;
    std::fill(unterminated.end() - 1, unterminated.end(), uint8_t('x'));  // the note's NUL gone
    std::vector<uint8_t> bad_date = good;
    // Uses the task record's own offset on the whole block, which works only while that record
    // stands at the front of it. 40 is neither a day nor a month.
    bad_date[TaskRecord::kOffsetStartDate] = 40;
    // Object folders outside any calendar: a plain folder, and this calendar reached by "..".
    ClipboardBlock b;
    ASSERT_TRUE(decode_clipboard_block(good, b));
    // Changing the decoded block and encoding it again keeps the layout valid, so the folder is
    // the only thing left to refuse.
    b.calendar_dir = std::filesystem::temp_directory_path().string();
    const std::vector<uint8_t> foreign = encode_clipboard_block(b);
    b.calendar_dir = dir + "/OBJ/..";
    const std::vector<uint8_t> dotted = encode_clipboard_block(b);
    for (const auto& bytes :
         {shortened, unterminated, bad_date, std::vector<uint8_t>{}, foreign, dotted})
        EXPECT_FALSE(paste_activity(ctx, bytes, D(2, 3, 1993)));
    // The block is the good one here; the refusal comes from the target date, as February has no
    // 30th.
    EXPECT_FALSE(paste_activity(ctx, good, D(30, 2, 1993)));
    EXPECT_EQ(highest_task_serial(ctx), before);
}

TEST(SystemClipboard, CarriesTheBlockBytesUnderItsOwnType) {
    // Qt keeps references to argc and argv, so both are locals that outlive the application
    // object, which must exist before the clipboard is used.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    std::vector<uint8_t> block(400);
    // The values wrap at 256 and give zero bytes at positions 0 and 256, so a transfer that
    // stopped at a zero byte would fail the comparison.
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7);
    ASSERT_TRUE(put_activity_block(block));
    EXPECT_TRUE(clipboard_has_activity());
    EXPECT_EQ(take_activity_block(), block);
    // Setting text replaces the whole clipboard content, the Activity's type included.
    QGuiApplication::clipboard()->setText("not an Activity");
    EXPECT_FALSE(clipboard_has_activity());
    EXPECT_EQ(take_activity_block(), std::nullopt);
    EXPECT_FALSE(put_activity_block({}));
}

}  // namespace
}  // namespace varnola::testing
