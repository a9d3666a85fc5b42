#pragma once
// A simulated network share for tests and benchmarks: several clients over one set of real
// files, each client with its own page cache and attribute cache, as machines that mount one
// calendar directory over NFS see it.
//
// What a client models (the Linux NFS client's close-to-open consistency):
//   - Data is cached in 4 KiB pages per file (by inode), shared by every descriptor of that
//     client on the file and kept across close. A read of a cached page returns the cached
//     bytes, however another client has changed the file since.
//   - The size is cached too: size() (fstat) and the end of a read follow the cached size.
//   - Revalidation happens at open and whenever a byte-range lock is taken (not at unlock):
//     the client asks the server for the file's change attribute and size, and when the
//     change attribute differs from the one it holds, it drops every cached page and takes
//     the new size. A client's own writes do not make it drop its cache (the server answers
//     each write with the attribute before and after, and the client follows it when the
//     "before" is the one it holds).
//   - Writes stay in the client (dirty pages, with the byte range changed in each) until an
//     fsync, an unlock, a close, a truncate or a lock; then they go to the server. A write
//     into part of a page that is not cached reads that page first.
//   - Locks are the server's: they conflict between every descriptor of every client.
//   - kill() is a client machine that dies or loses the network: its unsent writes are lost,
//     its locks are released (the server's lease runs out), every later call fails with EIO.
//   - A read asks the server for each run of adjacent pages it needs that are not cached,
//     up to the client's read size (rsize, 1 MiB as Linux clients negotiate with Linux
//     servers) in one READ: one round trip per run. A prefetch (FileIO::prefetch, which the
//     system implementation turns into readahead) sends the READs of all its runs at once,
//     as readahead does: each still counts as a round trip, but only the first of each
//     kSlotsInFlight of them waits the latency (RoundTrips::overlapped counts the others).
//     A page read this way is cached like any other and as unchecked: whoever reads it
//     checks it.
//
// What it does not model: attribute timeouts (acregmin/acregmax) are taken as never
// expiring, the worst case, so nothing is revalidated between opens and locks; delegations
// (which would only save round trips); the client's own readahead past what was asked;
// transfer time (RoundTrips::read_bytes counts what reads carried); writes other than one
// contiguous run of dirty pages per WRITE; directory caching (names are
// looked up at the server at every open); a server that loses committed data (one that loses
// an unstable write can be asked for: lose_write_after; a real client that notices the
// server's new write verifier sends the write again, the model reports it instead, the harder
// case for the program); mounts whose locks are local (nolock, local_lock, nobrl), on which the
// store is not safe.
//
// Round trips are counted per kind. fstat counts as one (a client whose attribute cache has
// run out makes one) but returns the cached size (as a client whose cache has not): each side
// the worst case. With a latency set, each round trip sleeps that long (the READs of a
// prefetch that travel with another do not).
//
// The server is safe to use from several threads, each client from one thread at a time.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_io.h"

namespace varnola {

// The round trips one client made, by kind.
struct RoundTrips {
    int64_t open = 0, close = 0, lock = 0, unlock = 0;
    int64_t read = 0;     // uncached page reads
    int64_t write = 0;    // runs of dirty pages sent
    int64_t fsync = 0;    // commits of written data
    int64_t getattr = 0;  // fstat and the revalidation at open and lock
    int64_t other = 0;    // truncate, rename, unlink, directory sync, lookup
    // Of all those, the READs sent together with others by a prefetch, which add no wait of
    // their own; and the bytes all reads carried (not a round trip).
    int64_t overlapped = 0;
    int64_t read_bytes = 0;
    int64_t total() const {
        return open + close + lock + unlock + read + write + fsync + getattr + other;
    }
    // The round trips that were waited for one after another: total less the overlapped.
    int64_t waits() const { return total() - overlapped; }
    RoundTrips operator-(const RoundTrips& o) const;
};

// The server: the real files (reached through `inner`, normally system_file_io()) and the
// change attribute of each, bumped by every change that reaches it.
//
// Made with across_processes, the change attributes live in memory shared with the processes
// forked after it (a fixed table of kSharedFiles files), so that clients in several processes
// see each other's changes, as machines do.
class NetShareServer {
  public:
    explicit NetShareServer(FileIO& inner = system_file_io(), bool across_processes = false);
    ~NetShareServer();
    NetShareServer(const NetShareServer&) = delete;
    NetShareServer& operator=(const NetShareServer&) = delete;
    FileIO& inner() { return inner_; }
    static constexpr size_t kSharedFiles = 64;
    // The change attribute of a file (0 before any change went through the share).
    uint64_t change(uint64_t dev, uint64_t ino);
    // Bumps it; returns the values before and after.
    std::pair<uint64_t, uint64_t> bump(uint64_t dev, uint64_t ino);

