/*
 * Tests packing and installation end to end: a small build is packed into DISK folders, the batch
 * installer runs on them inside the test process, and the installed files, menu entries, settings
 * and printed messages are compared with the build. The fixture keeps build, media, home and
 * settings folders under one temporary root and points the environment there. Most tests call
 * pack, then batch, then expect_installed, which relies on build_ still being what was packed. The
 * other tests damage the media, take away parts of the build, choose awkward targets or make
 * writing fail, and check both the exit code and what is left on disk.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include "platform/file_io.h"
#include "platform/profile.h"
#include "platform/tests/child_process.h"
#include "setup/batch.h"
#include "setup/file_table.h"
#include "setup/pack.h"
#include "setup/szdd.h"

namespace varnola::setup {
namespace {

namespace fs = std::filesystem;

// A failed read is recorded but doesn't stop the test.
std::string slurp(const fs::path& p) {
    std::string s;
    EXPECT_EQ(read_file(system_file_io(), p, s), 0) << p;
    return s;
}

// Creates missing parent folders. The ASSERT leaves only this helper; the calling test goes on.
void spit(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    ASSERT_EQ(write_file_atomic(system_file_io(), p, data), 0) << p;
}

// Every file under the folders, by path, with its content.
std::map<std::string, std::string> snapshot(std::initializer_list<fs::path> roots) {
    // Comparing two of these maps finds added, missing and changed files at once. A root that
    // doesn't exist adds nothing.
    std::map<std::string, std::string> files;
    for (const fs::path& root : roots) {
        if (!fs::exists(root)) continue;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) files[e.path()] = slurp(e.path());
    }
    return files;
}

// Runs a program from an argument vector; returns its exit code, output in out.
int run(const std::vector<std::string>& argv, std::string& out) {
    testing::ChildRun r = testing::run_child(argv);
    // Appended, so a caller that wants one run's output alone passes an empty string.
    out += r.out;
    return r.status;
}

// The Exec line's words as a desktop would pass them: string escapes first, then the
// quoting rules, then %% for a percent sign.
std::vector<std::string> exec_words(const std::string& entry) {
    // Two passes, as the entry is escaped twice. A backslash in the path stands as four in the
    // file: the first pass leaves two, the second, inside quotes, leaves one.
    std::istringstream in(entry);
    std::string line, value;
    while (std::getline(in, line))
        if (line.rfind("Exec=", 0) == 0) value = line.substr(5);
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char c = value[++i];
            // Other escaped characters stand for themselves, so a doubled backslash becomes a
            // single one.
            unescaped += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            unescaped += value[i];
        }
    }
    std::vector<std::string> words;
    std::string word;
    // any records that a word has begun, even an empty one: "" in quotes is a word, while a run of
    // blanks gives none.
    bool quoted = false, any = false;
    for (size_t i = 0; i < unescaped.size(); ++i) {
        char c = unescaped[i];
        if (quoted && c == '\\' && i + 1 < unescaped.size()) {
            word += unescaped[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            // Reached inside and outside quotes alike, so "100%%" gives "100%" in both.
            any = false;
        } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
            word += '%';
            ++i;
            any = true;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

// The same n and seed give the same bytes. About one in seven is arbitrary and the rest are a, b
// or c, so the compressor gets repeats to match as well as literals.
std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() % 7 == 0 ? rng() : 'a' + rng() % 3);
    return s;
}

class Install : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vsetup-install-XXXXXX";
        root_ = ::mkdtemp(tmpl);
        build_ = root_ / "build";
        // Large and hard enough to compress that the default disk size needs more than one disk.
        spit(build_ / "shell/varnola", "#!/bin/sh\necho varnola\n" + random_bytes(150000, 1));
        spit(build_ / "tools/varnola-store", random_bytes(90000, 2));
        spit(build_ / "setup/VARNOLA.INI", slurp(VARNOLA_BUILD_DIR "/setup/VARNOLA.INI"));
        spit(build_ / "setup/README.TXT", slurp(VARNOLA_BUILD_DIR "/setup/README.TXT"));
        spit(build_ / "shell/help/index.html", "<html>index</html>\n");
        spit(build_ / "shell/help/1519.html", "<html>help index</html>\n");
        // The blank in the name makes packing leave this page out; expect_installed checks that it
        // never arrives.
        spit(build_ / "shell/help/bad name.html", "left out\n");
        spit(build_ / "setup/vsetup", "installer\n");
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::unsetenv("VARNOLA_CONFIG_DIR");
        // With HOME and the XDG folders set to places under root_, "~", menu entries and settings
        // all end up there. VARNOLA_CONFIG_DIR is cleared because a value from the outer
        // environment would move the settings elsewhere.
        fs::create_directories(root_ / "home");
    }
    void TearDown() override {
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root_);
    }

    // Packs the build into root/media; returns the disks.
    std::vector<std::string> pack(uint64_t disk_size = 120000) {
        // A disk_size of 0 gives a single disk; the default is small enough to split this build
        // over several.
        PackOptions o{build_, root_ / "media", build_ / "setup/vsetup", disk_size};
        std::vector<std::string> notes;
        std::string error;
        EXPECT_TRUE(pack_media(o, notes, error)) << error;
        std::vector<std::string> disks;
        // Disks are numbered from 1 without gaps, so the first missing folder ends the list.
        for (int i = 1; fs::exists(root_ / "media" / ("DISK" + std::to_string(i))); ++i)
            disks.push_back(root_ / "media" / ("DISK" + std::to_string(i)));
        return disks;
    }

    // Runs the installer in this process, with the sources in the order in which it is to try
    // them. ini and overwrite answer the questions about an existing settings file and an existing
    // target folder. output_ holds the text of the latest run only.
    int batch(const std::vector<std::string>& sources, const std::string& target,
              const char* ini = "yes", const char* overwrite = "yes") {
        std::vector<std::string> args;
        for (const auto& s : sources) args.insert(args.end(), {"--source", s});
        args.insert(args.end(), {"--target", target, "--ini", ini, "--overwrite", overwrite});
        std::ostringstream out;
        int rc = run_batch(system_file_io(), args, out);
        output_ = out.str();
        return rc;
    }

    fs::path settings_file() const { return root_ / "config/varnola/VARNOLA.INI"; }
    fs::path program_entry() const { return root_ / "data/applications/varnola-varnola.desktop"; }

    // Compares the target with build_ and the menu entries with the target. Since each
    // installation rewrites the same entries, this must run before the next one goes to another
    // folder.
    void expect_installed(const fs::path& target) {
        EXPECT_EQ(slurp(target / "varnola"), slurp(build_ / "shell/varnola"));
        EXPECT_EQ(slurp(target / "varnola-store"), slurp(build_ / "tools/varnola-store"));
        EXPECT_EQ(slurp(target / "README.TXT"), slurp(build_ / "setup/README.TXT"));
        EXPECT_EQ(slurp(target / "help/1519.html"), slurp(build_ / "shell/help/1519.html"));
        EXPECT_FALSE(fs::exists(target / "help/bad name.html"));
        EXPECT_EQ(::access((target / "varnola").c_str(), X_OK), 0);
        EXPECT_EQ(::access((target / "varnola-store").c_str(), X_OK), 0);
        struct stat st;
        ASSERT_EQ(::stat((target / "README.TXT").c_str(), &st), 0);
        // No execute bit for user, group or others: a text file must not come out as a program.
        EXPECT_EQ(st.st_mode & 0111, 0u);
        std::vector<std::string> words = exec_words(slurp(program_entry()));
        // One word exactly: a path with blanks or quotes that was escaped wrongly would fall apart
        // into several or read differently.
        ASSERT_EQ(words.size(), 1u) << slurp(program_entry());
        EXPECT_EQ(words[0], (target / "varnola").string());
        words = exec_words(slurp(root_ / "data/applications/varnola-readme.desktop"));
        // The first word is the program that shows the text; only the path handed to it is
        // compared.
        ASSERT_EQ(words.size(), 2u);
        EXPECT_EQ(words[1], (target / "README.TXT").string());
        // Looks through all subfolders for names with this part, which must not remain once an
        // installation has ended.
        for (const auto& e : fs::recursive_directory_iterator(target))
            EXPECT_EQ(e.path().filename().string().find(".vsetup-"), std::string::npos) << e.path();
    }

    // The skip returns from this helper only: the calling test carries on and its later checks
    // still count.
    void expect_entries_valid() {
        if (::access("/usr/bin/desktop-file-validate", X_OK) != 0)
            GTEST_SKIP() << "desktop-file-validate is not installed";
        for (const fs::path& p :
             {program_entry(), root_ / "data/applications/varnola-readme.desktop",
              root_ / "data/desktop-directories/varnola-varnola.directory"}) {
            std::string out;
            EXPECT_EQ(run({"/usr/bin/desktop-file-validate", p}, out), 0) << p << "\n" << out;
            // The validator must print nothing either, so mere warnings fail as well.
            EXPECT_EQ(out, "") << p;
        }
    }

    // pack and expect_installed both read build_, so a test can point it at another build before
    // packing.
    fs::path root_, build_;
    std::string output_;
};

TEST_F(Install, FromPackedMediaIntoAFreshTarget) {
    std::vector<std::string> disks = pack();
    // Guards the purpose of this test: with a single disk, the change from one source to the next
    // would go untested.
    ASSERT_GE(disks.size(), 2u) << "the media should span several disks";
    EXPECT_TRUE(fs::exists(fs::path(disks[0]) / "vsetup"));
    const fs::path target = root_ / "home/varnola";
    ASSERT_EQ(batch(disks, target), kExitInstalled) << output_;
    expect_installed(target);
    EXPECT_EQ(slurp(settings_file()), slurp(build_ / "setup/VARNOLA.INI"));
    // Where and as the calendar program reads it: F1 runs help, the tune Bond exists.
    EXPECT_EQ(varnola_ini_path(), settings_file().string());
    ProfileFile ini = ProfileFile::parse(slurp(varnola_ini_path()));
    EXPECT_EQ(ini.get_int("Keys", "F0", 0), 1519);
    EXPECT_EQ(ini.keys("ALARMTUNES"), std::vector<std::string>{"Bond"});
    // Position 0 means the tune begins with these notes.
    EXPECT_EQ(ini.get_string("ALARMTUNES", "Bond", "").find("28/8,30/16"), 0u);
    EXPECT_NE(output_.find("Creating group \"Varnola\"."), std::string::npos);
    EXPECT_NE(output_.find("Expanding source file VARNOLA.CMP\nCopying to destination file "
                           "varnola\n"),
              std::string::npos)
        << output_;
    EXPECT_NE(output_.find("Varnola installed successfully!"), std::string::npos);
    std::string menu = slurp(root_ / "config/menus/applications-merged/varnola-varnola.menu");
    EXPECT_NE(menu.find("<Filename>varnola-varnola.desktop</Filename>"), std::string::npos);
    expect_entries_valid();

    // Again over the first: the same files, none doubled.
    auto first = snapshot({target, root_ / "data", root_ / "config"});
    ASSERT_EQ(batch(disks, target), kExitInstalled) << output_;
    EXPECT_NE(output_.find("Path already exists."), std::string::npos);
    EXPECT_NE(output_.find("varnola.ini already exists ?"), std::string::npos);
    EXPECT_EQ(snapshot({target, root_ / "data", root_ / "config"}), first);
}

TEST_F(Install, AnsweringNoKeepsTheSettingsFileOrTheFolder) {
    std::vector<std::string> disks = pack(0);
    ASSERT_EQ(disks.size(), 1u);
    // Differs from the packed settings in content, so a replacement can't go unnoticed; the
    // comparison is byte for byte, line ends included.
    const std::string mine = "[CURRENT PATH]\r\nPATH=/srv/cal (Team)\r\n[Keys]\r\nF0=1519\r\n";
    spit(settings_file(), mine);
    const fs::path target = root_ / "home/varnola";
    ASSERT_EQ(batch(disks, target, "no"), kExitInstalled) << output_;
    EXPECT_EQ(slurp(settings_file()), mine);
    expect_installed(target);

    // With the program gone, its return would show that the refused installation had copied files
    // all the same.
    fs::remove(target / "varnola");
    // The settings may be replaced here, yet they stay: declining the folder stops the run before
    // it gets to them.
    EXPECT_EQ(batch(disks, target, "yes", "no"), kExitStopped) << output_;
    EXPECT_FALSE(fs::exists(target / "varnola"));
    EXPECT_EQ(slurp(settings_file()), mine);
}

TEST_F(Install, TargetsWithAwkwardCharactersInstallAndHostileOnesAreRefused) {
    std::vector<std::string> disks = pack(0);
    ::chdir(root_.c_str());
    // The text as typed and the folder it must lead to. The two relative ones count from the
    // current folder, which is root_ now. "~" is expanded, but "$HOME" is taken literally; "./",
    // doubled slashes and a final slash disappear.
    const std::pair<std::string, fs::path> good[] = {
        {(root_ / "My Programs/Varnola 2").string(), root_ / "My Programs/Varnola 2"},
        {(root_ / "q\"uo'te`s").string(), root_ / "q\"uo'te`s"},
        {(root_ / "$HOME and 100%").string(), root_ / "$HOME and 100%"},
        {(root_ / "back\\slash; rm -rf").string(), root_ / "back\\slash; rm -rf"},
        {(root_ / "trailing").string() + "/", root_ / "trailing"},
        {(root_ / "dots/./x//y").string(), root_ / "dots/x/y"},
        {" lead", root_ / " lead"},
        {"relative/dir", root_ / "relative/dir"},
        {"~/tilde", root_ / "home/tilde"},
        {"~", root_ / "home"},
        {(root_ / "Käse").string(), root_ / "Käse"},
    };
    for (const auto& [text, target] : good) {
        // All targets share one set of menu entries, so each round also shows that the entries are
        // rewritten for the new path.
        ASSERT_EQ(batch(disks, text), kExitInstalled) << text << "\n" << output_;
        expect_installed(target);
        expect_entries_valid();
    }
    // Control characters (newline, tab, escape and U+0085, encoded as C2 85), a byte that is not
    // valid UTF-8, and a path longer than the 128 characters the install dialog's field accepts.
    const std::string bad[] = {
        (root_ / "new\nline").string(),   (root_ / "tab\there").string(),
        (root_ / "esc\x1b[31m").string(), (root_ / "bad\xff utf8").string(),
        (root_ / "c1\xc2\x85").string(),  root_.string() + "/" + std::string(130, 'x'),
    };
    for (const std::string& text : bad) {
        EXPECT_EQ(batch(disks, text), kExitFailed) << text;
        EXPECT_NE(output_.find("Could not create directory "), std::string::npos) << output_;
    }
    // The message alone isn't enough: this looks for folders that a refused target might have left
    // behind.
    for (const auto& e : fs::directory_iterator(root_)) {
        std::string n = e.path().filename();
        EXPECT_TRUE(n.find_first_of("\n\t\x1b\xff") == std::string::npos && n.size() < 100) << n;
    }
}

TEST_F(Install, FaultyMediaStopTheInstallationWithTheirMessage) {
    std::vector<std::string> disks = pack(0);
    const fs::path disk = disks[0], target = root_ / "t";
    std::string readme = slurp(disk / "README.CMP");

    // Half the file keeps its header, but the data ends before the promised length, or in the
    // middle of a match, and expanding reports a read error.
    spit(disk / "README.CMP", readme.substr(0, readme.size() / 2));
    EXPECT_EQ(batch(disks, target), kExitFailed);
    EXPECT_NE(output_.find("Source file format not valid. Aborting Installation !"),
              std::string::npos);
    // The program is copied before the README, so it is complete although the run failed. Nothing
    // is rolled back, but the menu entry, made later, must not exist.
    EXPECT_EQ(slurp(target / "varnola"), slurp(build_ / "shell/varnola"))
        << "files copied before the fault stay";
    EXPECT_FALSE(fs::exists(target / "README.TXT"));
    EXPECT_EQ(output_.find("installed successfully"), std::string::npos);
    EXPECT_FALSE(fs::exists(program_entry()));

    // A missing file asks for the next medium; with none left the installation stops.
    fs::remove(disk / "README.CMP");
    EXPECT_EQ(batch(disks, target), kExitStopped);
    EXPECT_NE(output_.find("Could not find file README.CMP.\nPlease insert Varnola Install "
                           "diskette in the following drive."),
              std::string::npos)
        << output_;
    // The second medium has the README that the first lacks, so the installer must move on to the
    // next source instead of stopping.
    fs::copy(disk, root_ / "disk2", fs::copy_options::recursive);
    spit(root_ / "disk2/README.CMP", readme);
    EXPECT_EQ(batch({disk, root_ / "disk2"}, target), kExitInstalled) << output_;
    EXPECT_EQ(slurp(target / "README.TXT"), slurp(build_ / "setup/README.TXT"));

    // Names on the media never choose where files go.
    spit(disk / "README.CMP", readme);
    // The added lines climb out of the help folder, name a hidden file and leave the medium. The
    // run still ends as installed, so such names are passed over and don't stop it.
    spit(disk / kManifestName,
         slurp(disk / kManifestName) + "VNHELP/../../../evil\nVNHELP/.hidden\n../VARNOLA.CMP\n");
    spit(disk / "evil", szdd_compress("evil"));
    EXPECT_EQ(batch(disks, target), kExitInstalled) << output_;
    EXPECT_FALSE(fs::exists(root_ / "evil"));
    EXPECT_FALSE(fs::exists(target / "help/.hidden"));
}

TEST_F(Install, APackWithoutARequiredFileFailsAndOptionalOnesAreLeftOut) {
    fs::remove(build_ / "tools/varnola-store");
    fs::remove_all(build_ / "shell/help");
    PackOptions o{build_, root_ / "media", build_ / "setup/vsetup", 0};
    std::vector<std::string> notes;
    std::string error;
    ASSERT_TRUE(pack_media(o, notes, error)) << error;
    // One note for the store program and one for the help pages.
    EXPECT_EQ(notes.size(), 2u);
    ASSERT_EQ(batch({root_ / "media/DISK1"}, root_ / "t"), kExitInstalled) << output_;
    // The media must not promise what was left out, or the installer would ask for a disk that
    // doesn't exist.
    EXPECT_EQ(output_.find("Could not find file"), std::string::npos) << output_;
    EXPECT_FALSE(fs::exists(root_ / "t/varnola-store"));

    fs::remove(build_ / "shell/varnola");
    std::ostringstream out;
    EXPECT_EQ(run_pack({build_, root_ / "media2"}, build_ / "setup/vsetup", out), kExitFailed);
    EXPECT_NE(out.str().find("Required file " + (build_ / "shell/varnola").string() +
                             " is missing from the build."),
              std::string::npos)
        << out.str();
    // The required file is missed before the output folder is made, so a failed pack leaves
    // nothing to clear away.
    EXPECT_FALSE(fs::exists(root_ / "media2"));
}

TEST_F(Install, UnwritableMenuFoldersGiveNoGroupButTheGoodbye) {
    std::vector<std::string> disks = pack(0);
    // A plain file in place of the folder makes creating anything below it fail even for root,
    // whom permission bits would not stop.
    spit(root_ / "data", "a file where the data folder should be");
    // Menu entries are an extra: without them the installation still counts as done, only the line
    // about the group is missing.
    ASSERT_EQ(batch(disks, root_ / "t"), kExitInstalled) << output_;
    EXPECT_EQ(output_.find("Creating group"), std::string::npos);
    EXPECT_NE(output_.find("Varnola installed successfully!"), std::string::npos);
    // No menu file may remain that refers to entries which were never written.
    EXPECT_FALSE(fs::exists(root_ / "config/menus"));
}

// A file system mounted read-only: every create fails, reads work.
class ReadOnlyIO : public FileIO {
  public:
    int open(const std::string& p, int f, mode_t m) override {
        // Errors are returned as negative errno values, the form the FileIO callers expect. Only
        // opening with O_CREAT fails, so the source files can still be read.
        return (f & O_CREAT) ? -EROFS : real().open(p, f, m);
    }
    int openat(int d, const std::string& n, int f, mode_t m) override {
        return (f & O_CREAT) ? -EROFS : real().openat(d, n, f, m);
    }
    int close(int fd) override { return real().close(fd); }
    ssize_t pread(int fd, void* b, size_t n, off_t o) override { return real().pread(fd, b, n, o); }
    // Writing, truncating, renaming and unlinking fail, too, so no route can change a file that
    // exists already.
    ssize_t pwrite(int, const void*, size_t, off_t) override { return -EROFS; }
    int fsync(int fd) override { return real().fsync(fd); }
    int ftruncate(int, off_t) override { return -EROFS; }
    int64_t size(int fd) override { return real().size(fd); }
    int rename(const std::string&, const std::string&) override { return -EROFS; }
    int unlink(const std::string&) override { return -EROFS; }
    int sync_dir(const std::string& d) override { return real().sync_dir(d); }
    int lock(int fd, LockKind k, off_t s, off_t l, bool w) override {
        return real().lock(fd, k, s, l, w);
    }

  private:
    static FileIO& real() { return system_file_io(); }
};

TEST_F(Install, AReadOnlyTargetIsAWriteError) {
    std::vector<std::string> disks = pack(0);
    fs::create_directories(root_ / "ro");
    spit(root_ / "ro/varnola", "old program");
    ReadOnlyIO io;
    std::ostringstream out;
    // Calls run_batch directly, because batch() always uses the real file system.
    EXPECT_EQ(run_batch(io,
                        {"--source", disks[0], "--target", root_ / "ro", "--ini", "yes",
                         "--overwrite", "yes"},
                        out),
              kExitFailed);
    // A refused write of whatever cause is reported with the disk space message.
    EXPECT_NE(out.str().find("Insufficient Diskspace. Aborting Installation !"), std::string::npos);
    EXPECT_EQ(slurp(root_ / "ro/varnola"), "old program");
    // The old program is the only entry: the failed copy left no partial file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "ro"), fs::directory_iterator()), 1);

    // Permission bits don't bind root, so the remaining checks would fail there for no fault of
    // the installer.
    if (::geteuid() == 0) GTEST_SKIP() << "root creates folders in read-only folders";
    // From here the refusal comes from the real file system: without write permission on ro, the
    // folder sub can't be created.
    fs::permissions(root_ / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(batch(disks, root_ / "ro/sub"), kExitFailed);
    EXPECT_NE(output_.find("Could not create directory " + (root_ / "ro/sub").string() + " !"),
              std::string::npos)
        << output_;
}

TEST_F(Install, TheSettingsFolderCanBeChosen) {
    std::vector<std::string> disks = pack(0);
    ::setenv("VARNOLA_CONFIG_DIR", (root_ / "cfg here").c_str(), 1);
    ASSERT_EQ(batch(disks, root_ / "t"), kExitInstalled) << output_;
    // The chosen folder is used as it is, with no varnola folder added below it, and the blank in
    // its name must survive.
    EXPECT_EQ(slurp(root_ / "cfg here/VARNOLA.INI"), slurp(build_ / "setup/VARNOLA.INI"));
    EXPECT_FALSE(fs::exists(settings_file()));
}

}  // namespace
}  // namespace varnola::setup

namespace varnola::setup {
namespace {

// The media `make dist` makes from the real build install a program that runs.
TEST_F(Install, TheRealBuildInstallsAndRuns) {
    const fs::path real = VARNOLA_BUILD_DIR;
    // Both programs come from other build targets, so a partial build skips this test instead of
    // failing it.
    if (!fs::exists(real / "shell/varnola") || !fs::exists(real / "setup/vsetup"))
        GTEST_SKIP() << "the program is not built in " << real;
    // From here on the helpers pack and compare the real build, not the small one from SetUp.
    build_ = real;
    std::vector<std::string> disks;
    {
        PackOptions o{build_, root_ / "media", build_ / "setup/vsetup", 0};
        std::vector<std::string> notes;
        std::string error;
        // Stops the test here, as there would be no disks to install from; pack() would only
        // record the failure and go on.
        ASSERT_TRUE(pack_media(o, notes, error)) << error;
        for (int i = 1; fs::exists(root_ / "media" / ("DISK" + std::to_string(i))); ++i)
            disks.push_back(root_ / "media" / ("DISK" + std::to_string(i)));
    }
    const fs::path target = root_ / "home/varnola";
    ASSERT_EQ(batch(disks, target), kExitInstalled) << output_;
    EXPECT_EQ(slurp(target / "varnola"), slurp(real / "shell/varnola"));
    EXPECT_EQ(slurp(target / "varnola-store"), slurp(real / "tools/varnola-store"));
    EXPECT_EQ(slurp(settings_file()), slurp(real / "setup/VARNOLA.INI"));
    expect_entries_valid();

    // The installed program starts with the installed settings: no calendar yet.
    const fs::path script = root_ / "script.txt";
    // Waits for window 2058 and clicks its button 2; the program must then end by itself with code
    // 0.
    spit(script, "wait-open 2058\nclick 2058/2\n");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt's offscreen platform, set just above, lets the program open its windows on a machine
    // without a display.
    std::string out;
    EXPECT_EQ(run({(target / "varnola").string(), "--script", script.string()}, out), 0) << out;
    EXPECT_NE(out.find("2058 is open"), std::string::npos) << out;
}

}  // namespace
}  // namespace varnola::setup
