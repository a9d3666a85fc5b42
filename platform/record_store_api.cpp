// The record operations of RecordStore over the set machinery.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "platform/record_store.h"
#include "platform/record_store_set.h"

namespace varnola {

using namespace store_internal;

namespace {

// Adds, rewrites, deletes, reads and scans keyed records in sets made of a data file and an index
// file, and brackets groups of such calls under locks. Operations look their set up by number and
// hand a lambda to with_read or with_write, which deal with locks, cached pages, index rebuilds
// and retries before finish turns the result into a code with details. The set keeps the current
// record, a cursor per index and a read-ahead batch between calls, so next, rewrite and delete
// depend on what was read or added before. store_init must come first, then set_create or
// set_open. lock_on with lock_release or lock_abandon brackets writes, read_hold with read_release
// brackets reads, and the two cannot be nested.
enum How { kEqual, kAtLeast, kFirst, kLast, kNext, kSetFirst, kSetNext, kRefind };

RecordStore* g_current = nullptr;

// 64u << 20 is 67108864 bytes, and write_length accepts a record of exactly that size.
constexpr uint32_t kMaxVarLength = 64u << 20;

// Read-ahead of scans: records read per batch (doubling from the first to the most while a
// scan goes on), a bound on their bytes, and how long after its lock a batch may be served.
// The window is far below anything a user could notice and far above the time a scan loop
// takes between two records.
constexpr size_t kReadAheadFirst = 8;
// A scan that keeps using up its batches reads 8, 16, 32, 64, 128 and then 256 records at a time.
constexpr size_t kReadAheadMax = 256;
// The bound is tested before a record is read, so a batch can exceed it by the last record taken.
constexpr size_t kReadAheadBytes = 256 * 1024;
// Counted from the moment the batch was read under its lock, so serving records from it does not
// extend the time.
constexpr auto kReadAheadWindow = std::chrono::milliseconds(10);

}  // namespace

// Returns the previous instance so that a caller can put it back afterwards. The pointer is just
// stored: nothing here takes ownership, and a store must be deselected before it is destroyed.
RecordStore* select_instance(RecordStore* store) {
    RecordStore* old = g_current;
    g_current = store;
    return old;
}

RecordStore* current_instance() { return g_current; }

// Gives a number of pages, not bytes. A negative setting means the default of a quarter of memory,
// at most 1 GiB: 16 GiB of memory gives 1 GiB, while unknown memory gives 512 MiB. A setting of
// zero or more is taken as pages and clamped, so 0 ends up as 256.
size_t page_cache_budget(int64_t configured, uint64_t physical_bytes) {
    constexpr uint64_t kFloor = 256, kDefaultCap = (uint64_t{1} << 30) / kPageSize;
    // Unknown memory: assume a small machine of 2 GiB.
    uint64_t mem_pages = (physical_bytes ? physical_bytes : uint64_t{2} << 30) / kPageSize;
    // Raised to the floor as well, because std::clamp needs its lower bound not to exceed its
    // upper one, even on a tiny machine.
    uint64_t most = std::max(kFloor, mem_pages / 2);
    uint64_t want =
        configured < 0 ? std::min(kDefaultCap, mem_pages / 4) : static_cast<uint64_t>(configured);
    return static_cast<size_t>(std::clamp(want, kFloor, most));
}

// Returns 0 when the system does not tell, which is the value page_cache_budget takes as unknown
// memory.
uint64_t physical_memory_bytes() {
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || size <= 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

RecordStore::RecordStore(FileIO& io, StoreOptions options) : io_(io), options_(options) {
    // Below this a B+tree descent and the pages of one record could push each other out.
    options_.cache_pages = std::max(options_.cache_pages, kMinCachePages);
}

// An open write bracket is abandoned, not committed, so changes survive only if lock_release was
// called. Locks go before the descriptors they belong to, and the descriptors kept from closed
// sets go last.
RecordStore::~RecordStore() {
    if (in_lock_) lock_abandon();
    read_release();
    Ctx c{io_, options_};
    for (auto& s : sets_) s->close_files(c);
    while (!retained_.empty()) forget_retained(0);
}

// Closes the descriptors the entry still owns; set_open marks those it took over with -1. Erasing
// shifts the later entries down, so a loop must not go on with the same index as if nothing had
// moved.
void RecordStore::forget_retained(size_t i) {
    store_internal::RetainedCache& r = *retained_[i];
    if (r.dat_fd >= 0) io_.close(r.dat_fd);
    if (r.idx_fd >= 0) io_.close(r.idx_fd);
    retained_.erase(retained_.begin() + static_cast<long>(i));
}

// The file count limits how many sets may be open at once. The other two arguments are checked for
// being at least 1 and have no further effect here.
int RecordStore::store_init(int buffers, int files, int sectors) {
    if (buffers < 1 || files < 1 || sectors < 1) return kErrBadArgument;
    max_files_ = files;
    initialised_ = true;
    return 0;
}

// Sets are held by unique_ptr, so the pointer stays good while other sets are opened or closed,
// until this set itself is closed.
RecordStore::Set* RecordStore::set_for_file(int file) {
    for (auto& s : sets_)
        if (s->def.number == file) return s.get();
    return nullptr;
}

// On success `which` receives the position of the index within its set, the subscript for keys,
// cursor and set_prefix. It is left unset when null is returned.
RecordStore::Set* RecordStore::set_for_index(int index, size_t* which) {
    for (auto& s : sets_)
        for (size_t i = 0; i < s->def.indexes.size(); ++i)
            if (s->def.indexes[i].number == index) {
                *which = i;
                return s.get();
            }
    return nullptr;
}

// Tells whether some open set has an index marked as disagreeing with its data, which the next
// lock of that set will rebuild.
bool RecordStore::index_rebuild_pending() const {
    for (const auto& s : sets_)
        if (s->idx_suspect) return true;
    return false;
}

// Accepts a file number or an index number and gives the definition of the set it belongs to. The
// pointer is into the open set and dies with set_close.
const FileDef* RecordStore::definition(int number) const {
    for (auto& s : sets_) {
        if (s->def.number == number) return &s->def;
        for (auto& ix : s->def.indexes)
            if (ix.number == number) return &s->def;
    }
    return nullptr;
}

int RecordStore::finish(Set* s, int rc, Ctx& c) {
    // kNeedRebuild is an internal signal; when it gets this far the rebuild has not helped or was
    // not possible, and the caller sees damage.
    if (rc == kNeedRebuild) rc = kErrDamaged;
    // A missing record is an ordinary answer, so it leaves the details of an earlier error as they
    // are.
    if (rc != 0 && rc != kNoRecord) {
        detail1_ = s ? s->def.number : 0;
        detail2_ = c.d2;
    }
    return rc;
}

namespace {

// Inside lock_on the set is held exclusively; an index found damaged before this transaction
// changed anything in the set is rebuilt at once, so that the operation can go on instead
// of failing (a save then still goes in). Returns true when it was rebuilt.
bool rebuild_in_transaction(Set* s, Ctx& c) {
    // Changed pages in either file rule a rebuild out, since the transaction's own work would be
    // mixed up with it.
    if (!s->txn || s->held != Set::Held::Exclusive || !s->dat.dirty.empty() ||
        !s->idx.dirty.empty())
        return false;
    // The transaction is ended around the rebuild and begun again whether or not the rebuild
    // worked, so the surrounding bracket still finds one to commit or abandon.
    s->txn = false;
    int rc = s->rebuild(c);
    s->begin_txn();
    return rc == 0;
}

}  // namespace

// Runs fn by the cheapest route that is valid now: under a lock already held, from memory inside a
// soft bracket, from memory outside one, or under a shared lock of its own. The function may run
// more than once for one call, so it must reset its outputs itself and change nothing that a
// second run would count twice.
template <class F>
int RecordStore::with_read(Set* s, F fn) {
    Ctx c{io_, options_};
    int rc = 0;
    if (s->held != Set::Held::None) {
        rc = fn(c);
        if (rc == kNeedRebuild && rebuild_in_transaction(s, c)) rc = fn(c);
        // Inside a bracket the lock cannot be dropped to try again, so the index is marked for a
        // later lock and this call reports damage.
        if (rc == kNeedRebuild) s->idx_suspect = true;
        return finish(s, rc, c);
    }
    if (s->soft_held) {
        // Inside a bracket that took no lock: served from memory while its look at the
        // header is recent; otherwise, or when a page is missing, the lock is taken now and
        // kept for the rest of the bracket.
        // The clock is looked at every few reads: a read from memory takes a microsecond.
        bool recent = (++s->soft_reads & 7) != 0;
        // The counter starts at 0 in read_hold, so reads 1 to 7 trust the last look and read 8
        // consults the clock.
        const auto now = recent ? s->soft_at : std::chrono::steady_clock::now();
        if (!recent) recent = now - s->soft_at < kLockFreeWindow;
        if (!recent) {
            // The flag is down just for these two checks and goes up again whatever they say,
            // because the bracket stays soft until a lock is really taken.
            s->soft_held = false;
            recent = s->may_read_unlocked() && s->header_unchanged(c);
            s->soft_held = true;
            if (recent) s->soft_at = now;
        }
        if (recent) {
            c.cache_only = true;
            rc = fn(c);
            c.cache_only = false;
            // A disagreement seen in memory alone is not held against the index yet: the read is
            // repeated under the lock, and only that result counts.
            if (rc != kNeedLock && rc != kNeedRebuild) return finish(s, rc, c);
            c.d2 = 0;
        }
        // From here the set holds a real lock. With soft_held off, read_release knows that it has
        // a lock to give back.
        s->soft_held = false;
        rc = s->acquire(c, false);
        if (rc) return finish(s, rc, c);
        rc = fn(c);
        if (rc == kNeedRebuild) s->idx_suspect = true;
        return finish(s, rc, c);
    }
    if (s->may_read_unlocked()) {
        // Served from the pages in memory, which are the latest commit while the data file's
        // header says so; a page that is not there sends the read to the lock after all.
        c.cache_only = true;
        // With cache_only set, fn reports a page missing from memory as kNeedLock, which leads to
        // the locked attempt below instead of an error.
        rc = s->header_unchanged(c) ? fn(c) : kNeedLock;
        c.cache_only = false;
        if (rc != kNeedLock && rc != kNeedRebuild) return finish(s, rc, c);
        // Clears the detail left by the attempt from memory, so that it cannot show up with the
        // result of the locked one.
        c.d2 = 0;
    }
    // The second round exists for the rebuild: the first marks the index, the second acquire
    // repairs it, and fn runs on the new index. If they still disagree after that, finish reports
    // damage.
    for (int attempt = 0; attempt < 2; ++attempt) {
        rc = s->acquire(c, false);
        if (rc) break;
        rc = fn(c);
        s->release_locks(c);
        if (rc != kNeedRebuild) break;
        // The index disagreed with the data: the next lock rebuilds it, then we try again.
        s->idx_suspect = true;
    }
    return finish(s, rc, c);
}

// Counts pages of open sets together with those retained from closed ones, the same sum set_close
// holds against the budget.
size_t RecordStore::cached_pages() const {
    size_t n = 0;
    for (const auto& s : sets_) n += s->dat.cache.size() + s->idx.cache.size();
    for (const auto& r : retained_) n += r->pages();
    return n;
}

// Called before writes and on entering a write bracket, even when these are then refused, so
// own_changes_ can move without anything having changed.
void RecordStore::drop_read_ahead() {
    ++own_changes_;
    for (auto& s : sets_) s->drop_read_ahead();
}

// Inside lock_on the operation joins the running transaction and is undone alone if it fails.
// Outside, it gets an exclusive lock and a transaction of its own, committed or abandoned before
// the lock goes. A rebuild makes fn run a second time from the start, so it must not rely on what
// its first run left behind.
template <class F>
int RecordStore::with_write(Set* s, F fn) {
    // After its own write a process reads what it wrote, never a batch read before it.
    drop_read_ahead();
    Ctx c{io_, options_};
    // A read bracket holds shared locks or none at all, so a write inside it is refused rather
    // than mixed in.
    if (reading_) return finish(s, c.err(kErrInTransaction, 0), c);
    if (s->dat.read_only || s->idx.read_only) return finish(s, c.err(kErrReadOnly, EROFS), c);
    int rc = 0;
    if (s->txn) {
        s->begin_op();
        rc = fn(c);
        // Takes back this operation alone. Earlier changes in the bracket stay and can still be
        // committed by lock_release.
        if (rc) s->undo_op();
        if (rc == kNeedRebuild && rebuild_in_transaction(s, c)) {
            s->begin_op();
            rc = fn(c);
            if (rc) s->undo_op();
        }
        if (rc == kNeedRebuild) s->idx_suspect = true;
        return finish(s, rc, c);
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        rc = s->acquire(c, true);
        if (rc) break;
        s->begin_txn();
        s->begin_op();
        rc = fn(c);
        // A failure, including a duplicate key, leaves nothing of the operation in the files. The
        // lock is held until commit or abandon is through, so other processes do not see the steps
        // in between.
        if (rc == 0)
            rc = s->commit(c);
        else
            s->abandon();
        s->release_locks(c);
        if (rc != kNeedRebuild) break;
        s->idx_suspect = true;
    }
    return finish(s, rc, c);
}

// ---- Sets ------------------------------------------------------------------------------------

int RecordStore::set_create(const FileDef& def) {
    detail1_ = def.number;
    if (!initialised_) return kErrNotInit;
    // A temporary that is never opened: init works out the paths and key layout from the
    // definition, and that is all that is needed from it.
    Set s;
    int rc = s.init(def);
    if (rc) return rc;
    Header h = header_for(def);
    std::random_device rd;
    // The id is filled four bytes at a time, so kSetIdSize must be a multiple of 4. Being random,
    // it tells apart two sets created at the same path.
    for (size_t i = 0; i < kSetIdSize; i += 4) {
        uint32_t v = rd();
        std::memcpy(h.set_id.data() + i, &v, 4);
    }
    h.counter = 1;
    h.page_count = 1;
    Header ih = h;
    // The index file starts with its header and one empty leaf per index. With two indexes that is
    // three pages, with roots 1 and 2.
    ih.page_count = static_cast<uint32_t>(1 + s.keys.size());
    ih.derived_length = def.derived_key ? def.derived_length : 0;
    std::vector<uint8_t> ibuf(ih.page_count * kPageSize, 0);
    for (size_t i = 0; i < s.keys.size(); ++i) {
        ih.roots[i] = static_cast<uint32_t>(1 + i);
        uint8_t* leaf = ibuf.data() + (1 + i) * kPageSize;
        leaf[0] = kLeaf;
        put16(leaf + 8, static_cast<uint16_t>(i));
        // Sealing comes after the page's fields are written, since a change made later would not
        // be covered by it.
        seal_page(leaf);
    }
    encode_header(ih, kIdxMagic, ibuf.data());
    Page dbuf;
    encode_header(h, kDatMagic, dbuf.data());

    auto make = [&](const std::string& path, const uint8_t* data, size_t len) -> int {
        // O_EXCL makes the creation fail on a file that already exists, reported as kErrExists, so
        // existing data is not overwritten. O_NOFOLLOW refuses a symbolic link as the last part of
        // the path.
        int fd = io_.open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
        if (fd < 0) {
            detail2_ = -fd;
            return fd == -EEXIST ? kErrExists : kErrIO;
        }
        ssize_t n = io_.pwrite(fd, data, len, 0);
        int r = n < 0 ? static_cast<int>(-n) : 0;
        if (r == 0 && options_.sync) r = -io_.fsync(fd);
        io_.close(fd);
        if (r) {
            detail2_ = r;
            // A file that could not be written or synced is removed, so that another try does not
            // run into it as an existing one.
            io_.unlink(path);
            return kErrIO;
        }
        return 0;
    };
    rc = make(s.dat.path, dbuf.data(), kPageSize);
    if (rc) return rc;
    rc = make(s.idx.path, ibuf.data(), ibuf.size());
    // The data file was made a moment ago by this call, so it may be removed; without its index it
    // would only block the next attempt.
    if (rc) {
        io_.unlink(s.dat.path);
        return rc;
    }
    if (options_.sync) io_.sync_dir(dir_of(s.dat.path));
    return 0;
}

int RecordStore::set_open(const FileDef& def) {
    detail1_ = def.number;
    if (!initialised_) return kErrNotInit;
    if (in_lock_ || reading_) return kErrInTransaction;
    // Opening the same set again succeeds without doing anything and is not counted: one set_close
    // closes it. The same number with another path is refused.
    if (Set* old = set_for_file(def.number)) {
        if (old->def.path == def.path) return 0;
        return kErrBadArgument;
    }
    if (static_cast<int>(sets_.size()) >= max_files_) return kErrBadArgument;
    auto s = std::make_unique<Set>();
    int rc = s->init(def);
    if (rc) return rc;
    Ctx c{io_, options_};
    // The descriptors of the same files closed lately in this process, when the paths still
    // name those files: they were found good then, and the next lock revalidates them.
    bool reused = false;
    for (auto& kept : retained_) {
        // Entries without descriptors cannot be taken over here; their pages may still be used
        // further down.
        if (kept->path != def.path || kept->dat_fd < 0 || kept->idx_fd < 0) continue;
        if (!header_matches(kept->dat_hdr, def) || !header_matches(kept->idx_hdr, def, true)) break;
        // The index identity starts out as the retained one, so when its path is not looked up
        // below the set still gets a device and inode to compare with.
        uint64_t dd = 0, di = 0, id = kept->idx_dev, ii = kept->idx_ino;
        // Validated under the lock a moment ago, only the data file's path is looked at now
        // (files set up anew are then never read from these pages); an index file replaced
        // on its own is found by the next lock, and until then the pages kept of the old one
        // still index these records.
        auto age = std::chrono::steady_clock::now() - kept->validated_at;
        bool recent = kept->dat_coherent && kept->idx_coherent &&
                      age >= std::chrono::steady_clock::duration::zero() && age < kLockFreeWindow;
        // Device and inode show whether the path still names the file behind the retained
        // descriptor. If not, the loop ends and the files are opened by name.
        if (io_.path_id(s->dat.path, &dd, &di) != 0 || dd != kept->dat_dev || di != kept->dat_ino ||
            (!recent && (io_.path_id(s->idx.path, &id, &ii) != 0 || id != kept->idx_dev ||
                         ii != kept->idx_ino)))
            break;
        s->dat.fd = kept->dat_fd;
        s->idx.fd = kept->idx_fd;
        s->dat.dev = dd;
        s->dat.ino = di;
        s->idx.dev = id;
        s->idx.ino = ii;
        s->dat.read_only = kept->dat_read_only;
        s->idx.read_only = kept->idx_read_only;
        s->dat.coherent = kept->dat_coherent;
        s->idx.coherent = kept->idx_coherent;
        // Ownership passes to the set. Without the -1, forget_retained would close descriptors
        // that are now in use.
        kept->dat_fd = kept->idx_fd = -1;
        reused = true;
        break;
    }
    rc = reused ? 0 : s->open_files(c, true);
    if (rc == 0) {
        // Pages kept from the last close of the same files; revalidate (in acquire) drops
        // them unless the header shows that nothing was committed since.
        for (size_t i = 0; i < retained_.size(); ++i) {
            store_internal::RetainedCache& r = *retained_[i];
            if (r.path != def.path) continue;
            // The identity of both files must agree even when they were opened afresh, since pages
            // of a replaced file would show records that are no longer there.
            if (r.dat_dev == s->dat.dev && r.dat_ino == s->dat.ino && r.idx_dev == s->idx.dev &&
                r.idx_ino == s->idx.ino) {
                s->dat.cache = std::move(r.dat_pages);
                s->idx.cache = std::move(r.idx_pages);
                s->dat.used = std::move(r.dat_used);
                s->idx.used = std::move(r.idx_used);
                s->cached_counter = r.counter;
                s->cached_set_id = r.set_id;
                s->cache_valid = true;
                s->validated_at = r.validated_at;
                // The headers those pages belong to, for reads served from them without
                // the lock; a lock reads them anew.
                s->dat.hdr = r.dat_hdr;
                s->idx.hdr = r.idx_hdr;
            }
            // The entry goes whether or not its pages were used, and any descriptors it still owns
            // are closed with it. The loop must stop here because the vector has shifted.
            forget_retained(i);
            break;
        }
        // A journal file this process made durable before, if it is still the same file.
        auto dj = durable_journals_.find(s->jnl_path);
        if (dj != durable_journals_.end()) {
            s->jnl_durable = true;
            s->jnl_dev = dj->second.first;
            s->jnl_ino = dj->second.second;
        }
        // A freshly opened set is locked once and released, so that damage or a file that does not
        // fit is reported by the open. Descriptors taken over skip this and leave the check to the
        // next lock.
        if (!reused) {
            rc = s->acquire(c, false);
            if (rc == 0) s->release_locks(c);
        }
    }
    // The set joins sets_ only after everything has worked, so a failed open leaves no trace
    // beyond the error details and the retained entry it used up.
    if (rc) {
        s->close_files(c);
        detail2_ = c.d2;
        return rc == kNeedRebuild ? kErrDamaged : rc;
    }
    sets_.push_back(std::move(s));
    return 0;
}

int RecordStore::set_close(const FileDef& def) {
    detail1_ = def.number;
    if (in_lock_ || reading_) return kErrInTransaction;
    for (size_t i = 0; i < sets_.size(); ++i) {
        if (sets_[i]->def.number != def.number) continue;
        Ctx c{io_, options_};
        // Each commit made its own end durable; only a journal removed after a rollback (or
        // set aside) still needs the directory synced. Until then a power loss could bring
        // the journal back, and its rollback again, which leaves the same state.
        int rc = 0;
        if (sets_[i]->names_changed && options_.sync) rc = io_.sync_dir(dir_of(sets_[i]->jnl_path));
        Set& closing = *sets_[i];
        if (closing.jnl_durable) {
            // The entry is erased first because emplace keeps an existing value, and an old inode
            // would then stand for the new journal.
            durable_journals_.erase(closing.jnl_path);
            durable_journals_.emplace(closing.jnl_path,
                                      std::make_pair(closing.jnl_dev, closing.jnl_ino));
        } else {
            durable_journals_.erase(closing.jnl_path);
        }
        // Pages are worth keeping only if they were valid at the close. The counter and set id
        // saved with them let the next open find out whether somebody has committed since.
        if (options_.keep_closed_pages && closing.cache_valid && !closing.txn) {
            auto r = std::make_unique<store_internal::RetainedCache>();
            r->path = closing.def.path;
            r->dat_dev = closing.dat.dev;
            r->dat_ino = closing.dat.ino;
            r->idx_dev = closing.idx.dev;
            r->idx_ino = closing.idx.ino;
            r->counter = closing.cached_counter;
            r->set_id = closing.cached_set_id;
            r->dat_pages = std::move(closing.dat.cache);
            r->idx_pages = std::move(closing.idx.cache);
            r->dat_used = std::move(closing.dat.used);
            r->idx_used = std::move(closing.idx.used);
            r->dat_fd = closing.dat.fd;
            r->idx_fd = closing.idx.fd;
            r->dat_read_only = closing.dat.read_only;
            r->idx_read_only = closing.idx.read_only;
            r->dat_coherent = closing.dat.coherent;
            r->idx_coherent = closing.idx.coherent;
            r->validated_at = closing.validated_at;
            r->dat_hdr = closing.dat.hdr;
            r->idx_hdr = closing.idx.hdr;
            // The retained entry owns the descriptors now; -1 keeps close_files from closing them.
            closing.dat.fd = closing.idx.fd = -1;
            retained_.push_back(std::move(r));
            // What closed sets keep and what the open ones hold stay within the budget
            // together: the caches closed longest ago go first.
            size_t total = 0;
            for (auto& k : retained_) total += k->pages();
            // The closing set is left out, because its pages have already been counted with the
            // retained ones.
            for (auto& o : sets_)
                if (o.get() != &closing) total += o->dat.cache.size() + o->idx.cache.size();
            // With a budget of 1000 pages, retained caches of 300 and 500 and 400 pages in open
            // sets, the sum is 1200; dropping the older cache brings it to 900. The cache added
            // just now can go too if that is not enough.
            while (!retained_.empty() && total > options_.cache_pages) {
                total -= retained_.front()->pages();
                forget_retained(0);
            }
        }
        closing.close_files(c);
        sets_.erase(sets_.begin() + static_cast<long>(i));
        // A failed directory sync is reported, but the set is closed all the same and must not be
        // closed again.
        if (rc < 0) {
            detail2_ = -rc;
            return kErrIO;
        }
        return 0;
    }
    return kErrNotOpen;
}

// ---- Writes ----------------------------------------------------------------------------------

int RecordStore::add_impl(int file, const void* record, uint32_t length) {
    Set* s = set_for_file(file);
    if (!s) {
        detail1_ = file;
        return kErrNotOpen;
    }
    const auto* r = static_cast<const uint8_t*>(record);
    // Keys are checked first, then the record is stored, then the indexes are filled, so a
    // duplicate is found before the files' pages are touched.
    return with_write(s, [&](Ctx& c) -> int {
        std::vector<std::string> ek;
        for (size_t ix = 0; ix < s->keys.size(); ++ix) ek.push_back(s->entry_key(ix, r));
        // Every index is walked down to where the new entry goes before anything changes, so
        // that damage on the way is met while the transaction can still rebuild the index.
        for (size_t ix = 0; ix < s->keys.size(); ++ix) {
            // Indexes without duplicates are walked by the uniqueness check that follows, so this
            // pass takes the others.
            if (!s->keys[ix].duplicates) continue;
            Entry e;
            int rc = s->bt_seek(c, ix, ek[ix], false, &e);
            if (rc && rc != kNoRecord) return rc;
        }
        for (size_t ix = 0; ix < s->keys.size(); ++ix) {
            if (s->keys[ix].duplicates) continue;
            size_t len = s->keys[ix].length;
            // The key followed by zero bytes is the lowest entry that could carry it. For a 2-byte
            // key AB in a 6-byte entry the probe is AB and four zeros, and the first entry at or
            // after it tells whether AB is taken.
            std::string probe = ek[ix].substr(0, len) + std::string(ek[ix].size() - len, '\0');
            Entry e;
            int rc = s->bt_seek(c, ix, probe, false, &e);
            if (rc == 0 && e.key.compare(0, len, ek[ix], 0, len) == 0)
                return c.err(kErrDuplicateKey, s->def.indexes[ix].number);
            // kNoRecord means that nothing lies at or after the probe, so the key is free.
            if (rc && rc != kNoRecord) return rc;
        }
        uint32_t loc;
        int rc = s->store_new(c, r, length, &loc);
        if (rc) return rc;
        for (size_t ix = 0; ix < s->keys.size(); ++ix) {
            rc = s->bt_insert(c, ix, ek[ix], loc);
            if (rc) return rc;
        }
        ++s->dat.hdr.record_count;
        // The new record becomes the current one. Cursors are cleared, so a following next works
        // out its place in its index from this record.
        s->has_cur = true;
        s->cur_pk = ek[0];
        s->cur_rec.assign(r, r + length);
        s->cursor_valid.assign(s->keys.size(), false);
        return 0;
    });
}

namespace {

// The length a fixed (variable = false) or variable record is written with, or false when the
// call does not fit the set's mode and lengths. A set that is not open passes: the operation
// itself then reports kErrNotOpen.
bool write_length(const FileDef* def, bool variable, uint32_t given, uint32_t* length) {
    if (!def) {
        *length = variable ? given : 0;
        return true;
    }
    // The length given is ignored for fixed records: the definition decides.
    if (!variable) {
        *length = def->record_length;
        return def->mode == DataMode::Fixed;
    }
    *length = given;
    // For variable records the defined length is the minimum, since reads copy that many leading
    // bytes to the caller.
    return def->mode == DataMode::Variable && given >= def->record_length &&
           given <= kMaxVarLength;
}

}  // namespace

int RecordStore::rec_add(int file, const void* record) {
    Set* s = set_for_file(file);
    uint32_t length;
    if (!write_length(s ? &s->def : nullptr, false, 0, &length)) return kErrBadArgument;
    return add_impl(file, record, length);
}

int RecordStore::rec_add_var(int file, const void* record, uint32_t given) {
    Set* s = set_for_file(file);
    uint32_t length;
    if (!write_length(s ? &s->def : nullptr, true, given, &length)) return kErrBadArgument;
    return add_impl(file, record, length);
}

// Adds the records as one operation: either all go in or none. `failed` receives the position of a
// record at fault; errors not tied to a record, such as a lock that cannot be had, leave it
// untouched.
int RecordStore::rec_add_batch(int file, const BatchRecord* records, size_t count, size_t* failed) {
    Set* s = set_for_file(file);
    if (!s) {
        detail1_ = file;
        return kErrNotOpen;
    }
    bool variable = s->def.mode == DataMode::Variable;
    std::vector<uint32_t> lengths(count);
    for (size_t i = 0; i < count; ++i) {
        if (!write_length(&s->def, variable, records[i].length, &lengths[i])) {
            if (failed) *failed = i;
            return kErrBadArgument;
        }
    }
    // An empty batch succeeds without a lock, and the code below may rely on there being a last
    // record.
    if (count == 0) return 0;
    return with_write(s, [&](Ctx& c) -> int {
        size_t nkeys = s->keys.size();
        // keys[ix * count + i]: entry key of record i in index ix.
        std::vector<std::string> ek(nkeys * count);
        // Keys of one index lie side by side: with 3 records, record 2 in index 1 is at slot 5.
        for (size_t i = 0; i < count; ++i)
            for (size_t ix = 0; ix < nkeys; ++ix)
                ek[ix * count + i] = s->entry_key(ix, static_cast<const uint8_t*>(records[i].data));
        std::vector<size_t> order(count);
        for (size_t ix = 0; ix < nkeys; ++ix) {
            if (s->keys[ix].duplicates) continue;
            size_t len = s->keys[ix].length;
            const std::string* k = &ek[ix * count];
            for (size_t i = 0; i < count; ++i) order[i] = i;
            // Equal keys are ordered by position, so the neighbour test below blames the later
            // record. If records 0 and 2 share a key, `failed` becomes 2.
            std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                int cmp = k[a].compare(0, len, k[b], 0, len);
                return cmp < 0 || (cmp == 0 && a < b);
            });
            for (size_t j = 1; j < count; ++j) {
                if (k[order[j]].compare(0, len, k[order[j - 1]], 0, len) == 0) {
                    if (failed) *failed = order[j];
                    return c.err(kErrDuplicateKey, s->def.indexes[ix].number);
                }
            }
            // In key order the seeks walk the tree from left to right over cached pages.
            std::string probe(s->keys[ix].entry_len, '\0');
            for (size_t j = 0; j < count; ++j) {
                // Only the key part is replaced; the tail stays zero, which makes this the lowest
                // entry for the key, as in add_impl.
                std::memcpy(probe.data(), k[order[j]].data(), len);
                Entry e;
                int rc = s->bt_seek(c, ix, probe, false, &e);
                if (rc == 0 && e.key.compare(0, len, probe, 0, len) == 0) {
                    if (failed) *failed = order[j];
                    return c.err(kErrDuplicateKey, s->def.indexes[ix].number);
                }
                if (rc && rc != kNoRecord) return rc;
            }
        }
        std::vector<uint32_t> locs(count);
        // Records are stored in the caller's order, and locs keeps that order too, so the sorted
        // passes must look locations up by original position.
        for (size_t i = 0; i < count; ++i) {
            int rc =
                s->store_new(c, static_cast<const uint8_t*>(records[i].data), lengths[i], &locs[i]);
            if (rc) {
                if (failed) *failed = i;
                return rc;
            }
        }
        for (size_t ix = 0; ix < nkeys; ++ix) {
            const std::string* k = &ek[ix * count];
            for (size_t i = 0; i < count; ++i) order[i] = i;
            // Sorted by the whole entry this time, not just the key part, because that is the
            // order in which the tree holds them.
            std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return k[a] < k[b]; });
            for (size_t i : order) {
                int rc = s->bt_insert(c, ix, k[i], locs[i]);
                if (rc) {
                    if (failed) *failed = i;
                    return rc;
                }
            }
        }
        s->dat.hdr.record_count += static_cast<uint32_t>(count);
        // The last record in the caller's order becomes current, just as if the records had been
        // added one by one.
        const auto* last = static_cast<const uint8_t*>(records[count - 1].data);
        s->has_cur = true;
        s->cur_pk = ek[count - 1];
        s->cur_rec.assign(last, last + lengths[count - 1]);
        s->cursor_valid.assign(nkeys, false);
        return 0;
    });
}

