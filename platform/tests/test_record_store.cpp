/*
 * Tests the record store from its page checksum up to the repair of damaged files, on an in-memory
 * file system so that tests can alter bytes directly. The fixture creates and opens three sets;
 * tests add records, convert key values to the index's order, position on a record by a read, and
 * then scan, rewrite or delete. A second store on the same memory files plays another running
 * copy. Tests that check or alter the files close the set first, and several finish with
 * check_set, which compares the files as a whole and not just what reads return.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "platform/fault_file_io.h"
#include "platform/record_store.h"
#include "platform/record_store_format.h"
#include "platform/store_files.h"

namespace varnola {
namespace {

// Must equal the record length in the tasks definition, which TableHasTheThirtyFourNumbers checks;
// the store is given bare pointers to buffers of this size.
constexpr size_t kTaskLen = 215;

// Writes the lowest byte first whatever the machine's own order, so 256 becomes 00 01 00 00.
void put32le(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32le(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Builds a tasks record with the serial at byte 2, resource at 10, group at 18 and date at 139,
// all low byte first. Tests change and read fields at these same offsets.
std::vector<uint8_t> task(uint32_t serial, uint32_t resource, uint32_t group, uint32_t date,
                          uint8_t fill = 0) {
    std::vector<uint8_t> r(kTaskLen, fill);
    r[0] = r[1] = 0;
    put32le(&r[2], serial);
    put32le(&r[10], resource);
    put32le(&r[18], group);
    put32le(&r[26], 0x40000005);
    put32le(&r[139], date);
    return r;
}

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Has to come before any other call on the store.
        ASSERT_EQ(store.store_init(34, 34, 4), 0);
        tasks = calendar_file_def(kTasksFile, "/cal");
        done = calendar_file_def(kDoneFile, "/cal");
        note = calendar_file_def(kNoteFile, "/cal");
        for (auto* d : {&tasks, &done, &note}) {
            ASSERT_EQ(store.set_create(*d), 0);
            ASSERT_EQ(store.set_open(*d), 0);
        }
    }
    int add(uint32_t serial, uint32_t res, uint32_t group = 0, uint32_t date = 0) {
        auto r = task(serial, res, group, date);
        return store.rec_add(kTasksFile, r.data());
    }
    // Turns a number into the form the index compares. The result is a uint32_t only as a holder
    // for four bytes and must go to the read calls as it is, not be used as a number.
    uint32_t key(int index, uint32_t v) {
        uint8_t k[4];
        put32le(k, v);
        EXPECT_EQ(store.key_to_order(index, k), 0);
        uint32_t out;
        std::memcpy(&out, k, 4);
        return out;
    }
    // Serials of the set of `res` on index 4, in scan order.
    std::vector<uint32_t> scan_set(uint32_t res) {
        std::vector<uint32_t> out;
        uint32_t k = key(kTaskResourceIndex, res);
        std::vector<uint8_t> buf(kTaskLen);
        int rc = store.read_set_first(kTaskResourceIndex, &k, buf.data(), 4);
        while (rc == 0) {
            out.push_back(get32le(&buf[2]));
            rc = store.read_set_next(kTaskResourceIndex, buf.data());
        }
        // Any other code, a damaged record for example, also ends the loop, so this keeps a
        // cut-off scan from passing as a complete one.
        EXPECT_EQ(rc, kNoRecord);
        return out;
    }

    // Declared before the store, which works on it, so it is destroyed after it.
    MemFileIO mem;
    RecordStore store{mem};
    FileDef tasks, done, note;
};

TEST(StoreFiles, TableHasTheThirtyFourNumbers) {
    int numbers = 0;
    for (int n = 0; n < kStoreNumbers; ++n) {
        // Numbers that belong to indexes are skipped here and counted below under their data file.
        if (!is_data_file_number(n)) continue;
        FileDef d = calendar_file_def(n, "/x");
        ++numbers;
        for (size_t i = 0; i < d.indexes.size(); ++i) {
            // The indexes of a file take the numbers right after it: file n has n + 1, n + 2 and
            // so on. If two files overlapped or left a gap, the total would no longer be
            // kStoreNumbers.
            EXPECT_EQ(d.indexes[i].number, n + 1 + static_cast<int>(i));
            ++numbers;
        }
    }
    EXPECT_EQ(numbers, kStoreNumbers);
    FileDef t = calendar_file_def(kTasksFile, "/x");
    EXPECT_EQ(t.path, "/x/tasks");
    EXPECT_EQ(t.record_length, 215);
    EXPECT_EQ(t.indexes[4].segment.offset, 139);
    EXPECT_TRUE(t.indexes[4].duplicates);
    EXPECT_EQ(calendar_file_def(kDoneFile, "/x").indexes[0].segment.order, KeyOrder::Bytes);
    EXPECT_EQ(calendar_file_def(kStatusFile, "/x").indexes[0].segment.length, 2);
    EXPECT_EQ(calendar_file_def(kNoteFile, "/x").mode, DataMode::Variable);
    EXPECT_EQ(calendar_file_def(kRemoteConfigFile, "/x").indexes[0].segment.order,
              KeyOrder::Number);
    EXPECT_EQ(calendar_file_def(kMailFile, "/x").record_length, 117);
}

// The checksum of every page: the fast path (three lanes joined) and the table a processor
// without the instruction uses, each against the bit-by-bit definition, at the lengths around
// the lane boundaries.
TEST(StoreFormat, Crc32cMatchesTheDefinition) {
    // Works one bit at a time, lowest bit first, with the reversed polynomial of CRC-32C, starting
    // from all ones and inverting at the end. For length 0 the two inversions cancel and the
    // result is 0.
    auto reference = [](const uint8_t* p, size_t n) {
        uint32_t c = ~0u;
        while (n--) {
            c ^= *p++;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
        }
        return ~c;
    };
    // The published check value for these nine digits, which would also expose an error shared by
    // the code and the reference above.
    EXPECT_EQ(store_format::crc32c("123456789", 9), 0xE3069283u);
    EXPECT_EQ(store_format::crc32c_by_table("123456789", 9), 0xE3069283u);
    std::mt19937 rng(7);
    for (size_t n : {0, 1, 15, 4079, 4080, 4081, 4092, 4096, 8160, 8161, 12345}) {
        std::vector<uint8_t> b(n);
        for (auto& x : b) x = static_cast<uint8_t>(rng());
        EXPECT_EQ(store_format::crc32c(b.data(), n), reference(b.data(), n)) << n;
        EXPECT_EQ(store_format::crc32c_by_table(b.data(), n), reference(b.data(), n)) << n;
    }
}

TEST_F(StoreTest, KeyedReadsFollowNumberOrder) {
    // Serials above 255 and 65535 sort by number, not by their first byte.
    for (uint32_t s : {2u, 300u, 70000u, 256u, 3u}) ASSERT_EQ(add(s, 0x80000001), 0);
    std::vector<uint8_t> buf(kTaskLen);
    std::vector<uint32_t> seen;
    int rc = store.read_first(kTaskSerialIndex, buf.data());
    while (rc == 0) {
        seen.push_back(get32le(&buf[2]));
        rc = store.read_next(kTaskSerialIndex, buf.data());
    }
    EXPECT_EQ(rc, kNoRecord);
    // Comparing the stored bytes from the first on would put 256, stored as 00 01 00 00, ahead of
    // 2, stored as 02 00 00 00.
    EXPECT_EQ(seen, (std::vector<uint32_t>{2, 3, 256, 300, 70000}));
    ASSERT_EQ(store.read_last(kTaskSerialIndex, buf.data()), 0);
    EXPECT_EQ(get32le(&buf[2]), 70000u);
    uint32_t k = key(kTaskSerialIndex, 256);
    ASSERT_EQ(store.read_equal(kTaskSerialIndex, &k, buf.data()), 0);
    EXPECT_EQ(get32le(&buf[2]), 256u);
    k = key(kTaskSerialIndex, 257);
    EXPECT_EQ(store.read_equal(kTaskSerialIndex, &k, buf.data()), kNoRecord);
    // No record has 257, so the exact read finds nothing while this one moves on to the next
    // higher serial, 300.
    ASSERT_EQ(store.read_at_least(kTaskSerialIndex, &k, buf.data()), 0);
    EXPECT_EQ(get32le(&buf[2]), 300u);
    EXPECT_EQ(store.record_count(kTasksFile), 5);
}

TEST_F(StoreTest, EdgeCasesOfScans) {
    ASSERT_EQ(add(2, 7, 0, 0x07C90A01), 0);
    ASSERT_EQ(add(3, 7, 0, 0x07C90B01), 0);
    std::vector<uint8_t> buf(kTaskLen);
    // read_at_least past the last start date.
    uint32_t k = key(kTaskStartIndex, 0x07CA0101);
    EXPECT_EQ(store.read_at_least(kTaskStartIndex, &k, buf.data()), kNoRecord);
    // A set whose value has no record ends at once.
    k = key(kTaskResourceIndex, 8);
    EXPECT_EQ(store.read_set_first(kTaskResourceIndex, &k, buf.data(), 4), kNoRecord);
    // Empty files.
    EXPECT_EQ(store.read_first(kDoneSerialIndex, buf.data()), kNoRecord);
    EXPECT_EQ(store.read_last(kDoneSerialIndex, buf.data()), kNoRecord);
    uint32_t hi = 0;
    EXPECT_EQ(store.highest_key(kDoneSerialIndex, &hi), kNoRecord);
    // None of the reads on this file found anything, so there is no current record to delete.
    EXPECT_EQ(store.rec_delete(kDoneFile), kErrNoCurrent);
}

TEST_F(StoreTest, ByteOrderIndexStillGivesNumericMaximum) {
    std::vector<uint8_t> buf(168, 0);
    for (uint32_t s : {255u, 256u, 2u, 1000u, 300u}) {
        put32le(&buf[2], s);
        ASSERT_EQ(store.rec_add(kDoneFile, buf.data()), 0);
    }
    ASSERT_EQ(store.read_last(kDoneSerialIndex, buf.data()), 0);
    // Stored low byte first, 255 is FF 00 00 00 and 1000 is E8 03 00 00, so 255 sorts last.
    EXPECT_EQ(get32le(&buf[2]), 255u);  // byte order: the low byte decides
    uint32_t hi = 0;
    // On this index the last entry does not hold the highest number, so highest_key must not
    // simply take it: new serials are built on the result, and 255 + 1 is already in use.
    ASSERT_EQ(store.highest_key(kDoneSerialIndex, &hi), 0);
    EXPECT_EQ(hi, 1000u);
    ASSERT_EQ(store.highest_key(kTaskSerialIndex, &hi), kNoRecord);
}

TEST_F(StoreTest, DuplicatesAndUniqueKeys) {
    ASSERT_EQ(add(2, 9), 0);
    EXPECT_EQ(add(2, 10), kErrDuplicateKey);
    // After a refused add the two details name the file and the index whose key was already there.
    EXPECT_EQ(store.detail1(), kTasksFile);
    EXPECT_EQ(store.detail2(), kTaskSerialIndex);
    EXPECT_EQ(store.record_count(kTasksFile), 1);
    for (uint32_t s = 3; s < 8; ++s) ASSERT_EQ(add(s, 9), 0);
    EXPECT_EQ(scan_set(9), (std::vector<uint32_t>{2, 3, 4, 5, 6, 7}));
    // The refused record had resource 10; finding nothing there shows that no index entry was left
    // behind for it.
    EXPECT_EQ(scan_set(10), std::vector<uint32_t>{});
}

// A rewrite that changes a unique secondary key is checked against the other records, as
// an add is: refused with nothing changed when another record holds the value, allowed
// when the value is free or only the record itself held it, also inside a transaction.
TEST(StoreUniqueKeys, ARewriteThatTakesAnotherRecordsUniqueKeyIsRefused) {
    // Borrows the numbers of the tasks file and its indexes for a small record of its own: id at
    // byte 0, code at 4 and group at 8. Id and code are unique, the group may repeat.
    FileDef def;
    def.path = "/cal/codes";
    def.number = kTasksFile;
    def.record_length = 12;
    def.indexes = {{kTaskSerialIndex, {0, 4, KeyOrder::Number}, false},
                   {kTaskResourceIndex, {4, 4, KeyOrder::Number}, false},  // the code
                   {kTaskGroupIndex, {8, 4, KeyOrder::Number}, true}};
    auto rec = [](uint32_t id, uint32_t code, uint32_t group) {
        std::vector<uint8_t> r(12);
        put32le(&r[0], id);
        put32le(&r[4], code);
        put32le(&r[8], group);
        return r;
    };
    // The code each record ends with, or the rewrite's result: the id rewritten, its new
    // code and whether the rewrite runs inside a transaction with a later add.
    struct Case {
        const char* what;
        uint32_t id, code;
        bool in_transaction;
        int result;
    } cases[] = {
        {"takes another record's code", 1, 20, false, kErrDuplicateKey},
        {"keeps its own code", 1, 10, false, 0},
        {"takes a free code", 1, 15, false, 0},
        {"takes another record's code, in a transaction", 3, 10, true, kErrDuplicateKey},
        {"takes a free code, in a transaction", 3, 16, true, 0},
    };
    for (const Case& c : cases) {
        // A fresh file system and store for each case, so the result of one rewrite does not carry
        // over to the next.
        MemFileIO mem;
        RecordStore st(mem);
        ASSERT_EQ(st.store_init(34, 34, 4), 0);
        ASSERT_EQ(st.set_create(def), 0);
        ASSERT_EQ(st.set_open(def), 0);
        std::map<uint32_t, uint32_t> codes{{1, 10}, {2, 20}, {3, 30}};  // id -> code
        for (auto [id, code] : codes) ASSERT_EQ(st.rec_add(kTasksFile, rec(id, code, 7).data()), 0);
        if (c.in_transaction) ASSERT_EQ(st.lock_on(), 0);
        uint8_t k[4];
        put32le(k, c.id);
        ASSERT_EQ(st.key_to_order(kTaskSerialIndex, k), 0);
        std::vector<uint8_t> buf(12);
        // Makes the record current, which rec_rewrite needs.
        ASSERT_EQ(st.read_equal(kTaskSerialIndex, k, buf.data()), 0);
        // The group also changes, from 7 to 8, so the last check can tell whether a refused
        // rewrite stored any part of the record.
        EXPECT_EQ(st.rec_rewrite(kTasksFile, rec(c.id, c.code, 8).data()), c.result) << c.what;
        if (c.result == kErrDuplicateKey) EXPECT_EQ(st.detail2(), kTaskResourceIndex) << c.what;
        if (c.result == 0) codes[c.id] = c.code;
        if (c.in_transaction) {
            // Must still succeed after a refused rewrite: one refusal does not spoil the rest of
            // the transaction.
            ASSERT_EQ(st.rec_add(kTasksFile, rec(4, 40, 7).data()), 0);
            ASSERT_EQ(st.lock_release(), 0);
            codes[4] = 40;
        }
        // Every record by its code, each code once, the old code of a moved record gone.
        std::vector<uint32_t> by_code;
        for (int rc = st.read_first(kTaskResourceIndex, buf.data()); rc == 0;
             rc = st.read_next(kTaskResourceIndex, buf.data())) {
            by_code.push_back(get32le(&buf[4]));
            // Looks up the record's id in the model, so an index entry that leads to the wrong
            // record is noticed even when the list of codes is right.
            EXPECT_EQ(codes[get32le(&buf[0])], get32le(&buf[4])) << c.what;
        }
        std::vector<uint32_t> want;
        for (auto [id, code] : codes) want.push_back(code);
        // The map is in id order and the scan in code order. In the last case the codes by id are
        // 10, 20, 16, 40, and the scan gives 10, 16, 20, 40.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(by_code, want) << c.what;
        // The refused rewrite changed nothing of the record, its group neither.
        put32le(k, c.id);
        ASSERT_EQ(st.key_to_order(kTaskSerialIndex, k), 0);
        ASSERT_EQ(st.read_equal(kTaskSerialIndex, k, buf.data()), 0);
        EXPECT_EQ(get32le(&buf[8]), c.result == 0 ? 8u : 7u) << c.what;
        ASSERT_EQ(st.set_close(def), 0);
        CheckResult cr = check_set(mem, def);
        EXPECT_TRUE(cr.clean) << c.what << ": " << (cr.faults.empty() ? "" : cr.faults[0]);
    }
}

TEST_F(StoreTest, RewriteAndDeleteWorkOnTheCurrentRecordByKey) {
    for (uint32_t s = 2; s < 6; ++s) ASSERT_EQ(add(s, 1), 0);
    std::vector<uint8_t> buf(kTaskLen);
    uint32_t k = key(kTaskSerialIndex, 3);
    ASSERT_EQ(store.read_equal(kTaskSerialIndex, &k, buf.data()), 0);
    put32le(&buf[10], 2);  // moves to resource 2
    ASSERT_EQ(store.rec_rewrite(kTasksFile, buf.data()), 0);
    EXPECT_EQ(scan_set(1), (std::vector<uint32_t>{2, 4, 5}));
    EXPECT_EQ(scan_set(2), (std::vector<uint32_t>{3}));
    // Changing the primary key is refused.
    k = key(kTaskSerialIndex, 4);
    ASSERT_EQ(store.read_equal(kTaskSerialIndex, &k, buf.data()), 0);
    auto other = buf;
    put32le(&other[2], 99);
    // The current record has serial 4 and the buffer says 99. To renumber a record, delete it and
    // add a new one.
    EXPECT_EQ(store.rec_rewrite(kTasksFile, other.data()), kErrBadArgument);
    // A record deleted by another copy: rewrite and delete give 101.
    RecordStore second(mem);
    ASSERT_EQ(second.store_init(34, 34, 4), 0);
    ASSERT_EQ(second.set_open(tasks), 0);
    std::vector<uint8_t> b2(kTaskLen);
    // k still holds the converted key of serial 4, the record on which the first store is
    // positioned.
    ASSERT_EQ(second.read_equal(kTaskSerialIndex, &k, b2.data()), 0);
    ASSERT_EQ(second.rec_delete(kTasksFile), 0);
    EXPECT_EQ(store.rec_rewrite(kTasksFile, buf.data()), kNoRecord);
    EXPECT_EQ(store.rec_delete(kTasksFile), kNoRecord);
    // The slot is reused by a new record with another key: still not touched by us.
    ASSERT_EQ(add(40, 1), 0);
    // Serials 2, 3, 5 and 40 are left; 3 is missing from the scan below because it moved to
    // resource 2.
    EXPECT_EQ(store.record_count(kTasksFile), 4);
    EXPECT_EQ(scan_set(1), (std::vector<uint32_t>{2, 5, 40}));
}

TEST_F(StoreTest, ScanContinuesAfterDeleteAndResetSet) {
    for (uint32_t s = 2; s < 12; ++s) ASSERT_EQ(add(s, 5), 0);
    std::vector<uint8_t> buf(kTaskLen);
    uint32_t k = key(kTaskResourceIndex, 5);
    ASSERT_EQ(store.read_set_first(kTaskResourceIndex, &k, buf.data(), 4), 0);
    ASSERT_EQ(store.read_set_next(kTaskResourceIndex, buf.data()), 0);  // serial 3
    // Deleting the record the scan stands on must not lose the place: the next read gives 4,
    // neither skipping it nor ending the scan.
    ASSERT_EQ(store.rec_delete(kTasksFile), 0);
    ASSERT_EQ(store.read_set_next(kTaskResourceIndex, buf.data()), 0);
    EXPECT_EQ(get32le(&buf[2]), 4u);
    // Closing the set gives up the scan position, so the record itself is kept to find the way
    // back.
    auto saved = buf;
    // The sets are closed and reopened in mid-scan (a dialog in between).
    ASSERT_EQ(store.set_close(tasks), 0);
    ASSERT_EQ(store.set_open(tasks), 0);
    uint32_t sk = key(kTaskSerialIndex, 4);
    // First makes serial 4 current again by its primary key; reset_set then puts the resource scan
    // back on that record, and the next read continues with 5.
    ASSERT_EQ(store.refind(kTaskSerialIndex, &sk), 0);
    ASSERT_EQ(store.reset_set(kTaskResourceIndex, saved.data(), 4), 0);
    ASSERT_EQ(store.read_set_next(kTaskResourceIndex, buf.data()), 0);
    EXPECT_EQ(get32le(&buf[2]), 5u);
}

// Scans read records ahead under one lock; what they serve from there must never hide a
// damaged record, outlive a write of this process or be used inside lock_on.
TEST_F(StoreTest, ScanReadAheadStopsAtDamageAndAfterWritesAndLocks) {
    // Serials 2 to 299. Resource 3 gets 3, 8, 13 and so on up to 298, 60 records in all.
    for (uint32_t s = 2; s < 300; ++s) ASSERT_EQ(add(s, s % 5), 0);
    std::vector<uint8_t> buf(kTaskLen);
    uint32_t k = key(kTaskResourceIndex, 3);
    RecordStore other(mem);
    ASSERT_EQ(other.store_init(34, 34, 4), 0);
    ASSERT_EQ(other.set_open(tasks), 0);
    // Changes the record through the other store, so the scanning store is not told and could
    // still hold the old date in its batch.
    auto change_date = [&](uint32_t serial, uint32_t date) {
        std::vector<uint8_t> b(kTaskLen);
        uint32_t sk = key(kTaskSerialIndex, serial);
        ASSERT_EQ(other.read_equal(kTaskSerialIndex, &sk, b.data()), 0);
        put32le(&b[139], date);
        ASSERT_EQ(other.rec_rewrite(kTasksFile, b.data()), 0);
    };
    struct Case {
        const char* what;
        std::function<void()> between;  // after the batch is read, before the next read
    };
    std::vector<uint8_t> noterec(11, 0);
    put32le(&noterec[2], 7);
    Case cases[] = {
        {"lock_on", [&] { ASSERT_EQ(store.lock_on(), 0); }},
        {"a write of this process to another set",
         [&] { ASSERT_EQ(store.rec_add_var(kNoteFile, noterec.data(), 11), 0); }},
    };
    // Grows with each case, so a date left from the previous case cannot pass for the new one.
    uint32_t date = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(store.read_set_first(kTaskResourceIndex, &k, buf.data(), 4), 0);
        ASSERT_EQ(store.read_set_next(kTaskResourceIndex, buf.data()), 0);
        ASSERT_EQ(get32le(&buf[2]), 8u);
        change_date(13, ++date);
        c.between();
        ASSERT_EQ(store.read_set_next(kTaskResourceIndex, buf.data()), 0);
        EXPECT_EQ(get32le(&buf[2]), 13u);
        EXPECT_EQ(get32le(&buf[139]), date);
        // The lock taken in the first case must end here, or the other store could not write in
        // the next one.
        if (store.in_transaction()) {
            ASSERT_EQ(store.lock_release(), 0);
        }
    }
    // Page 3 holds serials 38 to 55: the scan reaches serial 33, then reports the damage.
    ASSERT_EQ(store.set_close(tasks), 0);
    std::string dat = mem.contents("/cal/tasks.DAT");
    // Flips one bit in a data page. The index file is untouched, so the set still opens and the
    // damage shows only when the scan reaches the page.
    dat[store_format::kPageSize * 3 + 500] ^= 1;
    mem.put("/cal/tasks.DAT", dat);
    ASSERT_EQ(store.set_open(tasks), 0);
    std::vector<uint32_t> seen;
    int rc = store.read_set_first(kTaskResourceIndex, &k, buf.data(), 4);
    for (; rc == 0; rc = store.read_set_next(kTaskResourceIndex, buf.data()))
        seen.push_back(get32le(&buf[2]));
    EXPECT_EQ(seen, (std::vector<uint32_t>{3, 8, 13, 18, 23, 28, 33}));
    EXPECT_EQ(rc, kErrRecordDamaged);
    // Here the second detail is the number of the damaged page.
    EXPECT_EQ(store.detail2(), 3);
    // The scan goes on past each damaged record (43, 48 and 53 share the page).
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(store.read_set_next(kTaskResourceIndex, buf.data()), kErrRecordDamaged);
    ASSERT_EQ(store.read_set_next(kTaskResourceIndex, buf.data()), 0);
    EXPECT_EQ(get32le(&buf[2]), 58u);
    size_t rest = 1;
    while (store.read_set_next(kTaskResourceIndex, buf.data()) == 0) ++rest;
    // Accounts for all 60: 7 read before the damage, 4 damaged (38, 43, 48, 53) and 49 from 58 to
    // 298.
    EXPECT_EQ(seen.size() + 4 + rest, 60u);
}

TEST_F(StoreTest, VariableRecordsOfManyPages) {
    // The length also serves as the record's id, so each record can be found by its size.
    for (uint32_t len : {11u, 400u, 4080u, 4081u, 20000u}) {
        std::vector<uint8_t> r(len);
        // Each byte depends on its position and on the length, so pieces joined in the wrong order
        // or taken from another record would show.
        for (size_t i = 0; i < len; ++i) r[i] = static_cast<uint8_t>(i * 7 + len);
        r[0] = r[1] = 0;
        put32le(&r[2], len);
        ASSERT_EQ(store.rec_add_var(kNoteFile, r.data(), len), 0) << len;
    }
    // A keyed read of this file fills only the 11 fixed bytes; the whole record comes from
    // var_length and read_var.
    std::vector<uint8_t> fixed(11);
    uint32_t k = key(kNoteIdIndex, 20000);
    ASSERT_EQ(store.read_equal(kNoteIdIndex, &k, fixed.data()), 0);
    ASSERT_EQ(store.var_length(kNoteFile), 20000u);
    std::vector<uint8_t> whole(20000);
    ASSERT_EQ(store.read_var(kNoteFile, whole.data(), 20000), 0);
    EXPECT_EQ(whole[19999], static_cast<uint8_t>(19999 * 7 + 20000));
    // A buffer smaller than the record is refused rather than filled in part.
    EXPECT_EQ(store.read_var(kNoteFile, whole.data(), 100), kErrBadArgument);
    // Shrink it to one page, then grow another.
    std::vector<uint8_t> small(whole.begin(), whole.begin() + 50);
    // The shortened copy keeps the first 50 bytes and with them the id, as a rewrite may not
    // change the primary key.
    ASSERT_EQ(store.rec_rewrite_var(kNoteFile, small.data(), 50), 0);
    k = key(kNoteIdIndex, 400);
    ASSERT_EQ(store.read_equal(kNoteIdIndex, &k, fixed.data()), 0);
    std::vector<uint8_t> big(9000, 0x5a);
    // Puts the fixed part of record 400 in front of the new content, for the same reason.
    std::memcpy(big.data(), fixed.data(), 11);
    ASSERT_EQ(store.rec_rewrite_var(kNoteFile, big.data(), 9000), 0);
    ASSERT_EQ(store.set_close(note), 0);
    // Shrinking and growing change which pages belong to which record; the check goes over the
    // files for pages lost or used twice.
    CheckResult cr = check_set(mem, note);
    EXPECT_TRUE(cr.clean) << (cr.faults.empty() ? "" : cr.faults[0]);
    EXPECT_EQ(cr.records, 5);
    ASSERT_EQ(store.set_open(note), 0);
    k = key(kNoteIdIndex, 20000);
    ASSERT_EQ(store.read_equal(kNoteIdIndex, &k, fixed.data()), 0);
    EXPECT_EQ(store.var_length(kNoteFile), 50u);
    k = key(kNoteIdIndex, 400);
    ASSERT_EQ(store.read_equal(kNoteIdIndex, &k, fixed.data()), 0);
    ASSERT_EQ(store.var_length(kNoteFile), 9000u);
    ASSERT_EQ(store.read_var(kNoteFile, big.data(), 9000), 0);
    EXPECT_EQ(big[8999], 0x5a);
}

TEST_F(StoreTest, TransactionAllocatesConsecutiveIdsAndCommitsTogether) {
    ASSERT_EQ(add(2, 1, 10), 0);
    ASSERT_EQ(store.lock_on(), 0);
    uint32_t serial = 0, group = 0;
    // Read after lock_on, so no other copy can take the same numbers before the adds are
    // committed. The highest serial 2 and group 10 lead to serials 3, 4 and 5 in group 11.
    ASSERT_EQ(store.highest_key(kTaskSerialIndex, &serial), 0);
    ASSERT_EQ(store.highest_key(kTaskGroupIndex, &group), 0);
    for (uint32_t res = 1; res <= 3; ++res) ASSERT_EQ(add(serial + res, res, group + 1), 0);
    std::vector<uint8_t> n(30, 'x');
    n[0] = n[1] = 0;
    put32le(&n[2], 1);
    ASSERT_EQ(store.rec_add_var(kNoteFile, n.data(), 30), 0);
    // Another copy cannot read meanwhile: the sets are exclusively locked.
    RecordStore other(mem, StoreOptions{50, true});
    ASSERT_EQ(other.store_init(34, 34, 4), 0);
    EXPECT_EQ(other.set_open(tasks), kErrLockTimeout);
    ASSERT_EQ(store.lock_release(), 0);
    // The count is the first record plus the three from the transaction.
    EXPECT_EQ(store.record_count(kTasksFile), 4);
    ASSERT_EQ(other.set_open(tasks), 0);
    EXPECT_EQ(other.record_count(kTasksFile), 4);
    // Abandoning gives back exactly the state before.
    ASSERT_EQ(store.lock_on(), 0);
    ASSERT_EQ(add(100, 1), 0);
    ASSERT_EQ(add(101, 1), 0);
    // The first record 100 is not committed yet, but the transaction sees its own adds.
    EXPECT_EQ(add(100, 2), kErrDuplicateKey);
    ASSERT_EQ(store.lock_abandon(), 0);
    EXPECT_EQ(store.record_count(kTasksFile), 4);
    // Serials 100 and 101 also had resource 1, so they would show here if the index kept anything
    // of the abandoned adds.
    EXPECT_EQ(scan_set(1), (std::vector<uint32_t>{2, 3}));
}

TEST_F(StoreTest, ManyRecordsStayConsistentAgainstAModel) {
    // The fixed seed repeats the same 6000 steps, so a failure can be traced to its step.
    std::mt19937 rng(7);
    std::map<uint32_t, uint32_t> model;  // serial -> resource
    std::vector<uint8_t> buf(kTaskLen);
    for (int step = 0; step < 6000; ++step) {
        uint32_t s = 2 + rng() % 3000, res = rng() % 20;
        uint32_t k = key(kTaskSerialIndex, s);
        // Decides what the step does and, when the record is there, makes it current for the
        // delete or rewrite.
        int rc = store.read_equal(kTaskSerialIndex, &k, buf.data());
        if (rc == kNoRecord) {
            ASSERT_EQ(add(s, res, s % 7, s * 3), 0);
            model[s] = res;
        } else if (rng() % 2) {
            ASSERT_EQ(store.rec_delete(kTasksFile), 0);
            model.erase(s);
        } else {
            put32le(&buf[10], res);
            ASSERT_EQ(store.rec_rewrite(kTasksFile, buf.data()), 0);
            model[s] = res;
        }
    }
    EXPECT_EQ(store.record_count(kTasksFile), static_cast<int64_t>(model.size()));
    std::vector<uint32_t> want;
    for (auto& [s, r] : model)
        if (r == 4) want.push_back(s);
    // The map runs in serial order, so this also asks that records with the same resource come
    // back by serial, whatever the order in which they were added or moved there.
    EXPECT_EQ(scan_set(4), want);
    ASSERT_EQ(store.set_close(tasks), 0);
    CheckResult cr = check_set(mem, tasks);
    EXPECT_TRUE(cr.clean) << (cr.faults.empty() ? "" : cr.faults[0]);
    EXPECT_EQ(cr.records, static_cast<int64_t>(model.size()));
}

TEST_F(StoreTest, DisagreeingIndexIsRebuiltAndDamageIsReported) {
    for (uint32_t s = 2; s < 300; ++s) ASSERT_EQ(add(s, s % 5), 0);
    ASSERT_EQ(store.set_close(tasks), 0);
    // Copied after the close, when the index on disk is complete, and used below as the outdated
    // file.
    std::string idx = mem.contents("/cal/tasks.IDX");
    // An index page with a flipped byte: the next open rebuilds the index from the data.
    std::string bad = idx;
    // Changed in a copy, because idx must stay intact for the next step.
    bad[store_format::kPageSize * 2 + 100] ^= 0x40;
    mem.put("/cal/tasks.IDX", bad);
    ASSERT_EQ(store.set_open(tasks), 0);
    EXPECT_EQ(scan_set(3).size(), 60u);
    ASSERT_EQ(store.set_close(tasks), 0);
    EXPECT_TRUE(check_set(mem, tasks).clean);
    // An older index file copied back: out of date, rebuilt too.
    mem.put("/cal/tasks.IDX", idx);
    ASSERT_EQ(store.set_open(tasks), 0);
    EXPECT_EQ(store.record_count(kTasksFile), 298);
    ASSERT_EQ(store.set_close(tasks), 0);
    // A damaged data page: reported by open and by check, never dropped silently.
    std::string dat = mem.contents("/cal/tasks.DAT");
    dat[store_format::kPageSize * 3 + 500] ^= 1;
    mem.put("/cal/tasks.DAT", dat);
    // The damaged index forces a rebuild, which reads every data page and so meets the damaged one
    // at open. With a good index the open would succeed, as in the read-ahead test.
    mem.put("/cal/tasks.IDX", bad);
    EXPECT_EQ(store.set_open(tasks), kErrDamaged);
    EXPECT_EQ(store.detail2(), 3);
    CheckResult cr = check_set(mem, tasks);
    EXPECT_FALSE(cr.clean);
    ASSERT_FALSE(cr.faults.empty());
    EXPECT_NE(cr.faults[0].find("tasks.DAT: page 3"), std::string::npos) << cr.faults[0];
    // Repair: backup, quarantine, rebuild; afterwards clean and the other records kept.
    std::vector<std::string> log;
    // The log receives the repair's messages; the checks below look only at the files it leaves.
    ASSERT_EQ(repair_set(mem, tasks, log), 0);
    EXPECT_TRUE(mem.exists("/cal/tasks.DAT.bak"));
    EXPECT_NE(mem.contents("/cal/tasks.quarantine").find("tasks.DAT page 3"), std::string::npos);
    cr = check_set(mem, tasks);
    EXPECT_TRUE(cr.clean) << (cr.faults.empty() ? "" : cr.faults[0]);
    // Page 3 held serials 38 to 55, 18 records, and only those are given up.
    EXPECT_EQ(cr.records, 298 - 18);
    ASSERT_EQ(store.set_open(tasks), 0);
    EXPECT_EQ(store.record_count(kTasksFile), 298 - 18);
}

TEST_F(StoreTest, BadFilesGiveClearErrors) {
    // Frees the number kTasksFile, which the set in /other uses further down.
    ASSERT_EQ(store.set_close(tasks), 0);
    FileDef res = calendar_file_def(kResFile, "/cal");
    // A tasks file where the res file should be.
    mem.put("/cal/res.DAT", mem.contents("/cal/tasks.DAT"));
    mem.put("/cal/res.IDX", mem.contents("/cal/tasks.IDX"));
    EXPECT_EQ(store.set_open(res), kErrBadFormat);
    EXPECT_EQ(store.detail1(), kResFile);
    // Truncated and foreign files.
    mem.put("/cal/res.DAT", "hello");
    // Five bytes are too short for a page and count as damage, while the 8192 bytes below are long
    // enough but not in this format.
    EXPECT_EQ(store.set_open(res), kErrDamaged);
    mem.put("/cal/res.DAT", std::string(8192, 'z'));
    EXPECT_EQ(store.set_open(res), kErrBadFormat);
    mem.unlink("/cal/res.DAT");
    EXPECT_EQ(store.set_open(res), kErrIO);
    // For an I/O error the second detail carries the system's error number.
    EXPECT_EQ(store.detail2(), ENOENT);
    // Creating over an existing set is refused, so its records cannot be wiped by mistake.
    EXPECT_EQ(store.set_create(tasks), kErrExists);
    // A journal of another set is set aside, never applied.
    FileDef other = calendar_file_def(kTasksFile, "/other");
    ASSERT_EQ(store.set_create(other), 0);
    ASSERT_EQ(store.set_open(other), 0);
    ASSERT_EQ(add(2, 1), 0);
    ASSERT_EQ(store.set_close(other), 0);
    // Builds a journal page with the right magic and, at byte 16, an id that is not this set's.
    // The id is exactly 16 characters, so no closing zero is copied.
    std::string jnl(store_format::kPageSize, '\0');
    std::memcpy(jnl.data(), store_format::kJnlMagic, 8);
    std::memcpy(jnl.data() + 16, "someone-elses-id", 16);
    mem.put("/other/tasks.JNL", jnl);
    ASSERT_EQ(store.set_open(other), 0);
    EXPECT_FALSE(mem.exists("/other/tasks.JNL"));
    EXPECT_TRUE(mem.exists("/other/tasks.JNL.stray"));
    // The record added before is still there, so setting the journal aside left the data alone.
    EXPECT_EQ(store.record_count(kTasksFile), 1);
}

}  // namespace
}  // namespace varnola
