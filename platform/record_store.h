#pragma once
// The record store: keyed record files shared by several copies of the program, on one or
// several machines, through one calendar directory.
//
// A file set is NAME.DAT (records), NAME.IDX (every index of that file, B+trees) and NAME.JNL,
// which holds a journal (before-images of the pages being changed) only while a change is
// being committed or after a crash; between commits the file is kept with its magic zeroed,
// for the next commit to reuse. Formats are described in record_store_format.h.
//
// Results: every operation returns 0 on success, kNoRecord (101) when there is no such record
// or no further record, and one of the StoreError numbers otherwise. After a failure,
// detail1() is the data file number and detail2() the errno or the page number involved.
//
// Locking: every read takes the set's shared lock for its duration, every write the exclusive
// one; a wait ends after lock_timeout_ms with kErrLockTimeout, never hangs. A scan (read_next,
// read_set_next) reads a batch of the following records under the same lock and serves them
// from there for at most a few milliseconds, never after a write of this process or inside
// lock_on: such a read sees what others had committed when that lock was taken.
//
// Reads without the lock: on a file system whose reads are coherent (FileIO::coherent_reads:
// a local disk, not a network share), a set validated under its lock less than a moment ago
// (kLockFreeWindow, 10 ms) serves a read, or a read_hold bracket, from the pages in memory
// after reading the data file's header: while its change counter and set id are the ones
// those pages were read under, no commit has reached its commit point since (a commit writes
// the new counter first), so they are the latest commit. A page that is not in memory, a
// changed header, or a set validated longer ago sends the read to the lock as before, which
// also looks again for replaced files and hot journals. Between
// lock_on() and lock_release() every open set stays exclusively locked, and all changes made
// in between are committed together (per set: all or nothing, whatever crashes).
//
// The current record of a data file and every scan position are remembered by primary key
// (the value of the file's first index), never by position: a rewrite or delete of a record
// that another process removed meanwhile returns kNoRecord.
//
// A RecordStore is not thread-safe; the program uses one per process (select_instance).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_io.h"

namespace varnola {
namespace store_internal {
struct Set;
struct Ctx;
struct RetainedCache;
}  // namespace store_internal

constexpr int kNoRecord = 101;

enum StoreError : int {
    kErrIO = 1,             // a system call failed; detail2 = errno
    kErrDuplicateKey = 2,   // a unique index already holds the value; detail2 = index number
    kErrNotOpen = 3,        // the data or index number names no open set
    kErrNoCurrent = 4,      // rewrite/delete/var read without a current record
    kErrLockTimeout = 5,    // the lock could not be taken in time; detail2 = EAGAIN
    kErrBadFormat = 6,      // not a file of this set (magic, version, definition, set id)
    kErrDamaged = 7,        // a page fails its checksum or structure; detail2 = page number
    kErrRecordDamaged = 8,  // a record cannot be read back; detail2 = page number
    kErrExists = 9,         // set_create over existing files
    kErrBadArgument = 10,   // wrong length, buffer too small, key not 4 bytes for a helper
    kErrReadOnly = 11,      // the files could be opened for reading only
    kErrNotInit = 12,       // store_init has not run
    kErrInTransaction = 13, // set_open/set_close/set_create between lock_on and lock_release
};

// How a key's bytes sort: Number = an unsigned little-endian number (mode 1),
// Bytes = byte by byte in stored order (mode 0).
enum class KeyOrder : uint8_t { Bytes = 0, Number = 1 };

struct KeySegment {
    uint16_t offset = 0;  // inside the record
    uint16_t length = 0;  // 1..8 bytes
    KeyOrder order = KeyOrder::Number;
};

struct IndexDef {
    int16_t number = 0;       // data file number + 1, + 2, ...
    KeySegment segment;
    bool duplicates = false;  // false: the index refuses a second record with the same value
};

enum class DataMode : uint16_t { Fixed = 1, Variable = 4 };

struct FileDef {
    std::string path;          // directory + "/" + base name, no extension
    int16_t number = 0;        // data file number
    uint16_t record_length = 0;  // fixed length, or the fixed leading part of variable records
    DataMode mode = DataMode::Fixed;
    std::vector<IndexDef> indexes;  // 1..5; the first is unique and is the primary key
    // A derived index beside them (duplicates allowed, no index number of its own): its key
    // of derived_length bytes (1..32) is written by derived_key into `key` from the record's
    // fixed part, already in sort form (compared byte by byte). Entries are that key and the
    // primary key; derived_range reads them. The function must depend on the record only.
    void (*derived_key)(const uint8_t* record, uint8_t* key) = nullptr;
    uint16_t derived_length = 0;
};

struct StoreOptions {
    int lock_timeout_ms = 10000;  // the default of the lock timeout setting
    bool sync = true;             // fsync at commit; off only for tests that never lose power
    // Pages kept in memory (4 KiB each), the budget of the store's page cache: an open set
    // holds at most this many of its DAT and IDX pages, giving up the least recently used
    // ones when full (pages changed by a transaction stay until its commit), and the pages
    // kept of closed sets stay within it together with those of the open sets. At least
    // kMinCachePages. The program sets it from the CACHEPAGES setting (page_cache_budget).
    size_t cache_pages = 4096;
    // Keep a closed set's pages and take them up again when it is reopened, used only while
    // the data file's change counter and set id show that nobody committed in between. The
    // program turns this on: every operation opens and closes its sets, and without it each
    // one reads every page it needs from the file again. Bytes changed on disk behind the
    // store's back (damage, a copied-in file with the same counter) are then noticed only
    // once the pages leave memory.
    bool keep_closed_pages = false;
};

constexpr size_t kMinCachePages = 64;

// The page cache budget in pages for a setting of `configured` pages (negative: not set) on
// a machine with `physical_bytes` of memory (0: unknown). Unset, it is a quarter of the
// memory up to 1 GiB; any setting is clamped to [256 pages, half the memory] so that a 0
// still caches and a huge number cannot take the machine's memory.
size_t page_cache_budget(int64_t configured, uint64_t physical_bytes);
// The machine's physical memory in bytes (0 when unknown).
uint64_t physical_memory_bytes();

class RecordStore {
public:
    explicit RecordStore(FileIO& io = system_file_io(), StoreOptions options = {});
    ~RecordStore();  // closes every open set (abandoning an unfinished lock_on)
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Prepares the store for up to `files` open data files. Returns 0 or kErrBadArgument.
    int store_init(int buffers, int files, int sectors);
    void set_lock_timeout_ms(int ms) { options_.lock_timeout_ms = ms; }
    int lock_timeout_ms() const { return options_.lock_timeout_ms; }