// Replaces the current record, found again by its primary key. The primary key must stay the same;
// other keys may change, and their index entries are moved.
int RecordStore::rewrite_impl(int file, const void* record, uint32_t length) {
    Set* s = set_for_file(file);
    if (!s) {
        detail1_ = file;
        return kErrNotOpen;
    }
    const auto* r = static_cast<const uint8_t*>(record);
    return with_write(s, [&](Ctx& c) -> int {
        if (!s->has_cur) return c.err(kErrNoCurrent, 0);
        std::vector<std::string> ek;
        for (size_t ix = 0; ix < s->keys.size(); ++ix) ek.push_back(s->entry_key(ix, r));
        if (ek[0] != s->cur_pk) return c.err(kErrBadArgument, 0);
        Entry e;
        // Looked up afresh, because the record may have been moved or deleted by another process
        // since it was read.
        int rc = s->bt_seek(c, 0, s->cur_pk, false, &e);
        if (rc) return rc;
        if (e.key != s->cur_pk) return kNoRecord;  // deleted by someone else meanwhile
        std::vector<uint8_t> old;
        rc = s->read_record(c, e.loc, old);
        if (rc) return rc;
        // The index led to a record with another primary key, so the index is wrong, not the
        // request.
        if (s->entry_key(0, old.data()) != s->cur_pk) return kNeedRebuild;
        for (size_t ix = 1; ix < s->keys.size(); ++ix) {
            // The old keys come from the record as stored now, not from the copy in memory, which
            // may be older than the index entries to be erased.
            std::string ok = s->entry_key(ix, old.data());
            if (ok == ek[ix]) continue;
            if (!s->keys[ix].duplicates) {
                size_t len = s->keys[ix].length;
                std::string probe = ek[ix].substr(0, len) + std::string(ek[ix].size() - len, '\0');
                Entry d;
                rc = s->bt_seek(c, ix, probe, false, &d);
                if (rc == 0 && d.key.compare(0, len, ek[ix], 0, len) == 0)
                    return c.err(kErrDuplicateKey, s->def.indexes[ix].number);
                if (rc && rc != kNoRecord) return rc;
            }
            // The new entry keeps the old location, so the overwrite below must leave the record
            // reachable there.
            rc = s->bt_erase(c, ix, ok);
            if (rc == 0) rc = s->bt_insert(c, ix, ek[ix], e.loc);
            if (rc) return rc;
        }
        rc = s->overwrite(c, e.loc, r, length);
        if (rc) return rc;
        // Cursors are left alone: a scan over an index whose key was changed goes on from the old
        // place, not from the new one.
        s->cur_rec.assign(r, r + length);
        return 0;
    });
}

