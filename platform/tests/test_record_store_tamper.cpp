// A calendar folder others can write: special files and links in place of a set's files,
// journals that do not belong to the files' state, index files cut short or damaged.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/fault_file_io.h"
#include "platform/record_store.h"
#include "platform/store_files.h"

namespace varnola {
namespace {

namespace fs = std::filesystem;

void put32le(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32le(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

std::vector<uint8_t> task(uint32_t serial, uint32_t resource) {
    std::vector<uint8_t> r(215, static_cast<uint8_t>(serial));
    r[0] = r[1] = 0;
    put32le(&r[2], serial);
    put32le(&r[10], resource);
    put32le(&r[18], serial);  // group
    put32le(&r[26], 5);
    return r;
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}
void spit(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << data;
}

class Tamper : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("varnola_tamper_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        dir = root + "/cal";
        outside = root + "/outside";
        fs::create_directories(dir);
        fs::create_directories(outside);
        def = calendar_file_def(kTasksFile, dir);
        RecordStore st(system_file_io(), StoreOptions{2000, false});
        st.store_init(34, 34, 4);
        ASSERT_EQ(st.set_create(def), 0);
        ASSERT_EQ(st.set_open(def), 0);
        ASSERT_EQ(st.lock_on(), 0);
        for (uint32_t s = 2; s < 2 + kRecords; ++s)
            ASSERT_EQ(st.rec_add(kTasksFile, task(s, 7).data()), 0);
        ASSERT_EQ(st.lock_release(), 0);
        st.set_close(def);
        spit(outside + "/victim", "keep me");
    }
    void TearDown() override { fs::remove_all(root); }

    // One save as the program makes it: the next serial under the exclusive lock, then the
    // add. Returns the store's result and the serial used.
    int save(RecordStore& st, uint32_t* serial) {
        int rc = st.set_open(def);
        if (rc) return rc;
        rc = st.lock_on();
        uint32_t high = 0;
        if (rc == 0) rc = st.highest_key(kTaskSerialIndex, &high);
        if (rc == 0) {
            *serial = high + 1;
            rc = st.rec_add(kTasksFile, task(*serial, 7).data());
        }
        if (rc == 0)
            rc = st.lock_release();
        else
            st.lock_abandon();
        st.set_close(def);
        return rc;
    }
    std::set<uint32_t> serials() {
        std::vector<std::string> recs;
        int damaged = 0;
        EXPECT_EQ(dump_set(system_file_io(), def, recs, &damaged, 2000), 0);
        std::set<uint32_t> out;
        for (auto& r : recs) out.insert(get32le(reinterpret_cast<const uint8_t*>(r.data()) + 2));
        return out;
    }
    std::string path(const char* ext) { return def.path + ext; }

    static constexpr uint32_t kRecords = 1500;  // several pages in every index
    std::string root, dir, outside;
    FileDef def;
};

// Runs fn in a child process with a hang guard; returns its exit status, or -1 when it was
// killed (a hang past the guard).
template <class F>
int guarded(F fn, unsigned seconds = 20) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(seconds);
        ::_exit(fn());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Tamper, SpecialFilesAndLinksAreRefusedWithoutHangingOrFollowing) {
    struct Case {
        const char* ext;
        const char* what;  // fifo, dir, link
        int errno_seen;
    };
    const Case cases[] = {
        {".DAT", "fifo", kNotRegularFile}, {".IDX", "fifo", kNotRegularFile},
        {".JNL", "fifo", kNotRegularFile}, {".DAT", "link", ELOOP},
        {".IDX", "link", ELOOP},           {".JNL", "link", ELOOP},
        {".JNL", "dir", EISDIR},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.ext) + " as " + k.what);
        const std::string p = path(k.ext);
        const std::string saved = root + "/saved";
        if (fs::exists(p)) fs::rename(p, saved);
        if (std::string(k.what) == "fifo") ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
        if (std::string(k.what) == "dir") fs::create_directory(p);
        if (std::string(k.what) == "link") {
            if (fs::exists(saved))
                fs::copy_file(saved, outside + "/victim", fs::copy_options::overwrite_existing);
            fs::create_symlink(outside + "/victim", p);
        }
        const std::string victim_before = slurp(outside + "/victim");
        int status = guarded([&] {
            RecordStore st(system_file_io(), StoreOptions{1000, false});
            st.store_init(34, 34, 4);
            int rc = st.set_open(def);
            if (rc == 0) return 0;
            return st.detail2() == k.errno_seen ? 1 : 2;
        });
        EXPECT_EQ(status, 1) << "1: refused with the errno expected; 0: opened; -1: hung";
        CheckResult r;
        status = guarded([&] { return check_set(system_file_io(), def, 1000).clean ? 0 : 1; });
        EXPECT_EQ(status, 1) << "check must report it without hanging";
        EXPECT_EQ(slurp(outside + "/victim"), victim_before);
        fs::remove_all(p);
        if (fs::exists(saved)) fs::rename(saved, p);
    }
}

