// The page cache: a budget from the setting and the machine's memory, and a full cache
// that gives up the pages used least recently instead of everything at once.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/fault_file_io.h"
#include "platform/record_store.h"
#include "platform/store_files.h"

namespace varnola {
namespace {

TEST(PageCacheBudget, DefaultsToAShareOfMemoryAndClampsSettings) {
    constexpr uint64_t GiB = uint64_t{1} << 30;
    struct Case {
        int64_t setting;
        uint64_t memory;
        size_t pages;
    } cases[] = {
        {-1, 2 * GiB, 131072},          // a quarter of 2 GiB
        {-1, 24 * GiB, 262144},         // a quarter, at most 1 GiB
        {-1, 0, 131072},                // memory unknown: as a 2 GiB machine
        {-1, 256 << 20, 16384},         // a quarter of a small machine
        {0, 24 * GiB, 256},             // the least that still caches a descent and its records
        {5000, 24 * GiB, 5000},         // as set
        {1000000000, 2 * GiB, 262144},  // at most half the memory
        {1000000000, 24 * GiB, 3145728},
        {-1, 512 << 10, 256},  // tiny memory: the floor still holds
    };
    for (const Case& c : cases)
        EXPECT_EQ(page_cache_budget(c.setting, c.memory), c.pages)
            << "setting " << c.setting << " memory " << c.memory;
    EXPECT_GT(physical_memory_bytes(), 0u);
}

void put32le(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Reads the task with this serial.
int read_serial(RecordStore& st, uint32_t serial) {
    uint8_t k[4], buf[215];
    put32le(k, serial);
    st.key_to_order(kTaskSerialIndex, k);
    return st.read_equal(kTaskSerialIndex, k, buf);
}

// A set of hot records read again and again while reads of other records pass through: a
// full cache keeps the hot pages, so each round reads little more than its new pages.
TEST(PageCacheEviction, AFullCacheKeepsThePagesInUse) {
    MemFileIO mem;
    FaultFileIO counting(mem);
    FileDef def = calendar_file_def(kTasksFile, "/cal");
    constexpr uint32_t kSlots = 18;  // 215-byte records on a 4 KiB page
    {
        RecordStore st(mem, StoreOptions{2000, false});
        ASSERT_EQ(st.store_init(34, 34, 4), 0);
        ASSERT_EQ(st.set_create(def), 0);
        ASSERT_EQ(st.set_open(def), 0);
        ASSERT_EQ(st.lock_on(), 0);
        std::vector<uint8_t> r(215, 0);
        for (uint32_t s = 2; s < 2 + 3000 * kSlots; ++s) {
            put32le(&r[2], s);
            ASSERT_EQ(st.rec_add(kTasksFile, r.data()), 0);
        }
        ASSERT_EQ(st.lock_release(), 0);
        ASSERT_EQ(st.set_close(def), 0);
    }
    RecordStore st(counting, StoreOptions{2000, false, 300, true});
    ASSERT_EQ(st.store_init(34, 34, 4), 0);
    ASSERT_EQ(st.set_open(def), 0);
    // 150 hot records on 150 data pages; each round also reads 10 records of pages never
    // read before. The cache of 300 pages fills after a few rounds.
    auto hot = [](uint32_t i) { return 2 + i * kSlots; };
    auto cold = [](uint32_t round, uint32_t i) { return 2 + (200 + round * 10 + i) * kSlots; };
    int reads_late = 0;
    for (uint32_t round = 0; round < 60; ++round) {
        ASSERT_EQ(st.read_hold(), 0);
        counting.fail_nth(0, 0, FaultFileIO::kRead);
        for (uint32_t i = 0; i < 150; ++i) ASSERT_EQ(read_serial(st, hot(i)), 0);
        for (uint32_t i = 0; i < 10; ++i) ASSERT_EQ(read_serial(st, cold(round, i)), 0);
        if (round >= 20) reads_late += counting.count();
        st.read_release();
        ASSERT_LE(st.cached_pages(), 300u) << "the budget holds, round " << round;
    }
    // Ten new data pages a round and now and then an index page, and the look at the
    // header that lets the bracket go without the lock. Dropping the whole cache when full
    // reads the 150 hot pages again every few rounds: more than 25 a round.
    EXPECT_LE(reads_late, 40 * 14) << "reads in the last 40 rounds";
    st.set_close(def);
    // What the closed set keeps stays within the budget too.
    EXPECT_LE(st.cached_pages(), 300u);
    EXPECT_GT(st.cached_pages(), 150u);
}

}  // namespace
}  // namespace varnola