int RecordStore::rec_rewrite(int file, const void* record) {
    Set* s = set_for_file(file);
    uint32_t length;
    if (!write_length(s ? &s->def : nullptr, false, 0, &length)) return kErrBadArgument;
    return rewrite_impl(file, record, length);
}

int RecordStore::rec_rewrite_var(int file, const void* record, uint32_t given) {
    Set* s = set_for_file(file);
    uint32_t length;
    if (!write_length(s ? &s->def : nullptr, true, given, &length)) return kErrBadArgument;
    return rewrite_impl(file, record, length);
}

// Deletes the current record but leaves the current position standing. A next then continues after
// the deleted entry, while a second delete finds no such key and returns kNoRecord.
int RecordStore::rec_delete(int file) {
    Set* s = set_for_file(file);
    if (!s) {
        detail1_ = file;
        return kErrNotOpen;
    }
    return with_write(s, [&](Ctx& c) -> int {
        if (!s->has_cur) return c.err(kErrNoCurrent, 0);
        Entry e;
        int rc = s->bt_seek(c, 0, s->cur_pk, false, &e);
        if (rc) return rc;
        if (e.key != s->cur_pk) return kNoRecord;
        std::vector<uint8_t> old;
        rc = s->read_record(c, e.loc, old);
        if (rc) return rc;
        // Checked before anything is erased, so a wrong index entry cannot take another record
        // away.
        if (s->entry_key(0, old.data()) != s->cur_pk) return kNeedRebuild;
        for (size_t ix = 0; ix < s->keys.size(); ++ix) {
            // The keys are built from the stored record, since its secondary keys may have changed
            // after the caller read it.
            rc = s->bt_erase(c, ix, s->entry_key(ix, old.data()));
            if (rc) return rc;
        }
        // The space is given up after the entries are gone, within the same operation, so no
        // committed index entry points at it.
        rc = s->release_location(c, e.loc);
        if (rc) return rc;
        --s->dat.hdr.record_count;
        return 0;
    });
}