    // Creates NAME.DAT and NAME.IDX, empty, with a new set id; the set is not left open.
    // Fails with kErrExists when either file exists.
    int set_create(const FileDef& def);
    // Opens the set for shared use. Rolls back a hot journal of this set, sets a journal of
    // another set aside (renamed NAME.JNL.stray), rebuilds an index file that disagrees with
    // its data file. Fails with kErrBadFormat for files of another set or definition.
    int set_open(const FileDef& def);
    // Closes the set. REQUIRES: not between lock_on and lock_release.
    int set_close(const FileDef& def);

    // Adds a record and all its keys. A duplicate value in a unique index fails with
    // kErrDuplicateKey and changes nothing. The added record becomes current.
    int rec_add(int file, const void* record);
    int rec_add_var(int file, const void* record, uint32_t length);
    // One record of a batch; length is used by variable sets only.
    struct BatchRecord {
        const void* data = nullptr;
        uint32_t length = 0;
    };
    // Adds `count` records as one change (inside lock_on: part of its transaction). Their
    // unique keys are checked against the indexes and against each other; then each index
    // takes the batch's keys in sorted order, so a page is touched by one run of inserts
    // and written once at commit. All or nothing: on a failure nothing of the batch is
    // stored and *failed (when given) is the position of the record that failed (the second
    // of two with the same unique key). The last record becomes current.
    int rec_add_batch(int file, const BatchRecord* records, size_t count, size_t* failed = nullptr);
    // Replace the current record (by its primary key) and update its keys. kNoRecord when
    // that record no longer exists. The primary key itself may not change (kErrBadArgument).
    int rec_rewrite(int file, const void* record);
    int rec_rewrite_var(int file, const void* record, uint32_t length);
    // Deletes the current record and its keys; kNoRecord when it no longer exists.
    int rec_delete(int file);

