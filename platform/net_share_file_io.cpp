/*
 * Simulates a network share on top of a real FileIO, with a page cache per client. Calls that need
 * the server pass through trip(), which counts them, sleeps the latency and can end the client;
 * the work itself is then done on the wrapped descriptor. Writes change only cached pages until
 * flush() sends them through the descriptor recorded as the file's writer. revalidate() flushes,
 * then compares change attribute and size with the server's to decide whether the cached pages
 * stand. Clients meet only in NetShareServer, whose bump() after a change makes the other clients'
 * caches stale.
 */
#include "platform/net_share_file_io.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace varnola {

// Subtracts field by field, so that a snapshot taken after an operation less one taken before
// gives its cost: 7 reads less 4 is 3. A counter added to RoundTrips must be added here too, or it
// reads 0 in every difference.
RoundTrips RoundTrips::operator-(const RoundTrips& o) const {
    RoundTrips r;
    r.open = open - o.open;
    r.close = close - o.close;
    r.lock = lock - o.lock;
    r.unlock = unlock - o.unlock;
    r.read = read - o.read;
    r.write = write - o.write;
    r.fsync = fsync - o.fsync;
    r.getattr = getattr - o.getattr;
    r.other = other - o.other;
    r.overlapped = overlapped - o.overlapped;
    r.read_bytes = read_bytes - o.read_bytes;
    return r;
}

// Laid out as plain data with a fixed array because it lives in memory that several processes map:
// a pointer to one process's heap would mean nothing in another.
struct NetShareServer::SharedTable {
    pthread_mutex_t mu;
    struct Entry {
        uint64_t dev, ino, change;
    } files[kSharedFiles];
    // Entries below this index are in use. They are added and never removed, so a file keeps its
    // slot as long as the table lives.
    size_t used;
};

NetShareServer::NetShareServer(FileIO& inner, bool across_processes) : inner_(inner) {
    // Without sharing, shared_ stays null and change() and bump() use the map under mu_ instead.
    if (!across_processes) return;
    void* p = ::mmap(nullptr, sizeof(SharedTable), PROT_READ | PROT_WRITE,
                     MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) std::abort();
    shared_ = static_cast<SharedTable*>(p);
    // Must come before the mutex is initialised, which it would otherwise wipe out. It leaves
    // `used` at 0, an empty table.
    std::memset(shared_, 0, sizeof(SharedTable));
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    // A mutex is private to one process by default; this one is locked by forked processes as
    // well.
    pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
    // A process killed while it holds the mutex must not stop the others.
    pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&shared_->mu, &a);
    pthread_mutexattr_destroy(&a);
}

NetShareServer::~NetShareServer() {
    // Removes the mapping from this process alone. The mutex is not destroyed, since other
    // processes may still be locking it.
    if (shared_) ::munmap(shared_, sizeof(SharedTable));
}

// REQUIRES: shared_->mu held.
uint64_t* NetShareServer::shared_slot(uint64_t dev, uint64_t ino) {
    // A file seen for the first time takes the next free slot with attribute 0, the value change()
    // gives for a file missing from the map.
    for (size_t i = 0; i < shared_->used; ++i)
        if (shared_->files[i].dev == dev && shared_->files[i].ino == ino)
            return &shared_->files[i].change;
    if (shared_->used == kSharedFiles) std::abort();  // more files than a test needs
    SharedTable::Entry& e = shared_->files[shared_->used++];
    e.dev = dev;
    e.ino = ino;
    e.change = 0;
    return &e.change;
}

namespace {
struct SharedLock {
    explicit SharedLock(pthread_mutex_t* m) : mu(m) {
        // EOWNERDEAD still means that the lock was taken. Unless the mutex is marked consistent
        // before it is unlocked, every later attempt to lock it fails.
        if (pthread_mutex_lock(mu) == EOWNERDEAD) pthread_mutex_consistent(mu);
    }
    ~SharedLock() { pthread_mutex_unlock(mu); }
    pthread_mutex_t* mu;
};
}  // namespace

