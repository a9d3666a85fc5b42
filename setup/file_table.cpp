/*
 * Holds the fixed list of installable files that packing and installing both walk in order, and
 * the check a help page's name must pass before it becomes part of a path.
 */
#include "setup/file_table.h"

namespace varnola::setup {

const std::vector<FileEntry>& file_table() {
    static const std::vector<FileEntry> table = {
        {"VARNOLA.CMP", "varnola", "shell/varnola", Destination::Target, 0755, true},
        {"VSTORE.CMP", "varnola-store", "tools/varnola-store", Destination::Target, 0755, false},
        {"INI.CMP", "VARNOLA.INI", "setup/VARNOLA.INI", Destination::Settings, 0644, true},
        {"README.CMP", "README.TXT", "setup/README.TXT", Destination::Target, 0644, true},
        {"VNHELP", "help", "shell/help", Destination::HelpPages, 0644, false},
    };
    return table;
}

bool valid_page_name(const std::string& name) {
    // The limit counts bytes; refusing a leading dot rules out ".", ".." and hidden names.
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    for (unsigned char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return name.find("..") == std::string::npos;
}

}  // namespace varnola::setup