// ---- Reads -----------------------------------------------------------------------------------

int RecordStore::key_to_order(int index, void* key) {
    size_t ix;
    Set* s = set_for_index(index, &ix);
    if (!s) {
        detail1_ = index;
        return kErrNotOpen;
    }
    const KeyInfo& k = s->keys[ix];
    uint8_t tmp[8];
    // Converts through a temporary, so that the bytes being read are not overwritten on the way.
    // The result is written back over the caller's key.
    to_sort(static_cast<const uint8_t*>(key), k.length, k.order, tmp);
    std::memcpy(key, tmp, k.length);
    return 0;
}

// Does the work of the nine named reads in three steps: build the entry to seek, try the
// read-ahead batch, then seek under with_read. On success it sets the current record and the
// cursor of this index, where the next scan step starts.
int RecordStore::read_keyed(int index, int how, const void* key, void* record, int prefix) {
    size_t ix;
    Set* s = set_for_index(index, &ix);
    if (!s) {
        detail1_ = index;
        detail2_ = 0;
        return kErrNotOpen;
    }
    const KeyInfo& k = s->keys[ix];
    // Zero bytes sort lowest, so an untouched search value finds the first entry, and a partly
    // filled one the first entry with that beginning.
    std::string search(k.entry_len, '\0');
    bool strict = false;
    size_t match = 0;  // leading bytes the entry found must share with `search`
    switch (how) {
    case kEqual:
    case kRefind:
        std::memcpy(search.data(), key, k.length);
        match = k.length;
        break;
    case kAtLeast:
        std::memcpy(search.data(), key, k.length);
        break;
    case kSetFirst:
        if (prefix < 1 || prefix > k.length) return kErrBadArgument;
        std::memcpy(search.data(), key, static_cast<size_t>(prefix));
        match = static_cast<size_t>(prefix);
        break;
    case kFirst:
    case kLast:
        break;
    case kNext:
    case kSetNext:
        // The cursor comes first because it is the exact entry last reached in this index. Without
        // one the place is derived from the current record, which lets a scan go on in an index
        // other than the one the record was read through.
        if (s->cursor_valid[ix])
            search = s->cursor[ix];
        else if (s->has_cur || !s->cur_rec.empty())
            search = s->entry_key(ix, s->cur_rec.data());
        else
            return kErrNoCurrent;
        strict = true;
        if (how == kSetNext) {
            // There is no set to continue until kSetFirst or reset_set has stored a prefix for
            // this index.
            if (s->set_prefix[ix].empty()) return kErrNoCurrent;
            match = s->set_prefix[ix].size();
        }
        break;
    }
    // A set scan compares with the prefix stored at its start, so it ends where the set ends. For
    // kFirst, kLast, kAtLeast and kNext this is empty and every entry fits.
    std::string want = how == kSetNext ? s->set_prefix[ix] : search.substr(0, match);
    bool scan_step = how == kNext || how == kSetNext;
    auto& ahead = s->ahead;
    // The batch may be used only from the very place where it left off: same index, same kind of
    // scan, same prefix, and the cursor still on the entry last handed out.
    bool continuing = scan_step && ahead.active && ahead.ix == ix &&
                      ahead.set_scan == (how == kSetNext) && ahead.prefix == want &&
                      s->cursor_valid[ix] && s->cursor[ix] == ahead.after;
    if (continuing && s->held == Set::Held::None &&
        std::chrono::steady_clock::now() - ahead.taken < kReadAheadWindow) {
        if (ahead.pos < ahead.items.size()) {
            auto& [ekey, rec] = ahead.items[ahead.pos++];
            // Copies the defined length only. The rest of a longer variable record is available
            // through read_var.
            std::memcpy(record, rec.data(), s->def.record_length);
            s->has_cur = true;
            // Taken before the record is moved away; likewise the entry is copied to the cursor
            // before it moves to `after`.
            s->cur_pk = s->primary_key(rec.data());
            s->cur_rec = std::move(rec);
            s->cursor_valid.assign(s->keys.size(), false);
            s->cursor[ix] = ekey;
            s->cursor_valid[ix] = true;
            ahead.after = std::move(ekey);
            return 0;
        }
        // The batch saw the end of the index or of the set, so within the window the answer needs
        // no lock.
        if (ahead.at_end) return kNoRecord;
    }
    // Inside a bracket no batch is read, as the records are served under its lock or from memory
    // anyway.
    bool read_ahead = scan_step && s->held == Set::Held::None && !s->soft_held;
    // A scan read to its end in batches grows them; a scan that stops early wastes little.
    size_t batch = continuing && ahead.pos == ahead.items.size()
                       ? std::min(ahead.batch * 2, kReadAheadMax)
                       : kReadAheadFirst;
    // Dropped after the new size was worked out from it. A batch of 8 used up in sequence is
    // followed by 16; one that was left early, or does not fit this place, by 8 again.
    s->drop_read_ahead();
    return with_read(s, [&](Ctx& c) -> int {
        Entry e;
        int rc = how == kLast ? s->bt_last(c, ix, &e) : s->bt_seek(c, ix, search, strict, &e);
        if (rc) return rc;
        // The seek gives the nearest entry, which may lie beyond the key or set asked for. With a
        // match of 0 the comparison succeeds for whatever was found.
        if (e.key.compare(0, match, want) != 0) return kNoRecord;
        std::vector<uint8_t> buf;
        rc = s->read_record(c, e.loc, buf);
        if (rc == kErrRecordDamaged) {
            // Keep the place in this index, so that the next read steps over the damaged
            // record instead of returning it again: a scan can report it and go on.
            s->cursor[ix] = e.key;
            s->cursor_valid[ix] = true;
            if (how == kSetFirst) s->set_prefix[ix] = want;
        }
        if (rc) return rc;
        // An entry must be what the record itself yields for this index; otherwise the index is
        // out of step and is rebuilt.
        if (s->entry_key(ix, buf.data()) != e.key) return kNeedRebuild;
        // A refind makes the record current without handing it out, and its caller passes no
        // buffer.
        if (how != kRefind) std::memcpy(record, buf.data(), s->def.record_length);
        s->has_cur = true;
        s->cur_pk = s->primary_key(buf.data());
        s->cur_rec = std::move(buf);
        // Places in the other indexes belonged to the previous record; they are derived from the
        // new one when needed.
        s->cursor_valid.assign(s->keys.size(), false);
        s->cursor[ix] = e.key;
        s->cursor_valid[ix] = true;
        if (how == kSetFirst) s->set_prefix[ix] = want;
        if (read_ahead) {
            ahead.active = true;
            ahead.ix = ix;
            ahead.set_scan = how == kSetNext;
            ahead.prefix = want;
            ahead.after = e.key;
            ahead.taken = std::chrono::steady_clock::now();
            ahead.batch = batch;
            ahead.at_end = false;
            // Only what checks out is kept; a fault is met and reported by the read that
            // reaches it under its own lock.
            std::vector<Entry> run;
            // The requested record has already been read, so trouble in the read-ahead does not
            // fail the call; the batch just stays empty and the next read goes to the files.
            if (s->bt_seek_run(c, ix, e.key, true, batch, &run) != 0) return 0;
            // Fewer entries than asked for means the index ended there.
            if (run.size() < batch) ahead.at_end = true;
            ahead.items.reserve(run.size());
            size_t bytes = 0;
            for (Entry& ne : run) {
                if (ne.key.compare(0, match, want) != 0) {
                    ahead.at_end = true;
                    break;
                }
                std::vector<uint8_t> nb;
                if (bytes >= kReadAheadBytes || s->read_record(c, ne.loc, nb) != 0 ||
                    s->entry_key(ix, nb.data()) != ne.key) {
                    // Stopping for size or a bad record is not the end of the scan, even if the
                    // run was short, so the flag set above is taken back.
                    ahead.at_end = false;
                    break;
                }
                bytes += nb.size();
                ahead.items.emplace_back(std::move(ne.key), std::move(nb));
            }
        }
        return 0;
    });
}

