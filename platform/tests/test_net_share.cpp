// The store on a simulated network share: several machines, each with its own page and
// attribute cache, over one calendar directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "platform/net_share_file_io.h"
#include "platform/record_store.h"
#include "platform/store_files.h"

namespace varnola {
namespace {

namespace fs = std::filesystem;

constexpr size_t kTaskLen = 215;

void put32le(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32le(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

std::vector<uint8_t> task(uint32_t serial, uint32_t resource, uint32_t group, uint8_t fill) {
    std::vector<uint8_t> r(kTaskLen, fill);
    r[0] = r[1] = 0;
    put32le(&r[2], serial);
    put32le(&r[10], resource);
    put32le(&r[18], group);
    put32le(&r[26], 0x40000005);
    return r;
}

struct TempDir {
    TempDir() {
        char t[] = "/tmp/varnola-share-XXXXXX";
        path = ::mkdtemp(t);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string path;
};

// ---- The share's own rules -------------------------------------------------------------------

std::string read_at(FileIO& io, int fd, size_t len, off_t at) {
    std::string s(len, '\0');
    ssize_t n = io.pread(fd, s.data(), len, at);
    s.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return s;
}

TEST(NetShare, AClientSeesAnothersWritesOnlyAtOpenAndLock) {
    TempDir dir;
    std::string path = dir.path + "/f";
    NetShareServer server;
    NetShareClient a(server), b(server);
    int bf = b.open(path, O_RDWR | O_CREAT);
    ASSERT_GE(bf, 0);
    ASSERT_EQ(b.pwrite(bf, "old.", 4, 0), 4);
    ASSERT_EQ(b.fsync(bf), 0);
    int af = a.open(path, O_RDWR);
    ASSERT_GE(af, 0);
    EXPECT_EQ(read_at(a, af, 4, 0), "old.");

    // Written but not yet sent: a fresh open elsewhere does not see it.
    ASSERT_EQ(b.pwrite(bf, "new.more", 8, 0), 8);
    NetShareClient c(server);
    int cf = c.open(path, O_RDONLY);
    EXPECT_EQ(read_at(c, cf, 8, 0), "old.");
    // Sent at unlock; a has the page and the size cached and keeps them until it locks.
    ASSERT_EQ(b.lock(bf, LockKind::Exclusive, 0, 1, false), 0);
    ASSERT_EQ(b.lock(bf, LockKind::Unlock, 0, 1, false), 0);
    EXPECT_EQ(read_at(a, af, 8, 0), "old.");
    EXPECT_EQ(a.size(af), 4);
    ASSERT_EQ(a.lock(af, LockKind::Shared, 0, 1, false), 0);
    EXPECT_EQ(a.size(af), 8);
    EXPECT_EQ(read_at(a, af, 8, 0), "new.more");
    // Locks are the server's: b cannot take the byte a holds.
    EXPECT_EQ(b.lock(bf, LockKind::Exclusive, 0, 1, false), -EAGAIN);
    ASSERT_EQ(a.lock(af, LockKind::Unlock, 0, 1, false), 0);
    // Close-to-open: c's reopen after b's close sees what b wrote last.
    ASSERT_EQ(b.pwrite(bf, "NEW", 3, 0), 3);
    ASSERT_EQ(b.close(bf), 0);
    EXPECT_EQ(read_at(c, cf, 8, 0), "old.");
    ASSERT_EQ(c.close(cf), 0);
    cf = c.open(path, O_RDONLY);
    EXPECT_EQ(read_at(c, cf, 8, 0), "NEW.more");
}

TEST(NetShare, OwnWritesKeepTheCacheAndRoundTripsAreCounted) {
    TempDir dir;
    std::string path = dir.path + "/f";
    NetShareServer server;
    NetShareClient a(server);
    int fd = a.open(path, O_RDWR | O_CREAT);
    std::vector<uint8_t> pages(3 * 4096, 7);
    ASSERT_EQ(a.pwrite(fd, pages.data(), pages.size(), 0), static_cast<ssize_t>(pages.size()));
    ASSERT_EQ(a.close(fd), 0);
    RoundTrips before = a.round_trips();
    fd = a.open(path, O_RDWR);
    ASSERT_EQ(a.lock(fd, LockKind::Exclusive, 0, 1, false), 0);
    ASSERT_EQ(read_at(a, fd, 4096, 4096).size(), 4096u);  // still cached: our own write
    ASSERT_EQ(a.pwrite(fd, "x", 1, 5000), 1);
    ASSERT_EQ(a.pwrite(fd, "y", 1, 9000), 1);
    ASSERT_EQ(a.lock(fd, LockKind::Unlock, 0, 1, false), 0);
    ASSERT_EQ(a.size(fd), 3 * 4096);
    RoundTrips d = a.round_trips() - before;
    struct Want {
        const char* kind;
        int64_t got, want;
    } table[] = {{"open", d.open, 1},   {"lock", d.lock, 1},   {"unlock", d.unlock, 1},
                 {"read", d.read, 0},   {"write", d.write, 2}, {"getattr", d.getattr, 2},
                 {"fsync", d.fsync, 0}, {"close", d.close, 0}};
    for (auto& w : table) EXPECT_EQ(w.got, w.want) << w.kind;
    // Two writes, one for each changed range, and nothing sent between them.
    std::string disk;
    ASSERT_EQ(read_file(system_file_io(), path, disk), 0);
    EXPECT_EQ(disk[5000], 'x');
    EXPECT_EQ(disk[9000], 'y');
    EXPECT_EQ(disk[7000], 7);
}

// A READ carries a run of adjacent uncached pages up to the read size; a prefetch sends the
// READs of all its runs together, so that only one in kSlotsInFlight waits; what it brought
// is cached like any page, until a lock finds the file changed.
TEST(NetShare, ReadsCarryRunsAndPrefetchedReadsTravelTogether) {
    TempDir dir;
    std::string path = dir.path + "/f";
    NetShareServer server;
    {
        NetShareClient w(server);
        int fd = w.open(path, O_RDWR | O_CREAT);
        std::vector<uint8_t> pages(160 * 4096);
        for (size_t i = 0; i < pages.size(); ++i) pages[i] = static_cast<uint8_t>(i / 4096);
        ASSERT_EQ(w.pwrite(fd, pages.data(), pages.size(), 0), static_cast<ssize_t>(pages.size()));
        ASSERT_EQ(w.close(fd), 0);
    }
    auto page_range = [](off_t first, size_t count) {
        return ByteRange{first * 4096, count * 4096};
    };
    struct Case {
        const char* what;
        std::vector<ByteRange> prefetch;  // before the read, if any
        off_t read_at;                    // then a read of read_pages pages from here
        size_t read_pages;
        int64_t reads, overlapped, bytes_kib;  // what the prefetch and the read cost
    } cases[] = {
        {"one page", {}, 3, 1, 1, 0, 4},
        {"five adjacent pages in one READ", {}, 3, 5, 1, 0, 20},
        {"a cached page splits the run in two", {page_range(4, 1)}, 3, 3, 2, 0, 8},
        {"past the read size: one READ each 8 KiB", {}, 0, 5, 3, 0, 20},
        {"three runs together",
         {page_range(1, 2), page_range(10, 1), page_range(20, 3)},
         1,
         2,
         3,
         2,
         24},
        {"seventy runs: two waits", {}, 0, 0, 70, 68, 280},
        {"what is cached is not asked again", {page_range(0, 4), page_range(0, 4)}, 0, 4, 1, 0, 16},
        {"past the end: nothing", {page_range(160, 10)}, 170, 1, 0, 0, 0},
    };
    for (int i = 0; i < 70; ++i) cases[5].prefetch.push_back(page_range(2 * i, 1));
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetShareClient a(server);
        if (std::string(c.what).find("read size") != std::string::npos) a.set_read_size(8192);
        int fd = a.open(path, O_RDONLY);
        ASSERT_GE(fd, 0);
        if (std::string(c.what).find("splits") != std::string::npos) {
            ASSERT_EQ(read_at(a, fd, 4096, 4 * 4096).size(), 4096u);
            c.prefetch.clear();
        }
        const RoundTrips before = a.round_trips();
        if (!c.prefetch.empty()) ASSERT_EQ(a.prefetch(fd, c.prefetch), 0);
        const std::string got = read_at(a, fd, c.read_pages * 4096, c.read_at * 4096);
        const RoundTrips d = a.round_trips() - before;
        EXPECT_EQ(d.read, c.reads);
        EXPECT_EQ(d.overlapped, c.overlapped);
        EXPECT_EQ(d.read_bytes, c.bytes_kib * 1024);
        EXPECT_EQ(d.total(), d.read);
        ASSERT_EQ(got.size(), c.read_at >= 160 ? 0 : c.read_pages * 4096);
        for (size_t k = 0; k < got.size(); ++k)
            ASSERT_EQ(static_cast<uint8_t>(got[k]), c.read_at + k / 4096) << "byte " << k;
    }
    // A prefetched page another client changed is dropped at the next lock, as any other.
    NetShareClient a(server), b(server);
    int af = a.open(path, O_RDWR), bf = b.open(path, O_RDWR);
    ASSERT_EQ(a.prefetch(af, {page_range(5, 1)}), 0);
    ASSERT_EQ(b.pwrite(bf, "changed", 7, 5 * 4096), 7);
    ASSERT_EQ(b.close(bf), 0);
    EXPECT_EQ(read_at(a, af, 1, 5 * 4096), std::string(1, '\x05'));  // cached, not revalidated
    ASSERT_EQ(a.lock(af, LockKind::Shared, 0, 1, false), 0);
    EXPECT_EQ(read_at(a, af, 7, 5 * 4096), "changed");
}

TEST(NetShare, AKilledClientLosesUnsentWritesAndItsLocks) {
    TempDir dir;
    std::string path = dir.path + "/f";
    NetShareServer server;
    NetShareClient a(server), b(server);
    int af = a.open(path, O_RDWR | O_CREAT);
    ASSERT_EQ(a.pwrite(af, "kept", 4, 0), 4);
    ASSERT_EQ(a.fsync(af), 0);
    ASSERT_EQ(a.lock(af, LockKind::Exclusive, 0, 1, false), 0);
    ASSERT_EQ(a.pwrite(af, "lost", 4, 0), 4);
    a.kill();
    EXPECT_EQ(a.pread(af, nullptr, 0, 0), -EIO);
    int bf = b.open(path, O_RDWR);
    EXPECT_EQ(b.lock(bf, LockKind::Exclusive, 0, 1, false), 0);
    EXPECT_EQ(read_at(b, bf, 4, 0), "kept");
}

// ---- The store over the share ------------------------------------------------------------

// A machine that trusts every page it once read until it writes that file itself, whatever
// the locks say: what a store that kept pages across an unlock without looking at the
// header's change counter would do. Kept only here, to
// show that the tests below notice such a store.
class TrustingCacheIO final : public FileIO {
  public:
    explicit TrustingCacheIO(FileIO& inner) : in_(inner) {}
    int open(const std::string& p, int f, mode_t m) override { return in_.open(p, f, m); }
    int openat(int d, const std::string& n, int f, mode_t m) override {
        return in_.openat(d, n, f, m);
    }
    int close(int fd) override { return in_.close(fd); }
    ssize_t pread(int fd, void* buf, size_t len, off_t off) override {
        auto key = std::make_tuple(ino(fd), off, len);
        auto it = seen_.find(key);
        if (it != seen_.end()) {
            std::memcpy(buf, it->second.data(), it->second.size());
            return static_cast<ssize_t>(it->second.size());
        }
        ssize_t n = in_.pread(fd, buf, len, off);
        if (n > 0) seen_[key].assign(static_cast<char*>(buf), static_cast<size_t>(n));
        return n;
    }
    ssize_t pwrite(int fd, const void* buf, size_t len, off_t off) override {
        forget(fd);
        return in_.pwrite(fd, buf, len, off);
    }
    int fsync(int fd) override { return in_.fsync(fd); }
    int ftruncate(int fd, off_t l) override {
        forget(fd);
        return in_.ftruncate(fd, l);
    }
    int64_t size(int fd) override { return in_.size(fd); }
    int rename(const std::string& a, const std::string& b) override { return in_.rename(a, b); }
    int unlink(const std::string& p) override { return in_.unlink(p); }
    int sync_dir(const std::string& d) override { return in_.sync_dir(d); }
    int lock(int fd, LockKind k, off_t s, off_t l, bool w) override {
        return in_.lock(fd, k, s, l, w);
    }
    int file_id(int fd, uint64_t* d, uint64_t* i) override { return in_.file_id(fd, d, i); }
    int path_id(const std::string& p, uint64_t* d, uint64_t* i) override {
        return in_.path_id(p, d, i);
    }
    int check_regular(int fd) override { return in_.check_regular(fd); }
    // Announced reads go to the share as the program's do; what comes back is trusted all the
    // same.
    int prefetch(int fd, const std::vector<ByteRange>& r) override { return in_.prefetch(fd, r); }
    bool remote(int fd) override { return in_.remote(fd); }

  private:
    uint64_t ino(int fd) {
        uint64_t dev = 0, i = 0;
        in_.file_id(fd, &dev, &i);
        return i;
    }
    void forget(int fd) {
        uint64_t i = ino(fd);
        for (auto it = seen_.begin(); it != seen_.end();)
            it = std::get<0>(it->first) == i ? seen_.erase(it) : std::next(it);
    }
    FileIO& in_;
    std::map<std::tuple<uint64_t, off_t, size_t>, std::string> seen_;
};

// One machine: its own client of the share and its own copy of the program's store.
struct Machine {
    Machine(NetShareServer& server, bool trusting, StoreOptions opt) : net(server) {
        if (trusting) wrong = std::make_unique<TrustingCacheIO>(net);
        store = std::make_unique<RecordStore>(wrong ? static_cast<FileIO&>(*wrong) : net, opt);
        store->store_init(34, 34, 4);
    }
    NetShareClient net;
    std::unique_ptr<TrustingCacheIO> wrong;
    std::unique_ptr<RecordStore> store;
};

StoreOptions share_options(bool sync) {
    StoreOptions o;
    o.lock_timeout_ms = 2000;
    o.sync = sync;
    o.keep_closed_pages = true;  // as the program runs: pages kept while nobody committed
    return o;
}

uint32_t order_key(RecordStore& st, int index, uint32_t v) {
    uint8_t k[4];
    put32le(k, v);
    st.key_to_order(index, k);
    uint32_t out;
    std::memcpy(&out, k, 4);
    return out;
}

// Reads announced together: inside a read bracket the pages of a list of keyed reads are
// asked for at once, so the reads that follow make no round trip of their own, and nothing
// brought so is trusted past the bracket: another machine's rewrite is read the next time.
TEST(NetShareStore, PrefetchedReadsTravelTogetherAndAreReadAgainAfterAChange) {
    TempDir dir;
    NetShareServer server;
    FileDef def = calendar_file_def(kTasksFile, dir.path);
    {
        Machine mc(server, false, share_options(false));
        RecordStore& st = *mc.store;
        ASSERT_EQ(st.set_create(def), 0);
        ASSERT_EQ(st.set_open(def), 0);
        ASSERT_EQ(st.lock_on(), 0);
        for (uint32_t i = 2; i < 3002; ++i)
            ASSERT_EQ(st.rec_add(kTasksFile, task(i, i % 7, i, 1).data()), 0);
        ASSERT_EQ(st.lock_release(), 0);
        st.set_close(def);
    }
    std::vector<uint32_t> serials;
    for (uint32_t i = 0; i < 60; ++i) serials.push_back(2 + i * 47);
    auto keys_of = [&](RecordStore& st) {
        std::vector<std::string> keys;
        for (uint32_t v : serials) {
            uint8_t k[4];
            put32le(k, v);
            st.key_to_order(kTaskSerialIndex, k);
            keys.emplace_back(reinterpret_cast<const char*>(k), 4);
        }
        return keys;
    };
    Machine a(server, false, share_options(false)), b(server, false, share_options(false));
    ASSERT_EQ(a.store->set_open(def), 0);
    auto read_all = [&](uint8_t fill, RoundTrips* prefetch_cost, RoundTrips* read_cost) {
        RecordStore& st = *a.store;
        ASSERT_EQ(st.read_hold(), 0);
        const auto keys = keys_of(st);
        RoundTrips t0 = a.net.round_trips();
        EXPECT_EQ(st.prefetch_equal(kTaskSerialIndex, keys), 0);
        RoundTrips t1 = a.net.round_trips();
        std::vector<uint8_t> buf(kTaskLen);
        for (size_t i = 0; i < keys.size(); ++i) {
            ASSERT_EQ(st.read_equal(kTaskSerialIndex, keys[i].data(), buf.data()), 0);
            EXPECT_EQ(get32le(&buf[2]), serials[i]);
            EXPECT_EQ(buf[40], fill) << "serial " << serials[i];
        }
        *prefetch_cost = t1 - t0;
        *read_cost = a.net.round_trips() - t1;
        ASSERT_EQ(st.read_release(), 0);
    };
    RoundTrips pre, reads;
    read_all(1, &pre, &reads);
    EXPECT_EQ(reads.read, 0);
    EXPECT_GT(pre.read, 10);               // the records lie on many pages
    EXPECT_LE(pre.waits(), pre.read / 4);  // that travelled together
    // Another machine rewrites them all.
    {
        RecordStore& st = *b.store;
        ASSERT_EQ(st.set_open(def), 0);
        ASSERT_EQ(st.lock_on(), 0);
        std::vector<uint8_t> buf(kTaskLen);
        for (const std::string& k : keys_of(st)) {
            ASSERT_EQ(st.read_equal(kTaskSerialIndex, k.data(), buf.data()), 0);
            buf[40] = 2;
            ASSERT_EQ(st.rec_rewrite(kTasksFile, buf.data()), 0);
        }
        ASSERT_EQ(st.lock_release(), 0);
    }
    read_all(2, &pre, &reads);
    EXPECT_EQ(reads.read, 0);
    // Outside a bracket a prefetch asks for nothing (a lock of its own would cost more).
    const RoundTrips t0 = a.net.round_trips();
    EXPECT_EQ(a.store->prefetch_equal(kTaskSerialIndex, keys_of(*a.store)), 0);
    EXPECT_EQ((a.net.round_trips() - t0).total(), 0);
}

// What a fresh machine finds at the end: every record (serial -> record) and the check.
struct Found {
    std::map<uint32_t, std::vector<uint8_t>> records;
    CheckResult check;
    int rc = 0;
};

Found look(NetShareServer& server, const FileDef& def) {
    Found out;
    NetShareClient net(server);
    RecordStore st(net, share_options(true));
    st.store_init(34, 34, 4);
    out.rc = st.set_open(def);  // rolls back what a killed machine left
    if (out.rc) return out;
    std::vector<uint8_t> buf(kTaskLen);
    int rc = st.read_first(kTaskSerialIndex, buf.data());
    while (rc == 0) {
        out.records[get32le(&buf[2])] = buf;
        rc = st.read_next(kTaskSerialIndex, buf.data());
    }
    if (rc != kNoRecord) out.rc = rc;
    st.set_close(def);
    out.check = check_set(net, def, 2000);
    return out;
}

// Every machine, again and again, takes the next free serial and group under the lock and
// adds one Activity for three Resources (three records, one group). Returns what went wrong
// ("" when nothing did).
std::string allocate_ids(int machines, bool trusting) {
    TempDir dir;
    NetShareServer server;
    FileDef def = calendar_file_def(kTasksFile, dir.path);
    {
        NetShareClient net(server);
        RecordStore st(net);
        st.store_init(34, 34, 4);
        if (st.set_create(def)) return "create failed";
    }
    constexpr int kAdds = 40;
    std::vector<std::string> errors(machines);
    std::vector<std::vector<uint32_t>> groups(machines);
    std::vector<std::thread> threads;
    std::atomic<int> ready{0}, done{-1};
    const int last = kAdds * machines - 1;
    std::vector<std::atomic<char>> opened(size_t(last) + 1);
    for (int m = 0; m < machines; ++m)
        threads.emplace_back([&, m] {
            Machine mc(server, trusting, share_options(false));
            RecordStore& st = *mc.store;
            // All start together, so that their adds interleave. The store that trusts its
            // cache goes through a fixed schedule instead: each add's set is opened before the
            // add before it commits, and is locked only after that commit, so every add meets
            // pages another machine changed since its open, whatever the scheduler does.
            ++ready;
            while (ready < machines) std::this_thread::yield();
            // One group of three under the lock; a lock timeout tries again.
            auto add_group = [&](int i, int slot) {
                int rc = kErrLockTimeout;
                while (rc == kErrLockTimeout) {
                    rc = st.set_open(def);
                    if (trusting) {
                        opened[size_t(slot)] = 1;
                        while (slot != last && !opened[size_t(slot) + 1]) std::this_thread::yield();
                        while (done < slot - 1) std::this_thread::yield();
                    }
                    if (rc == 0) rc = st.lock_on();
                    if (rc == kErrLockTimeout) st.set_close(def);
                }
                uint32_t serial = 1, group = 0;
                if (rc == 0) rc = st.highest_key(kTaskSerialIndex, &serial);
                if (rc == 0 || rc == kNoRecord) rc = st.highest_key(kTaskGroupIndex, &group);
                if (rc == kNoRecord) rc = 0;
                for (uint32_t r = 1; r <= 3 && rc == 0; ++r) {
                    auto rec = task(serial + r, r, group + 1, static_cast<uint8_t>(m));
                    rc = st.rec_add(kTasksFile, rec.data());
                }
                if (rc == 0) {
                    rc = st.lock_release();
                    if (rc == 0) groups[m].push_back(group + 1);
                } else {
                    st.lock_abandon();
                }
                st.set_close(def);
                if (rc)
                    errors[m] = "machine " + std::to_string(m) + " add " + std::to_string(i) +
                                ": store error " + std::to_string(rc);
            };
            for (int i = 0; i < kAdds; ++i) {
                const int slot = i * machines + m;
                if (trusting) {
                    while (done < slot - 2) std::this_thread::yield();
                    if (!errors[m].empty()) {
                        // Out of the race, still keeping the schedule for the others.
                        opened[size_t(slot)] = 1;
                        while (done < slot - 1) std::this_thread::yield();
                    }
                }
                if (errors[m].empty()) add_group(i, slot);
                if (trusting)
                    done = slot;
                else if (!errors[m].empty())
                    break;
            }
        });
    for (auto& t : threads) t.join();
    for (auto& e : errors)
        if (!e.empty()) return e;
    Found f = look(server, def);
    if (f.rc) return "reading back: store error " + std::to_string(f.rc);
    if (!f.check.clean) return "check: " + f.check.faults[0];
    std::map<uint32_t, std::vector<uint32_t>> serials_of_group;
    for (auto& [s, r] : f.records) serials_of_group[get32le(&r[18])].push_back(s);
    size_t acknowledged = 0;
    for (int m = 0; m < machines; ++m)
        for (uint32_t g : groups[m]) {
            ++acknowledged;
            auto& v = serials_of_group[g];
            if (v.size() != 3 || v[1] != v[0] + 1 || v[2] != v[0] + 2)
                return "group " + std::to_string(g) + " holds " + std::to_string(v.size()) +
                       " records, not three consecutive serials";
        }
    if (f.records.size() != 3 * acknowledged || serials_of_group.size() != acknowledged)
        return std::to_string(f.records.size()) + " records for " + std::to_string(acknowledged) +
               " acknowledged adds";
    return "";
}

class ShareClients : public ::testing::TestWithParam<int> {};

TEST_P(ShareClients, IdsAndGroupsStayUniqueAcrossMachines) {
    EXPECT_EQ(allocate_ids(GetParam(), false), "");
}

TEST_P(ShareClients, AStoreTrustingPagesAcrossLocksIsCaught) {
    std::string fault = allocate_ids(GetParam(), true);
    EXPECT_NE(fault, "");
    std::printf("caught: %s\n", fault.c_str());
}

// Every machine adds, rewrites and deletes its own Activities (its own serials and
// Resource) at random among everyone else's, in the same files, and scans its Resource's set
// while the others write: each scan must show exactly what that machine's model holds.
void random_operations(int machines, bool sync) {
    TempDir dir;
    NetShareServer server;
    FileDef def = calendar_file_def(kTasksFile, dir.path);
    {
        NetShareClient net(server);
        RecordStore st(net);
        st.store_init(34, 34, 4);
        ASSERT_EQ(st.set_create(def), 0);
    }
    std::vector<std::string> errors(machines);
    std::vector<std::map<uint32_t, uint8_t>> models(machines);  // serial -> fill byte
    std::vector<std::thread> threads;
    for (int m = 0; m < machines; ++m)
        threads.emplace_back([&, m] {
            Machine mc(server, false, share_options(sync));
            RecordStore& st = *mc.store;
            auto& model = models[m];
            std::mt19937 rng(100 + m);
            const uint32_t res = 1 + m;
            std::vector<uint8_t> buf(kTaskLen);
            auto fail = [&](const std::string& what, int rc) {
                std::ostringstream o;
                o << "machine " << m << ": " << what << " gave " << rc;
                errors[m] = o.str();
            };
            if (int rc = st.set_open(def)) return fail("open", rc);
            for (int step = 0; step < 400 && errors[m].empty(); ++step) {
                if (step % 25 == 24) {  // the program opens and closes its sets often
                    st.set_close(def);
                    if (int rc = st.set_open(def)) return fail("reopen", rc);
                }
                uint32_t serial = 2 + m + machines * (rng() % 60);
                uint32_t k = order_key(st, kTaskSerialIndex, serial);
                int rc = st.read_equal(kTaskSerialIndex, &k, buf.data());
                if (rc == kErrLockTimeout) continue;
                bool have = model.count(serial) != 0;
                if (rc != (have ? 0 : kNoRecord)) return fail("read of own serial", rc);
                if (have && buf[30] != model[serial]) return fail("stale record read", buf[30]);
                uint8_t fill = static_cast<uint8_t>(rng());
                if (!have) {
                    auto r = task(serial, res, serial, fill);
                    rc = st.rec_add(kTasksFile, r.data());
                    if (rc == 0) model[serial] = fill;
                } else if (rng() % 3 == 0) {
                    rc = st.rec_delete(kTasksFile);
                    if (rc == 0) model.erase(serial);
                } else {
                    std::memset(&buf[30], fill, kTaskLen - 30);
                    rc = st.rec_rewrite(kTasksFile, buf.data());
                    if (rc == 0) model[serial] = fill;
                }
                if (rc == kErrLockTimeout) continue;
                if (rc) return fail("write", rc);
                if (step % 10 == 0) {
                    std::vector<uint32_t> seen, want;
                    for (auto& [s, f] : model) want.push_back(s);
                    uint32_t rk = order_key(st, kTaskResourceIndex, res);
                    rc = st.read_set_first(kTaskResourceIndex, &rk, buf.data(), 4);
                    while (rc == 0) {
                        seen.push_back(get32le(&buf[2]));
                        rc = st.read_set_next(kTaskResourceIndex, buf.data());
                    }
                    std::sort(seen.begin(), seen.end());
                    if (rc == kErrLockTimeout) continue;
                    if (rc != kNoRecord) return fail("scan", rc);
                    if (seen != want) return fail("scan disagrees with the model", step);
                }
            }
            st.set_close(def);
        });
    for (auto& t : threads) t.join();
    for (auto& e : errors) EXPECT_EQ(e, "");
    Found f = look(server, def);
    ASSERT_EQ(f.rc, 0);
    EXPECT_TRUE(f.check.clean) << f.check.faults[0];
    std::map<uint32_t, uint8_t> all;
    for (auto& m : models) all.insert(m.begin(), m.end());
    ASSERT_EQ(f.records.size(), all.size());
    for (auto& [s, fill] : all) EXPECT_EQ(f.records[s][30], fill) << "serial " << s;
}

TEST_P(ShareClients, RandomOperationsAndScansAgreeWithEachMachinesModel) {
    random_operations(GetParam(), false);
}

// One machine alone, its writes made durable as the program makes them: its own cache,
// kept across its commits and its reopenings, must never show it anything but its model.
TEST(NetShareOneMachine, RandomOperationsAndScansAgreeWithTheModel) { random_operations(1, true); }

// A machine dies in the middle of a commit (at each of several points of it) while the
// others go on adding: the journal it left is rolled back, so none of its records or all of
// them are there, every acknowledged add of the others is, and the set checks clean.
TEST_P(ShareClients, AMachineKilledInItsCommitIsRolledBack) {
    const int machines = GetParam();
    constexpr size_t kVictimRecords = 60;  // several pages of the data and index files
    // Busy writers around it can keep a machine waiting past one lock timeout: it tries again.
    auto victim_adds = [&](RecordStore& st, const FileDef& def) {
        int rc = kErrLockTimeout;
        for (int attempt = 0; attempt < 20 && rc == kErrLockTimeout; ++attempt) {
            rc = st.set_open(def);
            if (rc == 0) rc = st.lock_on();
            if (rc == kErrLockTimeout) st.set_close(def);
        }
        for (int i = 0; rc == 0 && i < kVictimRecords; ++i) {
            auto r = task(1000000 + i, 99, 1000000, 0xee);
            rc = st.rec_add(kTasksFile, r.data());
        }
        return rc;
    };
    // How many round trips a whole commit takes, measured once on a quiet share. The kill
    // points are fractions of it, so the victim's commit must be laid out as the measured one:
    // it takes the lock before any other machine adds. A commit over records others added
    // first writes more runs of pages (or finds a journal there and writes fewer), and the
    // same fraction would then stop it at another step: after the data were synced where
    // the quiet count says before, or on the sync that makes it stand.
    int64_t commit_trips = 0;
    {
        TempDir dir;
        NetShareServer server;
        FileDef def = calendar_file_def(kTasksFile, dir.path);
        Machine mc(server, false, share_options(true));
        ASSERT_EQ(mc.store->set_create(def), 0);
        ASSERT_EQ(victim_adds(*mc.store, def), 0);
        int64_t before = mc.net.round_trips().total();
        ASSERT_EQ(mc.store->lock_release(), 0);
        commit_trips = mc.net.round_trips().total() - before;
    }
    ASSERT_GT(commit_trips, 8);
    for (int point : {1, 3, 5, 7}) {
        SCOPED_TRACE("killed at round trip " + std::to_string(point * commit_trips / 8));
        TempDir dir;
        NetShareServer server;
        FileDef def = calendar_file_def(kTasksFile, dir.path);
        {
            Machine mc(server, false, share_options(true));
            ASSERT_EQ(mc.store->set_create(def), 0);
        }
        std::vector<std::vector<uint32_t>> acked(machines);
        std::vector<std::string> errors(machines);
        std::atomic<bool> victim_locked{false};
        std::atomic<bool> victim_done{false};
        bool victim_acked = false;
        std::vector<std::thread> threads;
        for (int m = 0; m < machines; ++m)
            threads.emplace_back([&, m] {
                Machine mc(server, false, share_options(true));
                RecordStore& st = *mc.store;
                if (m == 0) {
                    int rc = victim_adds(st, def);
                    victim_locked = true;
                    if (rc) {
                        errors[m] = "victim's adds gave " + std::to_string(rc);
                        victim_done = true;
                        return;
                    }
                    mc.net.kill_after(static_cast<int>(point * commit_trips / 8));
                    int64_t before = mc.net.round_trips().total();
                    rc = st.lock_release();
                    victim_acked = rc == 0;
                    if (!mc.net.dead())
                        errors[m] = "the victim was not killed: " + std::to_string(rc) + " after " +
                                    std::to_string(mc.net.round_trips().total() - before) +
                                    " round trips";
                    victim_done = true;
                    return;
                }
                // The others add until the victim is gone and a few more after it; they
                // start while it holds the lock, and wait for it like anyone who adds then.
                while (!victim_locked) std::this_thread::yield();
                int orc = kErrLockTimeout;
                for (int attempt = 0; attempt < 20 && orc == kErrLockTimeout; ++attempt)
                    orc = st.set_open(def);
                if (orc) {
                    errors[m] = "open gave " + std::to_string(orc);
                    return;
                }
                for (uint32_t i = 0, after = 0; after < 5; ++i) {
                    if (victim_done) ++after;
                    // People add now and then, not in a tight loop that would keep the
                    // victim from ever getting the lock.
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    uint32_t serial = 2 + m + machines * i;
                    auto r = task(serial, m, serial, static_cast<uint8_t>(m));
                    int rc = st.rec_add(kTasksFile, r.data());
                    if (rc == 0) {
                        acked[m].push_back(serial);
                    } else if (rc != kErrLockTimeout) {
                        errors[m] = "add gave " + std::to_string(rc);
                        return;
                    }
                }
                st.set_close(def);
            });
        for (auto& t : threads) t.join();
        for (auto& e : errors) EXPECT_EQ(e, "");
        Found f = look(server, def);
        ASSERT_EQ(f.rc, 0);
        EXPECT_TRUE(f.check.clean) << f.check.faults[0];
        size_t victims = 0, others = 0;
        for (auto& [s, r] : f.records) (s >= 1000000 ? victims : others) += 1;
        // All or nothing, and all once acknowledged. The commit stands once both files are
        // synced: a kill after that and before the answer leaves it standing unacknowledged,
        // as a power loss there would; a kill in the first half of the commit, before the
        // data reached the server, leaves nothing.
        EXPECT_TRUE(victims == kVictimRecords || (victims == 0 && !victim_acked))
            << victims << " of the victim's records, acknowledged: " << victim_acked;
        if (point <= 3) EXPECT_EQ(victims, 0u) << "killed before its data were synced";
        size_t want = 0;
        for (auto& v : acked) {
            want += v.size();
            for (uint32_t s : v)
                EXPECT_EQ(f.records.count(s), 1u) << "acknowledged " << s << " lost";
        }
        EXPECT_EQ(others, want);
    }
}

INSTANTIATE_TEST_SUITE_P(Machines, ShareClients, ::testing::Values(2, 4, 8));

// Adds one group of three records (next free serials, next group) in one transaction, trying
// again after a lock timeout. Returns the store's result and the group.
int add_group(RecordStore& st, const FileDef& def, uint8_t fill, uint32_t* group_out,
              const std::function<void(uint32_t)>& before_commit = {}) {
    int rc = kErrLockTimeout;
    for (int attempt = 0; attempt < 20 && rc == kErrLockTimeout; ++attempt) {
        rc = st.set_open(def);
        if (rc == 0) rc = st.lock_on();
        if (rc == kErrLockTimeout) st.set_close(def);
    }
    if (rc) return rc;
    uint32_t serial = 1, group = 0;
    rc = st.highest_key(kTaskSerialIndex, &serial);
    if (rc == 0 || rc == kNoRecord) rc = st.highest_key(kTaskGroupIndex, &group);
    if (rc == kNoRecord) rc = 0;
    for (uint32_t r = 1; r <= 3 && rc == 0; ++r) {
        auto rec = task(std::max<uint32_t>(serial, 1) + r, r, group + 1, fill);
        rc = st.rec_add(kTasksFile, rec.data());
    }
    if (rc == 0) {
        if (before_commit) before_commit(group + 1);
        rc = st.lock_release();
    } else {
        st.lock_abandon();
    }
    st.set_close(def);
    *group_out = group + 1;
    return rc;
}

// What must hold at the end of every run with failing machines: the set checks clean, every
// group holds three consecutive serials or none, and every acknowledged group is there.
void expect_whole_groups(NetShareServer& server, const FileDef& def,
                         const std::set<uint32_t>& acknowledged) {
    Found f = look(server, def);
    ASSERT_EQ(f.rc, 0);
    EXPECT_TRUE(f.check.clean) << f.check.faults[0];
    std::map<uint32_t, std::vector<uint32_t>> serials_of_group;
    for (auto& [s, r] : f.records) serials_of_group[get32le(&r[18])].push_back(s);
    for (auto& [g, v] : serials_of_group)
        EXPECT_TRUE(v.size() == 3 && v[1] == v[0] + 1 && v[2] == v[0] + 2)
            << "group " << g << " holds " << v.size() << " records";
    for (uint32_t g : acknowledged) EXPECT_EQ(serials_of_group.count(g), 1u) << "group " << g;
}

// The server loses one write of a machine's commit (the journal, either run of the data
// file, the index, or the next commit's journal), each before that commit's commit point:
// that commit fails and is rolled back, the machine goes on, the others never notice, and
// nothing acknowledged is lost.
TEST(NetShareLosses, AWriteTheServerLosesFailsOnlyThatCommit) {
    for (int point : {1, 2, 3, 4, 6}) {
        SCOPED_TRACE("the write lost is number " + std::to_string(point));
        TempDir dir;
        NetShareServer server;
        FileDef def = calendar_file_def(kTasksFile, dir.path);
        {
            Machine mc(server, false, share_options(true));
            ASSERT_EQ(mc.store->set_create(def), 0);
        }
        constexpr int kMachines = 3, kAdds = 12;
        std::vector<std::set<uint32_t>> acked(kMachines);
        std::vector<std::vector<int>> failures(kMachines);
        int64_t lost = 0;
        std::vector<std::thread> threads;
        for (int m = 0; m < kMachines; ++m)
            threads.emplace_back([&, m] {
                Machine mc(server, false, share_options(true));
                for (int i = 0; i < kAdds; ++i) {
                    if (m == 0 && i == 4) mc.net.lose_write_after(point);
                    uint32_t group = 0;
                    int rc = add_group(*mc.store, def, static_cast<uint8_t>(m), &group);
                    if (rc == 0)
                        acked[m].insert(group);
                    else
                        failures[m].push_back(rc);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                if (m == 0) lost = mc.net.writes_lost();
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(lost, 1);
        // The commit that lost a write says so; nothing else fails. Which write is number
        // `point` depends on what the other machines committed meanwhile: when it falls after
        // the commit point (the journal's invalidation, which is not synced), the commit
        // stands and nothing fails, and every group must still be there whole.
        const bool after_commit_point = failures[0].empty();
        if (!after_commit_point) EXPECT_EQ(failures[0], std::vector<int>{kErrIO});
        EXPECT_EQ(acked[0].size(), size_t{after_commit_point ? kAdds : kAdds - 1});
        for (int m = 1; m < kMachines; ++m) EXPECT_TRUE(failures[m].empty()) << "machine " << m;
        std::set<uint32_t> all;
        for (auto& a : acked) all.insert(a.begin(), a.end());
        EXPECT_EQ(all.size(), size_t{kMachines * kAdds - (after_commit_point ? 0 : 1)});
        expect_whole_groups(server, def, all);
    }
}

// Passes every call on; once armed, the first fsync of the data or the index file (as chosen)
// after the journal's fsync, i.e. inside the commit, with the journal hot and the changes on
// the server, writes the group being committed to `report` and waits there to be killed.
class StopInCommitIO final : public FileIO {
  public:
    StopInCommitIO(FileIO& inner, int report) : in_(inner), report_(report) {}
    void arm(uint32_t group, const char* at_file) {
        group_ = group;
        at_ = at_file;
        journal_synced_ = false;
    }
    int open(const std::string& p, int f, mode_t m) override { return note(in_.open(p, f, m), p); }
    int openat(int d, const std::string& n, int f, mode_t m) override {
        return note(in_.openat(d, n, f, m), n);
    }
    int close(int fd) override {
        paths_.erase(fd);
        return in_.close(fd);
    }
    ssize_t pread(int fd, void* b, size_t l, off_t o) override { return in_.pread(fd, b, l, o); }
    ssize_t pwrite(int fd, const void* b, size_t l, off_t o) override {
        return in_.pwrite(fd, b, l, o);
    }
    int fsync(int fd) override {
        int rc = in_.fsync(fd);
        if (rc != 0 || !at_) return rc;
        const std::string& path = paths_[fd];
        if (ends_with(path, ".JNL")) journal_synced_ = true;
        if (journal_synced_ && ends_with(path, at_)) {
            if (::write(report_, &group_, sizeof group_) != sizeof group_) ::_exit(3);
            for (;;) ::pause();
        }
        return rc;
    }
    int ftruncate(int fd, off_t l) override { return in_.ftruncate(fd, l); }
    int64_t size(int fd) override { return in_.size(fd); }
    int rename(const std::string& a, const std::string& b) override { return in_.rename(a, b); }
    int unlink(const std::string& p) override { return in_.unlink(p); }
    int sync_dir(const std::string& d) override { return in_.sync_dir(d); }
    int lock(int fd, LockKind k, off_t st, off_t l, bool w) override {
        return in_.lock(fd, k, st, l, w);
    }
    int file_id(int fd, uint64_t* d, uint64_t* i) override { return in_.file_id(fd, d, i); }
    int path_id(const std::string& p, uint64_t* d, uint64_t* i) override {
        return in_.path_id(p, d, i);
    }
    int check_regular(int fd) override { return in_.check_regular(fd); }

  private:
    static bool ends_with(const std::string& s, const char* tail) {
        const size_t n = std::strlen(tail);
        return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
    }
    int note(int fd, const std::string& path) {
        if (fd >= 0) paths_[fd] = path;
        return fd;
    }
    FileIO& in_;
    int report_;
    uint32_t group_ = 0;
    const char* at_ = nullptr;
    bool journal_synced_ = false;
    std::map<int, std::string> paths_;
};

bool journal_is_hot(const std::string& path) {
    std::string magic(8, '\0');
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const bool hot = ::pread(fd, magic.data(), 8, 0) == 8 && magic == "VARNJNL1";
    ::close(fd);
    return hot;
}

// Writers in processes of their own, each its own client of one share, add groups while
// some of them are killed (SIGKILL: their unsent writes and their locks go, whatever they
// were doing, a commit included); a killed writer's hot journal is rolled back by the next
// one that locks. The survivors finish, every acknowledged group is whole, `check` is clean.
// The first writer is killed inside a commit of its own (its changes on the server, its
// journal hot: checked on the disk at the kill), after the sync of its data file (that group
// must be gone at the end) or of its index file, the commit point (the group must be whole).
// The others die at random moments.
TEST(NetShareProcesses, WritersKilledAtRandomLoseNothingAcknowledged) {
    for (int clients : {2, 4}) {
        SCOPED_TRACE(std::to_string(clients) + " processes");
        TempDir dir;
        NetShareServer server(system_file_io(), true);
        FileDef def = calendar_file_def(kTasksFile, dir.path);
        {
            Machine mc(server, false, share_options(true));
            ASSERT_EQ(mc.store->set_create(def), 0);
        }
        int acks[2], stops[2];
        ASSERT_EQ(::pipe(acks), 0);
        ASSERT_EQ(::pipe(stops), 0);
        constexpr int kAdds = 30;
        std::mt19937 rng(clients);
        // The victim's commit to die in, and where in it.
        const int stop_add = 2 + static_cast<int>(rng() % 8);
        const char* stop_at = rng() % 2 ? ".DAT" : ".IDX";
        std::vector<pid_t> pids;
        for (int m = 0; m < clients; ++m) {
            pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(acks[0]);
                ::close(stops[0]);
                int failed = 0;
                {
                    NetShareClient net(server);
                    StopInCommitIO stopper(net, stops[1]);
                    RecordStore st(stopper, share_options(true));
                    st.store_init(34, 34, 4);
                    for (int i = 0; i < kAdds; ++i) {
                        uint32_t group = 0;
                        auto arm = [&](uint32_t g) {
                            if (m == 0 && i == stop_add) stopper.arm(g, stop_at);
                        };
                        int rc = add_group(st, def, static_cast<uint8_t>(m), &group, arm);
                        if (rc == 0) {
                            if (::write(acks[1], &group, sizeof group) != sizeof group) failed = 1;
                        } else {
                            failed = 1;
                        }
                    }
                }
                ::_exit(failed);
            }
            pids.push_back(pid);
        }
        ::close(acks[1]);
        ::close(stops[1]);
        std::vector<bool> killed(pids.size(), false);
        // The first writer waits inside its commit; it is killed there once its journal is
        // seen hot on the disk.
        uint32_t rolled_back = 0;
        pollfd wait_stop{stops[0], POLLIN, 0};
        ASSERT_EQ(::poll(&wait_stop, 1, 60000), 1) << "the first writer never reached its commit";
        ASSERT_EQ(::read(stops[0], &rolled_back, sizeof rolled_back),
                  static_cast<ssize_t>(sizeof rolled_back));
        EXPECT_TRUE(journal_is_hot(def.path + ".JNL")) << "stopped in its commit at " << stop_at;
        ::kill(pids[0], SIGKILL);
        killed[0] = true;
        ::close(stops[0]);
        // The rest of the first half are killed, one after another, at moments that fall
        // anywhere in their adds.
        for (size_t k = 1; k < pids.size() / 2; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5 + rng() % 40));
            ::kill(pids[k], SIGKILL);
            killed[k] = true;
        }
        for (size_t k = 0; k < pids.size(); ++k) {
            int status = 0;
            ASSERT_EQ(::waitpid(pids[k], &status, 0), pids[k]);
            if (killed[k] && WIFSIGNALED(status)) continue;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "writer " << k << " status " << status;
        }
        std::set<uint32_t> acknowledged;
        uint32_t g;
        while (::read(acks[0], &g, sizeof g) == sizeof g) acknowledged.insert(g);
        ::close(acks[0]);
        EXPECT_GE(acknowledged.size(), size_t{kAdds} * (pids.size() - pids.size() / 2));
        expect_whole_groups(server, def, acknowledged);
        // Stopped after the data file's sync, the killed commit was rolled back: none of its
        // records is left (its group number may since have been given to a survivor's group,
        // which is then whole and not the victim's: its records carry another fill). Stopped
        // after the index file's sync, the commit had passed its commit point: its journal,
        // hot on the disk, lists only pages in place, and the group stands whole, although
        // never acknowledged.
        const bool past_commit_point = std::string(stop_at) == ".IDX";
        const Found f = look(server, def);
        size_t left = 0;
        for (const auto& [serial, rec] : f.records)
            left += get32le(&rec[18]) == rolled_back && rec[30] == 0;
        EXPECT_EQ(left, past_commit_point ? 3u : 0u)
            << "records of the commit killed after the " << stop_at << " sync";
    }
}

}  // namespace
}  // namespace varnola
