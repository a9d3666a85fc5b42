/*
 * Simulates files and their failures for tests. The in-memory file system changes a file's live
 * bytes at once and also queues the change; fsync copies the live bytes to the durable ones and
 * empties the queue, while sync_dir makes the names durable. A crash rebuilds files from the
 * durable state plus a random part of the queue. The wrapper counts calls of chosen kinds, and a
 * call picked to fail never reaches the inner object.
 */
#include "platform/fault_file_io.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace varnola {

// ---- MemFileIO -------------------------------------------------------------------------------

int MemFileIO::open(const std::string& path, int flags, mode_t) {
    auto it = names_.find(path);
    if (it == names_.end()) {
        if (!(flags & O_CREAT)) return -ENOENT;
        // The new name enters names_ only, so a crash before the names are made durable loses the
        // file even if its bytes were synced.
        auto f = std::make_shared<File>();
        f->ino = next_ino_++;
        it = names_.emplace(path, f).first;
    } else if ((flags & O_CREAT) && (flags & O_EXCL)) {
        return -EEXIST;
    }
    if (flags & O_TRUNC) {
        it->second->data.clear();
        it->second->pending.push_back({true, 0, {}});
    }
    int fd = next_fd_++;
    // The descriptor shares ownership of the File, so it keeps working after the name is unlinked
    // or replaced.
    fds_[fd] = it->second;
    return fd;
}

int MemFileIO::openat(int, const std::string& name, int flags, mode_t mode) {
    return open(name, flags, mode);
}

int MemFileIO::close(int fd) {
    auto it = fds_.find(fd);
    if (it == fds_.end()) return -EBADF;
    // Drops this descriptor's locks while the iterator still leads to the File; other descriptors'
    // locks on it stay.
    auto& ls = locks_[it->second.get()];
    ls.erase(std::remove_if(ls.begin(), ls.end(), [&](const Lock& l) { return l.fd == fd; }),
             ls.end());
    fds_.erase(it);
    return 0;
}

ssize_t MemFileIO::pread(int fd, void* buf, size_t len, off_t offset) {
    auto it = fds_.find(fd);
    if (it == fds_.end()) return -EBADF;
    const auto& d = it->second->data;
    // Nothing is read at or past the end, and a read across it comes back short: 8 bytes at offset
    // 6 of a 10-byte file give 4.
    if (static_cast<size_t>(offset) >= d.size()) return 0;
    size_t n = std::min(len, d.size() - static_cast<size_t>(offset));
    std::memcpy(buf, d.data() + offset, n);
    return static_cast<ssize_t>(n);
}

ssize_t MemFileIO::pwrite(int fd, const void* buf, size_t len, off_t offset) {
    auto it = fds_.find(fd);
    if (it == fds_.end()) return -EBADF;
    if (len == 0) return 0;
    auto& f = *it->second;
    if (f.data.size() < offset + len) f.data.resize(offset + len, 0);
    std::memcpy(f.data.data() + offset, buf, len);
    const auto* b = static_cast<const uint8_t*>(buf);
    f.pending.push_back({false, offset, std::vector<uint8_t>(b, b + len)});
    return static_cast<ssize_t>(len);
}

int MemFileIO::fsync(int fd) {
    auto it = fds_.find(fd);
    if (it == fds_.end()) return -EBADF;
    it->second->durable = it->second->data;
    it->second->pending.clear();
    return 0;
}

int MemFileIO::ftruncate(int fd, off_t length) {
    auto it = fds_.find(fd);
    if (it == fds_.end()) return -EBADF;
    it->second->data.resize(static_cast<size_t>(length), 0);
    it->second->pending.push_back({true, length, {}});
    return 0;
}

int64_t MemFileIO::size(int fd) {
    auto it = fds_.find(fd);
    return it == fds_.end() ? -EBADF : static_cast<int64_t>(it->second->data.size());
}

int MemFileIO::rename(const std::string& from, const std::string& to) {
    auto it = names_.find(from);
    if (it == names_.end()) return -ENOENT;
    // Held before the erase, which invalidates the iterator. A File already at the target loses
    // that name but lives on for its open descriptors.
    auto f = it->second;
    names_.erase(it);
    names_[to] = f;
    return 0;
}

int MemFileIO::unlink(const std::string& path) { return names_.erase(path) ? 0 : -ENOENT; }

int MemFileIO::sync_dir(const std::string&) {
    // Every current name becomes durable, whatever directory is passed.
    durable_names_ = names_;
    return 0;
}

// Ranges are matched by their start alone; the length and the wait flag are ignored, so a conflict
// returns -EAGAIN at once.
int MemFileIO::lock(int fd, LockKind kind, off_t start, off_t, bool) {
    auto it = fds_.find(fd);
    if (it == fds_.end()) return -EBADF;
    auto& ls = locks_[it->second.get()];
    if (kind == LockKind::Unlock) {
        ls.erase(std::remove_if(ls.begin(), ls.end(),
                                [&](const Lock& l) { return l.fd == fd && l.start == start; }),
                 ls.end());
        return 0;
    }
    bool excl = kind == LockKind::Exclusive;
    // Conflicts are checked before anything changes, so a refused upgrade from shared to exclusive
    // leaves the shared lock held.
    for (const Lock& l : ls)
        if (l.fd != fd && l.start == start && (excl || l.exclusive)) return -EAGAIN;
    for (Lock& l : ls)
        if (l.fd == fd && l.start == start) {
            l.exclusive = excl;
            return 0;
        }
    ls.push_back({fd, start, excl});
    return 0;
}

