#pragma once
// FileIO implementations for tests: an in-memory file system that can lose power, and a
// wrapper that makes chosen calls fail.

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/file_io.h"

namespace varnola {

// Files held in memory. What was written since a file's last fsync is kept apart, and a
// name created, renamed or removed since the last sync_dir is not yet durable, so crash()
// can show what a power loss would leave. Locks behave like open-file-description locks:
// they belong to the descriptor and conflict between descriptors.
class MemFileIO final : public FileIO {
  public:
    int open(const std::string& path, int flags, mode_t mode = 0644) override;
    int openat(int dirfd, const std::string& name, int flags, mode_t mode = 0644) override;
    int close(int fd) override;
    ssize_t pread(int fd, void* buf, size_t len, off_t offset) override;
    ssize_t pwrite(int fd, const void* buf, size_t len, off_t offset) override;
    int fsync(int fd) override;
    int ftruncate(int fd, off_t length) override;
    int64_t size(int fd) override;
    int rename(const std::string& from, const std::string& to) override;
    int unlink(const std::string& path) override;
    int sync_dir(const std::string& dir) override;
    int lock(int fd, LockKind kind, off_t start, off_t len, bool wait) override;
    int file_id(int fd, uint64_t* dev, uint64_t* ino) override;
    int path_id(const std::string& path, uint64_t* dev, uint64_t* ino) override;
    // Every file held is a regular file.
    int check_regular(int fd) override { return fds_.count(fd) ? 0 : -EBADF; }
    // One process's memory: every read sees every write.
    bool coherent_reads(int fd) override { return fds_.count(fd) != 0; }

    // A power loss: every descriptor is gone; each write since the file's last fsync is kept,
    // dropped or torn after its first 512 bytes (chosen by rng); names fall back to their
    // state at the last sync_dir.
    void crash(std::mt19937& rng);
    // A killed process: descriptors and their locks are gone, written data stays.
    void close_all();
    // The current content of a file ("" when missing) and replacing it (made durable).
    std::string contents(const std::string& path) const;
    void put(const std::string& path, const std::string& data);
    bool exists(const std::string& path) const;
    std::vector<std::string> names() const;

  private:
    struct Op {
        bool truncate;
        off_t offset;
        std::vector<uint8_t> bytes;  // or the new length for a truncate, in offset
    };
    struct File {
        uint64_t ino;
        std::vector<uint8_t> data, durable;
        std::vector<Op> pending;
    };
    struct Lock {
        int fd;
        off_t start;
        bool exclusive;
    };
    std::map<std::string, std::shared_ptr<File>> names_, durable_names_;
    std::map<int, std::shared_ptr<File>> fds_;
    std::map<File*, std::vector<Lock>> locks_;
    int next_fd_ = 100;
    uint64_t next_ino_ = 1;
};

// Passes every call to `inner` except the ones chosen to fail.
class FaultFileIO final : public FileIO {
  public:
    enum Kind : unsigned { kRead = 1, kWrite = 2, kSync = 4, kAll = 7 };
    explicit FaultFileIO(FileIO& inner) : inner_(inner) {}

    // The nth (1-based) call among `kinds` from now on fails with -err; with sticky set, so
    // does every later call of those kinds (a process that died at that point). n = 0 stops.
    void fail_nth(int n, int err, unsigned kinds = kAll, bool sticky = false);
    // The nth (1-based) pwrite from now on writes only the first half of its bytes and
    // returns that count, as a full disk or a signal can make a write come back short.
    // n = 0 stops.
    void short_write_nth(int n) {
        short_nth_ = n;
        writes_ = 0;
    }
    // Calls of `kinds` counted since the last fail_nth.
    int count() const { return count_; }
    // Every fsync and directory sync passed on or failed, whatever fail_nth says.
    int file_syncs() const { return file_syncs_; }
    int dir_syncs() const { return dir_syncs_; }
    bool fired() const { return fired_; }

    int open(const std::string& path, int flags, mode_t mode = 0644) override;
    int openat(int dirfd, const std::string& name, int flags, mode_t mode = 0644) override;
    int close(int fd) override { return inner_.close(fd); }
    ssize_t pread(int fd, void* buf, size_t len, off_t offset) override;
    ssize_t pwrite(int fd, const void* buf, size_t len, off_t offset) override;
    int fsync(int fd) override;
    int ftruncate(int fd, off_t length) override;
    int64_t size(int fd) override { return inner_.size(fd); }
    int rename(const std::string& from, const std::string& to) override;
    int unlink(const std::string& path) override;
    int sync_dir(const std::string& dir) override;
    int lock(int fd, LockKind kind, off_t start, off_t len, bool wait) override {
        return inner_.lock(fd, kind, start, len, wait);
    }
    int file_id(int fd, uint64_t* dev, uint64_t* ino) override {
        return inner_.file_id(fd, dev, ino);
    }
    int path_id(const std::string& path, uint64_t* dev, uint64_t* ino) override {
        return inner_.path_id(path, dev, ino);
    }
    int check_regular(int fd) override { return inner_.check_regular(fd); }
    bool coherent_reads(int fd) override { return inner_.coherent_reads(fd); }
    int prefetch(int fd, const std::vector<ByteRange>& ranges) override {
        return inner_.prefetch(fd, ranges);
    }
    bool remote(int fd) override { return inner_.remote(fd); }

  private:
    // 0 to go on, or the -errno to fail with.
    int hit(unsigned kind);
    FileIO& inner_;
    int nth_ = 0, err_ = 0, count_ = 0;
    unsigned kinds_ = 0;
    bool sticky_ = false, fired_ = false;
    int file_syncs_ = 0, dir_syncs_ = 0;
    int short_nth_ = 0, writes_ = 0;
};

}  // namespace varnola
