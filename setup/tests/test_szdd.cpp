/*
 * Tests SZDD compression and expansion on strings, then the installation of a compressed file on
 * disk. The string tests compare one fixed pair of plain and packed data and round-trip generated
 * inputs. The file tests share a fixture with a folder of its own per test: they write a source,
 * call install_file and check the result code, the destination and, where a failure must leave no
 * trace, that no other file remains. Write failures come from a FileIO wrapper with a byte budget
 * or from a size limit set in a forked child.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "platform/file_io.h"
#include "setup/install.h"
#include "setup/szdd.h"

namespace varnola::setup {
namespace {

namespace fs = std::filesystem;

// Takes ints so that values above 0x7F can be listed without a narrowing error, and appends them
// one by one so that a zero byte stays in the string instead of ending it.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

const std::string kKnownText = "ABCABCABCABC   hello hello hello\n";
const std::string kKnownCompressed =
    bytes({0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33, 0x41, 0x00, 0x21,
           0x00, 0x00, 0x00, 0xF7, 0x41, 0x42, 0x43, 0xF0, 0xF6, 0x20, 0x20,
           0x20, 0x68, 0x2F, 0x65, 0x6C, 0x6C, 0x6F, 0xFE, 0xF9, 0x0A});

// Checks both directions. The compressor must give exactly these bytes, so a change in how it
// picks matches fails here even if its output still expands correctly.
TEST(Szdd, ExpandsTheKnownAnswer) {
    std::string out;
    ASSERT_TRUE(szdd_expand_string(kKnownCompressed, out));
    EXPECT_EQ(out, kKnownText);
    EXPECT_EQ(szdd_compress(kKnownText), kKnownCompressed);
}

// The C++ standard fixes the output of mt19937, so a seed gives the same bytes on each platform
// and a failure can be repeated. The cast keeps the low 8 bits of each number.
std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

TEST(Szdd, CompressedDataExpandsToTheInput) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i % 97) + " of a calendar\n";
    std::string mixed = random_bytes(300000, 7);
    // Overwrites the first 600 bytes of each 5000-byte stretch, 60 runs in 300000 bytes. The
    // replacement has the same length, so the size the loop tests does not change.
    for (size_t i = 0; i < mixed.size(); i += 5000) mixed.replace(i, 600, std::string(600, 'x'));
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"one byte", "Z"},
        {"blanks like the initial window", std::string(5000, ' ')},
        {"long run", std::string(100000, 'a')},
        {"two-byte period",
         [] {
             std::string s;
             for (int i = 0; i < 9000; ++i) s += "ab";
             return s;
         }()},
        {"text", text},
        {"random", random_bytes(70000, 1)},
        {"random with runs", mixed},
        {"1 MiB", random_bytes(1 << 20, 3)},
    };
    for (const auto& [name, input] : cases) {
        std::string packed = szdd_compress(input, 'E'), out;
        ASSERT_TRUE(szdd_expand_string(packed, out)) << name;
        // Compared with == and not EXPECT_EQ, which would print both strings, up to 1 MiB of
        // binary data, on a mismatch.
        EXPECT_TRUE(out == input) << name << ": expanded " << out.size() << " bytes of "
                                  << input.size();
    }
    // A round trip would also pass if nothing were ever matched, so the size is checked too. A
    // match in this format covers at most 18 bytes and costs two bytes and a flag bit, which puts
    // this run at about 11,800 bytes.
    EXPECT_LT(szdd_compress(std::string(100000, 'a')).size(), 15000u);
}

class TempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/vsetup-szdd-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void put(const std::string& name, const std::string& data) const {
        ASSERT_EQ(write_file_atomic(system_file_io(), path(name), data), 0);
    }
    // EXPECT is used because the ASSERT macros return without a value and so compile only in void
    // functions such as put.
    std::string get(const std::string& name) const {
        std::string s;
        EXPECT_EQ(read_file(system_file_io(), path(name), s), 0) << name;
        return s;
    }
    // Everything in the folder but the named files.
    std::vector<std::string> others(std::initializer_list<std::string> known) const {
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir_)) {
            std::string n = e.path().filename();
            if (std::find(known.begin(), known.end(), n) == known.end()) left.push_back(n);
        }
        return left;
    }
    std::string dir_;
};

using InstallFile = TempDir;

TEST_F(InstallFile, BadSourcesAreReadErrorsAndLeaveTheDestinationAsItWas) {
    std::string good = szdd_compress(kKnownText + kKnownText, 'T');
    std::string longer = good;
    // The text is 33 characters taken twice, 66 bytes, so one step down or up in this byte neither
    // borrows from nor carries into the next one.
    longer[10] = static_cast<char>(longer[10] - 1);  // header says one byte less
    std::string shorter = good;
    shorter[10] = static_cast<char>(shorter[10] + 1);  // header says one byte more
    std::string bad_mode = good;
    bad_mode[8] = 'B';
    const std::pair<const char*, std::string> cases[] = {
        {"empty file", ""},
        {"half a header", good.substr(0, 7)},
        {"header only", good.substr(0, kHeaderSize)},
        {"cut in the data", good.substr(0, good.size() - 3)},
        {"cut in a match", kKnownCompressed.substr(0, 19)},
        {"runs past its length", longer},
        {"ends before its length", shorter},
        {"wrong signature", "SZDX" + good.substr(4)},
        {"wrong mode", bad_mode},
        {"plain text", "[Keys]\nF0=1519\n"},
    };
    for (const auto& [name, media] : cases) {
        // Both files are written anew for each case, so damage done by one case cannot show up as
        // a failure of the next.
        put("SRC.CMP", media);
        put("VARNOLA.INI", "[SETUPS]\n/home/a/cal=Team\n");
        EXPECT_EQ(install_file(system_file_io(), path("SRC.CMP"), path("VARNOLA.INI"), 0644),
                  ExpandResult::ReadError)
            << name;
        EXPECT_EQ(get("VARNOLA.INI"), "[SETUPS]\n/home/a/cal=Team\n") << name;
        EXPECT_TRUE(others({"SRC.CMP", "VARNOLA.INI"}).empty()) << name;
        std::string out;
        EXPECT_FALSE(szdd_expand_string(media, out)) << name;
    }
}

TEST_F(InstallFile, OnlyRegularFilesAreRead) {
    // Opening a FIFO for reading normally blocks until a writer appears, so a source that is
    // opened carelessly would hang here rather than fail.
    ASSERT_EQ(::mkfifo(path("FIFO.CMP").c_str(), 0644), 0);
    fs::create_directory(path("DIR.CMP"));
    put("REAL.CMP", kKnownCompressed);
    fs::create_symlink(path("REAL.CMP"), path("LINK.CMP"));
    // LINK.CMP leads to a good compressed file, which installs under its own name below; its
    // refusal is therefore due to the link itself and not to the content.
    for (const char* source : {"FIFO.CMP", "DIR.CMP", "LINK.CMP", "MISSING.CMP"}) {
        EXPECT_EQ(install_file(system_file_io(), path(source), path("out"), 0644),
                  ExpandResult::ReadError)
            << source;
        EXPECT_FALSE(fs::exists(path("out"))) << source;
    }
    EXPECT_EQ(install_file(system_file_io(), path("REAL.CMP"), path("out"), 0755),
              ExpandResult::Ok);
    EXPECT_EQ(get("out"), kKnownText);
    EXPECT_NE(fs::status(path("out")).permissions() & fs::perms::owner_exec, fs::perms::none);
}

// Forwards to the real calls; writes fail once more than `budget` bytes were written.
class FullDiskIO : public FileIO {
  public:
    explicit FullDiskIO(size_t budget) : budget_(budget) {}
    int open(const std::string& p, int f, mode_t m) override { return real().open(p, f, m); }
    int openat(int d, const std::string& n, int f, mode_t m) override {
        return real().openat(d, n, f, m);
    }
    int close(int fd) override { return real().close(fd); }
    ssize_t pread(int fd, void* b, size_t n, off_t o) override { return real().pread(fd, b, n, o); }
    ssize_t pwrite(int fd, const void* b, size_t n, off_t o) override {
        // Refuses a write that does not fit as a whole, so the subtraction below cannot wrap
        // around. With a budget of 65536, a first write of 65536 bytes passes and the next
        // non-empty one gets -ENOSPC.
        if (n > budget_) return -ENOSPC;
        budget_ -= n;
        return real().pwrite(fd, b, n, o);
    }
    int fsync(int fd) override { return real().fsync(fd); }
    int ftruncate(int fd, off_t l) override { return real().ftruncate(fd, l); }
    int64_t size(int fd) override { return real().size(fd); }
    int rename(const std::string& a, const std::string& b) override { return real().rename(a, b); }
    int unlink(const std::string& p) override { return real().unlink(p); }
    int sync_dir(const std::string& d) override { return real().sync_dir(d); }
    int lock(int fd, LockKind k, off_t s, off_t l, bool w) override {
        return real().lock(fd, k, s, l, w);
    }

  private:
    static FileIO& real() { return system_file_io(); }
    size_t budget_;
};

TEST_F(InstallFile, AFullDiskIsAWriteErrorAndLeavesTheOldFile) {
    put("PROG.CMP", szdd_compress(random_bytes(300000, 9)));
    put("varnola", "old program");
    // Each budget is below the 300000 bytes of the expanded program: 0 fails the first write, the
    // others let part of the data through first.
    for (size_t budget : {size_t(0), size_t(65536), size_t(200000)}) {
        FullDiskIO io(budget);
        EXPECT_EQ(install_file(io, path("PROG.CMP"), path("varnola"), 0755),
                  ExpandResult::WriteError)
            << budget;
        EXPECT_EQ(get("varnola"), "old program");
        EXPECT_TRUE(others({"PROG.CMP", "varnola"}).empty()) << budget;
    }
}

TEST_F(InstallFile, AFileSizeLimitIsAWriteError) {
    // Written before the limit is set, since random data of this size does not pack to under 64
    // KiB.
    put("PROG.CMP", szdd_compress(random_bytes(200000, 4)));
    put("varnola", "old program");
    // The limit is set in a child because it applies to the whole process and a lowered hard limit
    // cannot be raised again without privileges; the later tests would inherit it.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // As under `ulimit -f 64` with SIGXFSZ ignored, which vsetup does at start.
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        // The result travels back as the exit code: 0 for the expected write error, 1 for success,
        // 2 for anything else. _exit leaves without running the exit handlers copied from the test
        // process.
        ExpandResult r = install_file(system_file_io(), path("PROG.CMP"), path("varnola"), 0755);
        ::_exit(r == ExpandResult::WriteError ? 0 : r == ExpandResult::Ok ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "child killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported success, 2: reported a read error";
    EXPECT_EQ(get("varnola"), "old program");
    EXPECT_TRUE(others({"PROG.CMP", "varnola"}).empty());
}

}  // namespace
}  // namespace varnola::setup