    // Converts a key value in place into the index's sort form (length = the key length).
    int key_to_order(int index, void* key);
    // Keyed reads: `key` is in sort form; `record` must hold record_length bytes (the fixed
    // part of a variable record). The record read becomes current.
    int read_equal(int index, const void* key, void* record);
    int read_at_least(int index, const void* key, void* record);
    int read_first(int index, void* record);
    int read_next(int index, void* record);
    int read_last(int index, void* record);
    // A set is the run of records whose key starts with the first prefix_length bytes of key.
    int read_set_first(int index, const void* key, void* record, int prefix_length);
    int read_set_next(int index, void* record);
    // Makes the record with this key (sort form) current again without reading it out.
    int refind(int index, const void* key);
    // Makes the record in `record` current and restarts the set of `index` from its key,
    // so read_set_next continues after it.
    int reset_set(int index, const void* record, int prefix_length);
    // Length of the current variable-length record (0 when there is none).
    uint32_t var_length(int file);
    // Reads the whole current variable record; kErrBadArgument when size is too small.
    int read_var(int file, void* buffer, uint32_t size);
    // The entries of file's derived index whose key lies in [low, high] (both
    // derived_length bytes, sort form), in order, each the derived key followed by the
    // primary key in sort form. Read under the shared lock (or the caller's bracket).
    // kErrBadArgument when the set has no derived index.
    // With `locations`, also where each entry's record lay when the range was read (for
    // read_located); with `next`, the first entry after `high` (derived key and primary key,
    // as the entries; empty when there is none), so that a reader of several ranges can go
    // straight to the next one that holds anything.
    int derived_range(int file, const void* low, const void* high,
                      std::vector<std::string>* entries,
                      std::vector<uint32_t>* locations = nullptr, std::string* next = nullptr);
    // Reads the record that lay at `location` (from derived_range) when it still holds the
    // primary key `primary` (sort form) there, and makes it current: the same record
    // read_equal would find, without the search of the primary index. kNoRecord when the
    // record is no longer there (deleted, moved, its place taken or damaged): the caller
    // then reads it by its key, which also reports what is wrong.
    int read_located(int file, uint32_t location, const void* primary, void* record);
    // Hints for a run of reads inside read_hold (or lock_on), for a network share, where each
    // page not in memory costs a round trip: the pages the reads will need are asked for
    // together (FileIO::prefetch), index level by index level, so that they travel at once
    // instead of one after another. Nothing is returned and nothing trusted: the reads that
    // follow find, check and, if need be, read each page as always. Outside a read_hold or
    // lock_on they do nothing (the lock they would need costs what they save), nor on a
    // local disk (prefetch_pays). 0 or a store error (which the reads will meet again).
    //
    // prefetch_equal: the index and data pages of read_equal(index, key) for each key (sort
    // form, the index's key length).
    int prefetch_equal(int index, const std::vector<std::string>& keys);
    // prefetch_derived: the index pages derived_range(file, first, second) reads for each
    // pair (derived_length bytes each, sort form).
    int prefetch_derived(int file, const std::vector<std::pair<std::string, std::string>>& ranges);
    // Whether the prefetches above do anything for the open set of data or index number
    // `number`: its files lie on a network share (FileIO::remote), and it is held (inside
    // read_hold or lock_on). Lets a caller skip working out what to announce.
    bool prefetch_pays(int number);
    // Number of records in the data file (negative store error on failure).
    int64_t record_count(int file);

    // Takes the exclusive lock of every open set (in the order they were opened) and starts
    // one transaction per set. Fails with kErrLockTimeout, holding nothing.
    int lock_on();
    // Commits every change since lock_on, set by set in the order they were opened (the set
    // named by commit_first, if any, first), and releases the locks. Each set's commit is
    // all or nothing; when one fails, it and the sets after it are left as before, while the
    // sets committed before it stay committed. A crash between two sets' commits leaves the
    // same: so the set whose orphans are harmless goes first.
    int lock_release();
    // Between lock_on and lock_release: the set of data file `file` is committed before the
    // others (e.g. notes before the Activities that name them). kErrNotOpen when not open.
    int commit_first(int file);
    // The same for several sets: they are committed in the order given, before the others
    // (e.g. a recovery copy, then the Activities, then their notes). kErrNotOpen (nothing
    // changed) when one of them is not open.
    int commit_order(const std::vector<int>& files);
    // Abandons every change since lock_on and releases the locks.
    int lock_abandon();
    bool in_transaction() const { return in_lock_; }
    // True when an open set's index was found damaged and is not rebuilt yet. Inside lock_on
    // an index is rebuilt at once only while the transaction has changed none of its set's
    // pages; found later, the operation fails with kErrDamaged and this stays true until
    // the next exclusive lock (lock_on after lock_abandon) rebuilds the index first.
    bool index_rebuild_pending() const;

    // A bracket of reads: takes the shared lock of every open set once, so that a run of
    // reads (a scan between two of its callbacks) pays for the lock and for the check of what
    // other copies committed only once instead of at every read. Until read_release, writes,
    // lock_on, set_open and set_close fail with kErrInTransaction. Never hold it across user
    // interaction or code that may write. Fails with kErrLockTimeout, holding nothing.
    int read_hold();
    int read_release();
    bool in_read_hold() const { return reading_; }

    // The highest value of a 4-byte key as a number, whatever the index's sort order.
    // kNoRecord when the index is empty. Inside lock_on it is read under the exclusive lock,
    // so value + 1 is a free id for records added in the same transaction.
    int highest_key(int index, uint32_t* value);

    // Changes whenever this process writes through the store or starts a transaction. A
    // reader that keeps records read under an earlier lock (to pass them on without taking
    // the lock for each) uses them only while it stays the same, and only for a moment,
    // as the scans' read-ahead does.
    uint64_t own_changes() const { return own_changes_; }

    // Pages the store's cache holds now, of the open sets and kept of closed ones (at most
    // the budget, StoreOptions::cache_pages, beside the pages a transaction changed).
    size_t cached_pages() const;

