// Reads without the lock: a set validated under its lock a moment ago answers a read from
// the pages in memory after one look at the data file's header, on file systems whose reads
// are coherent. Whatever another copy commits, changes or leaves half written, such a read
// must give what a reader that takes the lock gives.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/fault_file_io.h"
#include "platform/record_store.h"
#include "platform/store_files.h"

namespace varnola {
namespace {

// Passes everything on; counts the locks taken and says whether reads are coherent as told.
class LockCountingIO final : public FileIO {
  public:
    explicit LockCountingIO(FileIO& inner) : in_(inner) {}
    bool coherent = true;
    int locks = 0;
    int open(const std::string& p, int f, mode_t m) override { return in_.open(p, f, m); }
    int openat(int d, const std::string& n, int f, mode_t m) override {
        return in_.openat(d, n, f, m);
    }
    int close(int fd) override { return in_.close(fd); }
    ssize_t pread(int fd, void* b, size_t l, off_t o) override { return in_.pread(fd, b, l, o); }
    ssize_t pwrite(int fd, const void* b, size_t l, off_t o) override {
        return in_.pwrite(fd, b, l, o);
    }
    int fsync(int fd) override { return in_.fsync(fd); }
    int ftruncate(int fd, off_t l) override { return in_.ftruncate(fd, l); }
    int64_t size(int fd) override { return in_.size(fd); }
    int rename(const std::string& a, const std::string& b) override { return in_.rename(a, b); }
    int unlink(const std::string& p) override { return in_.unlink(p); }
    int sync_dir(const std::string& d) override { return in_.sync_dir(d); }
    int lock(int fd, LockKind k, off_t s, off_t l, bool w) override {
        if (k != LockKind::Unlock) ++locks;
        return in_.lock(fd, k, s, l, w);
    }
    int file_id(int fd, uint64_t* d, uint64_t* i) override { return in_.file_id(fd, d, i); }
    int path_id(const std::string& p, uint64_t* d, uint64_t* i) override {
        return in_.path_id(p, d, i);
    }
    int check_regular(int fd) override { return in_.check_regular(fd); }
    bool coherent_reads(int) override { return coherent; }

  private:
    FileIO& in_;
};

std::array<uint8_t, 215> record(uint32_t serial, uint8_t fill) {
    std::array<uint8_t, 215> r{};
    for (int i = 0; i < 4; ++i) r[2 + i] = uint8_t(serial >> (8 * i));
    r[10] = 1;  // resource
    r[100] = fill;
    return r;
}

// The fill byte of the record with this serial, -1 when there is none, -2 on an error.
int fill_of(RecordStore& s, const FileDef& def, uint32_t serial) {
    if (s.set_open(def) != 0) return -2;
    std::array<uint8_t, 4> key{uint8_t(serial), uint8_t(serial >> 8), 0, 0};
    s.key_to_order(kTaskSerialIndex, key.data());
    std::array<uint8_t, 215> r{};
    int rc = s.read_equal(kTaskSerialIndex, key.data(), r.data());
    s.set_close(def);
    return rc == 0 ? r[100] : rc == kNoRecord ? -1 : -2;
}

StoreOptions program_like() {
    StoreOptions o;
    o.sync = false;
    o.keep_closed_pages = true;
    o.lock_timeout_ms = 1000;
    return o;
}

class UnlockedReads : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/varnola-unlocked-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        tasks = calendar_file_def(kTasksFile, dir);
        make_set(tasks, 1);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // 400 records of the given fill, serials 2..401.
    static void make_set(const FileDef& def, uint8_t fill) {
        RecordStore w(system_file_io(), StoreOptions{1000, false});
        ASSERT_EQ(w.store_init(34, 34, 4), 0);
        ASSERT_EQ(w.set_create(def), 0);
        ASSERT_EQ(w.set_open(def), 0);
        ASSERT_EQ(w.lock_on(), 0);
        for (uint32_t s = 2; s < 402; ++s)
            ASSERT_EQ(w.rec_add(kTasksFile, record(s, fill).data()), 0);
        ASSERT_EQ(w.lock_release(), 0);
        ASSERT_EQ(w.set_close(def), 0);
    }

