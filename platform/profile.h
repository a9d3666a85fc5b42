#pragma once
// Profile files (VARNOLA.INI, WIN.INI): sections in brackets, key=value lines, ';' comments.
//
// Format as read:
//   - Lines end at '\n'; a '\r' before it belongs to the line ending and is kept on rewrite.
//   - A line whose first non-blank character is '[' starts a section; its name runs to the
//     first ']' (or the end of the line when the ']' is missing), blanks around it trimmed.
//   - A line whose first non-blank character is ';' is a comment.
//   - Any other line holding '=' is a key: the name is the text before the first '=', the
//     value the text after it, both with blanks and tabs trimmed. Other lines are kept but
//     mean nothing. Lines before the first section belong to no section.
//   - Section and key names are compared without regard to ASCII case; the spelling found
//     in the file is kept. When a section appears more than once its parts are read as one
//     section; the first occurrence of a key wins.
// Any bytes at all parse (NULs, huge lines, broken brackets, invalid UTF-8), and parsing
// followed by serializing gives back the very same bytes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_io.h"

namespace varnola {

// Case-insensitive comparison of names (ASCII letters only; other bytes compare exactly).
bool profile_names_equal(std::string_view a, std::string_view b);

// The number a value reads as: blanks skipped, an optional sign, then the leading decimal
// digits; no digits give 0 ("12abc" is 12, "abc" is 0). Saturates at the int range.
int profile_atoi(std::string_view text);
// The same rule for a 32-bit value (colours): the result keeps the low 32 bits of the
// number read, so "-1" and "4294967295" both give 0xFFFFFFFF.
uint32_t profile_atoul32(std::string_view text);

// Whether a name or value can be written and read back unchanged.
// A section name must be non-empty, without ']', line breaks or NULs, without outer blanks.
// A key must be non-empty, without '=', line breaks or NULs, without outer blanks, and must
// not begin with ';' or '['. A value must hold no line break or NUL (outer blanks are
// allowed but read back trimmed).
bool profile_section_storable(std::string_view section);
bool profile_key_storable(std::string_view key);
bool profile_value_storable(std::string_view value);

// One profile file held in memory: its lines, with every byte kept.
class ProfileFile {
  public:
    ProfileFile() = default;
    static ProfileFile parse(std::string_view text);
    // The file's bytes: the parsed text with the changes applied.
    std::string serialize() const;

    // The value of a key, or nullopt when the section or key is missing.
    std::optional<std::string> get(std::string_view section, std::string_view key) const;
    // The value, or fallback when missing.
    std::string get_string(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    // The value read by profile_atoi; fallback when the key is missing or its value is blank.
    int get_int(std::string_view section, std::string_view key, int fallback) const;

    // Every key of a section with its value, in file order, each name once (first wins),
    // spelled as in the file. No limit on their number or length.
    std::vector<std::pair<std::string, std::string>> entries(std::string_view section) const;
    std::vector<std::string> keys(std::string_view section) const;
    bool has_section(std::string_view section) const;

    // Sets a key. An existing key keeps its place and spelling; a new key goes after the
    // last key of the section; a new section goes at the end. Returns false, changing
    // nothing, when the section, key or value is not storable.
    bool set(std::string_view section, std::string_view key, std::string_view value);
    // Removes every occurrence of the key in the section. Returns whether one was found.
    bool remove_key(std::string_view section, std::string_view key);
    // Removes every occurrence of the section with all its lines. Returns whether found.
    bool remove_section(std::string_view section);

  private:
    enum class Kind { Other, Section, Key };
    struct Line {
        std::string text;  // the line as it stands in the file, without its ending
        std::string eol;   // "\n", "\r\n", or "" for a last line without one
        Kind kind = Kind::Other;
        std::string name;   // section or key name, trimmed
        std::string value;  // key value, trimmed
    };
    static Line parse_line(std::string text, std::string eol);
    // Calls fn(index) for every line inside the named section (header excluded).
    template <typename Fn>
    void for_each_in(std::string_view section, Fn fn) const;
    std::string new_eol() const;

    std::vector<Line> lines_;
};

// A profile file on disk. Reads see the file as it is now. Every write re-reads the file
// under an exclusive lock on a lock file beside it (NAME.lock), applies its change to what
// it finds and replaces the file atomically, so several copies of the program writing at
// once never lose each other's changes and a failed write leaves the old file intact.
class Profile {
  public:
    // io must outlive the Profile.
    Profile(FileIO& io, std::string path);
    const std::string& path() const { return path_; }

    // The file's contents; a missing or unreadable file reads as an empty one. When err is
    // given it receives 0, or -errno for a file that exists but could not be read.
    ProfileFile load(int* err = nullptr) const;

    // Applies change to the current contents and writes the result. change returns false to
    // abandon the write (nothing is written, the result is -EINVAL). Nothing is written when
    // the change leaves the bytes as they were. Creates the folder when missing.
    // Returns 0, -ETIMEDOUT when the lock could not be had in time, or another -errno.
    int update(const std::function<bool(ProfileFile&)>& change);

    // Single changes through update().
    int write_string(std::string_view section, std::string_view key, std::string_view value);
    int write_int(std::string_view section, std::string_view key, int value);
    int delete_key(std::string_view section, std::string_view key);
    int delete_section(std::string_view section);

    // How long a write waits for another writer's lock before giving up.
    void set_lock_timeout_ms(int ms) { lock_timeout_ms_ = ms; }

  private:
    FileIO& io_;
    std::string path_;
    int lock_timeout_ms_ = 10000;
};

// The settings folder: $VARNOLA_CONFIG_DIR when set, else $XDG_CONFIG_HOME/varnola when that
// is an absolute path, else ~/.config/varnola.
std::string config_dir();
// VARNOLA.INI and WIN.INI in that folder.
std::string varnola_ini_path();
std::string win_ini_path();

}  // namespace varnola