int RecordStore::read_equal(int index, const void* key, void* record) {
    return read_keyed(index, kEqual, key, record, 0);
}
int RecordStore::read_at_least(int index, const void* key, void* record) {
    return read_keyed(index, kAtLeast, key, record, 0);
}
int RecordStore::read_first(int index, void* record) {
    return read_keyed(index, kFirst, nullptr, record, 0);
}
int RecordStore::read_next(int index, void* record) {
    return read_keyed(index, kNext, nullptr, record, 0);
}
int RecordStore::read_last(int index, void* record) {
    return read_keyed(index, kLast, nullptr, record, 0);
}
int RecordStore::read_set_first(int index, const void* key, void* record, int prefix_length) {
    return read_keyed(index, kSetFirst, key, record, prefix_length);
}
int RecordStore::read_set_next(int index, void* record) {
    return read_keyed(index, kSetNext, nullptr, record, 0);
}
// Returns the same codes as read_equal, so it can also serve to test whether a key exists.
int RecordStore::refind(int index, const void* key) {
    return read_keyed(index, kRefind, key, nullptr, 0);
}

// Places a set scan on a record the caller already has, without reading the files. The record need
// not exist: read_set_next starts strictly after the entry its keys would have.
int RecordStore::reset_set(int index, const void* record, int prefix_length) {
    size_t ix;
    Set* s = set_for_index(index, &ix);
    if (!s) {
        detail1_ = index;
        return kErrNotOpen;
    }
    if (prefix_length < 1 || prefix_length > s->keys[ix].length) return kErrBadArgument;
    const auto* r = static_cast<const uint8_t*>(record);
    s->drop_read_ahead();
    // Only the defined length is taken, so after this call var_length reports that length even if
    // the stored record is longer.
    s->cur_rec.assign(r, r + s->def.record_length);
    s->cur_pk = s->primary_key(r);
    s->has_cur = true;
    s->cursor_valid.assign(s->keys.size(), false);
    s->cursor[ix] = s->entry_key(ix, r);
    s->cursor_valid[ix] = true;
    s->set_prefix[ix] = s->cursor[ix].substr(0, static_cast<size_t>(prefix_length));
    return 0;
}

