/*
 * Finds calendar folders on disk and judges them. The mount table is parsed into search roots, a
 * walk visits the folders below one root, and a folder is judged by which of its data and index
 * files are present. Paths shown with a calendar name are built and split again here, and a last
 * check tells whether file locks on a folder's mount stay on this machine. The mount parsers take
 * the table as text, with thin wrappers that read the live one from /proc. Nothing is kept between
 * calls, and failures come back as plain results rather than exceptions or messages.
 */
#include "store/calendar_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace varnola {

const char* calendar_file_base(CalendarFile f) {
    switch (f) {
        case CalendarFile::Res: return "res";
        case CalendarFile::Tasks: return "tasks";
        case CalendarFile::DoneTask: return "donetask";
        case CalendarFile::Status: return "status";
        case CalendarFile::Config: return "config";
        case CalendarFile::Mail: return "mail";
        case CalendarFile::Note: return "note";
    }
    return "";
}

namespace {

std::string join(const std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// Whether a file stands at the path (a folder of that name is no file). A link or a FIFO
// planted in a file's place counts: the calendar is not forgotten for it (a missing file
// ends the start and removes the calendar from the settings); the open refuses it and says so.
bool entry_exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

// The path without an extension; check_form adds one, so "/cal" and Tasks give "/cal/tasks" here
// and "/cal/tasks.DAT" or "/cal/tasks.IDX" there. The extensions are upper case, which matters on
// case-sensitive file systems.
std::string open_form(const std::string& dir, CalendarFile f) {
    return join(dir, calendar_file_base(f));
}

std::string check_form(const std::string& dir, CalendarFile f, bool index) {
    return open_form(dir, f) + (index ? ".IDX" : ".DAT");
}

CalendarCheck check_calendar(const std::string& dir) {
    // The order decides which path first_missing names when several are gone: tasks first, and for
    // each file .DAT before .IDX.
    static constexpr CalendarFile kCheckOrder[] = {
        CalendarFile::Tasks,  CalendarFile::DoneTask, CalendarFile::Res,  CalendarFile::Status,
        CalendarFile::Config, CalendarFile::Mail,     CalendarFile::Note};
    CalendarCheck result;
    int present = 0;
    for (CalendarFile f : kCheckOrder) {
        for (bool index : {false, true}) {
            std::string path = check_form(dir, f, index);
            if (entry_exists(path)) {
                ++present;
            } else if (result.first_missing.empty()) {
                result.first_missing = path;
            }
        }
    }
    // Seven files in two forms make 14. A file added to kCheckOrder must raise this number too, or
    // a full folder would no longer count as Valid.
    if (present == 14) result.state = CalendarDirState::Valid;
    else if (present == 0) result.state = CalendarDirState::Absent;
    else result.state = CalendarDirState::Incomplete;
    return result;
}

std::string format_calendar_path(const std::string& dir, const std::string& name) {
    return dir + " (" + name + ")";
}

// Splits "dir (name)" again. Since a folder may itself contain " (", known directories settle the
// place: with "/a (b)" known, "/a (b) (Home)" gives dir "/a (b)" and name "Home". With nothing
// known the first " (" is taken, giving "/a" and "b) (Home".
CalendarPath parse_calendar_path(const std::string& value,
                                 const std::function<bool(const std::string&)>& is_known) {
    CalendarPath out;
    // A value that is a known directory as a whole names no calendar name (an attached one).
    if (is_known && is_known(value)) {
        out.dir = value;
        return out;
    }
    size_t split = std::string::npos;
    bool known = false;
    for (size_t pos = value.find(" ("); pos != std::string::npos; pos = value.find(" (", pos + 1)) {
        if (!known && split == std::string::npos) split = pos;  // fallback: the first " ("
        if (is_known && is_known(value.substr(0, pos))) {
            split = pos;
            known = true;  // the longest known directory wins: keep looking
        }
    }
    if (split == std::string::npos) {
        out.dir = value;
        return out;
    }
    out.dir = value.substr(0, split);
    std::string rest = value.substr(split + 2);
    // The last ")" ends the name, so a name may hold parentheses itself; without one the whole
    // rest is the name.
    size_t close = rest.rfind(')');
    out.name = close == std::string::npos ? rest : rest.substr(0, close);
    return out;
}

bool same_directory(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    // Device and inode are compared, so links and different spellings of one folder match. Testing
    // only the first for being a directory is enough, as equal numbers mean the same object.
    return S_ISDIR(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

// mountinfo escapes blanks, tabs, newlines and backslashes as octal (\040 ...).
std::string unescape_mount_field(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            bool octal = true;
            int v = 0;
            for (size_t k = 1; k <= 3; ++k) {
                if (s[i + k] < '0' || s[i + k] > '7') octal = false;
                else v = v * 8 + (s[i + k] - '0');
            }
            if (octal) {
                // For \040 the loop computes 4 * 8 + 0 = 32, a blank. The index then moves three
                // digits on, and the loop's own step passes the backslash.
                out += static_cast<char>(v);
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Returns nullptr for a type in neither list, such as proc or tmpfs, and the caller then drops
// that mount.
const char* classify_fs(const std::string& type) {
    static const std::set<std::string> kFixed = {
        "ext2", "ext3", "ext4", "xfs", "btrfs", "f2fs", "jfs", "reiserfs", "zfs", "bcachefs",
        "overlay", "vfat", "exfat", "ntfs", "ntfs3", "hfsplus", "nilfs2", "ufs"};
    static const std::set<std::string> kRemote = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs", "9p", "afs", "ceph",
        "glusterfs", "fuse.glusterfs", "davfs", "fuse.davfs2", "lustre", "gpfs"};
    if (kFixed.count(type)) return "Fixed";
    if (kRemote.count(type)) return "Remote";
    return nullptr;
}

// The words of one line of /proc/self/mountinfo and the place of its "-" (0 when it has
// none): id parent major:minor root mount-point options [optional...] - type source super
struct MountLine {
    std::vector<std::string> f;
    size_t dash = 0;
};

MountLine split_mount_line(const std::string& line) {
    MountLine m;
    std::istringstream fields(line);
    for (std::string w; fields >> w;) m.f.push_back(w);
    // The first six fields are fixed, so the search starts after them and a mount point or root
    // named "-" is not taken for the separator.
    for (size_t i = 6; i < m.f.size(); ++i)
        if (m.f[i] == "-") {
            m.dash = i;
            break;
        }
    return m;
}

}  // namespace

// Keeps mounts of a listed type in table order. The removable test applies to Fixed ones only and
// is left out when no predicate is given.
std::vector<SearchRoot> parse_search_roots(
    const std::string& mountinfo,
    const std::function<bool(const std::string&)>& is_removable_source) {
    std::vector<SearchRoot> roots;
    std::set<std::string> seen;
    std::istringstream in(mountinfo);
    std::string line;
    while (std::getline(in, line)) {
        const auto [f, dash] = split_mount_line(line);
        if (f.size() < 5 || dash == 0 || dash + 2 >= f.size()) continue;
        const char* kind = classify_fs(f[dash + 1]);
        if (!kind) continue;
        std::string source = unescape_mount_field(f[dash + 2]);
        if (std::string(kind) == "Fixed" && is_removable_source && is_removable_source(source))
            continue;
        std::string mp = unescape_mount_field(f[4]);
        // Comes after the filters, so a skipped line does not claim its mount point; of the
        // accepted lines for one point, the first gives the kind.
        if (!seen.insert(mp).second) continue;
        roots.push_back({mp, kind});
    }
    return roots;
}

namespace {

// /dev/sdb1 -> /sys/class/block/sdb1/../removable or /sys/block/sdb/removable.
bool block_device_removable(const std::string& source) {
    if (source.rfind("/dev/", 0) != 0) return false;
    std::string dev = source.substr(5);
    // Names with a further slash, such as /dev/mapper/x, have no entry of that form in
    // /sys/class/block and count as not removable.
    if (dev.find('/') != std::string::npos) return false;
    // A whole disk has the removable file itself. A partition has none, so the second path climbs
    // from its device folder to the disk's.
    for (const std::string& p :
         {"/sys/class/block/" + dev + "/removable", "/sys/class/block/" + dev + "/../removable"}) {
        std::ifstream f(p);
        int v = 0;
        if (f >> v) return v == 1;
    }
    return false;
}

}  // namespace

std::vector<SearchRoot> search_roots() {
    std::ifstream f("/proc/self/mountinfo");
    std::stringstream ss;
    ss << f.rdbuf();
    return parse_search_roots(ss.str(), block_device_removable);
}

// Visits root and the folders below it, parents before children. Returns false only when visit
// stopped the walk; a folder that cannot be opened is passed over, and a root that is no directory
// gives true.
bool walk_directories(const std::string& root,
                      const std::function<bool(const std::string& dir)>& visit) {
    struct stat rst;
    if (::lstat(root.c_str(), &rst) != 0 || !S_ISDIR(rst.st_mode)) return true;
    std::set<std::pair<dev_t, ino_t>> visited;
    // An explicit stack keeps deep trees from exhausting the call stack or descriptors.
    std::vector<std::string> stack{root};
    while (!stack.empty()) {
        std::string dir = std::move(stack.back());
        stack.pop_back();
        // O_NOFOLLOW refuses a folder replaced by a link since its parent was listed. The checks
        // and the listing below use this descriptor, so they concern the same folder even if the
        // path changes.
        int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        // Staying on the root's device leaves other file systems to their own roots. The visited
        // set stops a folder reachable twice, for instance through a bind mount, from being walked
        // again or endlessly.
        if (::fstat(fd, &st) != 0 || st.st_dev != rst.st_dev ||
            !visited.insert({st.st_dev, st.st_ino}).second) {
            ::close(fd);
            continue;
        }
        if (!visit(dir)) {
            ::close(fd);
            return false;
        }
        // On success the stream owns the descriptor and closedir releases it; only a failure
        // leaves it to be closed here.
        DIR* d = ::fdopendir(fd);
        if (!d) {
            ::close(fd);
            continue;
        }
        // A folder everyone may write into whose entries only their owners may remove (the
        // sticky bit: /tmp, /var/tmp) holds other users' temporary folders; nobody's calendar
        // belongs there, and reading their trees is prying, so only this user's are walked.
        const bool shared_temp = (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
        const uid_t me = ::geteuid();
        std::vector<std::string> children;
        while (dirent* e = ::readdir(d)) {
            // Drops "." and "..", and with them all hidden folders.
            if (e->d_name[0] == '.') continue;
            bool is_dir = e->d_type == DT_DIR;
            // Some file systems report no entry type, so those entries need a stat; in a shared
            // temporary folder directories need it too, for their owner. Links are not followed in
            // either case.
            if (e->d_type == DT_UNKNOWN || (is_dir && shared_temp)) {
                struct stat cst;
                is_dir = ::fstatat(::dirfd(d), e->d_name, &cst, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISDIR(cst.st_mode) && (!shared_temp || cst.st_uid == me);
            }
            if (is_dir) children.push_back(dir == "/" ? "/" + std::string(e->d_name) : dir + "/" + e->d_name);
        }
        ::closedir(d);
        // The stack pops from the end, so pushing in reverse visits children in the order they
        // were read.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(std::move(*it));
    }
    return true;
}

}  // namespace varnola

namespace varnola {

// True only when the mount options show that POSIX locks are not passed to the server, so other
// machines would not see them. An unreachable folder, an unlisted device or another file system
// type gives false.
bool calendar_locks_are_local_only(const std::string& dir, const std::string& mountinfo) {
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) return false;
    // Mountinfo's third field has this same major:minor form, which ties the folder to its mount
    // line; the first match decides.
    std::string devno = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    std::istringstream in(mountinfo);
    std::string line;
    while (std::getline(in, line)) {
        const auto [f, dash] = split_mount_line(line);
        if (f.size() < 6 || dash == 0 || dash + 1 >= f.size() || f[2] != devno) continue;
        const std::string& type = f[dash + 1];
        // Mount and super options are joined and framed with commas so that has() matches whole
        // options: ",rw,relatime,rw,vers=3,nolock," contains ",nolock,", while "local_lock=none"
        // matches nothing asked for.
        std::string opts = "," + f[5] + "," + (dash + 3 < f.size() ? f[dash + 3] : "") + ",";
        auto has = [&](const char* o) { return opts.find(std::string(",") + o + ",") != std::string::npos; };
        // The prefix covers nfs4 as well. local_lock=flock is not accepted, because it leaves
        // POSIX locks going to the server.
        if (type.rfind("nfs", 0) == 0)
            return has("nolock") || has("local_lock=all") || has("local_lock=posix");
        if (type == "cifs" || type == "smb3") return has("nobrl");
        return false;
    }
    return false;
}

bool calendar_locks_are_local_only(const std::string& dir) {
    std::ifstream f("/proc/self/mountinfo");
    std::stringstream ss;
    ss << f.rdbuf();
    return calendar_locks_are_local_only(dir, ss.str());
}

}  // namespace varnola
