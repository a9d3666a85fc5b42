/*
 * Checks moment parsing and a hand-moved clock on fixed dates, then whole-file replacement and
 * byte-range locks on the real file system. The clock tests start from written moments, so the
 * expected fields can be exact. The file tests carry the process id in their names under the
 * temporary directory, so runs side by side do not meet, and remove their files as the last step.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/clock.h"
#include "platform/file_io.h"

namespace varnola {
namespace {

TEST(Clock, ParsesIsoMomentAndComputesWeekday) {
    LocalMoment m;
    ASSERT_TRUE(parse_iso_moment("1993-05-10T09:44:59", m));
    EXPECT_EQ(m.year, 1993);
    EXPECT_EQ(m.month, 5);
    EXPECT_EQ(m.day, 10);
    EXPECT_EQ(m.hour, 9);
    EXPECT_EQ(m.minute, 44);
    EXPECT_EQ(m.second, 59);
    // Days count from Sunday as 1; the text holds no weekday, so it must be derived from the date.
    EXPECT_EQ(m.weekday, 2);  // a Monday
}

TEST(Clock, RefusesMalformedMoments) {
    LocalMoment m;
    for (const char* bad : {"", "1993-05-10", "1993-02-29T00:00:00", "1993-13-01T00:00:00",
                            "1993-05-10T24:00:00", "1993-05-10T09:44:59x", "abc"})
        EXPECT_FALSE(parse_iso_moment(bad, m)) << bad;
    // A space may replace the T, and 1992 is a leap year.
    EXPECT_TRUE(parse_iso_moment("1992-02-29 23:59:59", m));
}

TEST(Clock, OffsetClockAdvancesAcrossMidnight) {
    LocalMoment m;
    ASSERT_TRUE(parse_iso_moment("1999-12-31T23:59:30", m));
    OffsetClock clock(m, false);
    // Thirty seconds reach midnight and fifteen remain, so day, month and year all roll over.
    clock.advance(45);
    LocalMoment n = clock.now();
    EXPECT_EQ(n.year, 2000);
    EXPECT_EQ(n.month, 1);
    EXPECT_EQ(n.day, 1);
    EXPECT_EQ(n.second, 15);
    EXPECT_EQ(n.weekday, 7);  // 1 January 2000 was a Saturday
}

TEST(FileIO, AtomicWriteReplacesAndLeavesNoTemporary) {
    auto dir = std::filesystem::temp_directory_path() / ("vfio" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "a.ini").string();
    FileIO& io = system_file_io();
    ASSERT_EQ(write_file_atomic(io, path, "one"), 0);
    ASSERT_EQ(write_file_atomic(io, path, "two"), 0);
    std::string got;
    ASSERT_EQ(read_file(io, path, got), 0);
    EXPECT_EQ(got, "two");
    // Only a.ini may be left; a forgotten temporary would make the count 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    EXPECT_EQ(read_file(io, (dir / "missing").string(), got), -ENOENT);
    std::filesystem::remove_all(dir);
}

TEST(FileIO, ClosingAnotherDescriptorKeepsTheLock) {
    auto path = std::filesystem::temp_directory_path() / ("vlock" + std::to_string(getpid()));
    FileIO& io = system_file_io();
    int a = io.open(path.string(), O_RDWR | O_CREAT);
    int b = io.open(path.string(), O_RDWR);
    int c = io.open(path.string(), O_RDWR);
    ASSERT_GE(a, 0);
    ASSERT_EQ(io.lock(a, LockKind::Exclusive, 1000, 1, false), 0);
    io.close(b);  // with plain POSIX locks this close would drop a's lock
    // c is refused although a belongs to the same process: the lock goes with the open descriptor.
    EXPECT_EQ(io.lock(c, LockKind::Exclusive, 1000, 1, false), -EAGAIN);
    io.close(a);
    EXPECT_EQ(io.lock(c, LockKind::Exclusive, 1000, 1, false), 0);
    io.close(c);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace varnola
