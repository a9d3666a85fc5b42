/*
 * Stores slates and the objects they place as length-prefixed files in a calendar's object folder
 * or its CB subfolder. The encode and decode functions turn blocks into bytes and back without
 * touching the disk, while ObjFolder holds an open directory descriptor and does the file work
 * relative to it. On top of these, whole slates are created, copied, moved and deleted: a new
 * file's name is first reserved, then its contents replace the reservation, with objects handled
 * before the slate that names them. Files moved to the clipboard folder are remembered per
 * calendar under a mutex, so that a later cleanup can remove what this run put there.
 */
#include "store/slate_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <set>

#include "store/calendar_files.h"
#include "store/record_codec.h"

namespace varnola {
namespace {

// Offsets inside one entry. The flags are byte 0, and the rectangle is four 16-bit values at 136,
// 138, 140 and 142, ending where the 32-bit size starts at 144.
constexpr size_t kEntryNameOffset = 2;
constexpr size_t kEntryRectOffset = 136;
constexpr size_t kEntrySizeOffset = 144;
// Counted from the slate header, which follows the 4-byte length word; in the file the name
// therefore starts at byte 8.
constexpr size_t kOwnNameOffset = 4;
// Large pieces: a 2 MiB object is a handful of system calls, not a hundred.
constexpr size_t kPiece = size_t(1) << 20;

// A name field of a slate: the text up to its NUL; empty when there is none within the field
// or the text is not a bare file name.
std::string name_field(std::span<const uint8_t> field) {
    auto nul = std::find(field.begin(), field.end(), uint8_t(0));
    if (nul == field.end()) return {};
    std::string s(field.begin(), nul);
    // These names are later opened and unlinked relative to the folder, so a text that is not a
    // bare name is dropped here. Callers treat the empty result as an entry without an object.
    return rec::is_bare_file_name(s) ? s : std::string();
}

// Clears the field first so no old bytes remain behind a shorter name, and cuts a long name to one
// byte less than the field: name_field rejects a field that has no NUL. The field must not be
// empty.
void put_name(std::span<uint8_t> field, const std::string& name) {
    std::fill(field.begin(), field.end(), uint8_t(0));
    const size_t n = std::min(name.size(), field.size() - 1);
    std::copy_n(name.begin(), n, field.begin());
}

// Files this run made in a calendar's OBJ/CB folder, by calendar directory.
std::mutex run_files_mutex;
// Callers hold run_files_mutex while they use the returned reference. The key is the directory
// string as given, so two spellings of one path are two entries.
std::map<std::string, std::set<std::string>>& run_files() {
    static std::map<std::string, std::set<std::string>> files;
    return files;
}

void note_run_file(const std::string& calendar_dir, const std::string& name) {
    std::lock_guard<std::mutex> lock(run_files_mutex);
    run_files()[calendar_dir].insert(name);
}

// Returns a descriptor the caller must close, or a negative errno. O_NOFOLLOW makes a symbolic
// link in the folder's place an error.
int open_dir_at(int dirfd, const char* name, bool create) {
    int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create) {
        // EEXIST means someone else made the folder after the first open failed, which is as good
        // as making it here; the second open then picks it up.
        if (::mkdirat(dirfd, name, 0775) != 0 && errno != EEXIST) return -errno;
        fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    return fd < 0 ? -errno : fd;
}

// "V" and seven characters out of 36, about 78 billion names. Uniqueness is not promised here:
// callers create the file with O_EXCL and try another name on a clash.
std::string random_name() {
    static std::mt19937 gen{std::random_device{}()};
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s = "V";
    std::uniform_int_distribution<int> d(0, 35);
    for (int i = 0; i < 7; ++i) s += digits[d(gen)];
    return s;
}

}  // namespace

// The length word counts what follows it, not itself: with two entries it holds kHeaderSize + 2 *
// kEntrySize and the file is 4 bytes longer. The entry count is stored in 16 bits, so callers keep
// it to 65535 at most, as write_slate does.
std::vector<uint8_t> encode_slate_file(const SlateBlock& block) {
    const size_t n = block.entries.size();
    const size_t length = SlateBlock::kHeaderSize + SlateBlock::kEntrySize * n;
    std::vector<uint8_t> out(4 + length, 0);
    std::span<uint8_t> all(out);
    rec::put_u32(all, 0, uint32_t(length));
    std::span<uint8_t> b = all.subspan(4);
    rec::put_u16(b, 0, uint16_t(n));
    put_name(b.subspan(kOwnNameOffset, SlateBlock::kNameSize), block.own_name);
    for (size_t i = 0; i < n; ++i) {
        const SlateEntry& e = block.entries[i];
        std::span<uint8_t> eb =
            b.subspan(SlateBlock::kHeaderSize + i * SlateBlock::kEntrySize, SlateBlock::kEntrySize);
        eb[0] = e.flags;
        put_name(eb.subspan(kEntryNameOffset, SlateBlock::kNameSize), e.object_file);
        // Coordinates are signed but stored as their 16-bit pattern: -5 is written as 65531, and
        // the int16_t cast in decode_slate_file turns it back into -5.
        rec::put_u16(eb, kEntryRectOffset, uint16_t(e.left));
        rec::put_u16(eb, kEntryRectOffset + 2, uint16_t(e.top));
        rec::put_u16(eb, kEntryRectOffset + 4, uint16_t(e.right));
        rec::put_u16(eb, kEntryRectOffset + 6, uint16_t(e.bottom));
        rec::put_u32(eb, kEntrySizeOffset, e.size);
    }
    return out;
}

// Parses into a local block and assigns out at the end, so a rejected file leaves out unchanged.
bool decode_slate_file(std::span<const uint8_t> bytes, SlateBlock& out) {
    if (bytes.size() < 4 + SlateBlock::kHeaderSize) return false;
    const uint64_t length = rec::get_u32(bytes, 0);
    // The size check above guarantees that bytes.size() - 4 cannot wrap. Bytes beyond the stated
    // length are tolerated and ignored.
    if (length > bytes.size() - 4 || length < SlateBlock::kHeaderSize) return false;
    std::span<const uint8_t> b = bytes.subspan(4, length);
    const size_t n = rec::get_u16(b, 0);
    // The count must account for the length exactly; this is what keeps the subspan of each entry
    // below inside b.
    if (length != SlateBlock::kHeaderSize + SlateBlock::kEntrySize * n) return false;
    SlateBlock block;
    block.own_name = name_field(b.subspan(kOwnNameOffset, SlateBlock::kNameSize));
    block.entries.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        std::span<const uint8_t> eb =
            b.subspan(SlateBlock::kHeaderSize + i * SlateBlock::kEntrySize, SlateBlock::kEntrySize);
        SlateEntry e;
        e.flags = eb[0];
        e.object_file = name_field(eb.subspan(kEntryNameOffset, SlateBlock::kNameSize));
        e.left = int16_t(rec::get_u16(eb, kEntryRectOffset));
        e.top = int16_t(rec::get_u16(eb, kEntryRectOffset + 2));
        e.right = int16_t(rec::get_u16(eb, kEntryRectOffset + 4));
        e.bottom = int16_t(rec::get_u16(eb, kEntryRectOffset + 6));
        e.size = rec::get_u32(eb, kEntrySizeOffset);
        block.entries.push_back(std::move(e));
    }
    out = std::move(block);
    return true;
}

