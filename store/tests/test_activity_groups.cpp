// Adding an Activity for several Resources, reading and rewriting it, the group operations,
// deleting with its confirmation and access rule, and the slate that goes with the last copy.

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "store/id_list.h"
#include "store/note_record.h"
#include "store/tests/activity_fixture.h"

namespace varnola::testing {
namespace {

// Stores an Activity as one task record per Resource, tied together by a common group number. A
// copy with a note has its own note record, while the copies share one slate file in OBJ by name.
// The tests change such groups through add_activity, rewrite_activity, update_group and the delete
// calls, then check records, notes and files separately, since a change to one copy must leave the
// others whole. Many of them rely on add returning the last copy's serial, with the earlier copies
// directly before it.
constexpr uint32_t kRoom = 0x80000001;
constexpr uint32_t kBeamer = 0x80000002;
constexpr uint32_t kCar = 0x80000003;

class GroupTest : public CalendarFixture {
  protected:
    // Every stored note: id -> (owner serial, text).
    std::map<uint32_t, std::pair<uint32_t, std::string>> notes() {
        std::map<uint32_t, std::pair<uint32_t, std::string>> out;
        FileDef def = calendar_file_def(kNoteFile, dir);
        EXPECT_EQ(store.set_open(def), 0);
        uint8_t head[NoteRecord::kFixedPart];
        // The index read fills only the fixed part of a note. var_length and read_var then work on
        // the record just read, so they must run before read_next moves on.
        for (int rc = store.read_first(kNoteIdIndex, head); rc == 0;
             rc = store.read_next(kNoteIdIndex, head)) {
            std::vector<uint8_t> bytes(store.var_length(kNoteFile));
            EXPECT_EQ(store.read_var(kNoteFile, bytes.data(), uint32_t(bytes.size())), 0);
            NoteRecord n;
            EXPECT_TRUE(decode_note(bytes, n));
            out[n.id] = {n.owner_serial, n.text};
        }
        store.set_close(def);
        return out;
    }
    // The copies of a group by Resource.
    std::map<uint32_t, TaskRecord> group(uint32_t group_id) {
        // Goes through the serials and not through group_resources, so that the group calls under
        // test are not checked by themselves.
        std::map<uint32_t, TaskRecord> out;
        for (uint32_t s = 2; s <= highest_task_serial(ctx); ++s) {
            ActivityDraft d;
            if (read_activity(ctx, s, d, false) && d.record.group == group_id)
                out[d.record.resource] = d.record;
        }
        return out;
    }
    // lstat looks at a link itself and not at its target, so a link counts as present until it is
    // removed, wherever it points.
    bool file_exists(const std::string& path) {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0;
    }
};

TEST_F(GroupTest, AddForThreeResourcesWithANote) {
    // An empty calendar reports 1 for both numbers, so the first Activity takes serial 2.
    EXPECT_EQ(highest_task_serial(ctx), 1u);
    EXPECT_EQ(highest_group(ctx), 1u);
    add(make_task(TaskRecord::kKindSchedule, D(1, 3, 1993), D(1, 3, 1993), "first"), {kUser});
    TaskRecord r = make_task(TaskRecord::kKindSchedule, D(2, 3, 1993), D(2, 3, 1993), "review");
    r.assigner = 0x12345678;  // the adder is always the assigner
    // The two bytes above 0x7F must come back unchanged, which the comparison with d.note_text
    // checks for the three copies.
    ActivityDraft d{r, "bring the \xE9l\xE8ves' papers"};
    ASSERT_TRUE(add_activity(ctx, d, {kRoom, kUser, kBeamer}));

    auto stored = notes();
    ASSERT_EQ(stored.size(), 3u);
    // The three copies take serials 3, 4 and 5 in the order of the Resource list. Their notes take
    // ids 2, 3 and 4, because the first Activity was added without a note and used no id.
    uint32_t expected_serial = 3, expected_note = 2;  // serial 2 is the first Activity
    for (uint32_t resource : {kRoom, kUser, kBeamer}) {
        std::string text;
        TaskRecord c = read(expected_serial, &text);
        EXPECT_EQ(c.resource, resource);
        EXPECT_EQ(c.group, 3u);
        EXPECT_EQ(c.assigner, kUser);
        EXPECT_EQ(c.created_on, D(3, 3, 1993));
        EXPECT_EQ(c.created_at.hour, 12);
        EXPECT_EQ(c.description, "review");
        EXPECT_EQ(c.note, expected_note);
        EXPECT_EQ(text, d.note_text);
        EXPECT_EQ(stored[expected_note].first, expected_serial) << "each note owned by its copy";
        ++expected_serial;
        ++expected_note;
    }
    // The order is not that of adding: the user's copy was stored between the Room's and the
    // Beamer's, but is listed first.
    EXPECT_EQ(group_resources(ctx, d.record), (std::vector<uint32_t>{kUser, kRoom, kBeamer}));
    EXPECT_TRUE(group_has_copies(ctx, d.record));
    // Serial 2 belongs to a group of one, which does not count as having copies.
    EXPECT_FALSE(group_has_copies(ctx, read(2)));
    EXPECT_EQ(highest_group(ctx), 3u);
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(GroupTest, WithoutTheNoteSetNothingIsStoredAndTheUserIsTold) {
    // Stored without its note, the Activity would lose the typed text without a word: the
    // save fails with the message of a note that could not be written (the open is where
    // the save met the fault), and the caller keeps the user's input.
    std::filesystem::remove(dir + "/note.IDX");
    ActivityDraft d{make_task(TaskRecord::kKindToDo, D(2, 3, 1993), D(2, 3, 1993)), "lost"};
    EXPECT_FALSE(add_activity(ctx, d, {kRoom, kBeamer}));
    ASSERT_EQ(prompts.shown().size(), 1u);
    // Compares only the end of the message, so the part before the bracket is left open.
    EXPECT_NE(prompts.last().prompt.text.find("] writing note to note databse"),
              std::string::npos)
        << prompts.last().prompt.text;
    // Serials 2 and 3 are those the two copies would have taken. Looking at both, and at the
    // record count, also catches a save that stopped halfway.
    EXPECT_FALSE(exists(2));
    EXPECT_FALSE(exists(3));
    EXPECT_EQ(count(kTasksFile), 0);
}

TEST_F(GroupTest, ANoteThatCannotBeReadIsNotReadAsAnEmptyNote) {
    const uint32_t serial =
        add(make_task(TaskRecord::kKindToDo, D(2, 3, 1993), D(2, 3, 1993)), {kUser}, "keep me");
    // The index is moved aside and not deleted, so that it can be put back below to show that the
    // failed read left the note untouched.
    std::filesystem::rename(dir + "/note.IDX", dir + "/note.IDX.aside");
    ActivityDraft d;
    // An editor given "" would delete the note on save, so the read fails instead.
    EXPECT_FALSE(read_activity(ctx, serial, d, true));
    EXPECT_FALSE(prompts.shown().empty());
    EXPECT_TRUE(read_activity(ctx, serial, d, false));  // the record alone still reads
    std::filesystem::rename(dir + "/note.IDX.aside", dir + "/note.IDX");
    std::string text;
    read(serial, &text);
    EXPECT_EQ(text, "keep me");
}

TEST_F(GroupTest, UpdateGroupRewritesKeepsDeletesAndAdds) {
    struct Case {
        std::string text;
        const char* what;
    };
    for (const Case& c : {Case{"new text", "with a note"}, Case{"", "note emptied"}}) {
        SCOPED_TRACE(c.what);
        // Gives each case a new calendar, so that serials and notes left by the first case cannot
        // affect the second. TearDown comes first because the framework has already run SetUp, and
        // it will run the last TearDown itself.
        TearDown();
        SetUp();
        uint32_t last = add(make_task(TaskRecord::kKindSchedule, D(2, 3, 1993), D(2, 3, 1993)),
                            {5, 9}, "old text");
        ActivityDraft d{read(last), c.text};
        // Kept from before the update, to tell a note rewritten under its old id from one deleted
        // and added again.
        uint32_t note9 = read(last).note;
        d.record.description = "moved";
        d.record.start_date = d.record.stop_date = D(4, 3, 1993);
        // The two lists are the Resources before and after: 5 is only in the old one and loses its
        // copy, 9 is in both and is rewritten, and 12 is only in the new one and gets a fresh
        // copy.
        ASSERT_TRUE(update_group(ctx, d, {5, 9}, {9, 12}));

        auto copies = group(d.record.group);
        ASSERT_EQ(copies.size(), 2u);
        ASSERT_TRUE(copies.count(9) && copies.count(12));
        EXPECT_EQ(copies[9].serial, last) << "9 keeps its record";
        EXPECT_EQ(copies[12].serial, last + 1) << "12 is new";
        EXPECT_FALSE(exists(last - 1)) << "5 is gone";
        for (auto& [id, t] : copies) {
            EXPECT_EQ(t.description, "moved");
            EXPECT_EQ(t.start_date, D(4, 3, 1993));
        }
        auto stored = notes();
        if (c.text.empty()) {
            EXPECT_TRUE(stored.empty()) << "every copy's note deleted";
            EXPECT_EQ(copies[9].note, 0u);
            EXPECT_EQ(copies[12].note, 0u);
        } else {
            EXPECT_EQ(stored.size(), 2u) << "5's note deleted";
            EXPECT_EQ(copies[9].note, note9) << "9's note rewritten in place";
            // A note rewritten in place ends up with owner serial 0, whereas the note newly added
            // for 12 carries the serial of its copy. Code that looks up a note's owner cannot
            // count on the field being set.
            EXPECT_EQ(stored[note9], std::make_pair(0u, std::string("new text")));
            EXPECT_EQ(stored[copies[12].note].first, copies[12].serial);
            EXPECT_EQ(stored[copies[12].note].second, "new text");
        }
    }
}

// Takes one record through the four outcomes: the keep mode ignores the draft's text, and the note
// mode adds a note where there is none, rewrites an existing one under the same id, or deletes it
// when the text is empty.
TEST_F(GroupTest, RewriteKeepsOrChangesTheNoteAsTheModeSays) {
    uint32_t s = add(make_task(TaskRecord::kKindToDo, D(2, 3, 1993), D(2, 3, 1993)), {kUser});
    ActivityDraft d;
    ASSERT_TRUE(read_activity(ctx, s, d, true));
    d.record.description = "changed";
    d.note_text = "ignored";
    ASSERT_TRUE(rewrite_activity(ctx, d, kRewriteKeepNote));
    EXPECT_EQ(read(s).note, 0u);
    EXPECT_TRUE(notes().empty());

    d.note_text = "added";
    ASSERT_TRUE(rewrite_activity(ctx, d, kRewriteNote));
    std::string text;
    EXPECT_EQ(read(s, &text).description, "changed");
    EXPECT_EQ(text, "added");
    uint32_t id = read(s).note;
    EXPECT_EQ(notes()[id].first, s);

    d.note_text = "again";
    ASSERT_TRUE(rewrite_activity(ctx, d, kRewriteNote));
    EXPECT_EQ(read(s, &text).note, id);
    EXPECT_EQ(text, "again");

    d.note_text.clear();
    ASSERT_TRUE(rewrite_activity(ctx, d, kRewriteNote));
    // The id in the record must return to 0 together with the delete, or the record would name a
    // note that is gone.
    EXPECT_EQ(read(s).note, 0u);
    EXPECT_TRUE(notes().empty());

    // No record has serial 999. A rewrite needs an existing record and reports failure instead of
    // adding one.
    d.record.serial = 999;
    EXPECT_FALSE(rewrite_activity(ctx, d, kRewriteKeepNote));
}

TEST_F(GroupTest, DeleteAsksAndOnlyTheAssignerOrResourceMay) {
    // Longer than the prompt shows: the name is cut to its first 15 characters, "Conference room".
    // The percent sign in the description below must likewise appear as typed and not be taken for
    // a format directive.
    ctx.resource_name = [](uint32_t) { return std::string("Conference room 4B"); };
    uint32_t s =
        add(make_task(TaskRecord::kKindSchedule, D(2, 3, 1993), D(4, 3, 1993), "50% off"), {kRoom});
    ActivityContext stranger = ctx;
    stranger.user = 0x40000009;
    // Access is settled before the question: although confirmation is requested, the stranger gets
    // the refusal message.
    EXPECT_EQ(delete_activity(stranger, s, true), kRefused);
    EXPECT_EQ(prompts.last().prompt.text,
              "Only the Assigner or the Resource itself can delete a Record !");
    EXPECT_TRUE(prompts.last().prompt.beep);

    prompts.answer(mb::kAnswerNo);
    EXPECT_EQ(delete_activity(ctx, s, true), kDeclined);
    EXPECT_EQ(prompts.last().prompt.title, "WARNING");
    EXPECT_TRUE(prompts.last().prompt.yes_no());
    EXPECT_EQ(prompts.last().prompt.text,
              "The following Schedule will be Deleted\n\nDescription\t: 50% off\n\n"
              "Resource\t: Conference room\nStart Date\t: 3/2/1993\nStop Date\t: 3/4/1993\n\n"
              "Click on YES to delete.");
    EXPECT_TRUE(exists(s));

    prompts.answer(mb::kAnswerYes);
    EXPECT_EQ(delete_activity(ctx, s, true), kDeleted);
    EXPECT_FALSE(exists(s));
    // A missing record has its own result, separate from a refusal or a declined prompt.
    EXPECT_EQ(delete_activity(ctx, s, false), kNoRecord);
}

TEST_F(GroupTest, DeleteCopyAndDeleteGroup) {
    uint32_t last = add(make_task(TaskRecord::kKindEvent, D(2, 3, 1993), D(2, 3, 1993)),
                        {kRoom, kBeamer, kCar});
    // This is the Car's copy, yet it serves to reach the whole group. It remains usable after
    // other copies are deleted, because it is a copy in memory.
    TaskRecord any = read(last);
    ActivityContext stranger = ctx;
    stranger.user = kRoom;  // the Resource itself, but not the assigner
    // Stricter than delete_activity, which also lets the Resource delete its own record: here the
    // Room tries to remove the Beamer's copy and only the assigner may.
    EXPECT_EQ(delete_copy(stranger, kBeamer, any), kRefused);
    EXPECT_EQ(delete_copy(ctx, kBeamer, any), kDeleted);
    EXPECT_EQ(delete_copy(ctx, kBeamer, any), kRefused);  // no such copy any more
    EXPECT_EQ(group_resources(ctx, any), (std::vector<uint32_t>{kRoom, kCar}));
    EXPECT_TRUE(delete_group(ctx, any));
    EXPECT_TRUE(group_resources(ctx, any).empty());
    // With no copies left there is nothing to delete, and the call reports that as false.
    EXPECT_FALSE(delete_group(ctx, any));
}

TEST_F(GroupTest, TheSlateGoesWithTheLastCopyOnEveryPath) {
    auto slate = [&](const std::string& name) {
        std::ofstream(dir + "/OBJ/" + name) << "slate";
        return dir + "/OBJ/" + name;
    };
    TaskRecord r = make_task(TaskRecord::kKindSchedule, D(2, 3, 1993), D(2, 3, 1993));

    r.object_file = "SL000001";
    std::string a = slate(r.object_file);
    uint32_t last = add(r, {kRoom, kBeamer});
    // Deletes the copies one by one; the file may go only when no record names it any more.
    EXPECT_EQ(delete_activity(ctx, last, false), kDeleted);
    EXPECT_TRUE(file_exists(a)) << "the other copy still names it";
    EXPECT_EQ(delete_activity(ctx, last - 1, false), kDeleted);
    EXPECT_FALSE(file_exists(a));

    r.object_file = "SL000002";
    std::string b = slate(r.object_file);
    last = add(r, {kRoom, kBeamer});
    EXPECT_TRUE(delete_group(ctx, read(last)));
    EXPECT_FALSE(file_exists(b));

    r.object_file = "SL000003";
    std::string c = slate(r.object_file);
    last = add(r, {5, 9});
    ActivityDraft d{read(last), ""};
    ASSERT_TRUE(update_group(ctx, d, {5, 9}, {9}));
    EXPECT_TRUE(file_exists(c)) << "9 keeps it";
    // The only old copy goes and a new one arrives in the same call. Looking for remaining users
    // of the slate between those two steps would find none and remove a file that 12 needs.
    ASSERT_TRUE(update_group(ctx, d, {9}, {12}));
    EXPECT_TRUE(file_exists(c)) << "12 was added with it";
    // An empty new list removes the last copy, so this call has to remove the slate as well, just
    // as a plain delete does.
    ASSERT_TRUE(update_group(ctx, d, {12}, {}));
    EXPECT_FALSE(file_exists(c));
}

TEST_F(GroupTest, SlateFilesAreRemovedOnlyByBareNameInsideOBJ) {
    std::ofstream(dir + "/outside") << "keep";
    // The file exists, so the refusal is due to the name, which would lead out of OBJ. The empty
    // name would stand for the OBJ folder itself.
    EXPECT_FALSE(remove_slate_file(dir, "../outside"));
    EXPECT_FALSE(remove_slate_file(dir, ""));
    EXPECT_FALSE(remove_slate_file(dir, "CB"));  // a folder is not a slate
    EXPECT_TRUE(file_exists(dir + "/outside"));
    // A planted link is removed itself; what it points to stays.
    ASSERT_EQ(::symlink((dir + "/outside").c_str(), (dir + "/OBJ/LINK").c_str()), 0);
    EXPECT_TRUE(remove_slate_file(dir, "LINK"));
    EXPECT_TRUE(file_exists(dir + "/outside"));
    // An OBJ folder replaced by a link is not followed.
    std::filesystem::create_directories(dir + "/elsewhere");
    std::ofstream(dir + "/elsewhere/SL1") << "keep";
    std::filesystem::remove_all(dir + "/OBJ");
    ASSERT_EQ(::symlink((dir + "/elsewhere").c_str(), (dir + "/OBJ").c_str()), 0);
    // SL1 is a proper bare name and the file can be reached through the link, so only the check on
    // the OBJ folder itself can refuse it.
    EXPECT_FALSE(remove_slate_file(dir, "SL1"));
    EXPECT_TRUE(file_exists(dir + "/elsewhere/SL1"));
}

}  // namespace
}  // namespace varnola::testing