uint64_t NetShareServer::change(uint64_t dev, uint64_t ino) {
    if (shared_) {
        SharedLock g(&shared_->mu);
        // Even this lookup gives an unknown file a slot, so files that are only opened count
        // towards kSharedFiles. The map below is searched without inserting.
        return *shared_slot(dev, ino);
    }
    std::lock_guard<std::mutex> g(mu_);
    auto it = change_.find({dev, ino});
    return it == change_.end() ? 0 : it->second;
}

std::pair<uint64_t, uint64_t> NetShareServer::bump(uint64_t dev, uint64_t ino) {
    if (shared_) {
        SharedLock g(&shared_->mu);
        uint64_t* c = shared_slot(dev, ino);
        // Both values are taken under one lock, so they belong to the same step. A client that
        // holds 5 and gets {5, 6} knows that nobody came between; one that holds 4 knows that
        // somebody did.
        uint64_t before = (*c)++;
        return {before, *c};
    }
    std::lock_guard<std::mutex> g(mu_);
    uint64_t& c = change_[{dev, ino}];
    uint64_t before = c++;
    return {before, c};
}

NetShareClient::~NetShareClient() {
    // kill() has already closed the inner descriptors.
    if (dead_) return;
    // An unmount: what is still unsent goes out, then every descriptor is closed.
    for (auto& [fd, d] : fds_) {
        // flush() sends through the file's writer, not through d, so the first descriptor visited
        // sends the pages for all descriptors on that file.
        if (d.file) flush(d);
        server_.inner().close(d.inner);
    }
}

bool NetShareClient::trip(int64_t RoundTrips::*kind, bool waits) {
    if (dead_) return false;
    // The countdown includes this trip: after kill_after(1) the next call kills the client, is not
    // counted, and its operation never reaches the server.
    if (kill_after_ > 0 && --kill_after_ == 0) {
        kill();
        return false;
    }
    ++(trips_.*kind);
    // An overlapped trip is counted under its kind as well, so three READs of which two overlap
    // give total() 3 and waits() 1.
    if (!waits) ++trips_.overlapped;
    if (waits && latency_.count() > 0) std::this_thread::sleep_for(latency_);
    return true;
}

void NetShareClient::kill() {
    // The maps stay (a call under way may still hold a reference into them); only what the
    // machine held is gone.
    dead_ = true;
    // Closing the inner descriptors is what gives up this client's locks. The -1 keeps a second
    // kill() from closing a number that may by then belong to another file.
    for (auto& [fd, d] : fds_) {
        if (d.inner >= 0) server_.inner().close(d.inner);
        d.inner = -1;
    }
    for (auto& [id, f] : files_) {
        // With no writer and no dirty range left, no later flush() can send anything for the dead
        // client.
        f->writer = -1;
        for (auto& [no, p] : f->pages) p.dirty_lo = p.dirty_hi = 0;
    }
}

NetShareClient::Desc* NetShareClient::desc(int fd) {
    auto it = fds_.find(fd);
    return it == fds_.end() ? nullptr : &it->second;
}

