#pragma once
// All file I/O of the program goes through FileIO, so that tests can make the
// Nth write fail, tear a write or drop what was never synced, without touching
// the code under test.
//
// Every call returns 0 (or a count / descriptor) on success and -errno on failure.

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace varnola {

enum class LockKind { Shared, Exclusive, Unlock };

// A byte range of a file: [offset, offset + length).
struct ByteRange {
    off_t offset = 0;
    size_t length = 0;
};

class FileIO {
  public:
    virtual ~FileIO() = default;

    // Opens path with open(2) flags; returns a descriptor or -errno.
    virtual int open(const std::string& path, int flags, mode_t mode = 0644) = 0;
    // Opens name relative to the directory descriptor dirfd (openat(2)).
    virtual int openat(int dirfd, const std::string& name, int flags, mode_t mode = 0644) = 0;
    virtual int close(int fd) = 0;
    // Reads or writes exactly len bytes unless the file ends (pread) or an error occurs;
    // returns the count done or -errno.
    virtual ssize_t pread(int fd, void* buf, size_t len, off_t offset) = 0;
    virtual ssize_t pwrite(int fd, const void* buf, size_t len, off_t offset) = 0;
    virtual int fsync(int fd) = 0;
    virtual int ftruncate(int fd, off_t length) = 0;
    // Size from fstat; -errno on failure.
    virtual int64_t size(int fd) = 0;
    virtual int rename(const std::string& from, const std::string& to) = 0;
    virtual int unlink(const std::string& path) = 0;
    // Fsyncs a directory so that a rename or create inside it survives a power loss.
    virtual int sync_dir(const std::string& dir) = 0;
    // Byte-range lock on [start, start+len). wait=false fails at once with -EAGAIN.
    virtual int lock(int fd, LockKind kind, off_t start, off_t len, bool wait) = 0;
    // Identity (device, inode) of an open file or of the file a path names (not following a
    // final symlink); 0 or -errno. Lets a holder of a lock notice that the file at the path
    // was replaced while it waited.
    virtual int file_id(int fd, uint64_t* dev, uint64_t* ino);
    virtual int path_id(const std::string& path, uint64_t* dev, uint64_t* ino);
    // 0 when fd is open on a regular file; -EISDIR for a directory, -kNotRegularFile for
    // anything else (a FIFO, socket or device), -errno when fstat fails.
    virtual int check_regular(int fd);
    // True when every read of fd returns what the last completed write of any process left,
    // whoever wrote it and whatever locks are held: a file system with one page cache for
    // everyone (a local disk, tmpfs), not a network client that may answer from its own
    // cached pages until the next open or lock. A reader may then look at a change counter
    // without taking a lock and trust what it sees. False unless known.
    virtual bool coherent_reads(int fd);
    // Says that the caller is about to read these ranges of fd, so that what is not in memory
    // can be asked for at once rather than one read at a time (on a network file system the
    // reads then travel together). Only a hint: nothing is returned, the reads that follow
    // are made and checked as usual. 0 or -errno; the default does nothing.
    virtual int prefetch(int fd, const std::vector<ByteRange>& ranges);
    // Whether reads of fd travel over a network (NFS, SMB), where each one not served from
    // memory costs a round trip and announcing them with prefetch pays; on a local disk the
    // kernel's page cache and readahead make that work for nothing. The default says no.
    virtual bool remote(int fd);
};

// The error open_regular and open_below give for a FIFO, socket or device.
constexpr int kNotRegularFile = ENXIO;

// The reason an open failed, for messages: "not a regular file" or strerror's text (with
// O_NOFOLLOW, ELOOP's text stands for a link in the file's place). err is an -errno.
std::string open_error_text(int err);

// Opens path for reading or writing a file that must be a regular one: O_NONBLOCK, so that a
// FIFO planted in its place cannot block the open, then the type of what was opened is
// checked; anything but a regular file is closed again and refused (see check_regular).
// Returns a descriptor or -errno.
int open_regular(FileIO& io, const std::string& path, int flags, mode_t mode = 0644);

// Opens rel, a path of one or more components below the directory dir ("OBJ/CB/x.slt"),
// resolving it component by component from dir's descriptor with O_NOFOLLOW, so that a
// symlink anywhere on the way is never followed (the open fails with -ELOOP or -ENOTDIR).
// dir itself is opened as given. Components "", "." and ".." are refused with -EINVAL. The
// last component is opened with flags | O_NOFOLLOW; unless flags hold O_DIRECTORY it must be
// a regular file (as open_regular). Returns a descriptor or -errno.
int open_below(FileIO& io, const std::string& dir, const std::string& rel, int flags,
               mode_t mode = 0644);

// The real implementation over Linux system calls.
FileIO& system_file_io();

// Writes data to path atomically: a temporary file beside it, flushed, renamed into place,
// the directory flushed. On failure the old file is untouched and the temporary removed.
// Returns 0 or -errno.
int write_file_atomic(FileIO& io, const std::string& path, const std::string& data);

// Reads a whole regular file (opened as open_regular, with extra_flags such as O_NOFOLLOW);
// returns 0 or -errno (-ENOENT for a missing file).
int read_file(FileIO& io, const std::string& path, std::string& out, int extra_flags = 0);

}  // namespace varnola