// Answers from the copy in memory without a lock. 0 stands both for a set that is not open and for
// no current record.
uint32_t RecordStore::var_length(int file) {
    Set* s = set_for_file(file);
    if (!s || !s->has_cur) return 0;
    return static_cast<uint32_t>(s->cur_rec.size());
}

// Hands out the whole current record as it was last read or written here, so it fits the read
// before it even if another process has changed the record since. A buffer that is too small gets
// nothing.
int RecordStore::read_var(int file, void* buffer, uint32_t size) {
    Set* s = set_for_file(file);
    if (!s) {
        detail1_ = file;
        return kErrNotOpen;
    }
    if (!s->has_cur) return kErrNoCurrent;
    if (size < s->cur_rec.size()) return kErrBadArgument;
    std::memcpy(buffer, s->cur_rec.data(), s->cur_rec.size());
    return 0;
}

// Collects the derived index's entries from low to high, with their locations if wanted. Both
// bounds must supply the full key length, and `next` receives the entry that the last run reports
// beyond the range.
int RecordStore::derived_range(int file, const void* low, const void* high,
                               std::vector<std::string>* entries,
                               std::vector<uint32_t>* locations, std::string* next) {
    entries->clear();
    if (locations) locations->clear();
    if (next) next->clear();
    Set* s = set_for_file(file);
    if (!s) {
        detail1_ = file;
        return kErrNotOpen;
    }
    if (!s->def.derived_key) return kErrBadArgument;
    // The derived key is the last index of its set.
    size_t ix = s->keys.size() - 1;
    size_t klen = s->keys[ix].length;
    std::string from(static_cast<const char*>(low), klen);
    // Padding with zeros starts the range before every entry that has the low key, whatever
    // follows the key in it.
    from.resize(s->keys[ix].entry_len, '\0');
    std::string to(static_cast<const char*>(high), klen);
    return with_read(s, [&](Ctx& c) -> int {
        // Cleared again inside, because with_read may run this a second time after a partly filled
        // first run.
        entries->clear();
        if (locations) locations->clear();
        if (next) next->clear();
        std::vector<Entry> run;
        Entry beyond;
        std::string at = from;
        bool strict = false;
        for (;;) {
            // The run stops at the range's end: a short range reads only its own entries.
            int rc = s->bt_seek_run(c, ix, at, strict, 256, &run, &to, &beyond);
            if (rc) return rc;
            if (next) *next = beyond.key;
            for (Entry& e : run) {
                entries->push_back(std::move(e.key));
                if (locations) locations->push_back(e.loc);
            }
            // A run that is not full ends the range; a full one is continued strictly after its
            // last entry. 600 entries arrive as 256, 256 and 88.
            if (run.size() < 256) return 0;
            at = entries->back();
            strict = true;
        }
    });
}