// Takes over inner_fd: it is closed here on failure, and otherwise belongs to the new Desc.
int NetShareClient::finish_open(int inner_fd, int flags) {
    FileIO& io = server_.inner();
    Desc d;
    d.inner = inner_fd;
    d.writable = (flags & O_ACCMODE) != O_RDONLY;
    // Only a regular file gets a CachedFile. For anything else `file` stays null, and pread(),
    // pwrite() and ftruncate() answer -EISDIR.
    d.regular = io.check_regular(inner_fd) == 0;
    if (d.regular) {
        uint64_t dev = 0, ino = 0;
        int rc = io.file_id(inner_fd, &dev, &ino);
        if (rc < 0) {
            io.close(inner_fd);
            return rc;
        }
        // The inner open has already cut the file. The bump tells the other clients, and coming
        // before revalidate() it makes this client drop its old pages too.
        if (flags & O_TRUNC) server_.bump(dev, ino);
        // Keyed by device and inode, so two names or two opens of one file share a cache. The
        // entry outlives close(), and a reopen finds its pages.
        auto& f = files_[{dev, ino}];
        if (!f) {
            f = std::make_shared<CachedFile>();
            f->dev = dev;
            f->ino = ino;
            f->change = ~uint64_t{0};  // nothing cached yet: the first revalidation takes all
        }
        d.file = f;
        // The attributes come back with the open itself: no round trip of their own.
        rc = revalidate(d);
        if (rc < 0) {
            io.close(inner_fd);
            return rc;
        }
    }
    // Numbers are never handed out twice, so a call on a closed descriptor gets -EBADF and cannot
    // land on a newer file.
    int fd = next_fd_++;
    fds_[fd] = std::move(d);
    return fd;
}

int NetShareClient::open(const std::string& path, int flags, mode_t mode) {
    if (!trip(&RoundTrips::open)) return -EIO;
    int ifd = server_.inner().open(path, flags, mode);
    if (ifd < 0) return ifd;
    return finish_open(ifd, flags);
}

int NetShareClient::openat(int dirfd, const std::string& name, int flags, mode_t mode) {
    Desc* dir = desc(dirfd);
    // A dead client goes on to trip(), which returns false, so a null dir is not dereferenced
    // below.
    if (!dir && !dead_) return -EBADF;
    if (!trip(&RoundTrips::open)) return -EIO;
    int ifd = server_.inner().openat(dir->inner, name, flags, mode);
    if (ifd < 0) return ifd;
    return finish_open(ifd, flags);
}

int NetShareClient::revalidate(Desc& d) {
    CachedFile& f = *d.file;
    // Unsent changes go out first: clearing the pages below would lose them, and the size asked
    // for next must include them.
    int rc = flush(d);
    if (rc < 0) return rc;
    uint64_t change = server_.change(f.dev, f.ino);
    int64_t size = server_.inner().size(d.inner);
    if (size < 0) return static_cast<int>(size);
    // A size that moved without the change attribute is a change made beside the share.
    if (change != f.change || size != f.size) {
        f.pages.clear();
        f.change = change;
        f.size = size;
    }
    return 0;
}

