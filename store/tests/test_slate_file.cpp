// Slate and object files: the layout, hostile contents of a shared OBJ folder, and copying,
// moving and cleaning up slates without touching anything outside their folder.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "store/record_codec.h"
#include "store/slate_file.h"

namespace varnola::testing {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so bytes compare exactly. A file that cannot be opened gives an empty
// string, just like an empty file.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes by plain path and so bypasses the name checks of ObjFolder, which lets a test plant
// contents the store would not write. The temporary stream closes at the end of the statement, so
// the bytes are in the file on return.
void spill(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Gives each test a temporary root with the calendar in cal and, beside it, a folder named outside
// holding the file victim. A call that escapes from OBJ shows up as a changed victim or an extra
// file there.
class SlateFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/varnola-slate-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        dir = root + "/cal";
        fs::create_directories(dir + "/OBJ/CB");
        fs::create_directories(root + "/outside");
        std::ofstream(root + "/outside/victim") << "keep";
    }
    // remove_all deletes symbolic links themselves and does not follow them, which matters because
    // one test plants links here.
    void TearDown() override { fs::remove_all(root); }

    // A slate in OBJ with one object file per stream.
    std::string make_slate(const std::vector<std::string>& streams) {
        ObjFolder obj(dir, false);
        SlateBlock block;
        for (const std::string& s : streams) {
            SlateEntry e;
            EXPECT_EQ(obj.create_unique(e.object_file), 0);
            std::vector<uint8_t> bytes = encode_object_file(
                kTagEmbedded, std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
            EXPECT_EQ(obj.write(e.object_file, bytes), 0);
            // The size leaves out the 4-byte length in front of the object data.
            e.size = uint32_t(bytes.size() - 4);
            e.right = 100;
            e.bottom = 50;
            block.entries.push_back(e);
        }
        // Marks one entry so that a copy can be checked for carrying the flags over.
        if (!block.entries.empty()) block.entries[0].flags = SlateEntry::kSelected;
        std::string name;
        // The slate comes last because its entries hold the object names, which are known only
        // once create_unique has chosen them.
        EXPECT_EQ(obj.create_unique(name), 0);
        EXPECT_EQ(write_slate(obj, name, block), 0);
        return name;
    }
    // Does not descend into subfolders, so OBJ/CB and its files do not count towards the total for
    // OBJ.
    size_t files_in(const std::string& folder) {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.is_regular_file()) ++n;
        return n;
    }

    std::string root, dir;
};

TEST(SlateLayout, EmptySlateIs140BytesAndEntriesSitAtTheirOffsets) {
    SlateBlock empty;
    empty.own_name = "VABC";
    std::vector<uint8_t> e = encode_slate_file(empty);
    ASSERT_EQ(e.size(), 140u);
    // The leading length does not count its own 4 bytes: 140 in the file, 136 in the field. Two
    // entries of 148 bytes bring the field to 136 + 296 = 432 and the file to 436.
    EXPECT_EQ(rec::get_u32(e, 0), 136u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&e[8])), "VABC");

    SlateBlock two;
    two.entries = {{SlateEntry::kSelected, "OB1", -5, 10, 300, 200, 77}, {0, "OB2", 0, 0, 1, 1, 0}};
    std::vector<uint8_t> b = encode_slate_file(two);
    ASSERT_EQ(b.size(), 4u + 136 + 2 * 148);
    EXPECT_EQ(rec::get_u32(b, 0), 432u);
    EXPECT_EQ(rec::get_u16(b, 4), 2u);
    const size_t entry = 4 + 136;
    EXPECT_EQ(b[entry], 0x04);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[entry + 2])), "OB1");
    // Coordinates are signed 16-bit values, but get_u16 returns them unsigned: -5 is stored as
    // 0xFFFB and needs the cast to compare equal.
    EXPECT_EQ(int16_t(rec::get_u16(b, entry + 136)), -5);
    EXPECT_EQ(rec::get_u16(b, entry + 142), 200u);
    EXPECT_EQ(rec::get_u32(b, entry + 144), 77u);
    SlateBlock back;
    ASSERT_TRUE(decode_slate_file(b, back));
    EXPECT_EQ(back.entries, two.entries);
}

