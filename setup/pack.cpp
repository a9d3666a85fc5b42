/*
 * Builds a set of installation media from a build folder. It first reads and compresses each file
 * of the table that is present, collecting the names for the list, and only then creates the
 * numbered disk folders and fills them in order. The first disk also gets the installer and the
 * list. Missing optional files and unsuitable page names become notes, while other problems set
 * the error text and end the run, leaving what was already written.
 */
#include "setup/pack.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_io.h"
#include "setup/file_table.h"
#include "setup/szdd.h"

namespace varnola::setup {
namespace {

// Follows symbolic links, so a build folder may hold links to its files.
bool is_regular(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_dir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder that cannot be opened gives an empty list. Sorting makes the list and the split over
// disks independent of the order readdir happens to return.
std::vector<std::string> dir_entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct Item {
    std::string media_name;  // relative to its disk, e.g. "VARNOLA.CMP" or "VNHELP/1519.html"
    std::string data;        // compressed
};

}  // namespace

bool pack_media(const PackOptions& options, std::vector<std::string>& notes, std::string& error) {
    FileIO& io = system_file_io();
    // A folder that does not exist yet passes and is created later; one with contents is refused,
    // so old media files cannot mix with new ones.
    if (is_dir(options.out_dir) && !dir_entries(options.out_dir).empty()) {
        error = "Output folder " + options.out_dir + " is not empty.";
        return false;
    }
    if (!is_regular(options.installer)) {
        error = "Installer program " + options.installer + " not found.";
        return false;
    }

    std::vector<Item> items;
    std::string manifest;
    // Items and list lines are added together, so both keep the same order and name the same
    // files.
    auto add = [&](const std::string& media_name, const std::string& path) {
        std::string raw;
        if (int rc = read_file(io, path, raw); rc != 0) {
            error = "Cannot read " + path + ": " + std::strerror(-rc);
            return false;
        }
        // The SZDD header has a place for the last character of the file name, "P" for
        // "VARNOLA.CMP".
        char last = media_name.empty() ? '\0' : media_name.back();
        items.push_back({media_name, szdd_compress(raw, last)});
        manifest += media_name + "\n";
        return true;
    };
    for (const FileEntry& e : file_table()) {
        std::string path = options.build_dir + "/" + e.build_path;
        if (e.where == Destination::HelpPages) {
            if (!is_dir(path)) {
                notes.push_back(std::string("left out: ") + e.build_path + " (not built)");
                continue;
            }
            for (const std::string& name : dir_entries(path)) {
                // The installer applies the same name check, so a page refused here would be
                // ignored there anyway.
                if (!valid_page_name(name) || !is_regular(path + "/" + name)) {
                    notes.push_back("left out: " + path + "/" + name + " (not a page name)");
                    continue;
                }
                if (!add(std::string(e.source) + "/" + name, path + "/" + name)) return false;
            }
            continue;
        }
        if (!is_regular(path)) {
            if (e.required) {
                error = std::string("Required file ") + path + " is missing from the build.";
                return false;
            }
            notes.push_back(std::string("left out: ") + e.build_path + " (not built)");
            continue;
        }
        if (!add(e.source, path)) return false;
    }

    std::string installer;
    if (int rc = read_file(io, options.installer, installer); rc != 0) {
        error = "Cannot read " + options.installer + ": " + std::strerror(-rc);
        return false;
    }

    // Everything is read and compressed before the first medium is written.
    auto make_dir = [&](const std::string& dir) {
        // An existing folder is fine: the help folder is requested again for each page on the same
        // disk.
        if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
            error = "Cannot create " + dir + ": " + std::strerror(errno);
            return false;
        }
        return true;
    };
    auto write = [&](const std::string& path, const std::string& data, mode_t mode) {
        if (int rc = write_file_atomic(io, path, data); rc != 0) {
            error = "Cannot write " + path + ": " + std::strerror(-rc);
            return false;
        }
        ::chmod(path.c_str(), mode);
        return true;
    };
    if (!make_dir(options.out_dir)) return false;
    int disk = 1;
    std::string disk_dir = options.out_dir + "/DISK1";
    if (!make_dir(disk_dir)) return false;
    // The installer and the list take their share of the first disk before any item is placed.
    uint64_t used = installer.size() + manifest.size();
    if (!write(disk_dir + "/vsetup", installer, 0755)) return false;
    if (!write(disk_dir + "/" + kManifestName, manifest, 0644)) return false;
    for (const Item& item : items) {
        // Files are not split. With a disk size of 1000 and 700 used, an item of 400 would reach
        // 1100 and opens the next disk. The test for used keeps an oversized item from leaving an
        // empty disk before it, and a size of 0 means no limit.
        if (options.disk_size > 0 && used > 0 && used + item.data.size() > options.disk_size) {
            disk_dir = options.out_dir + "/DISK" + std::to_string(++disk);
            if (!make_dir(disk_dir)) return false;
            used = 0;
        }
        // Media names hold at most one slash, so a single folder level is enough; it is made on
        // each disk that receives a page.
        auto slash = item.media_name.find('/');
        if (slash != std::string::npos &&
            !make_dir(disk_dir + "/" + item.media_name.substr(0, slash)))
            return false;
        if (!write(disk_dir + "/" + item.media_name, item.data, 0644)) return false;
        used += item.data.size();
    }
    return true;
}

}  // namespace varnola::setup