    int detail1() const { return detail1_; }
    int detail2() const { return detail2_; }

    // The open set's definition for a data or index number, or nullptr.
    const FileDef* definition(int number) const;

private:
    using Set = store_internal::Set;
    Set* set_for_file(int file);
    Set* set_for_index(int index, size_t* which);
    int finish(Set* s, int rc, store_internal::Ctx& c);
    template <class F>
    int with_read(Set* s, F fn);
    template <class F>
    int with_write(Set* s, F fn);
    int read_keyed(int index, int how, const void* key, void* record, int prefix);
    int add_impl(int file, const void* record, uint32_t length);
    int rewrite_impl(int file, const void* record, uint32_t length);
    void drop_read_ahead();
    void forget_retained(size_t i);  // closes what retained_[i] holds and drops it

    FileIO& io_;
    StoreOptions options_;
    bool initialised_ = false;
    bool in_lock_ = false;
    std::vector<int> commit_order_;  // the data files lock_release commits first, in order
    bool reading_ = false;
    int max_files_ = 0;
    int detail1_ = 0;
    int detail2_ = 0;
    uint64_t own_changes_ = 0;
    std::vector<std::unique_ptr<Set>> sets_;
    // Journal files whose names this process made durable (path -> device, inode): a set
    // opened again need not sync the directory for them before its first commit.
    std::map<std::string, std::pair<uint64_t, uint64_t>> durable_journals_;
    // The page caches of recently closed sets, newest last.
    std::vector<std::unique_ptr<store_internal::RetainedCache>> retained_;
};

// The program's current store instance (nullptr before the first select).
// Returns the previously selected one.
RecordStore* select_instance(RecordStore* store);
RecordStore* current_instance();

// ---- Inspection and repair, used by varnola-store and the tests -----------------------------

struct CheckResult {
    bool clean = true;
    int64_t records = 0;
    std::vector<std::string> faults;  // each names the file ("tasks.IDX") and the fault
    // Journals an open set aside (NAME.JNL.stray...): the set itself may be clean.
    std::vector<std::string> set_aside;
};

// Checks one set without changing it (under its shared lock): page checksums, the DAT's
// record count, index order, every live record in every index exactly once with the right
// key and location, no stray entries, index counts. A journal is reported (hot, of another
// set or state, unusable), never applied. With `check` (as repair_set takes it), the records
// of a page that fails its checksum are counted as repair would treat them: kept when they
// pass, quarantined when not; without it they all count as unreadable.
using RecordCheck = std::function<bool(const uint8_t* record, size_t length)>;
CheckResult check_set(FileIO& io, const FileDef& def, int lock_timeout_ms = 10000,
                      const RecordCheck& check = {});

// What lies in a set's journal file, looked at under the set's shared lock without changing
// anything: nothing to do (no journal, an invalidated one, one never completely written), a
// change that finished (every page the journal lists holds its new contents: the next open
// keeps the change and invalidates the journal), an unfinished change (the next open rolls
// it back), a journal the next open sets aside, or files or a journal that cannot be read.
enum class JournalState { Clear, Finished, Unfinished, SetAside, Unreadable };
JournalState journal_state(FileIO& io, const FileDef& def, int lock_timeout_ms = 10000);

// Repairs one set under its exclusive lock: copies NAME.DAT and NAME.IDX to
// NAME.DAT.bak / NAME.IDX.bak first, appends every unreadable record (and the second of two
// records with the same unique key) to NAME.quarantine, frees their slots and rebuilds the
// index file. Returns 0 or a store error; `log` receives one line per action.
//
// A data page that fails its checksum has its records taken one by one: with `check`, each
// record whose state says live and that `check` accepts (its kind, dates, ids and texts
// decode) is kept; the rest go to the side file with their page and slot. `quarantined`
// (when given) receives the raw bytes of every record sent there. A header page of the data
// file that fails its checksum is rebuilt (record length and keys from def, set id from the
// index file or the journal, page count from the file's length); one of another version is
// refused. A record of variable length is checked whole, its chain read across pages.
int repair_set(FileIO& io, const FileDef& def, std::vector<std::string>& log,
               int lock_timeout_ms = 10000, const RecordCheck& check = {},
               std::vector<std::string>* quarantined = nullptr);

// Every record of the set as raw bytes, in primary key order (damaged ones skipped and
// counted in *damaged). Returns 0 or a store error.
int dump_set(FileIO& io, const FileDef& def, std::vector<std::string>& records,
             int* damaged, int lock_timeout_ms = 10000);

// Holds the set's exclusive lock until `seconds` have passed (for lock timeout tests).
int hold_set_lock(FileIO& io, const FileDef& def, int seconds, int lock_timeout_ms = 10000);

}  // namespace varnola