TEST(SlateLayout, DamagedSlatesAndObjectsAreRefusedOrReadSafely) {
    SlateBlock one;
    one.entries = {{0, "OB1", 0, 0, 10, 10, 5}};
    const std::vector<uint8_t> good = encode_slate_file(one);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
    };
    std::vector<Case> cases;
    cases.push_back({"whole", good, true});
    cases.push_back({"cut short", {good.begin(), good.end() - 1}, false});
    std::vector<uint8_t> wrong_count = good;
    // The count sits right after the 4-byte length. Two entries would need a length of 432, but
    // this slate's length is 136 + 148 = 284.
    rec::put_u16(std::span(wrong_count).subspan(4), 0, 2);
    cases.push_back({"count larger than L", wrong_count, false});
    std::vector<uint8_t> huge = good;
    rec::put_u32(huge, 0, 0xFFFFFFF0u);
    cases.push_back({"L past the file", huge, false});
    // Nine bytes of 0x41 give a length of 0x41414141, far beyond the data, and are too few for the
    // 136-byte header.
    cases.push_back({"nine bytes", std::vector<uint8_t>(9, 0x41), false});
    for (const Case& c : cases) {
        SlateBlock out;
        EXPECT_EQ(decode_slate_file(c.bytes, out), c.ok) << c.what;
    }

    // Names that are not bare, or have no NUL in their field, are read as no name.
    for (std::string bad :
         std::vector<std::string>{"../x", "/etc/passwd", "A\\..\\B", std::string(132, 'N')}) {
        SlateBlock b;
        b.entries = {{0, "OB1", 0, 0, 1, 1, 0}};
        std::vector<uint8_t> bytes = encode_slate_file(b);
        // The name field starts 2 bytes into the entry and is 132 bytes long. Clearing it first
        // keeps leftovers of "OB1" out of the shorter names, while 132 times N fills it to the end
        // and leaves no NUL.
        std::fill_n(bytes.begin() + 4 + 136 + 2, 132, uint8_t(0));
        std::copy_n(bad.begin(), std::min<size_t>(bad.size(), 132), bytes.begin() + 4 + 136 + 2);
        SlateBlock out;
        // A bad name does not spoil the slate: decoding succeeds and only that entry's object name
        // comes back empty.
        ASSERT_TRUE(decode_slate_file(bytes, out)) << bad;
        EXPECT_EQ(out.entries[0].object_file, "") << bad;
    }

    std::string tag;
    std::vector<uint8_t> stream;
    const uint8_t data[] = {'x', 'y'};
    std::vector<uint8_t> obj = encode_object_file(kTagLinked, data);
    ASSERT_TRUE(decode_object_file(obj, tag, stream));
    EXPECT_EQ(tag, kTagLinked);
    EXPECT_EQ(stream, std::vector<uint8_t>({'x', 'y'}));
    EXPECT_FALSE(decode_object_file({obj.begin(), obj.end() - 1}, tag, stream)) << "short";
    // The length says 3 and the three bytes after it hold no zero, so a reader looking for the end
    // of the tag would run past the data.
    std::vector<uint8_t> no_nul = {3, 0, 0, 0, 'a', 'b', 'c'};
    EXPECT_FALSE(decode_object_file(no_nul, tag, stream)) << "tag without NUL within M";
}

TEST_F(SlateFileTest, NewSlateIsWrittenAtOnceAndDeletingItTakesItsObjects) {
    const std::string empty = create_empty_slate(dir);
    ASSERT_FALSE(empty.empty());
    EXPECT_LE(empty.size(), 8u);
    EXPECT_EQ(fs::file_size(dir + "/OBJ/" + empty), 140u);

    const std::string name = make_slate({"one", "two"});
    // Four files: the empty slate, the new slate and its two objects. Deleting by the slate's name
    // must take the last three together.
    EXPECT_EQ(files_in(dir + "/OBJ"), 4u);
    EXPECT_TRUE(delete_slate(dir, name));
    EXPECT_EQ(files_in(dir + "/OBJ"), 1u) << "only the empty slate is left";
}