  private:
    struct SharedTable;
    FileIO& inner_;
    std::mutex mu_;
    std::map<std::pair<uint64_t, uint64_t>, uint64_t> change_;
    SharedTable* shared_ = nullptr;  // across processes: the table in shared memory
    uint64_t* shared_slot(uint64_t dev, uint64_t ino);
};

class NetShareClient final : public FileIO {
  public:
    explicit NetShareClient(NetShareServer& server) : server_(server) {}
    ~NetShareClient() override;

    // Each later round trip sleeps this long (0: none).
    void set_latency(std::chrono::microseconds latency) { latency_ = latency; }
    // The most one READ carries (rounded down to whole pages, at least one).
    void set_read_size(size_t bytes) { read_pages_ = std::max<size_t>(1, bytes / kPage); }
    // READs of one prefetch in flight at once: the slots of the client's session at the
    // server (Linux NFSv4.1 clients ask for 64, max_session_slots).
    static constexpr size_t kSlotsInFlight = 64;
    const RoundTrips& round_trips() const { return trips_; }
    // The machine dies: unsent writes are dropped, descriptors and their locks are gone, and
    // every later call fails with -EIO.
    void kill();
    // kill() happens just before the nth round trip from now (n >= 1); 0 stops that.
    void kill_after(int n) { kill_after_ = n; }
    // The server loses the nth write sent from now (n >= 1; 0 stops that): it answers it as
    // an unstable write and then forgets it, as a server that restarts before the data reached
    // its disk. The client learns of it at the next fsync (the commit) or close of that file,
    // which fails once with -EIO; what it had cached of the file is dropped.
    void lose_write_after(int n) { lose_write_after_ = n; }
    int64_t writes_lost() const { return writes_lost_; }
    bool dead() const { return dead_; }

    int open(const std::string& path, int flags, mode_t mode = 0644) override;
    int openat(int dirfd, const std::string& name, int flags, mode_t mode = 0644) override;
    int close(int fd) override;
    ssize_t pread(int fd, void* buf, size_t len, off_t offset) override;
    ssize_t pwrite(int fd, const void* buf, size_t len, off_t offset) override;
    int fsync(int fd) override;
    int ftruncate(int fd, off_t length) override;
    int64_t size(int fd) override;
    int rename(const std::string& from, const std::string& to) override;
    int unlink(const std::string& path) override;
    int sync_dir(const std::string& dir) override;
    int lock(int fd, LockKind kind, off_t start, off_t len, bool wait) override;
    int file_id(int fd, uint64_t* dev, uint64_t* ino) override;
    int path_id(const std::string& path, uint64_t* dev, uint64_t* ino) override;
    int check_regular(int fd) override;
    int prefetch(int fd, const std::vector<ByteRange>& ranges) override;
    bool remote(int) override { return true; }

  private:
    struct CachedPage {
        std::vector<uint8_t> bytes;         // kPage bytes, zeros past the end of the file
        size_t dirty_lo = 0, dirty_hi = 0;  // the changed range; empty when clean
    };
    struct CachedFile {
        uint64_t dev = 0, ino = 0;
        uint64_t change = 0;  // the change attribute the cache belongs to
        int writer = -1;      // the server descriptor dirty pages go out through, or -1
        int64_t size = 0;     // the cached size
        bool write_lost = false;  // the server lost a write: the next commit or close fails
        std::map<uint64_t, CachedPage> pages;
    };
    struct Desc {
        int inner = -1;
        bool regular = false;
        bool writable = false;
        std::shared_ptr<CachedFile> file;  // null for a directory
    };
    static constexpr size_t kPage = 4096;

    // Counts a round trip of `kind` and, unless it travels with one already waited for,
    // sleeps the latency; false when the client is dead.
    bool trip(int64_t RoundTrips::*kind, bool waits = true);
    Desc* desc(int fd);
    int finish_open(int inner_fd, int flags);
    int revalidate(Desc& d);
    int flush(Desc& d);
    // Reads `count` pages from `first` from the server into the cache, in READs of at most
    // the read size; the first of them waits the latency unless `overlapped`.
    int fetch_run(Desc& d, uint64_t first, uint64_t count, bool overlapped = false);
    void forget_lost(CachedFile& f);

    NetShareServer& server_;
    std::chrono::microseconds latency_{0};
    size_t read_pages_ = (size_t{1} << 20) / kPage;
    RoundTrips trips_;
    int kill_after_ = 0;
    int lose_write_after_ = 0;
    int64_t writes_lost_ = 0;
    bool dead_ = false;
    std::map<int, Desc> fds_;
    std::map<std::pair<uint64_t, uint64_t>, std::shared_ptr<CachedFile>> files_;
    int next_fd_ = 1000;
};

}  // namespace varnola
