/*
 * Feeds the calendar file helpers fixed input and compares the results: file names, completeness
 * of a calendar directory, the stored path-and-name value, mount table parsing, directory walks
 * and locks that hold on one machine only. Parsers get literal text, with lambdas in place of
 * system lookups; the tests that need real folders build them in a TempDir. Walk results are
 * compared with the root's prefix cut off, so the root itself appears as an empty string.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "store/calendar_files.h"

namespace fs = std::filesystem;

namespace varnola {
namespace {

class TempDir {
public:
    TempDir() {
        // The process id keeps parallel test processes apart, and the counter keeps instances
        // within one process apart. Process ids are reused, so a folder left by an earlier run is
        // cleared first.
        path_ = fs::temp_directory_path() /
                ("vcal-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string str() const { return path_.string(); }
    fs::path path() const { return path_; }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

void touch(const fs::path& p) { std::ofstream(p) << ""; }

// Can be run again on the same directory to put back removed files, which the case loop below
// relies on.
void make_all_files(const fs::path& dir) {
    for (CalendarFile f : kCreateOrder)
        for (bool idx : {false, true}) touch(check_form(dir.string(), f, idx));
}

TEST(CalendarFiles, NamesCarryTheBaseNameAndExtension) {
    EXPECT_EQ(open_form("/cal", CalendarFile::DoneTask), "/cal/donetask");
    EXPECT_EQ(open_form("/cal/", CalendarFile::Res), "/cal/res");
    EXPECT_EQ(check_form("/cal", CalendarFile::Note, true), "/cal/note.IDX");
    EXPECT_EQ(check_form("/cal", CalendarFile::Tasks, false), "/cal/tasks.DAT");
}

TEST(CalendarFiles, CheckNamesTheFirstMissingFileInCheckOrder) {
    TempDir dir;
    // An existing but empty directory gives the same state as one that does not exist, and the
    // missing file is still named.
    EXPECT_EQ(check_calendar(dir.str()).state, CalendarDirState::Absent);
    EXPECT_EQ(check_calendar(dir.str()).first_missing, dir.str() + "/tasks.DAT");
    EXPECT_EQ(check_calendar(dir.str() + "/nowhere").state, CalendarDirState::Absent);

    make_all_files(dir.path());
    EXPECT_TRUE(check_calendar(dir.str()).valid());

    // Where several files are gone, the earliest in check order is reported, not the first one
    // removed: without note.DAT, status.IDX and config.DAT it is status.IDX.
    struct Case {
        std::vector<std::string> removed;
        std::string first_missing;
    } cases[] = {
        {{"mail.IDX"}, "mail.IDX"},
        {{"note.IDX"}, "note.IDX"},
        {{"res.DAT", "donetask.IDX"}, "donetask.IDX"},
        {{"note.DAT", "status.IDX", "config.DAT"}, "status.IDX"},
        {{"tasks.IDX", "tasks.DAT"}, "tasks.DAT"},
    };
    for (const Case& c : cases) {
        // Puts back what the previous case removed; otherwise the losses would add up and change
        // the first missing file.
        make_all_files(dir.path());
        for (const auto& r : c.removed) fs::remove(dir.path() / r);
        CalendarCheck check = check_calendar(dir.str());
        EXPECT_EQ(check.state, CalendarDirState::Incomplete) << c.first_missing;
        EXPECT_EQ(check.first_missing, dir.str() + "/" + c.first_missing);
    }
}

TEST(CalendarFiles, ADirectoryNamedLikeAFileDoesNotCount) {
    TempDir dir;
    make_all_files(dir.path());
    fs::remove(dir.path() / "note.DAT");
    fs::create_directory(dir.path() / "note.DAT");
    EXPECT_EQ(check_calendar(dir.str()).first_missing, dir.str() + "/note.DAT");
}

TEST(CalendarFiles, PathValuesSplitAtTheKnownDirectory) {
    std::set<std::string> known = {"/home/ann/My Cal", "/srv/cal", "/srv/x", "/srv/x (2)/cal"};
    auto is_known = [&](const std::string& d) { return known.count(d) > 0; };
    // The name is what stands between the chosen " (" and the final parenthesis, so Ann (private)
    // keeps its own closing one. If no known directory fits, the first " (" decides: /home/ann/My
    // (Cal (x) gives /home/ann/My and Cal (x, with the brackets unbalanced.
    struct Case {
        std::string value, dir, name;
    } cases[] = {
        {"/srv/cal (Team)", "/srv/cal", "Team"},
        {"/srv/cal", "/srv/cal", ""},
        {"/srv/cal ()", "/srv/cal", ""},
        {"/home/ann/My Cal (Ann (private))", "/home/ann/My Cal", "Ann (private)"},
        {"/home/ann/My (Cal (x)", "/home/ann/My", "Cal (x"},  // unknown: the first " ("
        {"/srv/cal (Board (2) meeting)", "/srv/cal", "Board (2) meeting"},
        {"/tmp/a b", "/tmp/a b", ""},
        {"/srv/x (2)/cal (N)", "/srv/x (2)/cal", "N"},  // the longest known directory
        {"/srv/x (2)/cal", "/srv/x (2)/cal", ""},        // a known directory alone
        {"", "", ""},
    };
    for (const Case& c : cases) {
        CalendarPath p = parse_calendar_path(c.value, is_known);
        EXPECT_EQ(p.dir, c.dir) << c.value;
        EXPECT_EQ(p.name, c.name) << c.value;
    }
    CalendarPath round = parse_calendar_path(format_calendar_path("/home/ann/My Cal", "Ann (x)"),
                                             is_known);
    EXPECT_EQ(round.dir, "/home/ann/My Cal");
    EXPECT_EQ(round.name, "Ann (x)");
}

TEST(CalendarFiles, SameDirectoryByIdentity) {
    TempDir dir;
    fs::create_directory(dir.path() / "cal");
    fs::create_directory_symlink(dir.path() / "cal", dir.path() / "link");
    // These pairs differ as text but lead to one directory, so comparing strings would not do. A
    // missing path gives false.
    EXPECT_TRUE(same_directory(dir.str() + "/cal", dir.str() + "/cal/"));
    EXPECT_TRUE(same_directory(dir.str() + "/cal", dir.str() + "/link"));
    EXPECT_TRUE(same_directory(dir.str() + "/cal", dir.str() + "/./cal"));
    EXPECT_FALSE(same_directory(dir.str() + "/cal", dir.str()));
    EXPECT_FALSE(same_directory(dir.str() + "/cal", dir.str() + "/missing"));
}

TEST(CalendarFiles, SearchRootsOfferRealFilesystemsOnly) {
    // In mountinfo the filesystem type, source and options follow the lone dash. The number of
    // optional fields before it varies (none, shared:1, shared:5 master:2), so the type has no
    // fixed column. A blank in a mount point is written as octal 040.
    const char* mountinfo =
        "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
        "25 1 253:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
        "26 25 0:5 / /dev rw - devtmpfs udev rw\n"
        "27 25 0:30 / /tmp rw - tmpfs tmpfs rw\n"
        "30 25 0:40 / /mnt/team\\040share rw shared:5 master:2 - cifs //srv/team rw\n"
        "31 25 0:41 / /home rw - nfs4 srv:/home rw\n"
        "32 25 8:17 / /media/stick rw - vfat /dev/sdb1 rw\n"
        "33 25 0:42 / /mnt/ssh rw - fuse.sshfs ann@host: rw\n"
        "34 25 0:43 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
        "garbage line\n"
        "35 25 0:44 / /broken rw -\n";
    auto removable = [](const std::string& src) { return src == "/dev/sdb1"; };
    std::vector<SearchRoot> roots = parse_search_roots(mountinfo, removable);
    // Of eleven lines four remain: proc, devtmpfs, tmpfs and cgroup2 go by type, the stick because
    // its source is removable, the last two because fields are missing. The indexing below needs
    // all four, hence the assert.
    ASSERT_EQ(roots.size(), 4u);
    EXPECT_EQ(roots[0].mount_point, "/");
    EXPECT_EQ(roots[0].kind, "Fixed");
    EXPECT_EQ(roots[1].mount_point, "/mnt/team share");
    EXPECT_EQ(roots[1].kind, "Remote");
    EXPECT_EQ(roots[2].mount_point, "/home");
    EXPECT_EQ(roots[3].mount_point, "/mnt/ssh");
    EXPECT_EQ(roots[3].kind, "Remote");
}

TEST(CalendarFiles, WalkIsDepthFirstSkipsDotsAndSymlinksAndStops) {
    TempDir dir;
    fs::create_directories(dir.path() / "a/b/c");
    fs::create_directories(dir.path() / ".hidden/x");
    fs::create_directories(dir.path() / "d");
    // The two links close a ring: d/loop leads to a, and a/b/up back to the root. A walk that
    // followed them would meet the same folders again.
    fs::create_directory_symlink(dir.path() / "a", dir.path() / "d/loop");
    fs::create_directory_symlink(dir.path(), dir.path() / "a/b/up");

    std::vector<std::string> seen;
    EXPECT_TRUE(walk_directories(dir.str(), [&](const std::string& d) {
        seen.push_back(d.substr(dir.str().size()));
        return true;
    }));
    std::set<std::string> got(seen.begin(), seen.end());
    EXPECT_EQ(got, (std::set<std::string>{"", "/a", "/a/b", "/a/b/c", "/d"}));
    EXPECT_EQ(seen.size(), got.size());
    // Depth first: a's subtree comes before or after d as a whole.
    auto pos = [&](const std::string& s) { return std::find(seen.begin(), seen.end(), s) - seen.begin(); };
    // Whether a or d comes first is left open, but a is a single chain, so its descendants follow
    // it at distances one and two.
    EXPECT_EQ(pos("/a/b"), pos("/a") + 1);
    EXPECT_EQ(pos("/a/b/c"), pos("/a") + 2);

    int visits = 0;
    // The callback returns false on its second call, which ends the walk at once and makes it
    // return false.
    EXPECT_FALSE(walk_directories(dir.str(), [&](const std::string&) { return ++visits < 2; }));
    EXPECT_EQ(visits, 2);
}

TEST(CalendarFiles, WalkEntersOnlyItsOwnUsersFoldersOfASharedTemporaryFolder) {
    TempDir dir;
    const fs::path shared = dir.path() / "tmp";
    fs::create_directories(shared / "mine/deep");
    fs::create_directories(shared / "theirs/deep");
    fs::create_directories(dir.path() / "plain/theirs");
    // Another user's folder inside a sticky world-writable folder is skipped; the same owner
    // elsewhere is walked.
    const uid_t other = ::geteuid() + 4242;
    // Giving a folder to another user needs root rights on Linux; without them the test fails
    // here.
    ASSERT_EQ(::chown((shared / "theirs").c_str(), other, other), 0);
    ASSERT_EQ(::chown((dir.path() / "plain/theirs").c_str(), other, other), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    std::set<std::string> seen;
    EXPECT_TRUE(walk_directories(dir.str(), [&](const std::string& d) {
        seen.insert(d.substr(dir.str().size()));
        return true;
    }));
    EXPECT_EQ(seen, (std::set<std::string>{"", "/tmp", "/tmp/mine", "/tmp/mine/deep", "/plain",
                                           "/plain/theirs"}));
    // Without the sticky bit the folder is an ordinary one.
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    seen.clear();
    walk_directories(shared.string(), [&](const std::string& d) {
        seen.insert(d.substr(shared.string().size()));
        return true;
    });
    EXPECT_TRUE(seen.count("/theirs/deep"));
}

}  // namespace
}  // namespace varnola

namespace varnola {
namespace {

TEST(CalendarFiles, LocalOnlyLocksAreFoundByTheDirectorysDevice) {
    struct stat st;
    ASSERT_EQ(::stat("/", &st), 0);
    // The third mountinfo field is the device as major:minor. Using the real root's number lets
    // the made-up lines match the directory being looked up.
    std::string dev = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    // Locks count as local with nolock or local_lock=all on NFS, and with nobrl on CIFS, which may
    // stand before or after the dash. The 9999:1 line has nolock but belongs to another device, so
    // it does not affect this directory.
    struct Case {
        std::string line;
        bool local_only;
    } cases[] = {
        {"25 1 " + dev + " / / rw - ext4 /dev/vda1 rw", false},
        {"25 1 " + dev + " / / rw - nfs4 srv:/ rw,vers=4.2,local_lock=none", false},
        {"25 1 " + dev + " / / rw - nfs srv:/ rw,vers=3,nolock", true},
        {"25 1 " + dev + " / / rw - nfs4 srv:/ rw,local_lock=all", true},
        {"25 1 " + dev + " / / rw,nobrl - cifs //srv/x rw", true},
        {"25 1 " + dev + " / / rw - cifs //srv/x rw,vers=3.0,nobrl", true},
        {"25 1 " + dev + " / / rw - cifs //srv/x rw,vers=3.0", false},
        {"25 1 9999:1 / / rw - nfs srv:/ rw,nolock", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(calendar_locks_are_local_only("/", c.line + "\n"), c.local_only) << c.line;
}

}  // namespace
}  // namespace varnola
