/*
 * Runs the store operations against a fixture calendar and checks return codes, stored records and
 * the prompts shown on failure. StoreOps::SetUp makes the sets; a test then opens those it needs
 * with OpenSets or TasksSetUse, whose scope decides how long they stay open, adds records through
 * locked_write and reads them back with scans or keyed reads. Later tests cover sharing: nested
 * users of one set, a held transaction, a second calendar and a second store competing for the
 * lock.
 */
#include <gtest/gtest.h>

#include <vector>

#include "store/record_codec.h"
#include "store/store_ops.h"
#include "store/tests/calendar_fixture.h"

namespace varnola {
namespace {

using testing_support::CalendarFixture;

TEST(StoreFailureText, EveryTextAsTheProgramShowsIt) {
    struct Case {
        StoreFailure where;
        const char* want;
    };
    // The numbers 9, 2 and 17 all differ, so swapped arguments would show. Brackets, spaces and
    // spelling vary between the texts and are compared exactly: AddDone has spaces inside its
    // parentheses, AddNote has square brackets. Tidying a string on one side alone breaks the
    // match.
    const Case cases[] = {
        {StoreFailure::Create,
         "Error 9 (2,17).\nDatabase could not be created in the specified path. !\nPlease retry "
         "another pathname."},
        {StoreFailure::Open, "Error 9 (2,17).\nDatabase could not be opened. !"},
        {StoreFailure::Close, "Error 9 (2,17).\nDatabase could not be closed. !"},
        {StoreFailure::ReadNote, "Error 9 (2,17).\nDatabase read error. !"},
        {StoreFailure::RewriteNote, "Error 9 (2,17).\nDatabase write error. !"},
        {StoreFailure::AddTask, "Error 9 (2,17) writing task to tasks.idx"},
        {StoreFailure::AddDone, "Error 9 ( 2 , 17 ) writing task to tasks.idx"},
        {StoreFailure::AddNote, "Error 9 [2,17] writing note to note databse"},
    };
    for (const Case& c : cases) EXPECT_EQ(store_failure_text(c.where, 9, 2, 17), c.want);
}

// A tasks record of 215 bytes, zero except for the serial at offset 2 and the resource at offset
// 10, the two values these tests search by.
std::vector<uint8_t> task(uint32_t serial, uint32_t resource) {
    std::vector<uint8_t> r(215, 0);
    rec::put_u32(r, 2, serial);
    rec::put_u32(r, 10, resource);
    return r;
}

class StoreOps : public CalendarFixture {
  protected:
    void SetUp() override {
        CalendarFixture::SetUp();
        make_sets(cal);
    }
    // Opens the tasks set for this call only, unless the caller already holds it, so a test that
    // reads afterwards needs its own OpenSets. A failed ASSERT leaves this helper, not the calling
    // test.
    void add_tasks(std::initializer_list<std::pair<uint32_t, uint32_t>> serial_resource) {
        OpenSets sets(db, {kTasksFile});
        ASSERT_TRUE(sets.ok());
        for (auto [serial, resource] : serial_resource) {
            auto r = task(serial, resource);
            ASSERT_EQ(locked_write(store, [&] { return store.rec_add(kTasksFile, r.data()); }), 0);
        }
    }
};

TEST_F(StoreOps, HighestSerialIsOneWhenEmptyZeroWhenTheReadFails) {
    EXPECT_EQ(highest_serial(store, kTaskSerialIndex), 0u);  // the set is not open
    {
        OpenSets sets(db, {kTasksFile});
        ASSERT_TRUE(sets.ok());
        // An open but empty set gives 1, which keeps 0 distinct as the sign of a failed read.
        EXPECT_EQ(highest_serial(store, kTaskSerialIndex), 1u);
    }
    // 300 is added in the middle, so returning the latest record's serial, 9, would not pass.
    add_tasks({{2, 7}, {300, 7}, {9, 7}});
    OpenSets sets(db, {kTasksFile});
    EXPECT_EQ(highest_serial(store, kTaskSerialIndex), 300u);
}

TEST_F(StoreOps, DoneSerialsPast255StillGiveTheHighest) {
    OpenSets sets(db, {kDoneFile});
    ASSERT_TRUE(sets.ok());
    // Stored low byte first, 256 is 00 01 00 00 and sorts before 2 (02 00 00 00) and 255 (FF 00 00
    // 00). Reading just the last index entry would therefore miss it.
    for (uint32_t serial : {255u, 256u, 2u}) {
        std::vector<uint8_t> r(168, 0);
        rec::put_u32(r, 2, serial);
        ASSERT_EQ(locked_write(store, [&] { return store.rec_add(kDoneFile, r.data()); }), 0);
    }
    // Index 9 sorts bytes in stored order, so its last entry is 255; the highest is 256.
    EXPECT_EQ(highest_serial(store, kDoneSerialIndex), 256u);
}

TEST_F(StoreOps, SetScanOfAValueWithoutRecordsEndsAtOnceWith101) {
    // The record of 0x81000007 is added between two of 0x81000006, and 0x81000009 has none, so a
    // scan that slid on to a neighbouring value would be noticed.
    add_tasks({{2, 0x81000006}, {3, 0x81000007}, {4, 0x81000006}});
    OpenSets sets(db, {kTasksFile});
    std::vector<uint8_t> buf(215);
    int calls = 0;
    EXPECT_EQ(scan_set(store, kTaskResourceIndex, 0x81000009, buf.data(),
                       [&] {
                           ++calls;
                           return true;
                       }),
              kNoRecord);
    EXPECT_EQ(calls, 0);

    std::vector<uint32_t> serials;
    EXPECT_EQ(scan_set(store, kTaskResourceIndex, 0x81000006, buf.data(),
                       [&] {
                           // The scan fills buf before it calls the step, so the step reads the
                           // current record there. Serial 3 must not appear, since it belongs to
                           // the other resource.
                           serials.push_back(rec::get_u32(buf, 2));
                           return true;
                       }),
              kNoRecord);
    EXPECT_EQ(serials, (std::vector<uint32_t>{2, 4}));
    // A step that says stop ends the scan with 0 after that record.
    calls = 0;
    // The first call gives 1 < 2 and goes on, the second 2 < 2 and stops, so the third record is
    // not visited. The 0 tells a stopped scan from one that ran out of records, which gives
    // kNoRecord.
    EXPECT_EQ(scan_all(store, kTaskSerialIndex, buf.data(), [&] { return ++calls < 2; }), 0);
    EXPECT_EQ(calls, 2);
}

TEST_F(StoreOps, ScanAllOfAnEmptyFileCallsNothing) {
    OpenSets sets(db, {kResFile});
    std::vector<uint8_t> buf(152);
    EXPECT_EQ(scan_all(store, kResIdIndex, buf.data(),
                       [] {
                           ADD_FAILURE();
                           return true;
                       }),
              kNoRecord);
}

TEST_F(StoreOps, SecondOpenFailingClosesTheFirstWithOneMessage) {
    // Without its index file the note set cannot open, while the tasks set listed before it can.
    std::filesystem::remove(cal + "/note.IDX");
    {
        OpenSets sets(db, {kTasksFile, kNoteFile});
        // Checked while sets is still in scope: the failed opening itself must have closed the
        // tasks set, not the destructor.
        EXPECT_FALSE(sets.ok());
        EXPECT_FALSE(tasks_set_open(store));
        EXPECT_EQ(store.definition(kNoteFile), nullptr);
    }
    ASSERT_EQ(prompts.shown().size(), 1u);
    const Prompt& p = prompts.last().prompt;
    EXPECT_EQ(p.title, "Error");
    EXPECT_TRUE(p.beep);
    EXPECT_NE(p.text.find("\nDatabase could not be opened. !"), std::string::npos) << p.text;
    // rfind from position 0 tests that the text starts with "Error ". The code after it is left
    // open.
    EXPECT_EQ(p.text.rfind("Error ", 0), 0u) << p.text;
}

TEST_F(StoreOps, TasksSetUseKeepsAnOpenSetAndClosesOnlyWhatItOpened) {
    {
        TasksSetUse own(db);
        ASSERT_TRUE(own.ok());
        EXPECT_TRUE(tasks_set_open(store));
    }
    EXPECT_FALSE(tasks_set_open(store));
    OpenSets sets(db, {kTasksFile});
    {
        // The set is already open here, so nested reports ok without owning it, and its destructor
        // must leave it alone.
        TasksSetUse nested(db);
        EXPECT_TRUE(nested.ok());
    }
    EXPECT_TRUE(tasks_set_open(store));  // still the operation's
}

// An operation run by one that holds some of its sets: it opens and closes only the others,
// works inside the holder's transaction, and cannot take another calendar's set of the same
// number in place of its own.
TEST_F(StoreOps, OpenSetsLeavesTheSetsItsCallerHoldsToTheCaller) {
    add_tasks({{2, 7}});
    OpenSets outer(db, {kTasksFile});
    ASSERT_TRUE(outer.ok());
    // A keyed read shows that the set can still be used, which is more than being listed as open.
    auto serial_2_found = [&] {
        std::vector<uint8_t> buf(215, 0);
        const KeyBytes key = key_of(store, kTaskSerialIndex, 2);
        return store.read_equal(kTaskSerialIndex, key.bytes, buf.data()) == 0;
    };
    {
        OpenSets inner(db, {kTasksFile, kNoteFile});
        ASSERT_TRUE(inner.ok());
        EXPECT_TRUE(serial_2_found());
        // The explicit close gives up the note set only. The destructor still runs at the end of
        // the block, so the tasks set is checked once more after it.
        EXPECT_TRUE(inner.close());
        EXPECT_TRUE(tasks_set_open(store)) << "the caller's set was closed";
        EXPECT_EQ(store.definition(kNoteFile), nullptr) << "the set opened inside stays open";
    }
    EXPECT_TRUE(tasks_set_open(store));

    // Inside the caller's transaction, where the set could not be opened again: the inner
    // operation reads, and the transaction goes on to commit what it adds afterwards.
    ASSERT_EQ(store.lock_on(), 0);
    {
        OpenSets inner(db, {kTasksFile});
        EXPECT_TRUE(inner.ok());
        EXPECT_TRUE(serial_2_found());
    }
    EXPECT_TRUE(store.in_transaction()) << "the caller's transaction was abandoned";
    auto r = task(3, 7);
    // Added after the inner scope has ended, then looked for at the end of the test once the set
    // has been closed and reopened. It is found only if the outer transaction survived and was
    // committed.
    EXPECT_EQ(store.rec_add(kTasksFile, r.data()), 0);
    EXPECT_EQ(store.lock_release(), 0);
    EXPECT_TRUE(prompts.shown().empty());

    // Another calendar's tasks set is not this calendar's: refused with one message, and the
    // caller's set stays the one open.
    const std::string other = root + "/other";
    make_sets(other);
    {
        // Both calendars use the same set number, so only the path can tell their sets apart.
        OpenSets elsewhere(CalendarDb{store, other}, {kTasksFile});
        EXPECT_FALSE(elsewhere.ok());
    }
    EXPECT_EQ(prompts.shown().size(), 1u);
    ASSERT_TRUE(tasks_set_open(store));
    EXPECT_EQ(store.definition(kTasksFile)->path, calendar_file_def(kTasksFile, cal).path);
    EXPECT_TRUE(outer.close());
    EXPECT_FALSE(tasks_set_open(store));
    OpenSets reopened(db, {kTasksFile});
    ASSERT_TRUE(reopened.ok());
    std::vector<uint8_t> buf(215, 0);
    const KeyBytes key = key_of(store, kTaskSerialIndex, 3);
    EXPECT_EQ(store.read_equal(kTaskSerialIndex, key.bytes, buf.data()), 0) << "not committed";
}

TEST_F(StoreOps, LockedWriteChangesNothingWhenTheLockOrTheChangeFails) {
    OpenSets sets(db, {kTasksFile});
    auto r = task(2, 7);
    // A failing change is abandoned whole: the add before it in the same bracket goes too.
    EXPECT_EQ(locked_write(store,
                           [&] {
                               // EXPECT_EQ is needed here: a fatal ASSERT_EQ returns void and
                               // would not compile in a lambda that returns a code.
                               EXPECT_EQ(store.rec_add(kTasksFile, r.data()), 0);
                               return int{kErrBadArgument};
                           }),
              kErrBadArgument);
    EXPECT_EQ(store.record_count(kTasksFile), 0);

    // Another copy holding the set's write lock: the write ends with the lock error.
    RecordStore other(system_file_io(), StoreOptions{10000, false});
    ASSERT_EQ(other.store_init(34, 34, 4), 0);
    ASSERT_EQ(other.set_open(calendar_file_def(kTasksFile, cal)), 0);
    ASSERT_EQ(other.lock_on(), 0);
    // Set before the write, so that the blocked attempt gives up after 50 ms.
    store.set_lock_timeout_ms(50);
    EXPECT_EQ(locked_write(store, [&] { return store.rec_add(kTasksFile, r.data()); }),
              kErrLockTimeout);
    EXPECT_FALSE(store.in_transaction());
    ASSERT_EQ(other.lock_release(), 0);
    EXPECT_EQ(store.record_count(kTasksFile), 0);
    // The same record goes in once the lock is free. A count of 1 shows that neither earlier
    // attempt left anything behind.
    EXPECT_EQ(locked_write(store, [&] { return store.rec_add(kTasksFile, r.data()); }), 0);
    EXPECT_EQ(store.record_count(kTasksFile), 1);
    other.set_close(calendar_file_def(kTasksFile, cal));
}

TEST_F(StoreOps, CreateMessagesOfDoneAndConfigComeWithoutTitleAndBeep) {
    // Every set exists already, so each create fails.
    struct Case {
        int file;
        const char* title;
        bool beep;
    };
    for (const Case& c : {Case{kResFile, "Error", true}, Case{kDoneFile, "", false},
                          Case{kConfigFile, "", false}, Case{kNoteFile, "Error", true}}) {
        // Cleared for each case, so the count of one prompt below belongs to this create alone.
        prompts.clear();
        EXPECT_FALSE(create_set(db, c.file));
        ASSERT_EQ(prompts.shown().size(), 1u);
        EXPECT_EQ(prompts.last().prompt.title, c.title) << c.file;
        EXPECT_EQ(prompts.last().prompt.beep, c.beep) << c.file;
        EXPECT_NE(prompts.last().prompt.text.find("Database could not be created"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace varnola
