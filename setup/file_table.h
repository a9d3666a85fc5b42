#pragma once
// What the installer installs: one table for building the media and for installing from
// them. Destinations come from this table only, never from the media.

#include <sys/types.h>

#include <string>
#include <vector>

namespace varnola::setup {

enum class Destination {
    Target,     // destination is a bare name in the installation folder
    Settings,   // destination is the settings file in the settings folder
    HelpPages,  // a folder of pages: each media file of the folder "source" goes to
                // "destination/NAME" in the installation folder, NAME a validated bare name
};

struct FileEntry {
    const char* source;       // name on the media
    const char* destination;  // see Destination
    const char* build_path;   // where the packer finds it, relative to the build folder
    Destination where;
    mode_t mode;    // the format keeps no mode, so the table gives it
    bool required;  // media without it cannot be made
};

const std::vector<FileEntry>& file_table();

// The list of what a set of media holds, on the first one. One line per packed entry's
// source name; for help pages "VNHELP/NAME". Lines naming nothing of the table are ignored.
inline constexpr const char* kManifestName = "SETUP.LST";

// True for a name the installer accepts from the media as a help page's file name.
bool valid_page_name(const std::string& name);

}  // namespace varnola::setup