int NetShareClient::flush(Desc& d) {
    // d serves only to reach the file; the data goes out through f.writer. A read-only descriptor
    // can therefore flush what another one wrote.
    CachedFile& f = *d.file;
    if (f.writer < 0) return 0;
    FileIO& io = server_.inner();
    int result = 0;
    auto it = f.pages.begin();
    while (it != f.pages.end()) {
        // A dirty range is half open and never empty once set, so an upper end of 0 marks a clean
        // page.
        if (it->second.dirty_hi == 0) {
            ++it;
            continue;
        }
        // One write carries a run of pages whose changed ranges meet.
        uint64_t first = it->first;
        size_t lo = it->second.dirty_lo;
        std::vector<uint8_t> run;
        uint64_t next = first;
        // The run goes on while the next page follows directly and is dirty from its first byte.
        // With page 2 dirty in [4000, 4096), page 3 in full and page 4 in [0, 100), one write at 2
        // * 4096 + 4000 = 12192 carries 96 + 4096 + 100 = 4292 bytes.
        while (it != f.pages.end() && it->first == next && it->second.dirty_hi > 0 &&
               (next == first || it->second.dirty_lo == 0)) {
            CachedPage& p = it->second;
            size_t from = next == first ? lo : 0;
            run.insert(run.end(), p.bytes.begin() + from, p.bytes.begin() + p.dirty_hi);
            bool whole_tail = p.dirty_hi == kPage;
            p.dirty_lo = p.dirty_hi = 0;
            ++it;
            ++next;
            // The bytes after this range are unchanged, so the next page cannot join. `it` already
            // points at it, and the outer loop starts a new run there.
            if (!whole_tail) break;
        }
        int64_t at = static_cast<int64_t>(first * kPage + lo);
        // Cuts the run at the cached size, so page padding never lengthens the file. A run wholly
        // past the end costs no round trip.
        int64_t end = std::min<int64_t>(at + static_cast<int64_t>(run.size()), f.size);
        if (end <= at) continue;
        if (!trip(&RoundTrips::write)) return -EIO;
        if (lose_write_after_ > 0 && --lose_write_after_ == 0) {
            // Answered, then lost by the server: nothing reaches the file.
            f.write_lost = true;
            ++writes_lost_;
            continue;
        }
        ssize_t n = io.pwrite(f.writer, run.data(), static_cast<size_t>(end - at), at);
        auto [before, after] = server_.bump(f.dev, f.ino);
        // The reply names the attribute before this write: when it is the one the cache
        // belongs to, nobody else wrote in between and the cache stays good.
        if (before == f.change) f.change = after;
        // The first error is kept, but the remaining runs are still sent. A short write counts as
        // -EIO.
        if (n < 0 && result == 0) result = static_cast<int>(n);
        if (n >= 0 && n != end - at && result == 0) result = -EIO;
    }
    // After an error the writer stays set, so that close() of that descriptor can still tell that
    // it must discard what is left.
    if (result == 0) f.writer = -1;
    return result;
}

void NetShareClient::forget_lost(CachedFile& f) {
    // What the cache holds is no longer what the server has: all of it is read again.
    f.write_lost = false;
    f.pages.clear();
    // This value makes the next revalidation see a difference and take the server's size. Until
    // then the cached size stays, unless the caller replaces it as fsync() does.
    f.change = ~uint64_t{0};
}

// Overwrites whatever the cache holds for these pages, dirty ranges included, so callers must ask
// only for pages that are missing.
int NetShareClient::fetch_run(Desc& d, uint64_t first, uint64_t count, bool overlapped) {
    std::vector<uint8_t> buf;
    for (uint64_t at = first; at < first + count;) {
        // With a read size of 256 pages, a run of 600 becomes READs of 256, 256 and 88 pages.
        const uint64_t n = std::min<uint64_t>(first + count - at, read_pages_);
        if (!trip(&RoundTrips::read, !overlapped)) return -EIO;
        overlapped = false;
        // Zeroed anew for each READ, so a read that stops at the end of the file leaves zeros in
        // the rest of the page and no bytes from the round before.
        buf.assign(n * kPage, 0);
        ssize_t got =
            server_.inner().pread(d.inner, buf.data(), buf.size(), static_cast<off_t>(at * kPage));
        if (got < 0) return static_cast<int>(got);
        trips_.read_bytes += got;
        // All n pages are entered even after a short read, which is why callers use the result of
        // find() without testing it.
        for (uint64_t i = 0; i < n; ++i) {
            CachedPage& p = d.file->pages[at + i];
            p.bytes.assign(buf.begin() + static_cast<long>(i * kPage),
                           buf.begin() + static_cast<long>((i + 1) * kPage));
            p.dirty_lo = p.dirty_hi = 0;
        }
        at += n;
    }
    return 0;
}