int MemFileIO::file_id(int fd, uint64_t* dev, uint64_t* ino) {
    auto it = fds_.find(fd);
    if (it == fds_.end()) return -EBADF;
    *dev = 1;
    *ino = it->second->ino;
    return 0;
}

int MemFileIO::path_id(const std::string& path, uint64_t* dev, uint64_t* ino) {
    auto it = names_.find(path);
    if (it == names_.end()) return -ENOENT;
    *dev = 1;
    *ino = it->second->ino;
    return 0;
}

void MemFileIO::crash(std::mt19937& rng) {
    close_all();
    names_ = durable_names_;
    std::map<File*, bool> done;
    for (auto& [name, f] : names_) {
        if (done[f.get()]) continue;
        done[f.get()] = true;
        std::vector<uint8_t> d = f->durable;
        // Replayed in order over the last synced bytes with one random draw per operation, so the
        // same generator state and operations give the same result.
        for (const Op& op : f->pending) {
            int fate = static_cast<int>(rng() % 3);  // 0 lost, 1 written, 2 torn
            if (fate == 0) continue;
            // A truncate is not torn: fates 1 and 2 both apply it whole.
            if (op.truncate) {
                d.resize(static_cast<size_t>(op.offset), 0);
                continue;
            }
            // A torn write of 4096 bytes leaves its first 512; one of 300 survives whole.
            size_t n = fate == 2 ? std::min<size_t>(512, op.bytes.size()) : op.bytes.size();
            if (d.size() < op.offset + n) d.resize(op.offset + n, 0);
            std::memcpy(d.data() + op.offset, op.bytes.data(), n);
        }
        // The outcome is the new durable state, so these operations are not drawn again in a later
        // crash.
        f->data = f->durable = d;
        f->pending.clear();
    }
}

void MemFileIO::close_all() {
    // next_fd_ is not reset, so a descriptor from before gets -EBADF rather than reaching a newly
    // opened file.
    fds_.clear();
    locks_.clear();
}

std::string MemFileIO::contents(const std::string& path) const {
    auto it = names_.find(path);
    if (it == names_.end()) return "";
    return std::string(it->second->data.begin(), it->second->data.end());
}

void MemFileIO::put(const std::string& path, const std::string& data) {
    auto& f = names_[path];
    if (!f) {
        f = std::make_shared<File>();
        f->ino = next_ino_++;
    }
    f->data.assign(data.begin(), data.end());
    f->durable = f->data;
    f->pending.clear();
    // Makes all current names durable, including other files' pending renames and removals.
    durable_names_ = names_;
}

bool MemFileIO::exists(const std::string& path) const { return names_.count(path) != 0; }

std::vector<std::string> MemFileIO::names() const {
    std::vector<std::string> out;
    for (auto& [n, f] : names_) out.push_back(n);
    return out;
}

// ---- FaultFileIO -----------------------------------------------------------------------------

void FaultFileIO::fail_nth(int n, int err, unsigned kinds, bool sticky) {
    nth_ = n;
    err_ = err;
    kinds_ = kinds;
    sticky_ = sticky;
    count_ = 0;
    fired_ = false;
}

// Calls of other kinds are not counted. With nth_ at 3, the third call fails and the fourth
// passes, or fails too when sticky; counting goes on either way.
int FaultFileIO::hit(unsigned kind) {
    if (!(kinds_ & kind)) return 0;
    ++count_;
    if (nth_ > 0 && (count_ == nth_ || (sticky_ && count_ > nth_))) {
        fired_ = true;
        return -err_;
    }
    return 0;
}

int FaultFileIO::open(const std::string& path, int flags, mode_t mode) {
    // An open counts as a write only when it may create the file.
    if (int e = (flags & O_CREAT) ? hit(kWrite) : 0) return e;
    return inner_.open(path, flags, mode);
}

int FaultFileIO::openat(int dirfd, const std::string& name, int flags, mode_t mode) {
    if (int e = (flags & O_CREAT) ? hit(kWrite) : 0) return e;
    return inner_.openat(dirfd, name, flags, mode);
}

ssize_t FaultFileIO::pread(int fd, void* buf, size_t len, off_t offset) {
    if (int e = hit(kRead)) return e;
    return inner_.pread(fd, buf, len, offset);
}

ssize_t FaultFileIO::pwrite(int fd, const void* buf, size_t len, off_t offset) {
    if (int e = hit(kWrite)) return e;
    // Reached only when no failure was injected, so failed writes do not advance writes_; a 7-byte
    // write is cut to 3.
    if (short_nth_ > 0 && ++writes_ == short_nth_) return inner_.pwrite(fd, buf, len / 2, offset);
    return inner_.pwrite(fd, buf, len, offset);
}

int FaultFileIO::fsync(int fd) {
    ++file_syncs_;
    if (int e = hit(kSync)) return e;
    return inner_.fsync(fd);
}

int FaultFileIO::ftruncate(int fd, off_t length) {
    if (int e = hit(kWrite)) return e;
    return inner_.ftruncate(fd, length);
}

int FaultFileIO::rename(const std::string& from, const std::string& to) {
    if (int e = hit(kWrite)) return e;
    return inner_.rename(from, to);
}

int FaultFileIO::unlink(const std::string& path) {
    if (int e = hit(kWrite)) return e;
    return inner_.unlink(path);
}

int FaultFileIO::sync_dir(const std::string& dir) {
    ++dir_syncs_;
    if (int e = hit(kSync)) return e;
    return inner_.sync_dir(dir);
}

}  // namespace varnola
