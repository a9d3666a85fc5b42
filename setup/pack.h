#pragma once
// Building the distribution media from a build folder.

#include <cstdint>
#include <string>
#include <vector>

namespace varnola::setup {

struct PackOptions {
    std::string build_dir;
    std::string out_dir;     // must not exist or be empty; receives DISK1, DISK2, ...
    std::string installer;   // the installer program put uncompressed on DISK1
    uint64_t disk_size = 0;  // bytes per medium; 0 puts everything on DISK1
};

// Packs every table entry found in the build. Fails (false, error set) when a required
// entry is missing or anything cannot be read or written. notes tells what was left out.
bool pack_media(const PackOptions& options, std::vector<std::string>& notes, std::string& error);

}  // namespace varnola::setup