TEST_F(Tamper, RepairSetsAnUnusableJournalAsideWithItsReason) {
    fs::remove(path(".JNL"));
    fs::create_directory(path(".JNL"));
    std::vector<std::string> log;
    ASSERT_EQ(repair_set(system_file_io(), def, log, 1000), 0);
    std::string all;
    for (auto& l : log) all += l + "\n";
    EXPECT_NE(all.find("tasks.JNL: cannot be used as a journal (Is a directory); set aside as "
                       "tasks.JNL.stray"),
              std::string::npos)
        << all;
    EXPECT_TRUE(fs::is_directory(path(".JNL.stray")));
    RecordStore st(system_file_io(), StoreOptions{1000, false});
    st.store_init(34, 34, 4);
    EXPECT_EQ(st.set_open(def), 0);
}

// Makes a hot journal in `d` the way a killed save leaves it: the journal written and synced,
// the pages written, the commit point not reached. Every write from the chosen point fails,
// so nothing can put the files back.
void leave_hot_journal(const FileDef& d, uint32_t serial) {
    for (int n = 1; n < 60; ++n) {
        // Start from the same files each round.
        const std::string dat = slurp(d.path + ".DAT"), idx = slurp(d.path + ".IDX");
        FaultFileIO faults(system_file_io());
        {
            RecordStore st(faults, StoreOptions{1000, true});
            st.store_init(34, 34, 4);
            ASSERT_EQ(st.set_open(d), 0);
            ASSERT_EQ(st.lock_on(), 0);
            ASSERT_EQ(st.rec_add(kTasksFile, task(serial, 7).data()), 0);
            faults.fail_nth(n, EIO, FaultFileIO::kAll, true);
            st.lock_release();
            faults.fail_nth(0, 0);
            st.set_close(d);
        }
        std::string j = slurp(d.path + ".JNL");
        const bool hot = j.size() > 8 && j.compare(0, 8, "VARNJNL1") == 0;
        const bool pages_written = slurp(d.path + ".DAT") != dat;
        if (hot && pages_written) return;
        spit(d.path + ".DAT", dat);
        spit(d.path + ".IDX", idx);
        fs::remove(d.path + ".JNL");
    }
    FAIL() << "no point of the commit left a hot journal";
}

TEST_F(Tamper, AJournalFromACopyOfTheCalendarIsSetAsideAndAGenuineOneRolledBack) {
    // The copy shares the set ids; its save is killed after its pages went out.
    RecordStore st(system_file_io(), StoreOptions{2000, false});
    st.store_init(34, 34, 4);
    uint32_t serial = 0;
    ASSERT_EQ(save(st, &serial), 0);
    const std::string copy = root + "/copy";
    fs::copy(dir, copy);
    const FileDef copy_def = calendar_file_def(kTasksFile, copy);
    leave_hot_journal(copy_def, 9000);
    const std::string copy_journal = slurp(copy_def.path + ".JNL");

    std::set<uint32_t> ten;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(save(st, &serial), 0);
        ten.insert(serial);
    }
    spit(path(".JNL"), copy_journal);
    EXPECT_FALSE(check_set(system_file_io(), def, 1000).clean);
    const std::set<uint32_t> now = serials();  // opens the set: the journal is looked at
    for (uint32_t s : ten) EXPECT_TRUE(now.count(s)) << "save " << s << " rolled back";
    EXPECT_TRUE(fs::exists(path(".JNL.stray")));
    CheckResult r = check_set(system_file_io(), def, 1000);
    EXPECT_TRUE(r.clean);
    ASSERT_EQ(r.set_aside.size(), 1u);
    EXPECT_NE(r.set_aside[0].find("tasks.JNL.stray"), std::string::npos);

    // In the copy itself the journal is genuine: the killed save is rolled back.
    EXPECT_TRUE(fs::exists(copy_def.path + ".JNL"));
    std::vector<std::string> recs;
    int damaged = 0;
    ASSERT_EQ(dump_set(system_file_io(), copy_def, recs, &damaged, 1000), 0);
    EXPECT_EQ(recs.size(), kRecords + 1);
    EXPECT_FALSE(fs::exists(copy_def.path + ".JNL.stray"));
    EXPECT_TRUE(check_set(system_file_io(), copy_def, 1000).clean);
}