int NetShareClient::prefetch(int fd, const std::vector<ByteRange>& ranges) {
    if (dead_) return -EIO;
    Desc* d = desc(fd);
    if (!d) return -EBADF;
    if (!d->file) return 0;
    CachedFile& f = *d->file;
    // The pages asked for that are neither cached nor past the cached end, in order.
    std::vector<uint64_t> want;
    for (const ByteRange& r : ranges) {
        if (r.offset < 0 || r.length == 0 || r.offset >= f.size) continue;
        const uint64_t end = static_cast<uint64_t>(
            std::min<int64_t>(f.size, r.offset + static_cast<int64_t>(r.length)));
        // `end` is exclusive: offset 5000 and length 4000 end at 9000, which takes pages 1 and 2,
        // as page 3 starts at 12288.
        for (uint64_t no = static_cast<uint64_t>(r.offset) / kPage; no * kPage < end; ++no)
            if (!f.pages.count(no)) want.push_back(no);
    }
    // Ranges may overlap or come in any order. Sorting brings neighbours together for the runs
    // below, and no page is fetched twice.
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    // One READ per run of adjacent pages (split at the read size); they are all sent before
    // the first answer is waited for, kSlotsInFlight at a time.
    size_t sent = 0;
    for (size_t i = 0; i < want.size();) {
        size_t j = i + 1;
        while (j < want.size() && want[j] == want[j - 1] + 1 && j - i < read_pages_) ++j;
        // A run never exceeds the read size, so each call is one READ and `sent` counts READs.
        // Numbers 0, 64 and 128 wait, so 130 runs cost three latencies.
        int rc = fetch_run(*d, want[i], want[j - 1] - want[i] + 1, sent % kSlotsInFlight != 0);
        if (rc < 0) return rc;
        ++sent;
        i = j;
    }
    return 0;
}

int NetShareClient::close(int fd) {
    Desc* d = desc(fd);
    if (!d) return dead_ ? -EIO : -EBADF;
    // Only the descriptor that carries the dirty pages has to flush. Closing another one leaves
    // them pending.
    bool writer = d->file && d->file->writer == d->inner;
    int rc = writer ? flush(*d) : 0;
    if (dead_ || !trip(&RoundTrips::close)) {
        // The client is dead here, so kill() has closed the inner descriptor and only the entry is
        // left to remove.
        fds_.erase(fd);
        return -EIO;
    }
    server_.inner().close(d->inner);
    // forget_lost() clears the flag, so the loss is reported once. If the flush failed, its error
    // is returned and the flag stays for a later call.
    if (rc == 0 && d->file && d->file->write_lost) {
        forget_lost(*d->file);
        rc = -EIO;
    }
    if (writer && d->file->writer == d->inner) {
        // What could not be sent is lost with the descriptor, as the failed close reports.
        for (auto& [no, p] : d->file->pages) p.dirty_lo = p.dirty_hi = 0;
        // The number now names a closed descriptor, which the system may give to another file; a
        // later flush must not write through it.
        d->file->writer = -1;
    }
    fds_.erase(fd);
    return rc;
}

ssize_t NetShareClient::pread(int fd, void* buf, size_t len, off_t offset) {
    if (dead_) return -EIO;
    Desc* d = desc(fd);
    if (!d) return -EBADF;
    if (!d->file) return -EISDIR;
    if (offset < 0) return -EINVAL;
    CachedFile& f = *d->file;
    if (offset >= f.size) return 0;
    // The cached size ends the read even if the file has since grown at the server: with size
    // 5000, a read of 4096 bytes at 4000 returns 1000.
    size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(len), f.size - offset));
    auto* out = static_cast<uint8_t*>(buf);
    size_t done = 0;
    while (done < n) {
        uint64_t at = static_cast<uint64_t>(offset) + done;
        uint64_t no = at / kPage;
        size_t in = at % kPage;
        auto it = f.pages.find(no);
        if (it == f.pages.end()) {
            // The run of pages from here that the read needs and the cache lacks: one READ.
            const uint64_t last = (static_cast<uint64_t>(offset) + n - 1) / kPage;
            uint64_t end = no + 1;
            while (end <= last && !f.pages.count(end)) ++end;
            // The run stops before the next cached page, so changes not yet sent are not
            // overwritten. An error fails the whole call, even when earlier pages were already
            // copied out.
            int rc = fetch_run(*d, no, end - no);
            if (rc < 0) return rc;
            it = f.pages.find(no);
        }
        size_t take = std::min(n - done, kPage - in);
        std::memcpy(out + done, it->second.bytes.data() + in, take);
        done += take;
    }
    return static_cast<ssize_t>(n);
}