TEST_F(SlateFileTest, HostileFolderContentsTouchNothingOutsideAndNeverHang) {
    // A slate naming files outside its folder, a link and a FIFO in OBJ.
    ASSERT_EQ(::symlink((root + "/outside/victim").c_str(), (dir + "/OBJ/LINKED").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir + "/OBJ/FIFO").c_str(), 0644), 0);
    SlateBlock block;
    block.entries = {{0, "LINKED", 0, 0, 1, 1, 0}, {0, "FIFO", 0, 0, 1, 1, 0}};
    std::vector<uint8_t> bytes = encode_slate_file(block);
    // Entry names that would leave the folder, written into the raw field.
    const char* outside = "../../outside/victim";
    // Overwrites the name of the first entry, so the slate on disk lists this path and FIFO. Seen
    // from OBJ, two steps up is the test root, so the path really leads to the victim.
    std::copy_n(outside, strlen(outside), bytes.begin() + 4 + 136 + 2);
    spill(dir + "/OBJ/HOSTILE", bytes);

    ObjFolder obj(dir, false);
    std::vector<uint8_t> out;
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would
    // hang the test here.
    EXPECT_LT(obj.read("FIFO", out), 0) << "a FIFO is refused, not waited on";
    EXPECT_LT(obj.read("LINKED", out), 0) << "a link is not followed";
    EXPECT_LT(obj.read("../../outside/victim", out), 0);

    // Deleting still succeeds although neither entry names a file that may be removed.
    EXPECT_TRUE(delete_slate(dir, "HOSTILE"));
    EXPECT_EQ(slurp(root + "/outside/victim"), "keep");
    EXPECT_TRUE(fs::is_symlink(dir + "/OBJ/LINKED")) << "only regular files are removed";

    // A slate read through a link, and OBJ itself replaced by a link, are refused.
    const std::string name = make_slate({"a"});
    std::string copied = copy_slate(dir, false, "LINKED", dir);
    EXPECT_EQ(copied, "");
    // OBJ is moved aside so that a link to the outside folder can take its place. "victim" is then
    // a bare name that exists behind the link, so a check of the name alone would not stop the
    // delete.
    fs::rename(dir + "/OBJ", root + "/realobj");
    ASSERT_EQ(::symlink((root + "/outside").c_str(), (dir + "/OBJ").c_str()), 0);
    EXPECT_FALSE(delete_slate(dir, "victim"));
    EXPECT_EQ(create_empty_slate(dir), "");
    EXPECT_EQ(slurp(root + "/outside/victim"), "keep");
    // Still one file: the refused create_empty_slate left nothing behind the link.
    EXPECT_EQ(files_in(root + "/outside"), 1u);
}

TEST_F(SlateFileTest, PasteCopiesUnderNewNamesAndCutMovesIntoTheClipboardFolder) {
    const std::string name = make_slate({"alpha", "beta", "gamma"});
    const size_t before = files_in(dir + "/OBJ");
    const std::string copy = copy_slate(dir, false, name, dir);
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(files_in(dir + "/OBJ"), before + 4) << "three objects and the slate, all new";
    ObjFolder obj(dir, false);
    SlateBlock a, b;
    ASSERT_TRUE(read_slate(obj, name, a));
    ASSERT_TRUE(read_slate(obj, copy, b));
    ASSERT_EQ(b.entries.size(), 3u);
    // Both slates live in the same folder, so a shared object name would let deleting one slate
    // take the other's object. Names must differ while flags and contents stay equal.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(a.entries[i].object_file, b.entries[i].object_file);
        EXPECT_EQ(a.entries[i].flags, b.entries[i].flags);
        EXPECT_EQ(slurp(dir + "/OBJ/" + a.entries[i].object_file),
                  slurp(dir + "/OBJ/" + b.entries[i].object_file));
    }

    // Cut: the slate goes to OBJ/CB; at exit only this run's files there go, except the
    // slate of the Activity still on the clipboard.
    std::ofstream(dir + "/OBJ/CB/OTHERRUN") << "another copy's file";
    // Moves the slate with its three objects, so CB holds 4 files plus OTHERRUN, which makes 5;
    // the second move brings it to 9.
    const std::string moved = move_slate_to_clipboard_folder(dir, copy);
    ASSERT_FALSE(moved.empty());
    EXPECT_FALSE(fs::exists(dir + "/OBJ/" + copy));
    EXPECT_EQ(files_in(dir + "/OBJ/CB"), 5u);
    const std::string second = move_slate_to_clipboard_folder(dir, name);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(files_in(dir + "/OBJ/CB"), 9u);
    // The name passed in is the slate to keep, and its objects stay with it. Only the four files
    // of the first move go: 9 - 4 = 5.
    delete_run_clipboard_files(dir, second);
    EXPECT_TRUE(fs::exists(dir + "/OBJ/CB/OTHERRUN"));
    EXPECT_TRUE(fs::exists(dir + "/OBJ/CB/" + second));
    EXPECT_FALSE(fs::exists(dir + "/OBJ/CB/" + moved));
    EXPECT_EQ(files_in(dir + "/OBJ/CB"), 5u) << "the kept slate, its three objects, OTHERRUN";
}

}  // namespace
}  // namespace varnola::testing