// Reads straight from a location got earlier, such as from derived_range, without walking an
// index. The location may be out of date, so the record counts only if its primary key is the
// expected one; `primary` must supply the full entry length of index 0.
int RecordStore::read_located(int file, uint32_t location, const void* primary, void* record) {
    Set* s = set_for_file(file);
    if (!s) {
        detail1_ = file;
        detail2_ = 0;
        return kErrNotOpen;
    }
    s->drop_read_ahead();
    const size_t pk_len = s->keys[0].entry_len;
    return with_read(s, [&](Ctx& c) -> int {
        // The buffer is swapped with the current record on success, so repeated calls reuse the
        // two allocations. On failure the current record is untouched.
        std::vector<uint8_t>& buf = s->spare;
        int rc = s->read_record(c, location, buf);
        // Whatever lies there now is not that record: only I/O and the lock are reported.
        if (rc == kNeedRebuild || rc == kErrRecordDamaged || rc == kErrDamaged) return kNoRecord;
        if (rc) return rc;
        if (buf.size() < s->def.record_length) return kNoRecord;
        std::string pk = s->primary_key(buf.data());
        if (pk.size() != pk_len || std::memcmp(pk.data(), primary, pk_len) != 0) return kNoRecord;
        std::memcpy(record, buf.data(), s->def.record_length);
        s->has_cur = true;
        s->cur_pk = std::move(pk);
        std::swap(s->cur_rec, buf);
        s->cursor_valid.assign(s->keys.size(), false);
        return 0;
    });
}

// Takes a file or an index number. Without a real lock the answer is no, which includes a read
// bracket that is served from memory.
bool RecordStore::prefetch_pays(int number) {
    Set* s = set_for_file(number);
    size_t ix;
    if (!s) s = set_for_index(number, &ix);
    if (!s || s->held == Set::Held::None) return false;
    Ctx c{io_, options_};
    return s->on_share(c);
}

// Loads index leaves and asks for record pages ahead of the reads to come. It moves neither the
// current record nor a cursor, and returns 0 without doing anything when prefetching does not pay.
int RecordStore::prefetch_equal(int index, const std::vector<std::string>& keys) {
    size_t ix;
    Set* s = set_for_index(index, &ix);
    if (!s) {
        detail1_ = index;
        detail2_ = 0;
        return kErrNotOpen;
    }
    if (!prefetch_pays(index) || keys.empty()) return 0;
    const KeyInfo& k = s->keys[ix];
    std::vector<std::pair<std::string, std::string>> ranges;
    for (const std::string& key : keys) {
        if (key.size() != k.length) return kErrBadArgument;
        // A secondary index's entries carry the primary key after the key: all of them.
        std::string lo = key, hi = key;
        // For a 2-byte key AB in a 4-byte entry the range runs from AB 00 00 to AB FF FF, which
        // takes in all primary keys behind it.
        lo.resize(k.entry_len, '\0');
        hi.resize(k.entry_len, '\xff');
        ranges.emplace_back(std::move(lo), std::move(hi));
    }
    return with_read(s, [&](Ctx& c) -> int {
        std::vector<uint32_t> leaves;
        int rc = s->bt_prefetch(c, ix, ranges, &leaves);
        if (rc) return rc;
        // The leaves are in memory now: the seeks give the records' pages.
        std::vector<uint32_t> pages;
        for (const auto& [lo, hi] : ranges) {
            Entry e;
            rc = s->bt_seek(c, ix, lo, false, &e);
            // A key without a record is no error here; the real read will report it.
            if (rc == kNoRecord) continue;
            if (rc) return rc;
            // The page number sits above the low 10 bits of a location: 5123 gives page 5. Where a
            // key has several records, just the page of the first is asked for.
            if (e.key.compare(0, k.length, lo, 0, k.length) == 0) pages.push_back(e.loc >> 10);
        }
        s->ask_pages(c, s->dat, std::move(pages));
        return 0;
    });
}

