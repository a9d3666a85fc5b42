// Where a commit stands: once both files are synced every page its journal lists holds its
// new contents, and the change is kept whatever becomes of the journal's invalidation;
// before that point the journal puts the set back. A journal whose listed pages are only
// partly in place, or whose headers belong to another state of the files, is never taken
// for a finished commit.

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

using store_format::kJournalEntry;
using store_format::kPageSize;

void put32le(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32le(const char* p) {
    auto* u = reinterpret_cast<const uint8_t*>(p);
    return uint32_t{u[0]} | uint32_t{u[1]} << 8 | uint32_t{u[2]} << 16 | uint32_t{u[3]} << 24;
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

int rewrite(RecordStore& st, uint32_t serial, uint32_t resource) {
    std::vector<uint8_t> buf(215);
    uint8_t k[4];
    put32le(k, serial);
    int rc = st.key_to_order(kTaskSerialIndex, k);
    if (rc == 0) rc = st.read_equal(kTaskSerialIndex, k, buf.data());
    put32le(&buf[10], resource);
    if (rc == 0) rc = st.rec_rewrite(kTasksFile, buf.data());
    return rc;
}

// Forty adds (the data file grows), a rewrite and a delete, in one transaction.
int grow_change(RecordStore& st) {
    int rc = st.lock_on();
    for (uint32_t s = 500; s < 540 && rc == 0; ++s)
        rc = st.rec_add(kTasksFile, task(s, 1, 0xAB).data());
    if (rc == 0) rc = rewrite(st, 40, 77);
    uint8_t k[4];
    put32le(k, 41);
    st.key_to_order(kTaskSerialIndex, k);
    std::vector<uint8_t> buf(215);
    if (rc == 0) rc = st.read_equal(kTaskSerialIndex, k, buf.data());
    if (rc == 0) rc = st.rec_delete(kTasksFile);
    if (rc) {
        st.lock_abandon();
        return rc;
    }
    return st.lock_release();
}

// A record on a page of its own rewritten and rewritten back: the page is written by the
// commit with the very bytes it had. One add elsewhere makes the change.
int back_and_forth_change(RecordStore& st) {
    int rc = st.lock_on();
    if (rc == 0) rc = rewrite(st, 3, 55);
    if (rc == 0) rc = rewrite(st, 3, 3 % 9);
    if (rc == 0) rc = st.rec_add(kTasksFile, task(600, 2, 0x11).data());
    if (rc) {
        st.lock_abandon();
        return rc;
    }
    return st.lock_release();
}

using Change = int (*)(RecordStore&);

// A set of 398 records over many data and index pages, its state after `what` (committed
// with syncs on) and the journal that commit wrote, as it was before its magic was zeroed.
struct Committed {
    MemFileIO mem;
    FileDef def = calendar_file_def(kTasksFile, "/cal");
    std::string jnl_path = "/cal/tasks.JNL";
    std::set<std::string> before, after;
    std::string dat_before, idx_before, journal;

    explicit Committed(Change what) {
        RecordStore st(mem);
        st.store_init(34, 34, 4);
        EXPECT_EQ(st.set_create(def), 0);
        EXPECT_EQ(st.set_open(def), 0);
        for (uint32_t s = 2; s < 400; ++s)
            EXPECT_EQ(st.rec_add(kTasksFile, task(s, s % 9, static_cast<uint8_t>(s)).data()), 0);
        EXPECT_EQ(st.set_close(def), 0);
        before = contents(mem, def);
        dat_before = mem.contents("/cal/tasks.DAT");
        idx_before = mem.contents("/cal/tasks.IDX");
        RecordStore w(mem);
        w.store_init(34, 34, 4);
        EXPECT_EQ(w.set_open(def), 0);
        EXPECT_EQ(what(w), 0);
        EXPECT_EQ(w.set_close(def), 0);
        after = contents(mem, def);
        journal = mem.contents(jnl_path);
        EXPECT_EQ(journal.compare(0, 8, std::string(8, '\0')), 0);
        journal.replace(0, 8, "VARNJNL1");
    }

    // The journal as a power loss leaves it when the zeroed magic never reached the disk.
    void lose_invalidation() { mem.put(jnl_path, journal); }

    // The page list of the journal: (file, page) of every page the commit wrote.
    std::vector<std::pair<uint32_t, uint32_t>> listed() const {
        const uint32_t entries = get32le(journal.data() + 40);
        const uint32_t count = get32le(journal.data() + store_format::kJournalListCount);
        std::vector<std::pair<uint32_t, uint32_t>> out;
        size_t at = kPageSize + size_t{entries} * kJournalEntry;
        for (uint32_t i = 0; i < count; ++i, at += store_format::kJournalListEntry)
            out.emplace_back(get32le(journal.data() + at), get32le(journal.data() + at + 4));
        return out;
    }

    std::string file(uint32_t which) const {
        return which == 0 ? "/cal/tasks.DAT" : "/cal/tasks.IDX";
    }

    // Puts back the page as it was before the commit (the page must have existed).
    void set_back(uint32_t which, uint32_t page) {
        const std::string& old = which == 0 ? dat_before : idx_before;
        std::string now = mem.contents(file(which));
        now.replace(size_t{page} * kPageSize, kPageSize, old, size_t{page} * kPageSize, kPageSize);
        mem.put(file(which), now);
    }

    // Opens the set (which looks at the journal) and checks it; the records found.
    std::set<std::string> reopen(const std::string& label) {
        RecordStore again(mem);
        again.store_init(34, 34, 4);
        EXPECT_EQ(again.set_open(def), 0) << label;
        again.set_close(def);
        CheckResult cr = check_set(mem, def);
        EXPECT_TRUE(cr.clean) << label << ": " << (cr.faults.empty() ? "" : cr.faults[0]);
        EXPECT_TRUE(cr.set_aside.empty()) << label << ": a journal of ours set aside";
        return contents(mem, def);
    }
};

// The first page other than the header that the commit rewrote in `which` (-1: none).
int64_t first_old_page(const Committed& c, uint32_t which) {
    const size_t old_pages = (which == 0 ? c.dat_before : c.idx_before).size() / kPageSize;
    for (auto [f, pg] : c.listed())
        if (f == which && pg != 0 && pg < old_pages) return pg;
    return -1;
}

struct ChangeCase {
    const char* name;
    Change what;
};
const ChangeCase kChanges[] = {
    {"adds that grow the file, a rewrite and a delete", grow_change},
    {"a page written back with its old bytes beside an add", back_and_forth_change},
};

TEST(CommitPoint, AFinishedCommitWhoseInvalidationIsLostStands) {
    for (const ChangeCase& cc : kChanges) {
        Committed c(cc.what);
        ASSERT_NE(c.after, c.before) << cc.name;
        c.lose_invalidation();
        // check reads the journal as a finished change, not as one to roll back.
        CheckResult cr = check_set(c.mem, c.def);
        ASSERT_EQ(cr.faults.size(), 1u) << cc.name;
        EXPECT_NE(cr.faults[0].find("a change that finished"), std::string::npos) << cr.faults[0];
        std::mt19937 rng(7);
        c.mem.crash(rng);
        EXPECT_TRUE(c.reopen(cc.name) == c.after) << cc.name << ": a finished commit rolled back";
        // The journal file stays for the next commit, invalidated.
        EXPECT_TRUE(c.mem.exists(c.jnl_path)) << cc.name;
        EXPECT_EQ(c.mem.contents(c.jnl_path).compare(0, 8, std::string(8, '\0')), 0) << cc.name;
    }
}

TEST(CommitPoint, RepairInvalidatesTheJournalOfAFinishedCommit) {
    Committed c(grow_change);
    c.lose_invalidation();
    std::vector<std::string> log;
    ASSERT_EQ(repair_set(c.mem, c.def, log), 0);
    bool said = false;
    for (const auto& line : log)
        said = said || line.find("a change that finished") != std::string::npos;
    EXPECT_TRUE(said);
    EXPECT_TRUE(contents(c.mem, c.def) == c.after);
    EXPECT_TRUE(check_set(c.mem, c.def).clean);
}

// A power loss between the pages' writes and their syncs keeps any of them: one listed page
// that does not hold its new contents makes the whole journal go back.
TEST(CommitPoint, AJournalWhosePagesAreOnlyPartlyInPlaceIsRolledBack) {
    struct Case {
        const char* name;
        Change what;
        // What the power loss left of the commit's pages; false when the case does not apply.
        bool (*leave)(Committed&);
    };
    const Case cases[] = {
        {"the data file's header as before", grow_change,
         [](Committed& c) { return c.set_back(0, 0), true; }},
        {"the index file's header as before", grow_change,
         [](Committed& c) { return c.set_back(1, 0), true; }},
        {"one data page as before", grow_change,
         [](Committed& c) {
             int64_t pg = first_old_page(c, 0);
             if (pg > 0) c.set_back(0, static_cast<uint32_t>(pg));
             return pg > 0;
         }},
        {"one index page as before", grow_change,
         [](Committed& c) {
             int64_t pg = first_old_page(c, 1);
             if (pg > 0) c.set_back(1, static_cast<uint32_t>(pg));
             return pg > 0;
         }},
        {"the pages added to the data file lost", grow_change,
         [](Committed& c) {
             std::string now = c.mem.contents(c.file(0));
             if (now.size() <= c.dat_before.size()) return false;
             now.resize(c.dat_before.size());
             c.mem.put(c.file(0), now);
             return true;
         }},
        {"one data page torn", grow_change,
         [](Committed& c) {
             int64_t pg = first_old_page(c, 0);
             std::string now = c.mem.contents(c.file(0));
             for (size_t i = 512; i < kPageSize; ++i) now[size_t(pg) * kPageSize + i] ^= 0x5A;
             c.mem.put(c.file(0), now);
             return pg > 0;
         }},
        {"the add's page as before beside a page written back with its old bytes",
         back_and_forth_change,
         [](Committed& c) {
             // The page of the added record (serial 600): the only data page the change
             // really altered besides the header.
             bool done = false;
             for (auto [f, pg] : c.listed()) {
                 if (f != 0 || pg == 0) continue;
                 const size_t at = size_t{pg} * kPageSize;
                 std::string now = c.mem.contents(c.file(0));
                 if (now.compare(at, kPageSize, c.dat_before, at, kPageSize) != 0) {
                     c.set_back(0, pg);
                     done = true;
                 }
             }
             return done;
         }},
    };
    for (const Case& k : cases) {
        Committed c(k.what);
        c.lose_invalidation();
        ASSERT_TRUE(k.leave(c)) << k.name << ": the fixture does not show the case";
        CheckResult cr = check_set(c.mem, c.def);
        ASSERT_FALSE(cr.faults.empty()) << k.name;
        EXPECT_NE(cr.faults[0].find("unfinished change"), std::string::npos)
            << k.name << ": " << cr.faults[0];
        EXPECT_TRUE(c.reopen(k.name) == c.before) << k.name << ": not rolled back";
    }
}

// Two copies of a calendar (one set id) each commit their own change from the same state,
// so both reach the same change counter. The first's journal, copied in beside the second's
// files, was written for other contents: never applied, never taken for finished.
TEST(CommitPoint, AJournalFromACopyAtTheSameCounterIsSetAside) {
    Committed a(grow_change);
    MemFileIO& mem = a.mem;
    // The second copy: the same files before the change, then another change.
    mem.put("/cal/tasks.DAT", a.dat_before);
    mem.put("/cal/tasks.IDX", a.idx_before);
    {
        RecordStore st(mem);
        st.store_init(34, 34, 4);
        ASSERT_EQ(st.set_open(a.def), 0);
        ASSERT_EQ(back_and_forth_change(st), 0);
        ASSERT_EQ(st.set_close(a.def), 0);
    }
    const std::set<std::string> second = contents(mem, a.def);
    ASSERT_NE(second, a.after);
    mem.put(a.jnl_path, a.journal);
    CheckResult cr = check_set(mem, a.def);
    ASSERT_FALSE(cr.faults.empty());
    EXPECT_NE(cr.faults[0].find("another state"), std::string::npos) << cr.faults[0];
    RecordStore again(mem);
    again.store_init(34, 34, 4);
    ASSERT_EQ(again.set_open(a.def), 0);
    again.set_close(a.def);
    EXPECT_TRUE(contents(mem, a.def) == second) << "the copy's journal was applied";
    EXPECT_TRUE(mem.exists("/cal/tasks.JNL.stray"));
    EXPECT_TRUE(check_set(mem, a.def).clean);
}

// A commit whose sync fails (the journal's, the directory's or a data file's) is rolled back
// and says so, although every page may have been written and read back new.
TEST(CommitPoint, ACommitWhoseSyncFailsIsRolledBackAndFails) {
    int failed = 0;
    for (int n = 1;; ++n) {
        Committed c(grow_change);
        // The same change again over the state before, the nth sync failing.
        c.mem.put("/cal/tasks.DAT", c.dat_before);
        c.mem.put("/cal/tasks.IDX", c.idx_before);
        FaultFileIO faulty(c.mem);
        int rc;
        {
            RecordStore st(faulty);
            st.store_init(34, 34, 4);
            ASSERT_EQ(st.set_open(c.def), 0);
            faulty.fail_nth(n, EIO, FaultFileIO::kSync);
            rc = grow_change(st);
            const bool fired = faulty.fired();
            faulty.fail_nth(0, 0);
            st.set_close(c.def);
            if (!fired) break;
        }
        ASSERT_LT(n, 10);
        EXPECT_EQ(rc, kErrIO) << "sync " << n;
        ++failed;
        std::mt19937 rng(n);
        c.mem.crash(rng);
        EXPECT_TRUE(c.reopen("sync " + std::to_string(n)) == c.before) << "sync " << n;
    }
    EXPECT_GE(failed, 3);  // at least the journal's and both data files' syncs
}

}  // namespace
}  // namespace varnola
