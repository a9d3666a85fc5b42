#pragma once
// The command-line forms of the installer:
//   vsetup --batch --source DIR [--source DIR2 ...] --target DIR --ini yes|no
//          --overwrite yes|no
//   vsetup --pack BUILD_DIR OUT_DIR [--disk-size BYTES]

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/file_io.h"

namespace varnola::setup {

inline constexpr int kExitInstalled = 0;
inline constexpr int kExitStopped = 1;
inline constexpr int kExitFailed = 2;

// Runs the installation without dialogs, printing every message the dialogs would show.
// args are the words after "--batch". Settings and menu folders come from the environment.
int run_batch(FileIO& io, const std::vector<std::string>& args, std::ostream& out);

// args are the words after "--pack"; installer is this program's own file.
int run_pack(const std::vector<std::string>& args, const std::string& installer, std::ostream& out);

}  // namespace varnola::setup