// Loads the index leaves for several key ranges at once, for derived_range calls that follow. The
// record pages are not asked for, since those calls read entries only.
int RecordStore::prefetch_derived(int file,
                                  const std::vector<std::pair<std::string, std::string>>& ranges) {
    Set* s = set_for_file(file);
    if (!s) {
        detail1_ = file;
        return kErrNotOpen;
    }
    if (!s->def.derived_key) return kErrBadArgument;
    if (!prefetch_pays(file) || ranges.empty()) return 0;
    const size_t ix = s->keys.size() - 1;
    const size_t klen = s->keys[ix].length, elen = s->keys[ix].entry_len;
    std::vector<std::pair<std::string, std::string>> full;
    for (const auto& [lo, hi] : ranges) {
        if (lo.size() != klen || hi.size() != klen) return kErrBadArgument;
        std::string a = lo, b = hi;
        a.resize(elen, '\0');
        b.resize(elen, '\xff');
        full.emplace_back(std::move(a), std::move(b));
    }
    return with_read(s, [&](Ctx& c) -> int {
        std::vector<uint32_t> leaves;
        return s->bt_prefetch(c, ix, full, &leaves);
    });
}

// Errors come back as negative codes, so a result of zero or more is a count. It is taken from the
// header, not by counting entries.
int64_t RecordStore::record_count(int file) {
    Set* s = set_for_file(file);
    if (!s) {
        detail1_ = file;
        return -kErrNotOpen;
    }
    int64_t count = 0;
    // Goes through with_read even though no page is read, so that the header in memory is known to
    // be current.
    int rc = with_read(s, [&](Ctx&) -> int {
        count = s->dat.hdr.record_count;
        return 0;
    });
    return rc ? -rc : count;
}

int RecordStore::highest_key(int index, uint32_t* value) {
    size_t ix;
    Set* s = set_for_index(index, &ix);
    if (!s) {
        detail1_ = index;
        return kErrNotOpen;
    }
    const KeyInfo& k = s->keys[ix];
    // The value is returned as a 32-bit number, so other key lengths are refused.
    if (k.length != 4) return kErrBadArgument;
    return with_read(s, [&](Ctx& c) -> int {
        if (k.order == KeyOrder::Number) {
            Entry e;
            int rc = s->bt_last(c, ix, &e);
            if (rc) return rc;
            // Number order stores the high byte first, which makes the last entry the largest: the
            // bytes 00 00 01 02 give 258.
            const auto* b = reinterpret_cast<const uint8_t*>(e.key.data());
            *value = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
            return 0;
        }
        // Byte order sorts by the low byte first, so the largest number can sit anywhere.
        bool any = false;
        uint32_t best = 0;
        // The whole index is walked. 256 is stored as 00 01 00 00 and sorts before 1, stored as 01
        // 00 00 00, so the last entry proves nothing.
        int rc = s->bt_walk(c, ix, [&](const Entry& e) {
            uint32_t v = get32(reinterpret_cast<const uint8_t*>(e.key.data()));
            // The flag lets a lone key of 0 count as found, which a test on the value alone could
            // not tell from an empty index.
            if (!any || v > best) best = v;
            any = true;
            return true;
        });
        if (rc) return rc;
        if (!any) return kNoRecord;
        *value = best;
        return 0;
    });
}

// ---- Lock bracket ----------------------------------------------------------------------------

int RecordStore::lock_on() {
    if (in_lock_ || reading_) return kErrInTransaction;
    drop_read_ahead();
    Ctx c{io_, options_};
    // The bracket covers the sets open now and takes all of their locks or none; set_open and
    // set_close are refused until it ends. One read-only set is enough to make it fail.
    for (size_t i = 0; i < sets_.size(); ++i) {
        Set* s = sets_[i].get();
        int rc = (s->dat.read_only || s->idx.read_only) ? c.err(kErrReadOnly, EROFS)
                                                          : s->acquire(c, true);
        if (rc) {
            // Sets locked before the failing one are given back, so a failed call leaves no
            // bracket to release.
            for (size_t j = 0; j < i; ++j) {
                sets_[j]->abandon();
                sets_[j]->release_locks(c);
            }
            return finish(s, rc, c);
        }
        s->begin_txn();
    }
    in_lock_ = true;
    return 0;
}

// Starts a bracket in which reads of the open sets go on without a lock round trip for each.
// Writes are refused until read_release.
int RecordStore::read_hold() {
    if (in_lock_ || reading_) return kErrInTransaction;
    Ctx c{io_, options_};
    // Taken once before the sets are checked, so the time noted for a set is never later than the
    // look at its header.
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < sets_.size(); ++i) {
        Set* s = sets_[i].get();
        // A set validated a moment ago whose header is unchanged needs no lock: its pages
        // in memory are the latest commit (see with_read).
        if (s->may_read_unlocked() && s->header_unchanged(c)) {
            s->soft_held = true;
            s->soft_at = now;
            s->soft_reads = 0;
            continue;
        }
        int rc = s->acquire(c, false);
        if (rc) {
            // Undoes both kinds of hold: a soft one is just a flag, a real one a lock that must be
            // released.
            for (size_t j = 0; j < i; ++j) {
                if (sets_[j]->soft_held)
                    sets_[j]->soft_held = false;
                else
                    sets_[j]->release_locks(c);
            }
            return finish(s, rc, c);
        }
    }
    reading_ = true;
    return 0;
}

// Harmless without a bracket, so the destructor can call it unconditionally. A set that began soft
// may have taken a lock meanwhile, which is why the flag decides and not how the bracket started.
int RecordStore::read_release() {
    if (!reading_) return 0;
    Ctx c{io_, options_};
    for (auto& s : sets_) {
        if (s->soft_held)
            s->soft_held = false;
        else
            s->release_locks(c);
    }
    reading_ = false;
    return 0;
}

int RecordStore::lock_release() {
    if (!in_lock_) return 0;
    std::vector<Set*> order;
    // Sets named by commit_order come first in that order, the others follow as they were opened.
    // With sets 1, 2 and 3 open and 3 named, the order is 3, 1, 2.
    for (int file : commit_order_)
        for (auto& s : sets_)
            if (s->def.number == file) order.push_back(s.get());
    for (auto& s : sets_)
        if (std::find(order.begin(), order.end(), s.get()) == order.end()) order.push_back(s.get());
    int first = 0;
    Set* failed = nullptr;
    Ctx fc{io_, options_};
    // Sets are committed one after the other, not as a unit: those committed before a failure stay
    // committed. A set that others depend on must therefore come first.
    for (Set* s : order) {
        Ctx c{io_, options_};
        int rc = 0;
        if (first) {
            // After one set failed, the rest stay as they were, so no set is committed
            // that depends on a change that did not go in.
            s->abandon();
        } else if (s->txn) {
            rc = s->commit(c);
        }
        s->release_locks(c);
        // The first failure is the one reported; its detail is copied because the context ends
        // with this round.
        if (rc && !first) {
            first = rc;
            failed = s;
            fc.d2 = c.d2;
        }
    }
    // The bracket is over even after a failed commit: the locks are gone and calling again does
    // nothing.
    in_lock_ = false;
    commit_order_.clear();
    return first ? finish(failed, first, fc) : 0;
}

int RecordStore::commit_first(int file) { return commit_order({file}); }

// Sets the order for the next lock_release and replaces one given before. Numbers are checked
// first, so a wrong one leaves the old order in force. The order is forgotten when a bracket ends
// either way.
int RecordStore::commit_order(const std::vector<int>& files) {
    for (int file : files) {
        if (!set_for_file(file)) {
            detail1_ = file;
            detail2_ = 0;
            return kErrNotOpen;
        }
    }
    commit_order_ = files;
    return 0;
}

// Drops the changes made since lock_on in every open set and then its lock. Without a bracket it
// does nothing and returns 0.
int RecordStore::lock_abandon() {
    if (!in_lock_) return 0;
    commit_order_.clear();
    Ctx c{io_, options_};
    for (auto& s : sets_) {
        s->abandon();
        s->release_locks(c);
    }
    in_lock_ = false;
    return 0;
}

}  // namespace varnola
