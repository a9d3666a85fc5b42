// Adding records as one batch, and indexes deep enough to split their internal nodes: every
// key is found by seek and by an ordered scan, against a model.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "platform/fault_file_io.h"
#include "platform/record_store.h"
#include "platform/record_store_format.h"
#include "platform/store_files.h"

namespace varnola {
namespace {

// Drives a record store on in-memory files and compares it with a second source of truth: another
// store filled by single adds, a dump taken before a failing batch, or a std::map. The helpers
// build records as raw little-endian bytes, so the offsets they write must agree with the key
// positions in the file definition. Checks through the store need the set open. Checks on the
// files themselves, by dump and by depth, come after the set is closed, and a test that goes on
// afterwards opens it again.
void put32le(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put64le(uint8_t* p, uint64_t v) {
    put32le(p, static_cast<uint32_t>(v));
    put32le(p + 4, static_cast<uint32_t>(v >> 32));
}

// The filler is the low byte of the serial, so serial 258 fills with 2 and a record mixed up with
// a neighbour shows in a dump comparison. Serial, resource and group then overwrite bytes 2, 10
// and 18 onward, four bytes each.
std::vector<uint8_t> task(uint32_t serial, uint32_t resource, uint32_t group) {
    std::vector<uint8_t> r(215, static_cast<uint8_t>(serial));
    r[0] = r[1] = 0;
    put32le(&r[2], serial);
    put32le(&r[10], resource);
    put32le(&r[18], group);
    return r;
}

std::vector<std::string> dump(FileIO& io, const FileDef& def) {
    std::vector<std::string> recs;
    int damaged = 0;
    EXPECT_EQ(dump_set(io, def, recs, &damaged), 0);
    EXPECT_EQ(damaged, 0);
    CheckResult cr = check_set(io, def);
    EXPECT_TRUE(cr.clean) << (cr.faults.empty() ? "" : cr.faults[0]);
    return recs;
}

// The serials of one index's scan from its first record.
std::vector<uint32_t> scan_order(RecordStore& st, int index) {
    // Any nonzero return ends the loop, so a scan that stops early shows up as a shorter list in
    // the caller's comparison.
    std::vector<uint32_t> out;
    std::vector<uint8_t> buf(215);
    for (int rc = st.read_first(index, buf.data()); rc == 0; rc = st.read_next(index, buf.data()))
        out.push_back(uint32_t{buf[2]} | buf[3] << 8 | buf[4] << 16 | uint32_t{buf[5]} << 24);
    return out;
}

// Starts each test with serials 2 to 49 stored, so a test can use 50 and up as new keys and
// anything below as a duplicate.
class BatchStore : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(st.store_init(34, 34, 4), 0);
        ASSERT_EQ(st.set_create(def), 0);
        ASSERT_EQ(st.set_open(def), 0);
        for (uint32_t s = 2; s < 50; ++s)
            ASSERT_EQ(st.rec_add(kTasksFile, task(s, s % 5, s).data()), 0);
    }
    // The batch entries only point into recs, which must stay alive and unresized until the call
    // returns. On a duplicate key, failed receives the zero-based position of the refused record.
    int batch(const std::vector<std::vector<uint8_t>>& recs, size_t* failed) {
        std::vector<RecordStore::BatchRecord> b;
        for (auto& r : recs) b.push_back({r.data(), static_cast<uint32_t>(r.size())});
        return st.rec_add_batch(kTasksFile, b.data(), b.size(), failed);
    }
    // Declared before st, which is built on it: members are constructed in this order and
    // destroyed in reverse.
    MemFileIO mem;
    RecordStore st{mem, StoreOptions{2000, false}};
    FileDef def = calendar_file_def(kTasksFile, "/cal");
};

TEST_F(BatchStore, ABatchStoresWhatSingleAddsStore) {
    MemFileIO mem2;
    RecordStore one(mem2, StoreOptions{2000, false});
    ASSERT_EQ(one.store_init(34, 34, 4), 0);
    ASSERT_EQ(one.set_create(def), 0);
    ASSERT_EQ(one.set_open(def), 0);
    for (uint32_t s = 2; s < 50; ++s)
        ASSERT_EQ(one.rec_add(kTasksFile, task(s, s % 5, s).data()), 0);
    // Serials out of order, Resources and groups mixed: every index gets keys in the middle.
    std::mt19937 rng(7);
    std::vector<std::vector<uint8_t>> recs;
    std::vector<uint32_t> serials;
    for (uint32_t s = 50; s < 6000; ++s) serials.push_back(s);
    std::shuffle(serials.begin(), serials.end(), rng);
    // The two rng calls may be evaluated in either order, which does no harm because both stores
    // are fed from this one list.
    for (uint32_t s : serials) recs.push_back(task(s, rng() % 40, rng() % 300));
    size_t failed = 99;
    ASSERT_EQ(batch(recs, &failed), 0);
    for (auto& r : recs) ASSERT_EQ(one.rec_add(kTasksFile, r.data()), 0);
    EXPECT_EQ(st.record_count(kTasksFile), one.record_count(kTasksFile));
    for (int ix = kTaskSerialIndex; ix <= kTaskStartIndex; ++ix)
        EXPECT_EQ(scan_order(st, ix), scan_order(one, ix)) << "index " << ix;
    st.set_close(def);
    one.set_close(def);
    EXPECT_EQ(dump(mem, def), dump(mem2, def));
}

TEST_F(BatchStore, AUniqueKeyTakenTwiceFailsTheWholeBatch) {
    struct Case {
        const char* what;
        std::vector<uint32_t> serials;
        size_t failed;
    };
    const Case cases[] = {
        {"already stored", {100, 101, 30, 102}, 2},
        {"twice in the batch", {100, 101, 102, 101, 103}, 3},
        {"twice, first at the end", {100, 200, 300, 200}, 3},
    };
    // One snapshot serves all six passes below, since each pass must leave the set exactly as it
    // found it.
    const std::vector<std::string> before = [&] {
        st.set_close(def);
        auto d = dump(mem, def);
        st.set_open(def);
        return d;
    }();
    for (const Case& c : cases) {
        for (bool in_lock : {false, true}) {
            std::vector<std::vector<uint8_t>> recs;
            for (uint32_t s : c.serials) recs.push_back(task(s, 3, s));
            size_t failed = 99;
            if (in_lock) ASSERT_EQ(st.lock_on(), 0);
            EXPECT_EQ(batch(recs, &failed), kErrDuplicateKey) << c.what;
            EXPECT_EQ(st.detail2(), kTaskSerialIndex) << c.what;
            // The later copy is the one reported: in 100, 101, 102, 101, 103 the second 101 sits
            // at position 3.
            EXPECT_EQ(failed, c.failed) << c.what;
            if (in_lock) {
                // The failed batch left nothing in the transaction: what follows commits alone.
                ASSERT_EQ(st.rec_add(kTasksFile, task(999, 1, 1).data()), 0);
                ASSERT_EQ(st.lock_release(), 0);
                std::vector<uint8_t> buf(215);
                uint8_t k[4];
                put32le(k, 999);
                st.key_to_order(kTaskSerialIndex, k);
                // The read makes 999 the current record, which the delete then removes. Without
                // that the dump below would hold one record more than the snapshot.
                ASSERT_EQ(st.read_equal(kTaskSerialIndex, k, buf.data()), 0);
                ASSERT_EQ(st.rec_delete(kTasksFile), 0);
            }
            st.set_close(def);
            EXPECT_EQ(dump(mem, def), before) << c.what << (in_lock ? " in a transaction" : "");
            ASSERT_EQ(st.set_open(def), 0);
        }
    }
}

// A set with one wide secondary key (8 bytes, plus the 8-byte primary key in each entry) so
// that a few tens of thousands of records need an index three levels deep.
FileDef wide_def() {
    FileDef d;
    d.path = "/cal/wide";
    d.number = kTasksFile;
    d.record_length = 16;
    d.indexes = {{kTaskSerialIndex, {0, 8, KeyOrder::Number}, false},
                 {kTaskResourceIndex, {8, 8, KeyOrder::Bytes}, true}};
    return d;
}

// Depth of index slot ix, read from the file itself.
int depth(MemFileIO& mem, const FileDef& d, int ix) {
    // Follows one path down from the root, whose page number is a four-byte field in the header
    // page: slot 1 is at bytes 100 to 103. The slot is the position in the definition's index
    // list, not the index constant. A root that is not internal gives 1.
    std::string idx = mem.contents(d.path + ".IDX");
    auto page = [&](uint32_t no) {
        return reinterpret_cast<const uint8_t*>(idx.data()) + size_t{no} * store_format::kPageSize;
    };
    const uint8_t* h = page(0);
    uint32_t pg = h[96 + 4 * ix] | h[97 + 4 * ix] << 8 | h[98 + 4 * ix] << 16 |
                  uint32_t(h[99 + 4 * ix]) << 24;
    int levels = 1;
    while (page(pg)[0] == store_format::kInternal) {
        const uint8_t* p = page(pg);
        pg = p[4] | p[5] << 8 | p[6] << 16 | uint32_t(p[7]) << 24;
        ++levels;
    }
    return levels;
}

std::vector<uint8_t> wide(uint64_t pk, uint64_t key) {
    std::vector<uint8_t> r(16);
    put64le(r.data(), pk);
    put64le(r.data() + 8, key);
    return r;
}

TEST(StoreDeepIndex, InternalNodesSplitAndEveryKeyIsFound) {
    MemFileIO mem;
    FileDef d = wide_def();
    RecordStore st(mem, StoreOptions{2000, false});
    ASSERT_EQ(st.store_init(34, 34, 4), 0);
    ASSERT_EQ(st.set_create(d), 0);
    ASSERT_EQ(st.set_open(d), 0);
    std::mt19937_64 rng(11);
    std::map<std::string, uint64_t> model;  // secondary entry (key bytes, then pk) -> pk
    std::set<uint64_t> pks;
    // String comparison must reproduce the index order. The key keeps its stored little-endian
    // bytes, so 256 (00 01) sorts before 1 (01 00). The primary key is appended high byte first,
    // so equal keys sort by its numeric value.
    auto entry = [](uint64_t pk, uint64_t key) {
        std::string e(reinterpret_cast<const char*>(&key), 8);  // byte order: as stored
        for (int i = 7; i >= 0; --i) e.push_back(static_cast<char>(pk >> (8 * i)));
        return e;
    };
    // Single adds in random order, then batches: both insert paths split internal nodes.
    for (int round = 0; round < 12; ++round) {
        ASSERT_EQ(st.lock_on(), 0);
        std::vector<std::vector<uint8_t>> recs;
        for (int i = 0; i < 6000; ++i) {
            uint64_t pk;
            // Draws again until the primary key is new, because that index refuses duplicates. It
            // also keeps model entries distinct, so the model ends with 12 * 6000 = 72000 of them.
            do pk = rng() >> 8;
            while (!pks.insert(pk).second);
            uint64_t key = rng() % 5000;  // duplicates of the wide key
            model[entry(pk, key)] = pk;
            recs.push_back(wide(pk, key));
        }
        if (round % 2 == 0) {
            for (auto& r : recs) ASSERT_EQ(st.rec_add(kTasksFile, r.data()), 0);
        } else {
            std::vector<RecordStore::BatchRecord> b;
            for (auto& r : recs) b.push_back({r.data(), 16});
            ASSERT_EQ(st.rec_add_batch(kTasksFile, b.data(), b.size()), 0);
        }
        ASSERT_EQ(st.lock_release(), 0);
    }
    ASSERT_EQ(st.set_close(d), 0);
    // Three levels means there is an internal node below the root, which a tree with a single
    // internal node cannot have.
    ASSERT_GE(depth(mem, d, 1), 3) << "the fixture must split internal nodes";
    CheckResult cr = check_set(mem, d);
    EXPECT_TRUE(cr.clean) << (cr.faults.empty() ? "" : cr.faults[0]);

    ASSERT_EQ(st.set_open(d), 0);
    // The ordered scan of the wide index against the model.
    std::vector<uint8_t> buf(16);
    auto it = model.begin();
    size_t seen = 0;
    for (int rc = st.read_first(kTaskResourceIndex, buf.data()); rc == 0;
         rc = st.read_next(kTaskResourceIndex, buf.data()), ++it, ++seen) {
        ASSERT_NE(it, model.end());
        uint64_t pk = 0;
        std::memcpy(&pk, buf.data(), 8);
        ASSERT_EQ(pk, it->second) << "at " << seen;
    }
    // Catches a scan that ends early, which the comparisons inside the loop would not notice.
    EXPECT_EQ(seen, model.size());
    // Every key by seek, in the primary index and in the wide one.
    for (const auto& [e, pk] : model) {
        uint8_t k[8];
        put64le(k, pk);
        ASSERT_EQ(st.key_to_order(kTaskSerialIndex, k), 0);
        ASSERT_EQ(st.read_equal(kTaskSerialIndex, k, buf.data()), 0) << pk;
        std::vector<uint8_t> first(16);
        // Uses the key bytes of the record just read, with no conversion since this index orders
        // plain bytes. About 14 records share each key, so the first of them may be a different
        // record and only the key is compared.
        ASSERT_EQ(st.read_set_first(kTaskResourceIndex, buf.data() + 8, first.data(), 8), 0);
        ASSERT_EQ(std::memcmp(first.data() + 8, buf.data() + 8, 8), 0);
    }
    st.set_close(d);
}

}  // namespace
}  // namespace varnola
