// The read bracket and the pages a closed set keeps: neither may ever show a reader stale
// data or let a writer in while a reader holds the bracket.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>

#include "platform/record_store.h"
#include "platform/store_files.h"

namespace varnola {
namespace {

// Two stores share one directory: a keeps its pages after a close, b does not. The set starts with
// 398 records, serials 2 to 399, all with fill 1, so a changed fill reveals which state a read
// came from.
class ReadsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/varnola-reads-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        tasks = calendar_file_def(kTasksFile, dir);
        ASSERT_EQ(a.store_init(34, 34, 4), 0);
        ASSERT_EQ(b.store_init(34, 34, 4), 0);
        ASSERT_EQ(a.set_create(tasks), 0);
        ASSERT_EQ(b.set_open(tasks), 0);
        for (uint32_t s = 2; s < 400; ++s) ASSERT_EQ(b.rec_add(kTasksFile, record(s, 1).data()), 0);
        ASSERT_EQ(b.set_close(tasks), 0);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    static std::array<uint8_t, 215> record(uint32_t serial, uint8_t fill) {
        std::array<uint8_t, 215> r{};
        for (int i = 0; i < 4; ++i) r[2 + i] = uint8_t(serial >> (8 * i));
        r[10] = 1;  // resource
        r[100] = fill;
        return r;
    }
    uint8_t fill_of(RecordStore& s, uint32_t serial) {
        // Two bytes of the serial are enough for the values used here: 300 becomes 2C 01 00 00
        // before key_to_order puts it in index order.
        std::array<uint8_t, 4> key{uint8_t(serial), uint8_t(serial >> 8), 0, 0};
        s.key_to_order(kTaskSerialIndex, key.data());
        std::array<uint8_t, 215> r{};
        EXPECT_EQ(s.read_equal(kTaskSerialIndex, key.data(), r.data()), 0);
        return r[100];
    }

    std::string dir;
    FileDef tasks;
    RecordStore a{system_file_io(), [] {
                      StoreOptions o;
                      o.sync = false;
                      o.keep_closed_pages = true;
                      // Kept short because a test waits for this kind of timeout on purpose.
                      o.lock_timeout_ms = 200;
                      return o;
                  }()};
    RecordStore b{system_file_io(), StoreOptions{200, false}};
};

// Store a fills its pages and closes, b changes the files, and a must see the change on reopening:
// first after a commit to the same files, then after the files were replaced.
TEST_F(ReadsTest, KeptPagesAreDroppedOnceAnotherCopyCommitted) {
    ASSERT_EQ(a.set_open(tasks), 0);
    EXPECT_EQ(fill_of(a, 200), 1);
    ASSERT_EQ(a.set_close(tasks), 0);

    ASSERT_EQ(b.set_open(tasks), 0);
    EXPECT_EQ(fill_of(b, 200), 1);
    ASSERT_EQ(b.rec_rewrite(kTasksFile, record(200, 7).data()), 0);
    ASSERT_EQ(b.set_close(tasks), 0);

    ASSERT_EQ(a.set_open(tasks), 0);
    EXPECT_EQ(fill_of(a, 200), 7);
    ASSERT_EQ(a.set_close(tasks), 0);
    // The same files set up anew (another inode) are never read from the kept pages.
    std::filesystem::remove(dir + "/tasks.DAT");
    std::filesystem::remove(dir + "/tasks.IDX");
    ASSERT_EQ(b.set_create(tasks), 0);
    ASSERT_EQ(b.set_open(tasks), 0);
    ASSERT_EQ(b.rec_add(kTasksFile, record(200, 9).data()), 0);
    ASSERT_EQ(b.set_close(tasks), 0);
    ASSERT_EQ(a.set_open(tasks), 0);
    // The old pages would give 7 here, and the old set's count would be 398 instead of 1.
    EXPECT_EQ(fill_of(a, 200), 9);
    EXPECT_EQ(a.record_count(kTasksFile), 1);
}

// While a holds the bracket, reads work in both stores and writes fail in both, but for different
// reasons: a is refused for its own open hold, b runs into its lock timeout.
TEST_F(ReadsTest, ReadHoldKeepsWritersOutAndRefusesWritesOfItsOwn) {
    ASSERT_EQ(a.set_open(tasks), 0);
    ASSERT_EQ(b.set_open(tasks), 0);
    ASSERT_EQ(a.read_hold(), 0);
    EXPECT_TRUE(a.in_read_hold());
    EXPECT_EQ(fill_of(a, 300), 1);
    EXPECT_EQ(a.rec_rewrite(kTasksFile, record(300, 2).data()), kErrInTransaction);
    EXPECT_EQ(a.lock_on(), kErrInTransaction);
    // Closing is refused as well, so the hold must be released before set_close.
    EXPECT_EQ(a.set_close(tasks), kErrInTransaction);
    EXPECT_EQ(fill_of(b, 300), 1) << "other readers share the lock";
    EXPECT_EQ(b.rec_rewrite(kTasksFile, record(300, 3).data()), kErrLockTimeout);
    ASSERT_EQ(a.read_release(), 0);
    // The same rewrite that timed out now succeeds, so the hold alone was in its way.
    EXPECT_EQ(b.rec_rewrite(kTasksFile, record(300, 3).data()), 0);
    // The value is 3, not 2: a's refused rewrite left no trace, and a sees b's commit without
    // reopening the set.
    EXPECT_EQ(fill_of(a, 300), 3);
    ASSERT_EQ(a.read_hold(), 0);
    EXPECT_EQ(fill_of(a, 300), 3);
    ASSERT_EQ(a.read_release(), 0);
}

}  // namespace
}  // namespace varnola
