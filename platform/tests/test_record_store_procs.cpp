// Several processes on one set: killed writers, locks that outlive other descriptors,
// lock timeouts and files replaced under an open set.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "platform/record_store.h"
#include "platform/store_files.h"

namespace varnola {
namespace {

namespace fs = std::filesystem;

// Shifting instead of copying memory makes the bytes little-endian on any host: 0x80000001 is
// stored as 01 00 00 80.
void put32le(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32le(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The process id and the counter together keep directories of parallel runs and of one run's tests
// apart. Forked children end by _exit or SIGKILL, so their copy of the object is not destroyed and
// the directory stays for the parent.
class TempDir {
public:
    TempDir() {
        path_ = fs::temp_directory_path() /
                ("vstore" + std::to_string(getpid()) + "_" + std::to_string(counter_++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string str() const { return path_.string(); }

private:
    fs::path path_;
    static inline int counter_ = 0;
};

constexpr uint32_t kAddIdAt = 30;  // where a writer stamps which add made the record
// The byte a rewrite bumps. It lies clear of the serial at 2, the group at 18 and the stamp at 30
// to 37, so rewrites cannot disturb what the test compares.
constexpr uint32_t kRewriteAt = 100;

// One writer: adds 1 to 3 records with new consecutive serials and one new group inside one
// transaction, rewrites or deletes a random record, and logs what finished.
[[noreturn]] void writer(const std::string& dir, int id) {
    StoreOptions opt;
    opt.sync = false;  // a killed process loses nothing the kernel already has
    opt.lock_timeout_ms = 5000;
    RecordStore st(system_file_io(), opt);
    st.store_init(34, 34, 4);
    FileDef def = calendar_file_def(kTasksFile, dir);
    std::mt19937 rng(static_cast<unsigned>(getpid()));
    // The process id in the name gives a respawned writer its own log, while the killed one's
    // stays behind for the test to read.
    int log = ::open((dir + "/log" + std::to_string(id) + "_" + std::to_string(getpid())).c_str(),
                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    // The line goes out in a single unbuffered write, so once this returns a SIGKILL cannot take
    // it back.
    auto say = [&](const std::string& line) {
        std::string l = line + "\n";
        if (::write(log, l.data(), l.size()) < 0) _exit(3);
    };
    // seq advances even when a round fails, so a process does not stamp two adds alike.
    for (uint32_t seq = 1;; ++seq) {
        if (st.set_open(def) != 0) continue;
        // 0 and 1 add, 2 rewrites, 3 deletes; adds get half the rounds.
        int what = static_cast<int>(rng() % 4);
        if (what < 2) {
            // The lock must come before the highest keys are read. Two writers that read the same
            // highest serial would both hand out the next one.
            if (st.lock_on() != 0) {
                st.set_close(def);
                continue;
            }
            // These are the starting points for an empty set, put back after kNoRecord. With n = 3
            // the first add then makes serials 2, 3 and 4 in group 1.
            uint32_t serial = 1, group = 0;
            int rc = st.highest_key(kTaskSerialIndex, &serial);
            if (rc == kNoRecord) serial = 1, rc = 0;
            if (rc == 0) rc = st.highest_key(kTaskGroupIndex, &group);
            if (rc == kNoRecord) group = 0, rc = 0;
            uint32_t n = 1 + rng() % 3;
            std::vector<uint8_t> r(215, 0);
            put32le(&r[18], group + 1);
            put32le(&r[kAddIdAt], static_cast<uint32_t>(getpid()));
            put32le(&r[kAddIdAt + 4], seq);
            for (uint32_t i = 0; i < n && rc == 0; ++i) {
                put32le(&r[2], serial + 1 + i);
                put32le(&r[10], 0x80000000u + i);
                rc = st.rec_add(kTasksFile, r.data());
            }
            // A failed lookup or add lands in lock_abandon, so a part of the batch is not
            // committed.
            if (rc == 0) rc = st.lock_release();
            else st.lock_abandon();
            // Logged after the commit returned 0, so an "add" line is a promise the test can hold
            // the set to. A kill between commit and log leaves records without a line, which the
            // test accepts.
            if (rc == 0) {
                std::ostringstream o;
                o << "add " << group + 1;
                for (uint32_t i = 0; i < n; ++i) o << ' ' << serial + 1 + i;
                say(o.str());
            }
        } else {
            std::vector<uint8_t> buf(215);
            uint8_t k[4];
            // Targets run from 2 to 201. The search takes the next record at or above the target,
            // so gaps left by deletes still find one; past the highest serial the round does
            // nothing.
            uint32_t target = 2 + rng() % 200;
            put32le(k, target);
            st.key_to_order(kTaskSerialIndex, k);
            if (st.read_at_least(kTaskSerialIndex, k, buf.data()) == 0) {
                uint32_t s = get32le(&buf[2]);
                if (what == 2) {
                    buf[kRewriteAt]++;
                    st.rec_rewrite(kTasksFile, buf.data());
                } else {
                    // Logged before the delete. In the other order, a kill between the two would
                    // make a deleted record look like a lost add.
                    say("delete? " + std::to_string(s));
                    st.rec_delete(kTasksFile);
                }
            }
        }
        st.set_close(def);
    }
}

// Keeps eight writers running for six seconds while killing and replacing them at random, then
// checks the files' structure and compares the surviving records with the writers' logs.
TEST(StoreProcesses, KilledWritersLeaveACleanSetAndUniqueIds) {
    TempDir dir;
    FileDef def = calendar_file_def(kTasksFile, dir.str());
    {
        RecordStore st;
        st.store_init(34, 34, 4);
        ASSERT_EQ(st.set_create(def), 0);
    }
    constexpr int kWriters = 8;
    std::vector<pid_t> kids(kWriters);
    auto spawn = [&](int i) {
        pid_t p = fork();
        // writer does not return, so the child cannot fall through into the test body; the
        // assignment below runs in the parent.
        if (p == 0) writer(dir.str(), i);
        kids[i] = p;
    };
    for (int i = 0; i < kWriters; ++i) spawn(i);
    std::mt19937 rng(12345);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    int kills = 0;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + rng() % 60));
        int i = static_cast<int>(rng() % kWriters);
        kill(kids[i], SIGKILL);
        // Reaping before the respawn makes sure the old writer is gone and leaves no zombie
        // behind.
        waitpid(kids[i], nullptr, 0);
        ++kills;
        spawn(i);
    }
    for (pid_t p : kids) {
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
    }

    RecordStore st;
    st.store_init(34, 34, 4);
    ASSERT_EQ(st.set_open(def), 0);  // rolls back a journal a killed writer left
    ASSERT_EQ(st.set_close(def), 0);
    CheckResult cr = check_set(system_file_io(), def);
    ASSERT_TRUE(cr.clean) << cr.faults[0];

    std::vector<std::string> recs;
    int damaged = 0;
    ASSERT_EQ(dump_set(system_file_io(), def, recs, &damaged), 0);
    EXPECT_EQ(damaged, 0);
    std::map<uint32_t, std::string> by_serial;
    std::map<uint32_t, std::set<std::string>> adds_of_group;
    for (auto& r : recs) {
        auto* b = reinterpret_cast<const uint8_t*>(r.data());
        // emplace refuses a key it already has, so a second record with the same serial shows up
        // here.
        EXPECT_TRUE(by_serial.emplace(get32le(b + 2), r).second) << "serial twice";
        // The eight bytes are the process id and seq of the add. Two different stamps under one
        // group mean that two adds took the same group number.
        adds_of_group[get32le(b + 18)].insert(r.substr(kAddIdAt, 8));
    }
    for (auto& [g, adds] : adds_of_group) EXPECT_EQ(adds.size(), 1u) << "group " << g << " in two adds";

    std::set<uint32_t> maybe_deleted;
    // Each entry is the group followed by its serials: "add 5 12 13" becomes {5, 12, 13}.
    std::vector<std::vector<uint32_t>> finished;
    for (auto& e : fs::directory_iterator(dir.str())) {
        if (e.path().filename().string().rfind("log", 0) != 0) continue;
        std::ifstream in(e.path());
        std::string word;
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream ls(line);
            ls >> word;
            if (word == "delete?") {
                uint32_t s;
                ls >> s;
                maybe_deleted.insert(s);
            } else if (word == "add") {
                std::vector<uint32_t> v;
                uint32_t x;
                while (ls >> x) v.push_back(x);
                finished.push_back(v);
            }
        }
    }
    // Guards against an empty pass: with hardly any finished adds, the loop below would prove
    // nothing.
    ASSERT_GT(finished.size(), 20u) << "too few adds finished (" << kills << " kills)";
    for (auto& v : finished) {
        uint32_t group = v[0];
        for (size_t i = 1; i < v.size(); ++i) {
            // The delete may or may not have happened, so either outcome is accepted. It also
            // covers reuse: once the highest serial is deleted, the next add hands it out again.
            if (maybe_deleted.count(v[i])) continue;
            auto it = by_serial.find(v[i]);
            ASSERT_NE(it, by_serial.end()) << "finished add of serial " << v[i] << " lost";
            EXPECT_EQ(get32le(reinterpret_cast<const uint8_t*>(it->second.data()) + 18), group);
        }
    }
}

// Holds the lock in one store, closes an unrelated descriptor of the data file, then tries to open
// the set from the same process and from a child. Both must time out.
TEST(StoreProcesses, ClosingAnotherDescriptorKeepsTheLock) {
    TempDir dir;
    FileDef def = calendar_file_def(kTasksFile, dir.str());
    RecordStore st;
    st.store_init(34, 34, 4);
    ASSERT_EQ(st.set_create(def), 0);
    ASSERT_EQ(st.set_open(def), 0);
    ASSERT_EQ(st.lock_on(), 0);
    // The trap: with POSIX record locks, this close would drop every lock of the process.
    int fd = ::open((def.path + ".DAT").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::close(fd);
    {
        RecordStore nested(system_file_io(), StoreOptions{50, true});
        nested.store_init(34, 34, 4);
        EXPECT_EQ(nested.set_open(def), kErrLockTimeout);
    }
    pid_t p = fork();
    if (p == 0) {
        RecordStore other(system_file_io(), StoreOptions{100, true});
        other.store_init(34, 34, 4);
        // The result travels in the exit status. _exit also keeps the child from running the
        // parent's destructors, which would remove the directory.
        _exit(other.set_open(def) == kErrLockTimeout ? 0 : 1);
    }
    int status = 0;
    waitpid(p, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the lock was dropped";
    ASSERT_EQ(st.lock_release(), 0);
}

TEST(StoreProcesses, WriteUnderAnotherProcesssLockTimesOut) {
    TempDir dir;
    FileDef def = calendar_file_def(kTasksFile, dir.str());
    // Three calls below may each wait 300 ms, about 0.9 s together, well inside the 3 s the holder
    // sleeps.
    RecordStore st(system_file_io(), StoreOptions{300, true});
    st.store_init(34, 34, 4);
    ASSERT_EQ(st.set_create(def), 0);
    ASSERT_EQ(st.set_open(def), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t p = fork();
    if (p == 0) {
        RecordStore holder;
        holder.store_init(34, 34, 4);
        if (holder.set_open(def) != 0 || holder.lock_on() != 0) _exit(1);
        char c = 'x';
        if (write(ready[1], &c, 1) != 1) _exit(1);
        sleep(3);
        _exit(0);
    }
    char c;
    // Blocks until the holder reports that it has the lock; without this the add could get there
    // first and succeed.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    std::vector<uint8_t> r(215, 0);
    put32le(&r[2], 2);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(st.rec_add(kTasksFile, r.data()), kErrLockTimeout);
    EXPECT_EQ(st.detail1(), kTasksFile);
    EXPECT_EQ(st.detail2(), EAGAIN);
    EXPECT_EQ(st.lock_on(), kErrLockTimeout);
    // A lock_on that timed out must not leave a transaction open behind it.
    EXPECT_FALSE(st.in_transaction());
    std::vector<uint8_t> buf(215);
    EXPECT_EQ(st.read_first(kTaskSerialIndex, buf.data()), kErrLockTimeout);
    // Shows that the calls gave up on their own timeout and did not succeed or fail because the
    // holder had left.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3)) << "waited for the holder";
    kill(p, SIGKILL);
    // The kernel drops the lock when the killed holder's descriptors close, so the wait must come
    // before the next calls.
    waitpid(p, nullptr, 0);
    // Nothing was written while the lock was held elsewhere; now it goes through.
    EXPECT_EQ(st.record_count(kTasksFile), 0);
    EXPECT_EQ(st.rec_add(kTasksFile, r.data()), 0);
}

// Removing a file leaves open descriptors working on the old inode, so a store that missed the
// swap could add without an error and the record would be lost to others.
TEST(StoreProcesses, SetReplacedUnderAnOpenSetIsReopened) {
    TempDir dir;
    FileDef def = calendar_file_def(kTasksFile, dir.str());
    RecordStore st;
    st.store_init(34, 34, 4);
    ASSERT_EQ(st.set_create(def), 0);
    ASSERT_EQ(st.set_open(def), 0);
    std::vector<uint8_t> r(215, 0);
    put32le(&r[2], 2);
    ASSERT_EQ(st.rec_add(kTasksFile, r.data()), 0);
    // Another copy sets a calendar up over this directory.
    fs::remove(def.path + ".DAT");
    fs::remove(def.path + ".IDX");
    {
        RecordStore other;
        other.store_init(34, 34, 4);
        ASSERT_EQ(other.set_create(def), 0);
    }
    put32le(&r[2], 3);
    ASSERT_EQ(st.rec_add(kTasksFile, r.data()), 0);
    ASSERT_EQ(st.set_close(def), 0);
    RecordStore fresh;
    fresh.store_init(34, 34, 4);
    ASSERT_EQ(fresh.set_open(def), 0);
    // The new set holds just serial 3, as serial 2 went with the removed files. An add to the old
    // inode would give 0.
    EXPECT_EQ(fresh.record_count(kTasksFile), 1) << "the add went to an unlinked file";
}

}  // namespace
}  // namespace varnola