TEST_F(Tamper, ASaveOverADamagedOrShortIndexIsStored) {
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    const Case cases[] = {
        {"cut to half", [](std::string& s) { s.resize(s.size() / 8192 * 4096); }},
        {"cut to its header page", [](std::string& s) { s.resize(4096); }},
        {"cut to 0 bytes", [](std::string& s) { s.clear(); }},
        {"cut inside its header", [](std::string& s) { s.resize(100); }},
        {"one byte flipped in the serial index's root",
         [](std::string& s) {
             uint32_t root = get32le(reinterpret_cast<const uint8_t*>(s.data()) + 96);
             s[root * 4096 + 40] ^= 0x10;
         }},
        {"one byte flipped in the header", [](std::string& s) { s[84] ^= 0x01; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The index as it stands, in step with the data file (an index of an older state
        // would be rebuilt for that reason alone).
        std::string idx = slurp(path(".IDX"));
        k.damage(idx);
        spit(path(".IDX"), idx);
        RecordStore st(system_file_io(), StoreOptions{2000, false});
        st.store_init(34, 34, 4);
        uint32_t serial = 0;
        EXPECT_EQ(save(st, &serial), 0);
        EXPECT_EQ(serial, kRecords + 2);
        std::set<uint32_t> all = serials();
        EXPECT_EQ(all.size(), kRecords + 1);
        EXPECT_TRUE(all.count(serial));
        EXPECT_TRUE(check_set(system_file_io(), def, 1000).clean);
        // Back to the first state for the next row.
        ASSERT_EQ(st.set_open(def), 0);
        ASSERT_EQ(st.lock_on(), 0);
        uint8_t key[4];
        put32le(key, serial);
        st.key_to_order(kTaskSerialIndex, key);
        std::vector<uint8_t> buf(215);
        ASSERT_EQ(st.read_equal(kTaskSerialIndex, key, buf.data()), 0);
        ASSERT_EQ(st.rec_delete(kTasksFile), 0);
        ASSERT_EQ(st.lock_release(), 0);
        st.set_close(def);
    }
}

TEST_F(Tamper, AFlippedByteInAnyHeaderIsReportedByOpenAndCheck) {
    struct Case {
        const char* ext;
        size_t offset;  // a checksummed field
    };
    const Case cases[] = {{".DAT", 84}, {".DAT", 76}, {".IDX", 96}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.ext) + " byte " + std::to_string(k.offset));
        const std::string p = path(k.ext);
        const std::string good = slurp(p);
        std::string bad = good;
        bad[k.offset] ^= 0x04;
        spit(p, bad);
        CheckResult r = check_set(system_file_io(), def, 1000);
        EXPECT_FALSE(r.clean);
        if (std::string(k.ext) == ".DAT") {
            RecordStore st(system_file_io(), StoreOptions{1000, false});
            st.store_init(34, 34, 4);
            EXPECT_EQ(st.set_open(def), kErrDamaged);
        }
        spit(p, good);
    }
    // The journal's header: a damaged one is never replayed, and check says a journal is there.
    RecordStore st(system_file_io(), StoreOptions{2000, false});
    st.store_init(34, 34, 4);
    leave_hot_journal(def, 9000);
    std::string j = slurp(path(".JNL"));
    j[40] ^= 0x01;  // the entry count
    spit(path(".JNL"), j);
    EXPECT_FALSE(check_set(system_file_io(), def, 1000).clean);
}

}  // namespace
}  // namespace varnola
