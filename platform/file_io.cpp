/*
 * Implements file access over Linux system calls, plus helpers that open, read and replace files
 * through the FileIO they are given. SystemFileIO turns a failed call's errno into a negative
 * return value, and the helpers report failures the same way. open_regular and open_below open
 * first and check the type afterwards on the descriptor, so the check applies to the file actually
 * opened. write_file_atomic depends on its order: write, flush, close, rename, then flush the
 * directory. Whoever receives a descriptor must close it.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

namespace varnola {
namespace {

class SystemFileIO final : public FileIO {
  public:
    int open(const std::string& path, int flags, mode_t mode) override {
        int fd;
        do {
            // O_CLOEXEC keeps the descriptor out of programs started by exec. A signal can
            // interrupt an open that waits; nothing has been opened then, so EINTR is simply
            // retried.
            fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
        } while (fd < 0 && errno == EINTR);
        return fd < 0 ? -errno : fd;
    }
    int openat(int dirfd, const std::string& name, int flags, mode_t mode) override {
        int fd;
        do {
            fd = ::openat(dirfd, name.c_str(), flags | O_CLOEXEC, mode);
        } while (fd < 0 && errno == EINTR);
        return fd < 0 ? -errno : fd;
    }
    // Not retried on EINTR: Linux has already released the descriptor, and a second close could
    // hit one that another thread just received under the same number.
    int close(int fd) override { return ::close(fd) < 0 ? -errno : 0; }
    // Loops because one system call may return fewer bytes than asked. Asking for 64 bytes at
    // offset 80 of a 100-byte file gets 20, then 0 at the end, and returns 20.
    ssize_t pread(int fd, void* buf, size_t len, off_t offset) override {
        size_t done = 0;
        while (done < len) {
            ssize_t n = ::pread(fd, static_cast<char*>(buf) + done, len - done, offset + done);
            if (n < 0) {
                if (errno == EINTR) continue;
                return -errno;
            }
            if (n == 0) break;
            done += static_cast<size_t>(n);
        }
        return static_cast<ssize_t>(done);
    }
    // A failure midway returns only -errno, not the count, so bytes before the failing part may
    // already be in the file.
    ssize_t pwrite(int fd, const void* buf, size_t len, off_t offset) override {
        size_t done = 0;
        while (done < len) {
            ssize_t n =
                ::pwrite(fd, static_cast<const char*>(buf) + done, len - done, offset + done);
            if (n < 0) {
                if (errno == EINTR) continue;
                return -errno;
            }
            done += static_cast<size_t>(n);
        }
        return static_cast<ssize_t>(done);
    }
    // fdatasync flushes the data and the metadata needed to read it back, such as a grown size,
    // but may leave out timestamps.
    int fsync(int fd) override { return ::fdatasync(fd) < 0 ? -errno : 0; }
    int ftruncate(int fd, off_t length) override {
        return ::ftruncate(fd, length) < 0 ? -errno : 0;
    }
    int64_t size(int fd) override {
        struct stat st;
        if (::fstat(fd, &st) < 0) return -errno;
        return st.st_size;
    }
    int rename(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str()) < 0 ? -errno : 0;
    }
    int unlink(const std::string& path) override { return ::unlink(path.c_str()) < 0 ? -errno : 0; }
    int sync_dir(const std::string& dir) override {
        int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return -errno;
        // rc is taken before the close, which may overwrite errno.
        int rc = ::fsync(fd) < 0 ? -errno : 0;
        ::close(fd);
        // Some filesystems refuse fsync on a directory; the rename itself still happened.
        return rc == -EINVAL ? 0 : rc;
    }
    int lock(int fd, LockKind kind, off_t start, off_t len, bool wait) override {
        // The braces zero the whole struct. l_pid must be 0 for the F_OFD commands, or the kernel
        // answers EINVAL, which the loop below would take for missing support.
        struct flock fl {};
        fl.l_type = kind == LockKind::Shared      ? F_RDLCK
                    : kind == LockKind::Exclusive ? F_WRLCK
                                                  : F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = start;
        // A len of 0 reaches to the end of the file, however far it grows.
        fl.l_len = len;
        // Open-file-description locks belong to the descriptor, not the process, so
        // closing another descriptor of the same file does not drop them (POSIX locks
        // are dropped by any close of the file in the process).
        int cmd = wait ? F_OFD_SETLKW : F_OFD_SETLK;
        for (;;) {
            if (::fcntl(fd, cmd, &fl) == 0) return 0;
            if (errno == EINTR && wait) return -EINTR;  // lets a timed wait give up
            if (errno == EINTR) continue;
            if (errno == EINVAL) break;  // kernel without OFD locks
            // A conflicting lock may be reported as EACCES or EAGAIN; callers see -EAGAIN for
            // both.
            return errno == EACCES ? -EAGAIN : -errno;
        }
        // Falls back to process-owned locks on the same range. With these, two descriptors in one
        // process do not exclude each other. The EINTR rule stays: an interrupted wait returns
        // -EINTR, a try without waiting is repeated.
        cmd = wait ? F_SETLKW : F_SETLK;
        for (;;) {
            if (::fcntl(fd, cmd, &fl) == 0) return 0;
            if (errno == EINTR && !wait) continue;
            return errno == EACCES ? -EAGAIN : -errno;
        }
    }
    bool coherent_reads(int fd) override {
        struct statfs fs;
        if (::fstatfs(fd, &fs) < 0) return false;
        // Only file systems known to keep one page cache on this machine: NFS, SMB, FUSE,
        // cluster and anything unknown answer false.
        switch (static_cast<unsigned long>(fs.f_type)) {
            case 0xEF53UL:      // ext2, ext3, ext4
            case 0x58465342UL:  // xfs
            case 0x9123683EUL:  // btrfs
            case 0x01021994UL:  // tmpfs
            case 0x858458F6UL:  // ramfs
            case 0xF2F52010UL:  // f2fs
            case 0x2FC12FC1UL:  // zfs
            case 0xCA451A4EUL:  // bcachefs
            case 0x3153464AUL:  // jfs
                return true;
            default:
                return false;
        }
    }
    // The kernel starts reading what is not cached and returns: on NFS the reads go out
    // together as readahead does.
    bool remote(int fd) override {
        struct statfs fs;
        // On failure the file is treated as local.
        if (::fstatfs(fd, &fs) != 0) return false;
        switch (static_cast<unsigned long>(fs.f_type)) {
            case 0x6969:      // NFS
            case 0xFF534D42:  // CIFS
            case 0xFE534D42:  // SMB 2 and 3
            case 0x517B:      // SMB 1
                return true;
            default:
                return false;
        }
    }
    int prefetch(int fd, const std::vector<ByteRange>& ranges) override {
        for (const ByteRange& r : ranges) {
            int rc =
                ::posix_fadvise(fd, r.offset, static_cast<off_t>(r.length), POSIX_FADV_WILLNEED);
            // posix_fadvise returns the error number itself instead of setting errno. The first
            // failure ends the loop, with the earlier ranges already announced.
            if (rc != 0) return -rc;
        }
        return 0;
    }
};

// Works on the text alone: "a/b.txt" gives "a", "b.txt" gives "." and "/b.txt" gives "/". Without
// the test for slash == 0 the last would come out empty, which sync_dir takes for the current
// directory.
std::string dir_of(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

// The outputs are written only on success.
int FileIO::file_id(int fd, uint64_t* dev, uint64_t* ino) {
    struct stat st;
    if (::fstat(fd, &st) < 0) return -errno;
    *dev = st.st_dev;
    *ino = st.st_ino;
    return 0;
}

int FileIO::path_id(const std::string& path, uint64_t* dev, uint64_t* ino) {
    struct stat st;
    if (::lstat(path.c_str(), &st) < 0) return -errno;
    *dev = st.st_dev;
    *ino = st.st_ino;
    return 0;
}

// The base answers claim nothing, so an implementation that does not override them is treated as
// neither coherent nor remote.
bool FileIO::coherent_reads(int) { return false; }

int FileIO::prefetch(int, const std::vector<ByteRange>&) { return 0; }

bool FileIO::remote(int) { return false; }

int FileIO::check_regular(int fd) {
    struct stat st;
    if (::fstat(fd, &st) < 0) return -errno;
    if (S_ISREG(st.st_mode)) return 0;
    return S_ISDIR(st.st_mode) ? -EISDIR : -kNotRegularFile;
}

// ENXIO is also what open(2) gives for a socket, or for a FIFO opened write-only and non-blocking
// without a reader, so those get the same words as a failed type check.
std::string open_error_text(int err) {
    if (err == -kNotRegularFile) return "not a regular file";
    return std::strerror(-err);
}

// O_NONBLOCK stays set on the returned descriptor; it does not change reads and writes of a
// regular file.
int open_regular(FileIO& io, const std::string& path, int flags, mode_t mode) {
    int fd = io.open(path, flags | O_NONBLOCK, mode);
    if (fd < 0) return fd;
    int rc = io.check_regular(fd);
    if (rc < 0) {
        io.close(fd);
        return rc;
    }
    return fd;
}

int open_below(FileIO& io, const std::string& dir, const std::string& rel, int flags, mode_t mode) {
    std::vector<std::string> parts;
    // Splits at each slash: "OBJ/CB/x.slt" becomes "OBJ", "CB" and "x.slt". Empty pieces are kept,
    // so "", "/a", "a//b" and "a/" are refused below before anything is opened. At least one piece
    // is pushed, which parts.back() relies on.
    for (size_t at = 0;;) {
        size_t slash = rel.find('/', at);
        parts.push_back(rel.substr(at, slash == std::string::npos ? slash : slash - at));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    for (const std::string& p : parts)
        if (p.empty() || p == "." || p == "..") return -EINVAL;
    int cur = io.open(dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY);
    if (cur < 0) return cur;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        int next = io.openat(cur, parts[i], O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        // The child descriptor does not depend on its parent, so the parent is closed whether or
        // not openat succeeded; next already holds any error code.
        io.close(cur);
        if (next < 0) return next;
        cur = next;
    }
    // With O_DIRECTORY the kernel itself refuses anything but a directory, so the regular-file
    // check is skipped.
    const bool want_dir = (flags & O_DIRECTORY) != 0;
    int fd = io.openat(cur, parts.back(), flags | O_NOFOLLOW | (want_dir ? 0 : O_NONBLOCK), mode);
    io.close(cur);
    if (fd < 0 || want_dir) return fd;
    int rc = io.check_regular(fd);
    if (rc < 0) {
        io.close(fd);
        return rc;
    }
    return fd;
}

// Built on the first call and shared by all callers; it holds no state of its own.
FileIO& system_file_io() {
    static SystemFileIO io;
    return io;
}

int write_file_atomic(FileIO& io, const std::string& path, const std::string& data) {
    std::random_device rd;
    std::string tmp;
    // Starting at -EEXIST makes the loop run at least once. Any other error ends it at once, and
    // 16 taken names in a row return -EEXIST.
    int fd = -EEXIST;
    // Another copy of the program may be writing the same file: a name taken is tried again.
    for (int attempt = 0; attempt < 16 && fd == -EEXIST; ++attempt) {
        tmp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(rd() % 1000000);
        fd = io.open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    }
    if (fd < 0) return fd;
    // When path does not exist yet, the temporary keeps 0644 less the umask. The mask drops the
    // file type bits: 0100600 becomes 0600.
    struct stat st;
    // Keep the permissions of the file being replaced.
    if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    ssize_t n = io.pwrite(fd, data.data(), data.size(), 0);
    int rc = n < 0 ? static_cast<int>(n) : (static_cast<size_t>(n) != data.size() ? -EIO : 0);
    // The flush must come before the rename, or a crash could leave the new name on a file whose
    // contents never reached the disk.
    if (rc == 0) rc = io.fsync(fd);
    // Closes after a failure too, so the descriptor is not leaked; the close error counts only if
    // nothing failed earlier.
    int crc = io.close(fd);
    if (rc == 0) rc = crc;
    if (rc == 0) rc = io.rename(tmp, path);
    if (rc != 0) {
        io.unlink(tmp);
        return rc;
    }
    // Until the directory is synced the new name may not survive a power loss: a failure
    // here is the write's failure, though the new text is already in place.
    return io.sync_dir(dir_of(path));
}

int read_file(FileIO& io, const std::string& path, std::string& out, int extra_flags) {
    out.clear();
    int fd = open_regular(io, path, O_RDONLY | extra_flags);
    if (fd < 0) return fd;
    int64_t size = io.size(fd);
    if (size < 0) {
        io.close(fd);
        return static_cast<int>(size);
    }
    // The size is a snapshot. A file that grows afterwards is read only up to it; one that shrinks
    // from 100 to 60 bytes reads 60, and the second resize cuts off the zero-filled rest.
    out.resize(static_cast<size_t>(size));
    ssize_t n = io.pread(fd, out.data(), out.size(), 0);
    io.close(fd);
    if (n < 0) return static_cast<int>(n);
    out.resize(static_cast<size_t>(n));
    return 0;
}

}  // namespace varnola