ssize_t NetShareClient::pwrite(int fd, const void* buf, size_t len, off_t offset) {
    if (dead_) return -EIO;
    Desc* d = desc(fd);
    if (!d) return -EBADF;
    if (!d->file) return -EISDIR;
    if (!d->writable) return -EBADF;
    if (offset < 0) return -EINVAL;
    CachedFile& f = *d->file;
    // A file has one writer at a time. If pages dirtied through two descriptors were mixed,
    // closing the recorded one could settle or discard the other's changes.
    if (f.writer >= 0 && f.writer != d->inner) {
        // Changes made through another descriptor go out first, through it.
        for (auto& [ofd, od] : fds_)
            if (od.inner == f.writer) {
                int rc = flush(od);
                if (rc < 0) return rc;
                break;
            }
    }
    auto* in = static_cast<const uint8_t*>(buf);
    size_t done = 0;
    while (done < len) {
        uint64_t at = static_cast<uint64_t>(offset) + done;
        uint64_t no = at / kPage;
        size_t from = at % kPage;
        // Splits the write at page borders: 200 bytes at offset 4000 put 96 into page 0 and 104
        // into page 1.
        size_t take = std::min(len - done, kPage - from);
        auto it = f.pages.find(no);
        if (it == f.pages.end()) {
            CachedPage p;
            bool whole = from == 0 && take == kPage;
            // A page that is overwritten in full, or that starts at or past the cached end, has
            // nothing worth reading and costs no round trip. Otherwise the bytes around the change
            // must come from the server first.
            if (whole || static_cast<int64_t>(no * kPage) >= f.size) {
                p.bytes.assign(kPage, 0);
                it = f.pages.emplace(no, std::move(p)).first;
            } else {
                int rc = fetch_run(*d, no, 1);
                if (rc < 0) return rc;
                it = f.pages.find(no);
            }
        }
        CachedPage& p = it->second;
        std::memcpy(p.bytes.data() + from, in + done, take);
        if (p.dirty_hi == 0) {
            p.dirty_lo = from;
            p.dirty_hi = from + take;
        } else {
            // One range per page covers all changes: [0, 10) and then [100, 110) become [0, 110),
            // and the untouched bytes between are sent with their cached values.
            p.dirty_lo = std::min(p.dirty_lo, from);
            p.dirty_hi = std::max(p.dirty_hi, from + take);
        }
        done += take;
    }
    f.writer = d->inner;
    f.size = std::max<int64_t>(f.size, offset + static_cast<int64_t>(len));
    return static_cast<ssize_t>(len);
}

int NetShareClient::fsync(int fd) {
    if (dead_) return -EIO;
    Desc* d = desc(fd);
    if (!d) return -EBADF;
    if (d->file) {
        int rc = flush(*d);
        if (rc < 0) return rc;
    }
    if (!trip(&RoundTrips::fsync)) return -EIO;
    if (d->file && d->file->write_lost) {
        forget_lost(*d->file);
        // No revalidation follows here, so the size is fetched directly; without it the descriptor
        // would keep a size that counts the lost write.
        int64_t size = server_.inner().size(d->inner);
        if (size >= 0) d->file->size = size;
        return -EIO;
    }
    return server_.inner().fsync(d->inner);
}

