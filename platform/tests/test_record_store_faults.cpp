// Every failure a disk or a dying process can produce, at every point of a transaction:
// afterwards the set opens clean and holds the state before or after it.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>

#include "platform/fault_file_io.h"
#include "platform/record_store.h"
#include "platform/record_store_format.h"
#include "platform/store_files.h"

namespace varnola {
namespace {

void put32le(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> task(uint32_t serial, uint32_t resource, uint8_t fill) {
    std::vector<uint8_t> r(215, fill);
    r[0] = r[1] = 0;
    put32le(&r[2], serial);
    put32le(&r[10], resource);
    return r;
}

std::set<std::string> contents(FileIO& io, const FileDef& def) {
    std::vector<std::string> recs;
    int damaged = 0;
    EXPECT_EQ(dump_set(io, def, recs, &damaged), 0);
    EXPECT_EQ(damaged, 0);
    return {recs.begin(), recs.end()};
}

// The change under test: three adds, a rewrite and a delete in one transaction, so that
// the journal covers existing pages and the files grow.
int change(RecordStore& st) {
    int rc = st.lock_on();
    if (rc) return rc;
    for (uint32_t s = 500; s < 503 && rc == 0; ++s) {
        auto r = task(s, 1, 0xAB);
        rc = st.rec_add(kTasksFile, r.data());
    }
    std::vector<uint8_t> buf(215);
    uint8_t k[4];
    put32le(k, 40);
    if (rc == 0) rc = st.key_to_order(kTaskSerialIndex, k);
    if (rc == 0) rc = st.read_equal(kTaskSerialIndex, k, buf.data());
    if (rc == 0) {
        put32le(&buf[10], 77);
        rc = st.rec_rewrite(kTasksFile, buf.data());
    }
    put32le(k, 41);
    st.key_to_order(kTaskSerialIndex, k);
    if (rc == 0) rc = st.read_equal(kTaskSerialIndex, k, buf.data());
    if (rc == 0) rc = st.rec_delete(kTasksFile);
    if (rc) {
        st.lock_abandon();
        return rc;
    }
    return st.lock_release();
}

// A batch add of many records (new data and index pages, leaf splits) and a single add in
// the same transaction.
int batch_change(RecordStore& st) {
    int rc = st.lock_on();
    if (rc) return rc;
    std::vector<std::vector<uint8_t>> recs;
    for (uint32_t s = 1000; s < 1400; ++s) recs.push_back(task(s, s % 7, 0xCD));
    std::vector<RecordStore::BatchRecord> b;
    for (auto& r : recs) b.push_back({r.data(), 215});
    rc = st.rec_add_batch(kTasksFile, b.data(), b.size());
    if (rc == 0) rc = st.rec_add(kTasksFile, task(450, 3, 0xEF).data());
    if (rc) {
        st.lock_abandon();
        return rc;
    }
    return st.lock_release();
}

using Change = int (*)(RecordStore&);

struct Fixture {
    MemFileIO mem;
    FileDef def = calendar_file_def(kTasksFile, "/cal");
    std::set<std::string> before, after;

    // A set of another definition, filled by `fill`.
    Fixture(const FileDef& d, void (*fill)(RecordStore&)) : def(d) {
        RecordStore st(mem, StoreOptions{2000, false});
        st.store_init(34, 34, 4);
        EXPECT_EQ(st.set_create(def), 0);
        EXPECT_EQ(st.set_open(def), 0);
        fill(st);
        EXPECT_EQ(st.set_close(def), 0);
        before = contents(mem, def);
    }
    Fixture() {
        RecordStore st(mem);
        st.store_init(34, 34, 4);
        EXPECT_EQ(st.set_create(def), 0);
        EXPECT_EQ(st.set_open(def), 0);
        // Enough records for several data and index pages.
        for (uint32_t s = 2; s < 400; ++s) {
            auto r = task(s, s % 9, static_cast<uint8_t>(s));
            EXPECT_EQ(st.rec_add(kTasksFile, r.data()), 0);
        }
        EXPECT_EQ(st.set_close(def), 0);
        before = contents(mem, def);
    }
};

enum class Aftermath { PowerLoss, Killed };

// A commit that leaves the records as they were: afterwards the set's journal file exists,
// emptied, and its name is known to be durable, so the next commit reuses it unsynced.
int warm_up(RecordStore& st) {
    int rc = st.lock_on();
    if (rc) return rc;
    auto r = task(900, 1, 0);
    rc = st.rec_add(kTasksFile, r.data());
    if (rc == 0) rc = st.rec_delete(kTasksFile);
    if (rc) {
        st.lock_abandon();
        return rc;
    }
    return st.lock_release();
}

// Runs the change with the nth call of `kinds` failing (after a warm-up commit when `warm`);
// returns false once no call failed.
bool run_case(int n, int err, unsigned kinds, bool sticky, Aftermath how, const Fixture& base,
              const std::set<std::string>& after, bool warm = false, Change what = change) {
    Fixture f = base;  // shares nothing mutable: MemFileIO copies hold their own files below
    MemFileIO mem;
    for (const auto& name : f.mem.names()) mem.put(name, f.mem.contents(name));
    FaultFileIO faulty(mem);
    faulty.fail_nth(warm ? 0 : n, err, kinds, sticky);
    int rc;
    {
        RecordStore st(faulty);
        st.store_init(34, 34, 4);
        rc = st.set_open(base.def);
        if (rc == 0 && warm) {
            EXPECT_EQ(warm_up(st), 0);
            faulty.fail_nth(n, err, kinds, sticky);
        }
        if (rc == 0) {
            rc = what(st);
            int c = st.set_close(base.def);
            if (rc == 0) rc = c;
        }
        if (rc) {
            EXPECT_NE(st.detail1(), -1);
        }
    }
    bool fired = faulty.fired();
    std::mt19937 rng(static_cast<unsigned>(n * 31 + err));
    if (how == Aftermath::PowerLoss)
        mem.crash(rng);
    else
        mem.close_all();
    std::string label = "n=" + std::to_string(n) + " err=" + std::to_string(err) +
                        " kinds=" + std::to_string(kinds) + (sticky ? " sticky" : "") +
                        (how == Aftermath::PowerLoss ? " power loss" : " killed") +
                        (warm ? " after a warm-up commit" : "");
    RecordStore again(mem);
    again.store_init(34, 34, 4);
    EXPECT_EQ(again.set_open(base.def), 0) << label;
    again.set_close(base.def);
    CheckResult cr = check_set(mem, base.def);
    EXPECT_TRUE(cr.clean) << label << ": " << (cr.faults.empty() ? "" : cr.faults[0]);
    auto now = contents(mem, base.def);
    if (rc == 0)
        EXPECT_TRUE(now == after) << label << ": reported done but not there";
    else
        EXPECT_TRUE(now == base.before || now == after) << label << ": neither before nor after";
    return fired;
}

TEST(StoreFaults, EveryFailingCallLeavesBeforeOrAfter) {
    Fixture base;
    std::set<std::string> after;
    {
        MemFileIO mem;
        for (const auto& name : base.mem.names()) mem.put(name, base.mem.contents(name));
        RecordStore st(mem);
        st.store_init(34, 34, 4);
        ASSERT_EQ(st.set_open(base.def), 0);
        ASSERT_EQ(change(st), 0);
        st.set_close(base.def);
        after = contents(mem, base.def);
    }
    ASSERT_NE(after, base.before);
    struct Mode {
        unsigned kinds;
        int err;
        bool sticky;
    };
    const Mode modes[] = {
        {FaultFileIO::kRead, EIO, false},    {FaultFileIO::kWrite, EIO, false},
        {FaultFileIO::kWrite, ENOSPC, false}, {FaultFileIO::kSync, EIO, false},
        {FaultFileIO::kAll, EIO, true},  // the process dies at that call
    };
    for (const Mode& m : modes) {
        for (Aftermath how : {Aftermath::Killed, Aftermath::PowerLoss}) {
            for (bool warm : {false, true}) {
                int n = 1;
                while (run_case(n, m.err, m.kinds, m.sticky, how, base, after, warm)) {
                    ++n;
                    ASSERT_LT(n, 2000);
                }
                EXPECT_GT(n, 1);
            }
        }
    }
}

// The same sweep over a batch add: every failing call, a killed process or a power loss
// leaves the records and every index as before or after the whole batch.
TEST(StoreFaults, ABatchAddIsAllOrNothingAtEveryFailingCall) {
    Fixture base;
    std::set<std::string> after;
    {
        MemFileIO mem;
        for (const auto& name : base.mem.names()) mem.put(name, base.mem.contents(name));
        RecordStore st(mem);
        st.store_init(34, 34, 4);
        ASSERT_EQ(st.set_open(base.def), 0);
        ASSERT_EQ(batch_change(st), 0);
        st.set_close(base.def);
        after = contents(mem, base.def);
    }
    ASSERT_EQ(after.size(), base.before.size() + 401);
    struct Mode {
        unsigned kinds;
        int err;
        bool sticky;
        Aftermath how;
    };
    const Mode modes[] = {
        {FaultFileIO::kWrite, EIO, false, Aftermath::PowerLoss},
        {FaultFileIO::kSync, EIO, false, Aftermath::PowerLoss},
        {FaultFileIO::kAll, EIO, true, Aftermath::Killed},
        {FaultFileIO::kAll, EIO, true, Aftermath::PowerLoss},
    };
    for (const Mode& m : modes) {
        int n = 1;
        while (run_case(n, m.err, m.kinds, m.sticky, m.how, base, after, true, batch_change)) {
            ++n;
            ASSERT_LT(n, 2000);
        }
        EXPECT_GT(n, 1);
    }
}

// A set whose one index has a 32-byte derived key (40-byte entries with the primary key),
// so that a few thousand records fill an internal node.
void wide_derived_key(const uint8_t* rec, uint8_t* key) {
    for (int copy = 0; copy < 4; ++copy)
        for (int i = 0; i < 8; ++i) key[copy * 8 + i] = rec[15 - i];  // big-endian: in order
}

FileDef wide_def() {
    FileDef d;
    d.path = "/cal/wide";
    d.number = kTasksFile;
    d.record_length = 16;
    d.indexes = {{kTaskSerialIndex, {0, 8, KeyOrder::Number}, false}};
    d.derived_key = wide_derived_key;
    d.derived_length = 32;
    return d;
}

std::vector<uint8_t> wide_record(uint64_t pk, uint64_t key) {
    std::vector<uint8_t> r(16);
    for (int i = 0; i < 8; ++i) {
        r[i] = static_cast<uint8_t>(pk >> (8 * i));
        r[8 + i] = static_cast<uint8_t>(key >> (8 * i));
    }
    return r;
}

// Internal pages of the index file (its levels above the leaves).
int internal_pages(MemFileIO& mem, const std::string& idx_path) {
    std::string idx = mem.contents(idx_path);
    int n = 0;
    for (size_t at = store_format::kPageSize; at < idx.size(); at += store_format::kPageSize)
        n += static_cast<uint8_t>(idx[at]) == store_format::kInternal;
    return n;
}

// How many records the fixture holds: the root of the derived index is full, so the next
// hundred records split it and grow the tree by a level.
constexpr uint64_t kWideRecords = 92 * 91;
constexpr uint64_t kWideAdded = 100;

void fill_wide(RecordStore& st) {
    EXPECT_EQ(st.lock_on(), 0);
    for (uint64_t i = 0; i < kWideRecords; ++i) {
        auto r = wide_record(i + 1, i * 2);
        EXPECT_EQ(st.rec_add(kTasksFile, r.data()), 0);
    }
    EXPECT_EQ(st.lock_release(), 0);
}

// Keys that go between the existing ones, one by one, and at the end.
int split_change(RecordStore& st) {
    int rc = st.lock_on();
    if (rc) return rc;
    for (uint64_t i = 0; i < kWideAdded && rc == 0; ++i) {
        uint64_t key = i % 2 ? kWideRecords * 2 + i : i * 7 * 2 + 1;
        auto r = wide_record(kWideRecords + 1 + i, key);
        rc = st.rec_add(kTasksFile, r.data());
    }
    if (rc) {
        st.lock_abandon();
        return rc;
    }
    return st.lock_release();
}

// The kill and power-loss sweeps over a change that splits a full internal node of an
// index (the root, which grows the tree by a level) as well as leaves.
TEST(StoreFaults, AnInternalNodeSplitIsBeforeOrAfterAtEveryFailingCall) {
    Fixture base(wide_def(), fill_wide);
    const std::string idx = base.def.path + ".IDX";
    const int internal_before = internal_pages(base.mem, idx);
    std::set<std::string> after;
    {
        MemFileIO mem;
        for (const auto& name : base.mem.names()) mem.put(name, base.mem.contents(name));
        RecordStore st(mem);
        st.store_init(34, 34, 4);
        ASSERT_EQ(st.set_open(base.def), 0);
        ASSERT_EQ(split_change(st), 0);
        st.set_close(base.def);
        after = contents(mem, base.def);
        // The change really splits internal nodes: the root and the new level above it.
        ASSERT_GE(internal_pages(mem, idx), internal_before + 2);
    }
    ASSERT_EQ(after.size(), base.before.size() + kWideAdded);
    struct Mode {
        unsigned kinds;
        int err;
        bool sticky;
        Aftermath how;
    };
    const Mode modes[] = {
        {FaultFileIO::kWrite, EIO, false, Aftermath::PowerLoss},
        {FaultFileIO::kSync, EIO, false, Aftermath::Killed},
        {FaultFileIO::kAll, EIO, true, Aftermath::Killed},
        {FaultFileIO::kAll, EIO, true, Aftermath::PowerLoss},
    };
    for (const Mode& m : modes) {
        int n = 1;
        while (run_case(n, m.err, m.kinds, m.sticky, m.how, base, after, true, split_change)) {
            ++n;
            ASSERT_LT(n, 2000);
        }
        EXPECT_GT(n, 1);
    }
}

// The journal file is rewritten in place. A power loss may keep the new header but not all
// of the entries after it, so that an entry of an older commit, with a good checksum of its
// own, sits where a new one should: such a journal is not this commit's and is never applied.
TEST(StoreFaults, EntriesOfAnOlderJournalLeftInPlaceAreNeverApplied) {
    Fixture base;
    MemFileIO& mem = base.mem;
    const std::string jnl = "/cal/tasks.JNL";
    {
        // A long journal: every record rewritten in one transaction.
        RecordStore st(mem);
        st.store_init(34, 34, 4);
        ASSERT_EQ(st.set_open(base.def), 0);
        ASSERT_EQ(st.lock_on(), 0);
        std::vector<uint8_t> buf(215);
        for (uint32_t s = 2; s < 400; ++s) {
            uint8_t k[4];
            put32le(k, s);
            st.key_to_order(kTaskSerialIndex, k);
            ASSERT_EQ(st.read_equal(kTaskSerialIndex, k, buf.data()), 0);
            buf[100] ^= 0x5A;
            ASSERT_EQ(st.rec_rewrite(kTasksFile, buf.data()), 0);
        }
        ASSERT_EQ(st.lock_release(), 0);
        ASSERT_EQ(st.set_close(base.def), 0);
    }
    const auto after_first = contents(mem, base.def);
    const std::string older = mem.contents(jnl);
    // An entry of it that holds a data page's earlier image.
    size_t stale = 0;
    for (size_t at = 4096; at + 4112 <= older.size() && !stale; at += 4112)
        if (older[at] == 0 && older[at + 4] != 0) stale = at;
    ASSERT_NE(stale, 0u);
    {
        // The next commit dies once its journal is written, before any page of the set.
        FaultFileIO faulty(mem);
        RecordStore st(faulty);
        st.store_init(34, 34, 4);
        ASSERT_EQ(st.set_open(base.def), 0);
        faulty.fail_nth(2, EIO, FaultFileIO::kWrite, true);
        auto r = task(700, 1, 1);
        EXPECT_NE(st.rec_add(kTasksFile, r.data()), 0);
    }
    mem.close_all();
    std::string hot = mem.contents(jnl);
    ASSERT_EQ(hot.compare(0, 8, "VARNJNL1"), 0);
    ASSERT_EQ(hot.size(), older.size());
    hot.replace(4096, 4112, older, stale, 4112);
    mem.put(jnl, hot);
    RecordStore again(mem);
    again.store_init(34, 34, 4);
    ASSERT_EQ(again.set_open(base.def), 0);
    ASSERT_EQ(again.set_close(base.def), 0);
    CheckResult cr = check_set(mem, base.def);
    EXPECT_TRUE(cr.clean) << (cr.faults.empty() ? "" : cr.faults[0]);
    EXPECT_TRUE(contents(mem, base.def) == after_first);
}

TEST(StoreFaults, PowerLossTearsUnsyncedWritesOfLaterCommits) {
    // Commits run without a journal sync of their own ever being lost; a power loss at
    // random moments of a long run of commits still leaves a clean set.
    for (unsigned seed = 1; seed <= 30; ++seed) {
        Fixture base;
        MemFileIO& mem = base.mem;
        std::mt19937 rng(seed);
        FaultFileIO faulty(mem);
        faulty.fail_nth(static_cast<int>(5 + rng() % 200), EIO, FaultFileIO::kAll, true);
        std::set<uint32_t> done;
        {
            RecordStore st(faulty);
            st.store_init(34, 34, 4);
            ASSERT_EQ(st.set_open(base.def), 0);
            for (uint32_t s = 1000; s < 1100; ++s) {
                auto r = task(s, s % 4, 1);
                if (st.rec_add(kTasksFile, r.data()) != 0) break;
                done.insert(s);
            }
        }
        mem.crash(rng);
        RecordStore again(mem);
        again.store_init(34, 34, 4);
        ASSERT_EQ(again.set_open(base.def), 0) << seed;
        // Every add but possibly the last reported one survives (its journal removal may
        // not have reached the directory).
        int64_t count = again.record_count(kTasksFile);
        EXPECT_GE(count, static_cast<int64_t>(398 + done.size()) - 1) << seed;
        EXPECT_LE(count, static_cast<int64_t>(398 + done.size()) + 1) << seed;
        again.set_close(base.def);
        CheckResult cr = check_set(mem, base.def);
        EXPECT_TRUE(cr.clean) << seed << ": " << (cr.faults.empty() ? "" : cr.faults[0]);
    }
}

}  // namespace
}  // namespace varnola