// Layout: length word, tag, NUL, stream. Tag "abc" with a 10-byte stream gives a length of 3 + 1 +
// 10 = 14 and a file of 18 bytes. The tag must hold no NUL, since readers end it at the first one.
// An empty result means the length does not fit 32 bits.
std::vector<uint8_t> encode_object_file(const std::string& tag, std::span<const uint8_t> stream) {
    const uint64_t m = tag.size() + 1 + stream.size();
    if (m > UINT32_MAX) return {};
    std::vector<uint8_t> out(4);
    rec::put_u32(out, 0, uint32_t(m));
    out.insert(out.end(), tag.begin(), tag.end());
    out.push_back(0);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

// Copies the tag but returns stream as a view into bytes, so the caller must keep that buffer
// alive and unchanged while using it. On failure neither output is touched.
bool split_object_file(std::span<const uint8_t> bytes, std::string& tag,
                       std::span<const uint8_t>& stream) {
    if (bytes.size() < 4) return false;
    const uint64_t m = rec::get_u32(bytes, 0);
    if (m > bytes.size() - 4) return false;
    std::span<const uint8_t> body = bytes.subspan(4, m);
    auto nul = std::find(body.begin(), body.end(), uint8_t(0));
    // A body without a NUL has no end of tag; a length of 0 is refused here too, as its body is
    // empty.
    if (nul == body.end()) return false;
    tag.assign(body.begin(), nul);
    stream = body.subspan(size_t(nul - body.begin()) + 1);
    return true;
}

// Same parse as split_object_file, but the stream is copied out and so outlives the input.
bool decode_object_file(std::span<const uint8_t> bytes, std::string& tag,
                        std::vector<uint8_t>& stream) {
    std::span<const uint8_t> s;
    if (!split_object_file(bytes, tag, s)) return false;
    stream.assign(s.begin(), s.end());
    return true;
}

// Starts the same layout as encode_object_file for a caller that appends the stream itself,
// sparing a second copy of a large object. The four zero bytes hold the place of the length until
// finish_object_file fills them in.
std::vector<uint8_t> begin_object_file(const std::string& tag) {
    std::vector<uint8_t> out(4, 0);
    out.insert(out.end(), tag.begin(), tag.end());
    out.push_back(0);
    return out;
}

// Call after the last stream byte is appended, because the length is taken from the vector's size
// at this moment.
bool finish_object_file(std::vector<uint8_t>& file) {
    if (file.size() < 4 || file.size() - 4 > UINT32_MAX) return false;
    rec::put_u32(file, 0, uint32_t(file.size() - 4));
    return true;
}

// Does not throw on a missing folder: it keeps either an open descriptor or a positive errno,
// which the other methods return negated.
ObjFolder::ObjFolder(const std::string& calendar_dir, bool clipboard_folder, bool create,
                     FileIO& io)
    : io_(io) {
    if (calendar_dir.empty()) {
        error_ = ENOENT;
        return;
    }
    // The calendar directory itself may be reached through a symbolic link; the object folder and
    // CB below it may not, as open_dir_at refuses links.
    int cal = ::open(calendar_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (cal < 0) {
        error_ = errno;
        return;
    }
    int obj = open_dir_at(cal, kObjDir, create);
    ::close(cal);
    if (obj < 0) {
        error_ = -obj;
        return;
    }
    // The object folder's descriptor is kept as the result here, whereas for the clipboard it is
    // just a step towards CB and is closed.
    if (!clipboard_folder) {
        fd_ = obj;
        return;
    }
    int cb = open_dir_at(obj, "CB", create);
    ::close(obj);
    if (cb < 0)
        error_ = -cb;
    else
        fd_ = cb;
}

ObjFolder::~ObjFolder() {
    if (fd_ >= 0) ::close(fd_);
}

// Returns 0 or a negative errno. On a read error part way, out may already hold some of the data,
// so use it after a 0 only.
int ObjFolder::read(const std::string& name, std::vector<uint8_t>& out, size_t max) const {
    if (fd_ < 0) return -error_;
    if (!rec::is_bare_file_name(name)) return -EINVAL;
    // O_NONBLOCK: a FIFO planted under a slate's name must not hang the program; it is then
    // refused as not a regular file.
    int fd = io_.openat(fd_, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fd;
    struct stat st;
    // The check is made on the opened descriptor, not on the name, so it speaks of the very file
    // that is read below even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        io_.close(fd);
        return -EINVAL;
    }
    // Checked before the allocation, so an oversized file costs no memory.
    if (uint64_t(st.st_size) > max) {
        io_.close(fd);
        return -EFBIG;
    }
    out.assign(size_t(st.st_size), 0);
    size_t done = 0;
    while (done < out.size()) {
        const size_t want = std::min(kPiece, out.size() - done);
        ssize_t r = io_.pread(fd, out.data() + done, want, off_t(done));
        if (r < 0) {
            io_.close(fd);
            return int(r);
        }
        // The file became shorter after its size was taken; the resize below drops the zero bytes
        // that were not filled.
        if (r == 0) break;
        done += size_t(r);
    }
    out.resize(done);
    io_.close(fd);
    return 0;
}

// Writes a temporary file in the same folder and renames it over name, so a reader finds the old
// contents or the complete new ones, not a half-written file. A failure leaves the file called
// name as it was.
int ObjFolder::write(const std::string& name, std::span<const uint8_t> data,
                     bool sync_folder) const {
    if (fd_ < 0) return -error_;
    if (!rec::is_bare_file_name(name)) return -EINVAL;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = name + ".~" + random_name();
        fd = io_.openat(fd_, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0664);
        // Just a name clash is worth another attempt; other errors would come back for a new name
        // too.
        if (fd < 0 && fd != -EEXIST) return fd;
    }
    if (fd < 0) return -EEXIST;
    int rc = 0;
    size_t done = 0;
    while (rc == 0 && done < data.size()) {
        const size_t want = std::min(kPiece, data.size() - done);
        ssize_t w = io_.pwrite(fd, data.data() + done, want, off_t(done));
        if (w < 0)
            rc = int(w);
        else if (size_t(w) != want)
            rc = -ENOSPC;  // a short write is a failed write
        else
            done += want;
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on a
    // file with missing contents.
    if (rc == 0) rc = io_.fsync(fd);
    // Closed on failure too, so the descriptor is not leaked; its own error counts when nothing
    // failed earlier.
    const int closed = io_.close(fd);
    if (rc == 0) rc = closed;
    if (rc == 0 && ::renameat(fd_, temp.c_str(), fd_, name.c_str()) != 0) rc = -errno;
    if (rc != 0) {
        ::unlinkat(fd_, temp.c_str(), 0);
        return rc;
    }
    // Syncing the folder makes the rename itself durable. A caller writing several files can pass
    // false and call sync once at the end.
    if (sync_folder) sync();
    return 0;
}

int ObjFolder::sync() const { return fd_ < 0 ? -error_ : (::fsync(fd_) == 0 ? 0 : -errno); }

// Reserves a name by creating an empty file under it, which O_EXCL makes atomic against other
// processes. The caller then fills it with write, whose rename replaces the empty file, or removes
// it. name is set on success alone.
int ObjFolder::create_unique(std::string& name) const {
    if (fd_ < 0) return -error_;
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::string candidate = random_name();
        int fd =
            io_.openat(fd_, candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0664);
        if (fd == -EEXIST) continue;
        if (fd < 0) return fd;
        io_.close(fd);
        name = candidate;
        return 0;
    }
    return -EEXIST;
}

// Looks at the name without following a link, and refuses whatever is not a regular file. A
// missing file gives -ENOENT, which delete_slate counts as already deleted.
int ObjFolder::remove(const std::string& name) const {
    if (fd_ < 0) return -error_;
    if (!rec::is_bare_file_name(name)) return -EINVAL;
    struct stat st;
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
    if (!S_ISREG(st.st_mode)) return -EINVAL;
    return ::unlinkat(fd_, name.c_str(), 0) == 0 ? 0 : -errno;
}

bool ObjFolder::has_regular(const std::string& name) const {
    struct stat st;
    return fd_ >= 0 && rec::is_bare_file_name(name) &&
           ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> ObjFolder::regular_files() const {
    std::vector<std::string> names;
    if (fd_ < 0) return names;
    // A fresh open, not a duplicate of fd_, because closedir closes the descriptor it was given
    // and a duplicate would share its read position with fd_.
    int dup = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dup < 0) return names;
    DIR* d = ::fdopendir(dup);
    if (!d) {
        ::close(dup);
        return names;
    }
    while (dirent* e = ::readdir(d))
        if (has_regular(e->d_name)) names.push_back(e->d_name);
    ::closedir(d);
    // readdir gives no defined order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

bool read_slate(const ObjFolder& folder, const std::string& name, SlateBlock& out) {
    std::vector<uint8_t> bytes;
    // A slate of 65535 entries is under 10 MB: anything larger is not a slate.
    constexpr size_t kMaxSlate = 4 + SlateBlock::kHeaderSize + SlateBlock::kEntrySize * 65535;
    if (folder.read(name, bytes, kMaxSlate) != 0) return false;
    if (!decode_slate_file(bytes, out)) return false;
    // The name the file was found under wins over the one stored inside it.
    out.own_name = name;
    return true;
}

int write_slate(const ObjFolder& folder, const std::string& name, const SlateBlock& block) {
    // The count field has 16 bits: 65536 entries would be stored as 0.
    if (block.entries.size() > 65535) return -E2BIG;
    SlateBlock b = block;
    b.own_name = name;
    return folder.write(name, encode_slate_file(b));
}

// Returns the new slate's name, or "" with a negative errno in *error when error is given. Creates
// the object folder if it is absent.
std::string create_empty_slate(const std::string& calendar_dir, int* error) {
    ObjFolder obj(calendar_dir, false, true);
    std::string name;
    int rc = obj.ok() ? obj.create_unique(name) : -obj.error();
    // The empty slate is written at once: a slate file that exists but holds nothing would
    // later read as damaged.
    if (rc == 0) rc = write_slate(obj, name, SlateBlock{});
    if (rc != 0) {
        // name is empty if no file was reserved; otherwise the reserved file must go, as it holds
        // no valid slate.
        if (!name.empty()) obj.remove(name);
        if (error) *error = rc;
        return {};
    }
    return name;
}

// Removes the objects first and the slate last, so an interrupted deletion leaves a slate that can
// be deleted again. If the slate cannot be read, its objects are unknown and stay, but the slate
// file is still removed.
bool delete_slate(const std::string& calendar_dir, const std::string& name, bool clipboard_folder) {
    if (!rec::is_bare_file_name(name)) return false;
    ObjFolder folder(calendar_dir, clipboard_folder);
    if (!folder.ok()) return false;
    SlateBlock block;
    if (read_slate(folder, name, block))
        for (const SlateEntry& e : block.entries)
            if (!e.object_file.empty() && e.object_file != name) folder.remove(e.object_file);
    const int rc = folder.remove(name);
    return rc == 0 || rc == -ENOENT;
}

namespace {

// Copies a slate between two folders under new names; the new files are listed in `made`
// (objects first, the slate last). "" on failure, with everything made removed again.
std::string copy_between(const ObjFolder& from, const std::string& name, const ObjFolder& to,
                         std::vector<std::string>& made) {
    SlateBlock block;
    if (!read_slate(from, name, block)) return {};
    // Leaves the target folder without the new files and returns "", so each failing step can
    // return its result directly.
    auto undo = [&] {
        for (const std::string& m : made) to.remove(m);
        made.clear();
        return std::string();
    };
    for (SlateEntry& e : block.entries) {
        // An entry without an object file is copied as it stands and needs no new name.
        if (e.object_file.empty()) continue;
        std::string fresh;
        if (to.create_unique(fresh) != 0) return undo();
        // Recorded before the object is read or written, so that undo also removes a reserved file
        // that was not filled.
        made.push_back(fresh);
        std::vector<uint8_t> bytes;
        if (from.read(e.object_file, bytes) == 0) {
            if (to.write(fresh, bytes) != 0) return undo();
        } else {
            e.size = 0;  // the object could not be read: its entry stays, empty
        }
        e.object_file = fresh;
    }
    std::string slate;
    if (to.create_unique(slate) != 0) return undo();
    made.push_back(slate);
    if (write_slate(to, slate, block) != 0) return undo();
    return slate;
}

}  // namespace

// Copies into the object folder of to_calendar, creating it if needed; the source is left alone.
std::string copy_slate(const std::string& from_calendar, bool from_clipboard_folder,
                       const std::string& name, const std::string& to_calendar) {
    ObjFolder from(from_calendar, from_clipboard_folder);
    ObjFolder to(to_calendar, false, true);
    if (!from.ok() || !to.ok()) return {};
    std::vector<std::string> made;
    return copy_between(from, name, to, made);
}

std::string move_slate_to_clipboard_folder(const std::string& calendar_dir,
                                           const std::string& name) {
    ObjFolder from(calendar_dir, false);
    ObjFolder to(calendar_dir, true, true);
    if (!from.ok() || !to.ok()) return {};
    SlateBlock block;
    // Read here for the old object names, which are needed for the deletion below: copy_between
    // puts the new names into its own block.
    if (!read_slate(from, name, block)) return {};
    std::vector<std::string> made;
    const std::string moved = copy_between(from, name, to, made);
    if (moved.empty()) return {};
    // The originals are deleted after the whole copy succeeded, so a failed move leaves the slate
    // where it was.
    for (const std::string& m : made) note_run_file(calendar_dir, m);
    for (const SlateEntry& e : block.entries)
        if (!e.object_file.empty() && e.object_file != name) from.remove(e.object_file);
    from.remove(name);
    return moved;
}

// Deletes the files this run moved to the clipboard folder, except keep_slate and the objects it
// names. Clipboard files from other runs are not in the set and stay.
void delete_run_clipboard_files(const std::string& calendar_dir, const std::string& keep_slate) {
    std::set<std::string> names;
    {
        std::lock_guard<std::mutex> lock(run_files_mutex);
        auto it = run_files().find(calendar_dir);
        if (it == run_files().end()) return;
        // The set is taken out under the lock, and the slower file deletions run after it is
        // released.
        names = std::move(it->second);
        run_files().erase(it);
    }
    ObjFolder cb(calendar_dir, true);
    if (!cb.ok()) return;
    std::set<std::string> keep;
    if (!keep_slate.empty()) {
        keep.insert(keep_slate);
        SlateBlock block;
        if (read_slate(cb, keep_slate, block))
            for (const SlateEntry& e : block.entries) keep.insert(e.object_file);
    }
    for (const std::string& n : names)
        if (!keep.count(n)) cb.remove(n);
}

namespace {
// A function-local static is built on first use, so setting a discarder does not depend on the
// initialization order of other source files.
SlateDiscarder& the_discarder() {
    static SlateDiscarder d;
    return d;
}
}  // namespace

void set_slate_discarder(SlateDiscarder discarder) { the_discarder() = std::move(discarder); }

// Hands the slate to the installed discarder, or deletes it and its objects from the object folder
// at once when none is set.
void discard_slate(const std::string& calendar_dir, const std::string& name) {
    if (the_discarder())
        the_discarder()(calendar_dir, name);
    else
        delete_slate(calendar_dir, name);
}

}  // namespace varnola
