/*
 * Checks the settings file code in three steps: parsing and changing text in memory, reading and
 * writing real files, and finding the folder from the environment. The memory tests parse a text,
 * change it and compare the serialized result byte for byte. The disk tests run in a fixture that
 * gives each test its own temporary folder and sends file calls through a wrapper whose counters
 * make chosen reads or writes fail. A test sets its counter after the setup write, because the
 * fixture's own helpers use the same wrapper and would use up the failure.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/profile.h"

namespace varnola {
namespace {

namespace fs = std::filesystem;

// Passes everything to the real calls, except what a test asks to fail.
class FaultyFileIO final : public FileIO {
  public:
    // Atomic because ConcurrentWritersLoseNothing calls one wrapper from four threads at once.
    std::atomic<int> fail_writes{0};  // pwrite calls left to fail with -ENOSPC
    std::atomic<int> fail_reads{0};   // pread calls left to fail with -EIO
    FileIO& real = system_file_io();

    int open(const std::string& p, int f, mode_t m) override { return real.open(p, f, m); }
    int openat(int d, const std::string& n, int f, mode_t m) override {
        return real.openat(d, n, f, m);
    }
    int close(int fd) override { return real.close(fd); }
    ssize_t pread(int fd, void* b, size_t n, off_t o) override {
        // The first comparison keeps an idle counter at 0 instead of counting down on each call.
        // The second looks at the value taken by the decrement, so when two threads both see 1
        // only one of them fails its read. The other leaves the counter at -1, which also counts
        // as nothing left.
        if (fail_reads > 0 && fail_reads-- > 0) return -EIO;
        return real.pread(fd, b, n, o);
    }
    ssize_t pwrite(int fd, const void* b, size_t n, off_t o) override {
        if (fail_writes > 0 && fail_writes-- > 0) {
            // Half of the bytes do reach the file, 20 of 40 for example, so the caller has a
            // partly written file to deal with as well as an error code.
            real.pwrite(fd, b, n / 2, o);  // a torn write before the failure
            return -ENOSPC;
        }
        return real.pwrite(fd, b, n, o);
    }
    int fsync(int fd) override { return real.fsync(fd); }
    int ftruncate(int fd, off_t l) override { return real.ftruncate(fd, l); }
    int64_t size(int fd) override { return real.size(fd); }
    int rename(const std::string& a, const std::string& b) override { return real.rename(a, b); }
    int unlink(const std::string& p) override { return real.unlink(p); }
    int sync_dir(const std::string& d) override { return real.sync_dir(d); }
    int lock(int fd, LockKind k, off_t s, off_t l, bool w) override {
        return real.lock(fd, k, s, l, w);
    }
};

// The folder name is made of the process id and the test name, so tests running side by side in
// several processes do not share files.
class ProfileDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vprof" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run with the same process id may have left behind when it ended before
        // TearDown.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "VARNOLA.INI").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    // A failed ASSERT here returns from put only; the calling test is marked as failed but goes
    // on.
    void put(const std::string& text) { ASSERT_EQ(write_file_atomic(io_, path_, text), 0); }
    std::string contents() {
        // Reads through io_, so a read failure still pending would hit this call instead of the
        // one under test.
        std::string s;
        EXPECT_EQ(read_file(io_, path_, s), 0);
        return s;
    }
    // Names in the folder other than the file and its lock file.
    std::vector<std::string> strays() {
        std::vector<std::string> out;
        // Used after writes, failed ones too, to show that no temporary file stays behind.
        for (auto& e : fs::directory_iterator(dir_)) {
            auto n = e.path().filename().string();
            if (n != "VARNOLA.INI" && n != "VARNOLA.INI.lock") out.push_back(n);
        }
        return out;
    }

    FaultyFileIO io_;
    fs::path dir_;
    std::string path_;
};

TEST(ProfileRead, RulesOfLookup) {
    // The section comes in two parts, [Colors] and [colors], so one text covers both the joining
    // of parts and the order in which they are searched.
    const std::string text =
        "; settings\n"
        "orphan=before any section\n"
        "[Colors]\n"
        "Color0=255\n"
        "  Color1 =  65280  \n"
        "Color2=12abc\n"
        "Color3=abc\n"
        "Color4=\n"
        "Color5=-7\n"
        "Color6=99999999999\n"
        "Color7=+42\n"
        "[colors]\n"
        "COLOR0=1\n"
        "Color8=8\n"
        "[VIEW]\n"
        "view=4\n";
    ProfileFile f = ProfileFile::parse(text);
    // The fallback differs from the wanted number wherever a value should be parsed. Color3 wants
    // 0 with fallback -1, so code that wrongly took the fallback for "abc" would be noticed.
    struct Case {
        const char* section;
        const char* key;
        int fallback;
        int want;
    } cases[] = {
        {"Colors", "Color0", -1, 255},    // first occurrence wins over the later part
        {"COLORS", "color1", -1, 65280},  // case of names, blanks trimmed
        {"Colors", "Color2", -1, 12},     // leading digits count
        {"Colors", "Color3", -1, 0},      // not a number
        {"Colors", "Color4", -1, -1},     // blank value gives the fallback
        {"Colors", "Color5", -1, -7},
        {"Colors", "Color6", -1, INT_MAX},
        {"Colors", "Color7", -1, 42},
        {"Colors", "Color8", -1, 8},   // from the second part of the section
        {"Colors", "Color9", 33, 33},  // missing key
        {"Keys", "F0", 5, 5},          // missing section
        {"View", "VIEW", 2, 4},
        {"", "orphan", 9, 9},  // lines before any section cannot be reached
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.get_int(c.section, c.key, c.fallback), c.want) << c.section << "/" << c.key;
    EXPECT_EQ(f.get_string("Colors", "Color1", "x"), "65280");
    EXPECT_EQ(f.get_string("Colors", "nope", "dflt"), "dflt");
    // get tells a blank value from a missing key, although get_int gives the fallback for both.
    EXPECT_EQ(f.get("Colors", "Color4"), std::optional<std::string>(""));
    // Names come once each, in the spelling and place of their first occurrence: COLOR0 in the
    // second part adds nothing, while Color8 follows at the end.
    EXPECT_EQ(f.keys("colors"),
              (std::vector<std::string>{"Color0", "Color1", "Color2", "Color3", "Color4", "Color5",
                                        "Color6", "Color7", "Color8"}));
    EXPECT_TRUE(f.has_section("view"));
    EXPECT_FALSE(f.has_section("Keys"));
}

TEST(ProfileRead, NumbersAsAtoiReadsThem) {
    // One below the smallest int is held at INT_MIN instead of wrapping round to a positive
    // number.
    EXPECT_EQ(profile_atoi("-2147483649"), INT_MIN);
    EXPECT_EQ(profile_atoi(" \t-12x"), -12);
    // A blank after the sign ends the number before any digit, which leaves 0.
    EXPECT_EQ(profile_atoi("- 3"), 0);
    EXPECT_EQ(profile_atoul32("4294967295"), 0xFFFFFFFFu);
    // A minus sign is accepted and the result wraps modulo 2^32, so -1 becomes the largest value.
    EXPECT_EQ(profile_atoul32("-1"), 0xFFFFFFFFu);
    EXPECT_EQ(profile_atoul32("16711680"), 0xFF0000u);
    EXPECT_EQ(profile_atoul32("ZZZZ"), 0u);
}

// The lines of a text, carriage returns left out.
std::vector<std::string> pieces(const std::string& s) {
    // Starts with one empty piece, so "" gives one piece and "a\n" gives "a" and "". Carriage
    // returns are dropped because a change may complete an unfinished last line with the file's
    // own line ending, and that must not count as a changed line.
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == '\r') continue;
        if (c == '\n')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

bool is_subsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    // Walks the whole list once and moves j on at each match, so extra lines are allowed but order
    // and repeats count. For {a, c} in {a, b, c}, j goes 1, 1, 2 and the answer is true; {c, a}
    // stops at 1.
    size_t j = 0;
    for (const auto& p : whole)
        if (j < part.size() && p == part[j]) ++j;
    return j == part.size();
}

TEST(ProfileRead, AnyBytesParseAndSerializeUnchanged) {
    // The explicit length 21 keeps the zero bytes inside that text, which a plain literal would
    // cut at the first one, and takes in the literal's closing zero too. Later checks use
    // positions 2 and 6 of this list, so new texts belong at its end.
    std::vector<std::string> inputs = {
        "",
        "\n",
        "[unclosed\nkey=value\n",
        "[]\n=nokey\n[ a ]\nk=v",
        std::string("[S]\nk=a\0b\nnul\0key=1\n", 21),
        "\r\r\n\r[S]\r\nk=v\r",
        "[S]\nk=" + std::string(3 << 20, 'x') + "\n",
        "\xff\xfe[\xc3\x28]\n\x80=\x81\n",
        "no section=1\n;[S]\n[S\n]\n",
    };
    // The fixed seed gives the same 300 texts on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    const char alphabet[] = "[]=;\n\r \tab\0\xff";
    for (int n = 0; n < 300; ++n) {
        std::string s(rng() % 200, ' ');
        // Subtracting 1 leaves out only the literal's closing zero. The zero byte inside the
        // alphabet stays, giving 12 characters to pick from.
        for (char& c : s) c = alphabet[rng() % (sizeof alphabet - 1)];
        inputs.push_back(s);
    }
    for (const std::string& in : inputs) {
        ProfileFile f = ProfileFile::parse(in);
        // Must hold before any change: text that was only parsed goes back out byte for byte,
        // broken lines included.
        ASSERT_EQ(f.serialize(), in);
        (void)f.get_int("S", "k", 0);
        // The values are thrown away; the point is that looking up any key that entries reports
        // must work, however odd its bytes.
        for (const auto& [k, v] : f.entries("S")) (void)f.get("S", k);
        // A change to broken content keeps what was there and reads back.
        ASSERT_TRUE(f.set("S", "k2", "v2"));
        EXPECT_EQ(f.get("S", "k2"), std::optional<std::string>("v2"));
        EXPECT_TRUE(is_subsequence(pieces(in), pieces(f.serialize())))
            << "every line must survive a change: " << ::testing::PrintToString(in) << " -> "
            << ::testing::PrintToString(f.serialize());
    }
    ProfileFile huge = ProfileFile::parse(inputs[6]);
    EXPECT_EQ(huge.get("S", "k")->size(), size_t{3} << 20);
    // A header without its closing bracket still opens a section, named by the rest of the line.
    ProfileFile unclosed = ProfileFile::parse(inputs[2]);
    EXPECT_EQ(unclosed.get("unclosed", "key"), std::optional<std::string>("value"));
}

TEST(ProfileWrite, KeepsCommentsOrderAndSpelling) {
    ProfileFile f = ProfileFile::parse(
        "; my settings\n"
        "[View]\n"
        "View = 3   ; kept as typed until changed\n"
        "Show=1\n"
        "\n"
        "; fonts follow\n"
        "[FONTS]\n"
        "Font0=Helvetica,12,0,400,0,0,0\n");
    // The text after the semicolon is part of the value, as there are no comments at the end of a
    // line. Setting an equal value leaves the line alone, so the blanks around "=" survive.
    EXPECT_TRUE(f.set("VIEW", "VIEW", "3   ; kept as typed until changed"));  // unchanged value
    EXPECT_TRUE(f.set("VIEW", "show", "3"));
    // A new key goes after the last key of its section, ahead of the blank line, so the gap before
    // the next section stays where it was.
    EXPECT_TRUE(f.set("view", "Extra", "x"));
    EXPECT_TRUE(f.set("Fonts", "Font1", "Times,10,0,700,0,0,255"));
    // A section that does not exist yet is added at the end with a blank line before it.
    EXPECT_TRUE(f.set("Keys", "F0", "1504"));
    EXPECT_EQ(f.serialize(),
              "; my settings\n"
              "[View]\n"
              "View = 3   ; kept as typed until changed\n"
              "Show=3\n"
              "Extra=x\n"
              "\n"
              "; fonts follow\n"
              "[FONTS]\n"
              "Font0=Helvetica,12,0,400,0,0,0\n"
              "Font1=Times,10,0,700,0,0,255\n"
              "\n"
              "[Keys]\n"
              "F0=1504\n");
    EXPECT_TRUE(f.remove_key("view", "EXTRA"));
    EXPECT_FALSE(f.remove_key("view", "EXTRA"));
    // Removal runs from the header up to the next header, so the blank line before [Keys] goes as
    // well. The comment "; fonts follow" stands above the header, belongs to [View] and stays.
    EXPECT_TRUE(f.remove_section("fonts"));
    EXPECT_EQ(f.serialize(),
              "; my settings\n"
              "[View]\n"
              "View = 3   ; kept as typed until changed\n"
              "Show=3\n"
              "\n"
              "; fonts follow\n"
              "[Keys]\n"
              "F0=1504\n");
}

TEST(ProfileWrite, NewLinesFollowTheFileStyle) {
    // The last line has no line ending. It must get one before y is added, or the result would be
    // the single line "x=1y=2".
    ProfileFile crlf = ProfileFile::parse("[A]\r\nx=1");
    crlf.set("A", "y", "2");
    crlf.set("B", "z", "3");
    EXPECT_EQ(crlf.serialize(), "[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
    ProfileFile empty;
    empty.set("A", "x", "1");
    // The first section of an empty file gets no blank line before it, and with no line to copy
    // the style from, "\n" is used.
    EXPECT_EQ(empty.serialize(), "[A]\nx=1\n");
}

TEST(ProfileWrite, DuplicatesAreAllRemoved) {
    // Key k stands in [S] and, as K, in [s]. Removing only the first would bring the second to
    // light with the value 2.
    ProfileFile f = ProfileFile::parse("[S]\nk=1\n[T]\nk=t\n[s]\nK=2\nj=3\n[S]\nx=4\n");
    EXPECT_TRUE(f.remove_key("S", "k"));
    EXPECT_EQ(f.get("S", "k"), std::nullopt);
    EXPECT_EQ(f.get("T", "k"), std::optional<std::string>("t"));
    EXPECT_TRUE(f.remove_section("S"));
    EXPECT_EQ(f.serialize(), "[T]\nk=t\n");
}

TEST(ProfileWrite, RefusesWhatCannotBeReadBack) {
    // Each of these would come back from the file as something else: "a=b" would split at the
    // first "=", ";dir" would be a comment, "[dir" a header, and outer blanks would be trimmed
    // away.
    const char* bad_keys[] = {"",     "a=b",   "a\nb",   "a\rb", ";dir",
                              "[dir", " lead", "trail ", "tab\t"};
    ProfileFile f = ProfileFile::parse("[S]\nk=v\n");
    const std::string before = f.serialize();
    for (const char* k : bad_keys) EXPECT_FALSE(f.set("S", k, "v")) << k;
    // The length is given so that the zero byte stays inside the key; without it the key would be
    // a harmless "n".
    EXPECT_FALSE(f.set("S", std::string("n\0ul", 4), "v"));
    EXPECT_FALSE(f.set("S", "k", "two\nlines"));
    EXPECT_FALSE(f.set("S]", "k", "v"));
    EXPECT_FALSE(f.set("", "k", "v"));
    EXPECT_EQ(f.serialize(), before);
    // Calendar directories are keys: slashes, dashes, dots, blanks, inner ';' and '['.
    for (const char* k : {"/home/ann/My Calendars/team-a.v2", "/srv/cal;x[1]", "C:\\OLD"}) {
        // The check parses the serialized text again, since asking f itself would not show that
        // the written line can be read.
        EXPECT_TRUE(f.set("SETUPS", k, "name")) << k;
        EXPECT_EQ(ProfileFile::parse(f.serialize()).get("SETUPS", k),
                  std::optional<std::string>("name"))
            << k;
    }
}

TEST_F(ProfileDisk, MissingFileReadsEmptyAndFirstWriteCreatesFolder) {
    Profile p(io_, (dir_ / "sub" / "deeper" / "VARNOLA.INI").string());
    // Starts at -1 so that the check proves load stored a 0: a file that does not exist counts as
    // empty, not as an error.
    int err = -1;
    ProfileFile f = p.load(&err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(f.get_int("VIEW", "VIEW", 2), 2);
    EXPECT_TRUE(f.keys("SETUPS").empty());
    ASSERT_EQ(p.write_int("VIEW", "SHOW", 3), 0);
    EXPECT_EQ(p.load().get_int("VIEW", "SHOW", 1), 3);
}

TEST_F(ProfileDisk, WriteAppliesChangeToWhatIsOnDisk) {
    put("; hand-written\n[A]\nx=1\n");
    Profile mine(io_, path_);
    ProfileFile seen = mine.load();                          // read at start-up
    put("; hand-written\n[A]\nx=1\ny=from another copy\n");  // another copy writes meanwhile
    // The write has to read the file again under its own steps; writing back the text loaded at
    // start-up would lose the y line.
    ASSERT_EQ(mine.write_string("A", "z", "mine"), 0);
    EXPECT_EQ(contents(), "; hand-written\n[A]\nx=1\ny=from another copy\nz=mine\n");
    // A loaded ProfileFile is a snapshot and does not follow later changes on disk.
    EXPECT_EQ(seen.get("A", "y"), std::nullopt);
    ASSERT_EQ(mine.delete_key("a", "X"), 0);
    ASSERT_EQ(mine.delete_section("a"), 0);
    EXPECT_EQ(contents(), "; hand-written\n");
    // A callback that returns false makes update give -EINVAL and leave the file as it was.
    EXPECT_EQ(mine.update([](ProfileFile& f) { return f.set("A", "bad=key", "v"); }), -EINVAL);
    EXPECT_EQ(contents(), "; hand-written\n");
    EXPECT_TRUE(strays().empty());
}

TEST_F(ProfileDisk, FailedWriteLeavesOldFileIntact) {
    const std::string old = "[VIEW]\nVIEW=3\n; note\n";
    put(old);
    Profile p(io_, path_);
    io_.fail_writes = 1;
    EXPECT_EQ(p.write_string("VIEW", "VIEW", "5"), -ENOSPC);
    EXPECT_EQ(contents(), old);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(strays().empty()) << strays().front();
    // A file that exists but cannot be read is never replaced by a write.
    io_.fail_reads = 1;
    EXPECT_EQ(p.write_string("VIEW", "VIEW", "5"), -EIO);
    EXPECT_EQ(contents(), old);
    int err = 0;
    io_.fail_reads = 1;
    // load gives an empty profile here just as for a missing file; only err, -EIO against 0, tells
    // the two apart.
    EXPECT_FALSE(p.load(&err).has_section("VIEW"));
    EXPECT_EQ(err, -EIO);
}

TEST_F(ProfileDisk, ConcurrentWritersLoseNothing) {
    put("[SETUPS]\n");
    // Gives 60 different keys. A writer that worked from an outdated copy would drop another's key
    // and the final count would be lower.
    constexpr int kThreads = 4, kEach = 15;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference and outlives the join.
        threads.emplace_back([&, t] {
            Profile p(io_, path_);  // each its own lock descriptor, as separate copies have
            for (int i = 0; i < kEach; ++i)
                if (p.write_string("SETUPS", "/cal/" + std::to_string(t) + "/" + std::to_string(i),
                                   "n") != 0)
                    ++failures;
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(Profile(io_, path_).load().keys("SETUPS").size(), size_t{kThreads * kEach});
}

TEST_F(ProfileDisk, HeldLockEndsInTimeoutNotHang) {
    put("[A]\nx=1\n");
    // Called through the base class because only its declaration has a default for the mode; the
    // override here needs all three arguments.
    int fd = static_cast<FileIO&>(io_).open(path_ + ".lock", O_RDWR | O_CREAT);
    ASSERT_GE(fd, 0);
    // Holder and writer are in one process, so the test relies on the lock belonging to the open
    // descriptor and not to the process.
    ASSERT_EQ(io_.lock(fd, LockKind::Exclusive, 0, 1, false), 0);
    Profile p(io_, path_);
    p.set_lock_timeout_ms(50);
    EXPECT_EQ(p.write_string("A", "x", "2"), -ETIMEDOUT);
    // Closing the descriptor gives up the lock, after which the same Profile can write without
    // being set up again.
    io_.close(fd);
    EXPECT_EQ(p.write_string("A", "x", "2"), 0);
    EXPECT_EQ(contents(), "[A]\nx=2\n");
}

TEST_F(ProfileDisk, LinkedSettingsFileStaysALink) {
    fs::create_directories(dir_ / "dotfiles");
    std::string real = (dir_ / "dotfiles" / "VARNOLA.INI").string();
    ASSERT_EQ(write_file_atomic(io_, real, "[A]\nx=1\n"), 0);
    fs::create_symlink(real, path_);
    // Replacing path_ itself would put a plain file where the link was and leave the linked file
    // with the old value.
    ASSERT_EQ(Profile(io_, path_).write_string("A", "x", "2"), 0);
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(contents(), "[A]\nx=2\n");
}

TEST_F(ProfileDisk, LongKeyListReadWholeAndRemovable) {
    Profile p(io_, path_);
    std::vector<std::string> dirs;
    for (int i = 0; i < 40; ++i)  // far more than 1024 bytes of key names
        dirs.push_back("/home/someone/with a rather long folder name/calendars/number-" +
                       std::to_string(i) + ".cal");
    // All 40 keys go into one update, so they are written together or, if one is refused, not at
    // all. Their values are blank, and keys must list them all the same.
    ASSERT_EQ(p.update([&](ProfileFile& f) {
        for (auto& d : dirs)
            if (!f.set("SETUPS", d, "")) return false;
        return true;
    }),
              0);
    EXPECT_EQ(p.load().keys("SETUPS"), dirs);
    ASSERT_EQ(p.delete_key("SETUPS", dirs.back()), 0);
    dirs.pop_back();
    EXPECT_EQ(p.load().keys("SETUPS"), dirs);
}

TEST(ProfileLocation, EnvironmentDecidesTheFolder) {
    // A null pointer stands for an unset variable and "" for one that is set but empty. An empty
    // VARNOLA_CONFIG_DIR is passed over, and so is a relative XDG_CONFIG_HOME.
    struct Case {
        const char* varnola;
        const char* xdg;
        const char* home;
        const char* want;
    } cases[] = {
        {"/tmp/vcfg", "/x", "/h", "/tmp/vcfg"},
        {"", "/x", "/h", "/x/varnola"},
        {nullptr, "relative/x", "/h", "/h/.config/varnola"},
        {nullptr, nullptr, "/h", "/h/.config/varnola"},
    };
    auto set = [](const char* name, const char* v) {
        if (v)
            setenv(name, v, 1);
        else
            unsetenv(name);
    };
    // Copied into a string because setenv may change or move the storage that getenv points to.
    std::string keep_home = getenv("HOME") ? getenv("HOME") : "";
    for (const Case& c : cases) {
        set("VARNOLA_CONFIG_DIR", c.varnola);
        set("XDG_CONFIG_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(config_dir(), c.want);
    }
    // Relies on the environment left by the last case, where only HOME is set.
    EXPECT_EQ(varnola_ini_path(), "/h/.config/varnola/VARNOLA.INI");
    EXPECT_EQ(win_ini_path(), "/h/.config/varnola/WIN.INI");
    set("HOME", keep_home.c_str());
    unsetenv("VARNOLA_CONFIG_DIR");
}

}  // namespace
}  // namespace varnola