    std::string dir;
    FileDef tasks;
};

// Another copy of the program (its own store and descriptors: their locks conflict with
// ours as another process's do).
void other_copy(const FileDef& def, const std::function<void(RecordStore&)>& what) {
    RecordStore other(system_file_io(), StoreOptions{1000, false});
    ASSERT_EQ(other.store_init(34, 34, 4), 0);
    ASSERT_EQ(other.set_open(def), 0);
    what(other);
    ASSERT_EQ(other.set_close(def), 0);
}

void rewrite(RecordStore& s, uint32_t serial, uint8_t fill) {
    std::array<uint8_t, 4> key{uint8_t(serial), uint8_t(serial >> 8), 0, 0};
    s.key_to_order(kTaskSerialIndex, key.data());
    std::array<uint8_t, 215> r{};
    ASSERT_EQ(s.read_equal(kTaskSerialIndex, key.data(), r.data()), 0);
    r[100] = fill;
    ASSERT_EQ(s.rec_rewrite(kTasksFile, r.data()), 0);
}

TEST_F(UnlockedReads, SeeEveryCommitAndTakeTheLockOnlyWhenNeeded) {
    struct Case {
        const char* what;
        bool coherent;
        bool after_window;
        std::function<void(const FileDef&)> meanwhile;
        uint32_t serial;
        int want_fill;
        bool want_lock;
    } cases[] = {
        {"nothing changed", true, false, nullptr, 10, 1, false},
        {"another copy rewrote the record", true, false,
         [](const FileDef& d) { other_copy(d, [](RecordStore& o) { rewrite(o, 10, 7); }); }, 10, 7,
         true},
        {"another copy deleted it", true, false,
         [](const FileDef& d) {
             other_copy(d, [](RecordStore& o) {
                 rewrite(o, 10, 1);
                 ASSERT_EQ(o.rec_delete(kTasksFile), 0);
             });
         },
         10, -1, true},
        {"another copy added one", true, false,
         [](const FileDef& d) {
             other_copy(d, [](RecordStore& o) {
                 ASSERT_EQ(o.rec_add(kTasksFile, record(900, 9).data()), 0);
             });
         },
         900, 9, true},
        {"a record on a page not read yet", true, false, nullptr, 390, 1, true},
        {"reads not coherent (a network share)", false, false, nullptr, 10, 1, true},
        {"the set validated too long ago", true, true, nullptr, 10, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        make_set(tasks, 1);
        LockCountingIO io(system_file_io());
        io.coherent = c.coherent;
        RecordStore a(io, program_like());
        ASSERT_EQ(a.store_init(34, 34, 4), 0);
        ASSERT_EQ(fill_of(a, tasks, 10), 1);  // validated under the lock, pages kept
        ASSERT_EQ(fill_of(a, tasks, 10), 1);
        if (c.meanwhile) c.meanwhile(tasks);
        if (c.after_window) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        io.locks = 0;
        EXPECT_EQ(fill_of(a, tasks, c.serial), c.want_fill);
        EXPECT_EQ(io.locks > 0, c.want_lock) << io.locks << " locks";
        // And it goes on agreeing with a fresh reader.
        RecordStore fresh(system_file_io(), StoreOptions{1000, false});
        ASSERT_EQ(fresh.store_init(34, 34, 4), 0);
        for (uint32_t s : {2u, 10u, 200u, 401u, 900u})
            EXPECT_EQ(fill_of(a, tasks, s), fill_of(fresh, tasks, s)) << "serial " << s;
    }
}

// Files set up again over the open ones (new files renamed into place) are noticed once the
// set was last validated longer ago than a moment.
TEST_F(UnlockedReads, NoticeReplacedFilesAfterAMoment) {
    RecordStore a(system_file_io(), program_like());
    ASSERT_EQ(a.store_init(34, 34, 4), 0);
    ASSERT_EQ(fill_of(a, tasks, 10), 1);
    FileDef fresh = calendar_file_def(kTasksFile, dir + "/new");
    std::filesystem::create_directories(dir + "/new");
    make_set(fresh, 5);
    std::filesystem::rename(fresh.path + ".IDX", tasks.path + ".IDX");
    std::filesystem::rename(fresh.path + ".DAT", tasks.path + ".DAT");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(fill_of(a, tasks, 10), 5);
    EXPECT_EQ(fill_of(a, tasks, 300), 5);
}

// Another copy dies at each of its writes in turn while rewriting two records in one
// transaction (a hot journal, a header already counting the new commit, pages half written):
// our reader, validated just before, reads what a fresh reader reads.
TEST_F(UnlockedReads, AgreeWithAFreshReaderWhereverAWriterDied) {
    int writes = 0;
    {
        FaultFileIO counting(system_file_io());
        RecordStore w(counting, StoreOptions{1000, false});
        ASSERT_EQ(w.store_init(34, 34, 4), 0);
        ASSERT_EQ(w.set_open(tasks), 0);
        counting.fail_nth(0, 0, FaultFileIO::kWrite);
        ASSERT_EQ(w.lock_on(), 0);
        rewrite(w, 10, 3);
        rewrite(w, 380, 3);
        ASSERT_EQ(w.lock_release(), 0);
        writes = counting.count();
        ASSERT_EQ(w.set_close(tasks), 0);
    }
    ASSERT_GT(writes, 3);
    for (int k = 1; k <= writes + 1; ++k) {
        SCOPED_TRACE("dies at write " + std::to_string(k));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        make_set(tasks, 1);
        RecordStore a(system_file_io(), program_like());
        ASSERT_EQ(a.store_init(34, 34, 4), 0);
        ASSERT_EQ(fill_of(a, tasks, 10), 1);
        ASSERT_EQ(fill_of(a, tasks, 380), 1);
        {
            FaultFileIO dying(system_file_io());
            RecordStore w(dying, StoreOptions{1000, false});
            ASSERT_EQ(w.store_init(34, 34, 4), 0);
            ASSERT_EQ(w.set_open(tasks), 0);
            dying.fail_nth(k, EIO, FaultFileIO::kAll, true);
            if (w.lock_on() == 0) {
                std::array<uint8_t, 4> key{10, 0, 0, 0};
                std::array<uint8_t, 215> r{};
                for (uint32_t s : {10u, 380u}) {
                    key = {uint8_t(s), uint8_t(s >> 8), 0, 0};
                    w.key_to_order(kTaskSerialIndex, key.data());
                    if (w.read_equal(kTaskSerialIndex, key.data(), r.data()) != 0) break;
                    r[100] = 3;
                    if (w.rec_rewrite(kTasksFile, r.data()) != 0) break;
                }
                w.lock_release();
            }
        }  // its descriptors and locks go with it
        // Our reader first, while the writer's leftovers lie there as it left them.
        const int ten = fill_of(a, tasks, 10), far = fill_of(a, tasks, 380);
        RecordStore fresh(system_file_io(), StoreOptions{1000, false});
        ASSERT_EQ(fresh.store_init(34, 34, 4), 0);
        EXPECT_EQ(ten, fill_of(fresh, tasks, 10));
        EXPECT_EQ(far, fill_of(fresh, tasks, 380));
        EXPECT_EQ(ten, far) << "both rewrites or neither";
        EXPECT_TRUE(check_set(system_file_io(), tasks, 1000).clean);
    }
}

TEST(CoherentReads, LocalFilesYesProcFilesNo) {
    if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    const std::string path = "/dev/shm/varnola-coherent-" + std::to_string(getpid());
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(system_file_io().coherent_reads(fd)) << "tmpfs";
    ::close(fd);
    ::unlink(path.c_str());
    fd = ::open("/proc/self/status", O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(system_file_io().coherent_reads(fd)) << "procfs is not a file system we know";
    ::close(fd);
}

}  // namespace
}  // namespace varnola
