// Replacing a whole file (the settings, exports, quarantines): the old text or the new one,
// never a torn or missing file, and no temporary left behind, whatever fails or crashes.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/fault_file_io.h"
#include "platform/file_io.h"

namespace varnola {
namespace {

constexpr char kPath[] = "/calendar-less/settings/VARNOLA.INI";

// Texts longer than the 512 bytes a torn write keeps, so tearing shows.
std::string text(char c) { return std::string(2000, c) + "\n"; }

bool only_the_file(const MemFileIO& mem) {
    const std::vector<std::string> names = mem.names();
    return names.size() == 1 && names[0] == kPath;
}

TEST(AtomicWrite, AShortWriteFailsAndKeepsTheOldFile) {
    MemFileIO mem;
    mem.put(kPath, text('a'));
    FaultFileIO io(mem);
    io.short_write_nth(1);
    EXPECT_EQ(write_file_atomic(io, kPath, text('b')), -EIO);
    EXPECT_EQ(mem.contents(kPath), text('a'));
    EXPECT_TRUE(only_the_file(mem));
    // The next write goes through.
    EXPECT_EQ(write_file_atomic(io, kPath, text('c')), 0);
    EXPECT_EQ(mem.contents(kPath), text('c'));
    EXPECT_TRUE(only_the_file(mem));
}

TEST(AtomicWrite, EveryFailingCallKeepsTheOldFileAndLeavesNoTemporary) {
    for (int n = 1;; ++n) {
        MemFileIO mem;
        mem.put(kPath, text('a'));
        FaultFileIO io(mem);
        io.fail_nth(n, -ENOSPC, FaultFileIO::kAll);
        const int rc = write_file_atomic(io, kPath, text('b'));
        if (!io.fired()) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(mem.contents(kPath), text('b'));
            ASSERT_GT(n, 3) << "the write makes fewer calls than a temporary file needs";
            break;
        }
        // A failure is reported, the old text kept; only the directory sync comes after the
        // new text is in place, and its failure is reported too (the new name may be lost).
        EXPECT_NE(rc, 0) << "a failure reported as success, call " << n;
        const std::string got = mem.contents(kPath);
        EXPECT_TRUE(got == text('a') || got == text('b')) << "call " << n;
        EXPECT_TRUE(only_the_file(mem)) << "call " << n;
    }
}

TEST(AtomicWrite, APowerLossAtAnyPointLeavesTheOldTextOrTheNew) {
    // A process that dies at its n-th call, then the power goes: over several seeds of what
    // the disk kept, the file holds one whole text. Once the write returned, the new one.
    for (int n = 1;; ++n) {
        bool done = false;
        for (unsigned seed = 1; seed <= 8; ++seed) {
            MemFileIO mem;
            mem.put(kPath, text('a'));
            FaultFileIO io(mem);
            io.fail_nth(n, -EIO, FaultFileIO::kAll, true);
            const int rc = write_file_atomic(io, kPath, text('b'));
            done = !io.fired();
            std::mt19937 rng(seed);
            mem.crash(rng);
            const std::string got = mem.contents(kPath);
            EXPECT_TRUE(got == text('a') || got == text('b'))
                << "call " << n << ", seed " << seed << ": " << got.size() << " bytes";
            if (rc == 0)
                EXPECT_TRUE(got == text('b')) << "call " << n << ", seed " << seed << ": "
                                              << got.substr(0, 1) << " x " << got.size();
        }
        if (done) break;
    }
}

}  // namespace
}  // namespace varnola
