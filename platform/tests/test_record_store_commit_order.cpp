// A transaction over two sets commits them one after the other. Whatever fails or crashes
// between the two, the set committed first may hold what the second lacks, never the
// reverse: an Activity's notes go first, so a copy never names a note that is not there.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/fault_file_io.h"
#include "platform/record_store.h"
#include "platform/store_files.h"

namespace varnola {
namespace {

// Writes the value least significant byte first whatever the host's byte order, so 2 becomes 02 00
// 00 00. Records and lookup keys both go through it and therefore match byte for byte.
void put32le(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The serial sits at offset 2 after two zeroed bytes. The 0x11 filler leaves the remaining bytes
// nonzero.
std::vector<uint8_t> task(uint32_t serial) {
    std::vector<uint8_t> r(215, 0x11);
    r[0] = r[1] = 0;
    put32le(&r[2], serial);
    return r;
}

// Eleven fixed bytes, then six of text without a terminator: 17 in all. The length varies by note,
// so adds pass it along with the data.
std::vector<uint8_t> note(uint32_t id) {
    std::vector<uint8_t> r(11 + 6, 0);
    put32le(&r[2], id);
    std::memcpy(&r[11], "a note", 6);
    return r;
}

const FileDef kTasks = calendar_file_def(kTasksFile, "/cal");
const FileDef kNotes = calendar_file_def(kNoteFile, "/cal");

// read_equal is given no buffer length, so size must cover the longest record the set can return;
// note lookups pass 64 KiB for a 17-byte record. Any nonzero result counts as absent, a read error
// included.
bool has(RecordStore& st, int index, uint32_t key, size_t size) {
    std::vector<uint8_t> buf(size);
    uint8_t k[4];
    put32le(k, key);
    st.key_to_order(index, k);
    return st.read_equal(index, k, buf.data()) == 0;
}

// One Activity copy and its note in one transaction, the note set committed first.
int add_with_note(RecordStore& st) {
    int rc = st.set_open(kTasks);
    if (rc == 0) rc = st.set_open(kNotes);
    if (rc == 0) rc = st.lock_on();
    if (rc) return rc;
    auto n = note(2);
    auto t = task(2);
    rc = st.rec_add_var(kNoteFile, n.data(), static_cast<uint32_t>(n.size()));
    if (rc == 0) rc = st.rec_add(kTasksFile, t.data());
    // The first error is returned, not the result of lock_abandon, so the caller sees why the add
    // failed.
    if (rc) {
        st.lock_abandon();
        return rc;
    }
    // Tasks were opened first, so the note set has to be named explicitly to go ahead of them.
    EXPECT_EQ(st.commit_first(kNoteFile), 0);
    return st.lock_release();
}

TEST(CommitOrder, ACopyNeverNamesANoteThatDidNotGoIn) {
    int cases = 0;
    for (unsigned kinds : {FaultFileIO::kWrite, FaultFileIO::kSync, FaultFileIO::kAll}) {
        // No upper bound is needed: n grows until a run finishes without reaching its nth call,
        // and that run also checks the fault-free path.
        for (int n = 1;; ++n) {
            MemFileIO mem;
            {
                // The sets are created on the bare memory files, so calls made here don't count
                // towards n.
                RecordStore st(mem);
                st.store_init(34, 34, 4);
                ASSERT_EQ(st.set_create(kTasks), 0);
                ASSERT_EQ(st.set_create(kNotes), 0);
            }
            // Armed before the store opens anything, so small values of n hit the opening of the
            // sets and larger ones the commit.
            FaultFileIO faulty(mem);
            faulty.fail_nth(n, EIO, kinds, true);  // the process dies at that call
            int rc;
            {
                // The scope destroys the store while its calls still fail, so nothing it does on
                // the way out can repair the files.
                RecordStore st(faulty);
                st.store_init(34, 34, 4);
                rc = add_with_note(st);
            }
            const bool fired = faulty.fired();
            mem.close_all();
            RecordStore after(mem);
            after.store_init(34, 34, 4);
            ASSERT_EQ(after.set_open(kTasks), 0) << "n=" << n;
            ASSERT_EQ(after.set_open(kNotes), 0) << "n=" << n;
            const bool task_in = has(after, kTaskSerialIndex, 2, 215);
            const bool note_in = has(after, kNoteIdIndex, 2, 64 * 1024);
            // A note without its task passes, since a crash between the two commits leaves exactly
            // that. Only a task without its note fails.
            EXPECT_TRUE(!task_in || note_in) << "a copy names a missing note, n=" << n;
            if (rc == 0) {
                EXPECT_TRUE(task_in && note_in) << "reported done, n=" << n;
            }
            ++cases;
            if (!fired) break;
        }
    }
    // Each kind adds one case even if no fault ever fires, so three would prove nothing. More than
    // ten shows that faults really struck.
    EXPECT_GT(cases, 10);
}

std::vector<uint8_t> res(uint32_t id) {
    std::vector<uint8_t> r(152, 0x22);
    r[0] = r[1] = 0;
    put32le(&r[2], id);
    return r;
}

const FileDef kRes = calendar_file_def(kResFile, "/cal");

// Three sets opened tasks, notes, res and committed res, tasks, notes: whatever call the
// process dies at, a set holds its record only when every set ordered before it does.
TEST(CommitOrder, SetsCommitInTheOrderNamed) {
    int cases = 0;
    for (int n = 1;; ++n) {
        MemFileIO mem;
        {
            RecordStore st(mem);
            st.store_init(34, 34, 4);
            for (const FileDef* d : {&kTasks, &kNotes, &kRes}) ASSERT_EQ(st.set_create(*d), 0);
        }
        FaultFileIO faulty(mem);
        faulty.fail_nth(n, EIO, FaultFileIO::kAll, true);
        int rc = 0;
        {
            RecordStore st(faulty);
            st.store_init(34, 34, 4);
            for (const FileDef* d : {&kTasks, &kNotes, &kRes})
                if (rc == 0) rc = st.set_open(*d);
            if (rc == 0) rc = st.lock_on();
            if (rc == 0) {
                auto t = task(2);
                auto no = note(2);
                auto r = res(2);
                rc = st.rec_add(kTasksFile, t.data());
                if (rc == 0) rc = st.rec_add_var(kNoteFile, no.data(), uint32_t(no.size()));
                if (rc == 0) rc = st.rec_add(kResFile, r.data());
                EXPECT_EQ(st.commit_order({kResFile, kTasksFile, kNoteFile}), 0);
                // After a failed add, rc becomes the result of lock_abandon and can be 0 with
                // nothing committed. That is why the final check also requires that no fault
                // fired.
                rc = rc == 0 ? st.lock_release() : st.lock_abandon();
            }
        }
        const bool fired = faulty.fired();
        mem.close_all();
        RecordStore after(mem);
        after.store_init(34, 34, 4);
        for (const FileDef* d : {&kTasks, &kNotes, &kRes}) ASSERT_EQ(after.set_open(*d), 0);
        const bool res_in = has(after, kResIdIndex, 2, 152);
        const bool task_in = has(after, kTaskSerialIndex, 2, 215);
        const bool note_in = has(after, kNoteIdIndex, 2, 64 * 1024);
        // Together the two checks allow four states: none, res alone, res with task, or all three.
        EXPECT_TRUE(!task_in || res_in) << "n=" << n;
        EXPECT_TRUE(!note_in || task_in) << "n=" << n;
        if (rc == 0 && !fired) EXPECT_TRUE(res_in && task_in && note_in);
        ++cases;
        if (!fired) break;
    }
    EXPECT_GT(cases, 10);
}

TEST(CommitOrder, CommitFirstNamesAnOpenSet) {
    MemFileIO mem;
    RecordStore st(mem);
    st.store_init(34, 34, 4);
    ASSERT_EQ(st.set_create(kTasks), 0);
    ASSERT_EQ(st.set_open(kTasks), 0);
    ASSERT_EQ(st.lock_on(), 0);
    EXPECT_EQ(st.commit_first(kNoteFile), kErrNotOpen);
    // One set that isn't open is enough to refuse the whole list, even behind an open one.
    EXPECT_EQ(st.commit_order({kTasksFile, kNoteFile}), kErrNotOpen);
    // The refused calls leave the transaction usable, and it still releases normally.
    EXPECT_EQ(st.lock_release(), 0);
}

}  // namespace
}  // namespace varnola