int NetShareClient::ftruncate(int fd, off_t length) {
    if (dead_) return -EIO;
    Desc* d = desc(fd);
    if (!d) return -EBADF;
    if (!d->file) return -EISDIR;
    // Sent before the cut, since a later flush of older changes could lengthen the file again.
    int rc = flush(*d);
    if (rc < 0) return rc;
    if (!trip(&RoundTrips::other)) return -EIO;
    rc = server_.inner().ftruncate(d->inner, length);
    if (rc < 0) return rc;
    CachedFile& f = *d->file;
    auto [before, after] = server_.bump(f.dev, f.ino);
    if (before == f.change) f.change = after;
    f.size = length;
    // Rounds up to the number of pages kept: length 5000 gives 2, so pages 0 and 1 stay, and page
    // 1 is zeroed from byte 904. Without the zeroing, old bytes would reappear if the file grew
    // again.
    uint64_t keep = (static_cast<uint64_t>(length) + kPage - 1) / kPage;
    f.pages.erase(f.pages.lower_bound(keep), f.pages.end());
    if (length % kPage) {
        auto it = f.pages.find(static_cast<uint64_t>(length) / kPage);
        if (it != f.pages.end())
            std::fill(it->second.bytes.begin() + length % kPage, it->second.bytes.end(), 0);
    }
    return 0;
}

int64_t NetShareClient::size(int fd) {
    if (dead_) return -EIO;
    Desc* d = desc(fd);
    if (!d) return -EBADF;
    if (!trip(&RoundTrips::getattr)) return -EIO;
    if (!d->file) return server_.inner().size(d->inner);
    return d->file->size;
}

// Only names change here. Cached pages hang on device and inode, so they stay valid for
// descriptors that are still open.
int NetShareClient::rename(const std::string& from, const std::string& to) {
    if (!trip(&RoundTrips::other)) return -EIO;
    return server_.inner().rename(from, to);
}

int NetShareClient::unlink(const std::string& path) {
    if (!trip(&RoundTrips::other)) return -EIO;
    return server_.inner().unlink(path);
}

int NetShareClient::sync_dir(const std::string& dir) {
    if (!trip(&RoundTrips::other)) return -EIO;
    return server_.inner().sync_dir(dir);
}

int NetShareClient::lock(int fd, LockKind kind, off_t start, off_t len, bool wait) {
    if (dead_) return -EIO;
    Desc* d = desc(fd);
    if (!d) return -EBADF;
    // Both ways, what this client wrote reaches the server before the lock changes hands.
    if (d->file) {
        int rc = flush(*d);
        if (rc < 0) return rc;
    }
    if (kind == LockKind::Unlock) {
        if (!trip(&RoundTrips::unlock)) return -EIO;
        return server_.inner().lock(d->inner, kind, start, len, wait);
    }
    if (!trip(&RoundTrips::lock)) return -EIO;
    int rc = server_.inner().lock(d->inner, kind, start, len, wait);
    if (rc < 0 || !d->file) return rc;
    // Asked only once the lock is granted. An answer from before that could be outdated by a
    // client that held the lock in the meantime.
    if (!trip(&RoundTrips::getattr)) return -EIO;
    return revalidate(*d);
}

int NetShareClient::file_id(int fd, uint64_t* dev, uint64_t* ino) {
    if (dead_) return -EIO;
    Desc* d = desc(fd);
    if (!d) return -EBADF;
    // For a regular file the answer was stored at open and cannot change for the descriptor, so it
    // costs no round trip.
    if (!d->file) return server_.inner().file_id(d->inner, dev, ino);
    *dev = d->file->dev;
    *ino = d->file->ino;
    return 0;
}

int NetShareClient::path_id(const std::string& path, uint64_t* dev, uint64_t* ino) {
    if (!trip(&RoundTrips::other)) return -EIO;
    return server_.inner().path_id(path, dev, ino);
}

int NetShareClient::check_regular(int fd) {
    if (dead_) return -EIO;
    Desc* d = desc(fd);
    if (!d) return -EBADF;
    if (d->regular) return 0;
    // Not a regular file: the inner call supplies the error code to return.
    return server_.inner().check_regular(d->inner);
}

}  // namespace varnola
