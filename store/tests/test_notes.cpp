#include <gtest/gtest.h>

#include <vector>

#include "store/notes.h"
#include "store/tests/calendar_fixture.h"

namespace varnola {
namespace {

using testing_support::CalendarFixture;

class Notes : public CalendarFixture {
  protected:
    void SetUp() override {
        CalendarFixture::SetUp();
        make_sets(cal);
    }
    // The stored length and bytes of note id (REQUIRES: the note set open).
    std::vector<uint8_t> stored(uint32_t id) {
        std::vector<uint8_t> fixed(11);
        const KeyBytes key = key_of(store, kNoteIdIndex, id);
        if (store.read_equal(kNoteIdIndex, key.bytes, fixed.data()) != 0) return {};
        std::vector<uint8_t> all(store.var_length(kNoteFile));
        EXPECT_EQ(store.read_var(kNoteFile, all.data(), static_cast<uint32_t>(all.size())), 0);
        return all;
    }
};

TEST_F(Notes, FirstIdIsTwoAndLengthsAreElevenPlusNThenTwelvePlusN) {
    {
        OpenSets sets(db, {kNoteFile});
        ASSERT_TRUE(sets.ok());
        EXPECT_EQ(highest_note_id(store), 1u);
        EXPECT_EQ(add_new_note(store, 77, "x"), 2u);
        EXPECT_EQ(add_new_note(store, 78, "second"), 3u);
        const std::vector<uint8_t> added = stored(2);
        ASSERT_EQ(added.size(), 12u);
        EXPECT_EQ(added[6], 77);  // the owner serial
        EXPECT_EQ(added[10], static_cast<uint8_t>(('x' >> 2) | ('x' << 6)));
        EXPECT_EQ(added[11], 0);

        ASSERT_TRUE(rewrite_note(store, 2, "y"));
        const std::vector<uint8_t> rewritten = stored(2);
        ASSERT_EQ(rewritten.size(), 13u);
        EXPECT_EQ(rewritten[6], 0);  // no owner serial after a rewrite
        EXPECT_EQ(rewritten[11], 0);
        EXPECT_EQ(rewritten[12], 0);
    }
    EXPECT_EQ(read_note(db, 2), std::optional<std::string>("y"));
    EXPECT_EQ(read_note(db, 3), std::optional<std::string>("second"));
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(Notes, TextsKeepEveryByteAndOneTextServesSeveralCopies) {
    const std::string text = "Caf\xC3\xA9 \xFF\x80\x01 line\nnext\ttab";
    {
        OpenSets sets(db, {kNoteFile});
        for (uint32_t id : {5u, 6u, 7u}) ASSERT_TRUE(add_note(store, id, id * 10, "old"));
        for (uint32_t id : {5u, 6u, 7u}) ASSERT_TRUE(rewrite_note(store, id, text));
    }
    for (uint32_t id : {5u, 6u, 7u}) EXPECT_EQ(read_note(db, id), std::optional<std::string>(text));
    EXPECT_EQ(text, "Caf\xC3\xA9 \xFF\x80\x01 line\nnext\ttab");  // the caller's copy unchanged
    const std::string long_text(100000, 'n');
    {
        OpenSets sets(db, {kNoteFile});
        ASSERT_TRUE(add_note(store, 9, 1, long_text));
    }
    EXPECT_EQ(read_note(db, 9), std::optional<std::string>(long_text));
}

// A caller that holds the note set open (a transaction of its own comes next, say) still
// holds it after a read, and one that does not hold it is left without it.
TEST_F(Notes, AReadLeavesTheNoteSetAsTheCallerHadIt) {
    OpenSets sets(db, {kNoteFile});
    ASSERT_TRUE(add_note(store, 4, 1, "kept open"));
    EXPECT_EQ(read_note(db, 4), std::optional<std::string>("kept open"));
    ASSERT_NE(store.definition(kNoteFile), nullptr) << "the caller's set was closed";
    ASSERT_TRUE(add_note(store, 5, 1, "still writable"));
    sets.close();
    EXPECT_EQ(read_note(db, 5), std::optional<std::string>("still writable"));
    EXPECT_EQ(store.definition(kNoteFile), nullptr);
}

TEST_F(Notes, MissingNotesGiveNoneOrFalseWithoutMessages) {
    std::filesystem::remove(cal + "/note.IDX");
    std::filesystem::remove(cal + "/note.DAT");
    EXPECT_EQ(read_note(db, 0), std::nullopt);  // id 0: the (missing) file is not touched
    EXPECT_TRUE(prompts.shown().empty());
    ASSERT_TRUE(store.set_create(calendar_file_def(kNoteFile, cal)) == 0);
    EXPECT_EQ(read_note(db, 4), std::nullopt);
    OpenSets sets(db, {kNoteFile});
    EXPECT_FALSE(rewrite_note(store, 4, "t"));
    EXPECT_FALSE(delete_note(store, 4));
    ASSERT_TRUE(add_note(store, 4, 0, "t"));
    EXPECT_TRUE(delete_note(store, 4));
    EXPECT_FALSE(delete_note(store, 4));
    EXPECT_EQ(store.record_count(kNoteFile), 0);
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(Notes, AFailedAddShowsItsMessageAndANewNoteInATransactionJoinsIt) {
    OpenSets sets(db, {kNoteFile});
    ASSERT_TRUE(add_note(store, 4, 0, "a"));
    EXPECT_FALSE(add_note(store, 4, 0, "again"));  // the id is taken
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_NE(prompts.last().prompt.text.find("writing note to note databse"), std::string::npos);

    // Inside the caller's bracket the new ids are taken under its lock and go with it.
    ASSERT_EQ(store.lock_on(), 0);
    EXPECT_EQ(add_new_note(store, 1, "b"), 5u);
    EXPECT_EQ(add_new_note(store, 1, "c"), 6u);
    ASSERT_EQ(store.lock_abandon(), 0);
    EXPECT_EQ(store.record_count(kNoteFile), 1);
    EXPECT_EQ(highest_note_id(store), 4u);
}

}  // namespace
}  // namespace varnola
