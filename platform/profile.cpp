/*
 * Edits sectioned key=value settings text without disturbing what it does not change, and saves it
 * to disk under a lock. Parsing cuts the text into lines that hold their exact bytes beside the
 * decoded name and value; lookups use the decoded part, and serializing joins the bytes again.
 * Edits replace, insert or drop whole lines, so comments and odd lines elsewhere survive. A disk
 * write goes through one read, change, compare and replace cycle, in which the lock must be held
 * before the file is read. The remaining functions convert numbers, test what can be stored and
 * find the settings folder.
 */
#include "platform/profile.h"

#include <unordered_set>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace varnola {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's storage, so it must not outlive the string passed in.
// Text that is all blanks gives an empty view.
std::string_view trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b])) ++b;
    while (e > b && is_blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// The range is spelled out instead of using toupper, whose answer depends on the locale; bytes of
// UTF-8 sequences pass through unchanged.
char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool has_line_break_or_nul(std::string_view s) {
    // The explicit length 3 is needed: built from the bare literal, the view would stop at the NUL
    // and never search for it.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool has_outer_blank(std::string_view s) {
    return !s.empty() && (is_blank(s.front()) || is_blank(s.back()));
}

// Digits after optional blanks and sign, as magnitude and sign; magnitude saturates.
std::pair<uint64_t, bool> leading_number(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (is_blank(text[i]) || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint64_t magnitude = 0;
    // Capping after each digit keeps the next multiplication inside 64 bits however long the digit
    // string is: ten times 2^40 plus 9 is still only about 1.1e13.
    constexpr uint64_t kCap = uint64_t{1} << 40;  // far past any 32-bit value
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
        if (magnitude > kCap) magnitude = kCap;
    }
    return {magnitude, negative};
}

}  // namespace

bool profile_names_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

int profile_atoi(std::string_view text) {
    auto [magnitude, negative] = leading_number(text);
    // The negative range reaches one further than the positive one. "-2147483648" has magnitude
    // INT_MAX + 1 and is negated in 64 bits, where it fits; "-2147483649" is past the limit and
    // becomes INT_MIN.
    if (negative) {
        return magnitude > static_cast<uint64_t>(INT_MAX) + 1
                   ? INT_MIN
                   : static_cast<int>(-static_cast<int64_t>(magnitude));
    }
    return magnitude > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(magnitude);
}

uint32_t profile_atoul32(std::string_view text) {
    auto [magnitude, negative] = leading_number(text);
    uint32_t low = static_cast<uint32_t>(magnitude);
    // Unsigned subtraction wraps modulo 2^32, so "-2" gives 0xFFFFFFFE.
    return negative ? static_cast<uint32_t>(0u - low) : low;
}

bool profile_section_storable(std::string_view section) {
    // Each test matches something parse_line would read differently: outer blanks are trimmed
    // away, and "a]b" would come back as "a".
    return !section.empty() && !has_outer_blank(section) && !has_line_break_or_nul(section) &&
           section.find(']') == std::string_view::npos;
}

bool profile_key_storable(std::string_view key) {
    // The empty test comes first because front() needs at least one character. A key "a=b" would
    // be split at its own '=' and read back as "a".
    return !key.empty() && !has_outer_blank(key) && !has_line_break_or_nul(key) &&
           key.find('=') == std::string_view::npos && key.front() != ';' && key.front() != '[';
}

// An '=' is allowed here, since only the first one on a line separates: "k=b=c" reads back as the
// value "b=c".
bool profile_value_storable(std::string_view value) { return !has_line_break_or_nul(value); }

ProfileFile::Line ProfileFile::parse_line(std::string text, std::string eol) {
    Line line;
    line.eol = std::move(eol);
    std::string_view t = trim(text);
    if (!t.empty() && t.front() == '[') {
        std::string_view inner = t.substr(1);
        // With no ']' the search gives npos, and substr then takes the rest of the line as the
        // name. Text after the bracket is ignored: "[ Main ] x" is named "Main".
        size_t close = inner.find(']');
        line.kind = Kind::Section;
        line.name = std::string(trim(inner.substr(0, close)));
    } else if (!t.empty() && t.front() == ';') {
        line.kind = Kind::Other;
    } else if (size_t eq = t.find('='); eq != std::string_view::npos) {
        std::string_view key = trim(t.substr(0, eq));
        // A line such as "=5" has no name to look up, so it stays Kind::Other and is merely
        // carried along.
        if (!key.empty()) {
            line.kind = Kind::Key;
            line.name = std::string(key);
            line.value = std::string(trim(t.substr(eq + 1)));
        }
    }
    // The move has to come last: t and the views cut from it point into text, while name and value
    // are already copies.
    line.text = std::move(text);
    return line;
}

ProfileFile ProfileFile::parse(std::string_view text) {
    ProfileFile file;
    size_t pos = 0;
    // A final '\n' ends its line without starting an empty one, so "a=1\n" is one line. Only a
    // last line lacking '\n' gets an empty ending.
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view body, eol;
        if (nl == std::string_view::npos) {
            body = text.substr(pos);
            pos = text.size();
        } else {
            body = text.substr(pos, nl - pos);
            eol = "\n";
            pos = nl + 1;
            if (!body.empty() && body.back() == '\r') {
                body.remove_suffix(1);
                eol = "\r\n";
            }
        }
        // Editors that save UTF-8 with a byte order mark put it before the first section
        // header; it is kept in the line's bytes but not taken as part of the header.
        constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
        // lines_ is still empty only for the first line, so the same three bytes further down are
        // ordinary text.
        const bool bom = file.lines_.empty() && body.substr(0, 3) == kByteOrderMark;
        if (bom) body.remove_prefix(kByteOrderMark.size());
        Line line = parse_line(std::string(body), std::string(eol));
        if (bom) line.text.insert(0, kByteOrderMark);
        file.lines_.push_back(std::move(line));
    }
    return file;
}

std::string ProfileFile::serialize() const {
    std::string out;
    size_t total = 0;
    for (const Line& l : lines_) total += l.text.size() + l.eol.size();
    out.reserve(total);
    for (const Line& l : lines_) {
        out += l.text;
        out += l.eol;
    }
    return out;
}

// Inside is decided afresh at each header, which is how scattered parts of a section read as one.
// The callback gets indexes into lines_, so it must not insert or erase lines during the walk.
template <typename Fn>
void ProfileFile::for_each_in(std::string_view section, Fn fn) const {
    bool inside = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::Section) {
            inside = profile_names_equal(lines_[i].name, section);
            continue;
        }
        if (inside) fn(i);
    }
}

std::optional<std::string> ProfileFile::get(std::string_view section, std::string_view key) const {
    std::optional<std::string> found;
    for_each_in(section, [&](size_t i) {
        const Line& l = lines_[i];
        // The walk cannot stop early, so the !found test is what keeps a later duplicate from
        // replacing the first value.
        if (!found && l.kind == Kind::Key && profile_names_equal(l.name, key)) found = l.value;
    });
    return found;
}

std::string ProfileFile::get_string(std::string_view section, std::string_view key,
                                    std::string_view fallback) const {
    auto v = get(section, key);
    return v ? *v : std::string(fallback);
}

int ProfileFile::get_int(std::string_view section, std::string_view key, int fallback) const {
    auto v = get(section, key);
    // Only a missing or blank value yields the fallback; "abc" is present and therefore reads as
    // 0.
    if (!v || v->empty()) return fallback;
    return profile_atoi(*v);
}

std::vector<std::pair<std::string, std::string>> ProfileFile::entries(
    std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> out;
    // Names already taken, folded as profile_names_equal compares them: a section of many
    // keys (SETUPS with thousands of calendars) is read in one pass, not one per key.
    std::unordered_set<std::string> seen;
    for_each_in(section, [&](size_t i) {
        const Line& l = lines_[i];
        if (l.kind != Kind::Key) return;
        std::string folded = l.name;
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // insert reports false for a name already seen, so with "Size=1" and then "SIZE=2" only
        // the first pair is returned. The folded copy serves the comparison alone.
        if (!seen.insert(std::move(folded)).second) return;
        out.emplace_back(l.name, l.value);
    });
    return out;
}

std::vector<std::string> ProfileFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    for (auto& e : entries(section)) out.push_back(std::move(e.first));
    return out;
}

// This also finds a section that has a header but no keys, which entries() cannot tell from a
// missing one.
bool ProfileFile::has_section(std::string_view section) const {
    for (const Line& l : lines_)
        if (l.kind == Kind::Section && profile_names_equal(l.name, section)) return true;
    return false;
}

// The first line that has an ending decides for the whole file, even when endings are mixed.
std::string ProfileFile::new_eol() const {
    // A file copied over from a machine that ends lines with CR LF keeps that style.
    for (const Line& l : lines_)
        if (!l.eol.empty()) return l.eol;
    return "\n";
}

bool ProfileFile::set(std::string_view section, std::string_view key, std::string_view value) {
    // Checking before any edit keeps a refusal free of side effects. A line break let through
    // would put two file lines into one Line, and the list would no longer match what a new parse
    // finds.
    if (!profile_section_storable(section) || !profile_key_storable(key) ||
        !profile_value_storable(value))
        return false;
    // The key is looked for in all parts of the section, but header and last_key concern only the
    // first matching part.
    std::optional<size_t> existing, last_key, header;
    for_each_in(section, [&](size_t i) {
        const Line& l = lines_[i];
        if (l.kind == Kind::Key && !existing && profile_names_equal(l.name, key)) existing = i;
    });
    if (existing) {
        Line& l = lines_[*existing];
        if (l.value == trim(value)) return true;  // keep the line exactly as the user wrote it
        // The rebuilt line keeps the key's spelling and line ending but not the blanks around '=':
        // setting 2 on "Color = 1" gives "Color=2". Later duplicates are left alone, since get()
        // reads the first.
        l = parse_line(l.name + "=" + std::string(value), l.eol);
        return true;
    }
    // The first part of the section receives new keys.
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != Kind::Section) continue;
        if (header) break;
        if (profile_names_equal(lines_[i].name, section)) {
            header = i;
            // Starting at the header lets a section without keys receive its first one directly
            // below it.
            last_key = i;
        }
    }
    if (header) {
        // Only key lines move the position, so for "[A]", "x=1", a blank line and "[B]" the new
        // key goes in at index 2, ahead of the blank line.
        for (size_t i = *header + 1; i < lines_.size() && lines_[i].kind != Kind::Section; ++i)
            if (lines_[i].kind == Kind::Key) last_key = i;
    }
    std::string eol = new_eol();
    Line key_line = parse_line(std::string(key) + "=" + std::string(value), eol);
    if (header) {
        size_t at = *last_key;
        // If the line above was the unterminated end of the file, the new key would otherwise run
        // on in the same line.
        if (lines_[at].eol.empty()) lines_[at].eol = eol;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at + 1), std::move(key_line));
        return true;
    }
    if (!lines_.empty()) {
        if (lines_.back().eol.empty()) lines_.back().eol = eol;
        // A blank line sets the new section apart, unless the file already ends with one.
        if (!trim(lines_.back().text).empty()) lines_.push_back(parse_line("", eol));
    }
    lines_.push_back(parse_line("[" + std::string(section) + "]", eol));
    lines_.push_back(std::move(key_line));
    return true;
}

bool ProfileFile::remove_key(std::string_view section, std::string_view key) {
    std::vector<size_t> doomed;
    for_each_in(section, [&](size_t i) {
        if (lines_[i].kind == Kind::Key && profile_names_equal(lines_[i].name, key))
            doomed.push_back(i);
    });
    // Erasing from the highest index down keeps the smaller indexes still to be used valid.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*it));
    return !doomed.empty();
}

bool ProfileFile::remove_section(std::string_view section) {
    bool found = false, inside = false;
    std::vector<Line> kept;
    kept.reserve(lines_.size());
    for (Line& l : lines_) {
        if (l.kind == Kind::Section) {
            // The flag holds until the next header, so comments and blank lines of the section go
            // with it, while lines before the first header stay.
            inside = profile_names_equal(l.name, section);
            found = found || inside;
        }
        if (!inside) kept.push_back(std::move(l));
    }
    lines_ = std::move(kept);
    return found;
}

Profile::Profile(FileIO& io, std::string path) : io_(io), path_(std::move(path)) {}

ProfileFile Profile::load(int* err) const {
    std::string text;
    int rc = read_file(io_, path_, text);
    // A missing file is the normal state before the first save, so it is not reported as an error.
    // Other failures also return an empty ProfileFile, and only err tells them apart.
    if (err) *err = rc == -ENOENT ? 0 : rc;
    if (rc != 0) return {};
    return ProfileFile::parse(text);
}

int Profile::update(const std::function<bool(ProfileFile&)>& change) {
    namespace fs = std::filesystem;
    // A settings file kept elsewhere and linked in stays a link: the real file is replaced.
    std::string target = path_;
    std::error_code ec;
    // The link is resolved before the lock name is formed, so a writer using the link and one
    // using the real path meet at the same lock file.
    if (fs::is_symlink(target, ec)) {
        fs::path real = fs::weakly_canonical(target, ec);
        if (!ec) target = real.string();
    }
    fs::path dir = fs::path(target).parent_path();
    if (!dir.empty()) {
        fs::create_directories(dir, ec);
        if (ec) return -ec.value();
    }

    // The lock lives in its own file: the settings file itself is replaced by rename, which
    // would leave a lock on the old file's descriptor guarding nothing.
    int lock_fd = io_.open(target + ".lock", O_RDWR | O_CREAT | O_NOFOLLOW, 0644);
    if (lock_fd < 0) return lock_fd;
    // Poll rather than block, so a stopped copy of the program cannot hang our exit.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lock_timeout_ms_);
    int rc;
    for (;;) {
        rc = io_.lock(lock_fd, LockKind::Exclusive, 0, 1, false);
        // Only -EAGAIN, meaning another holder, is worth retrying; success and other errors leave
        // the loop at once.
        if (rc != -EAGAIN) break;
        // The deadline is tested after an attempt, so even a timeout of 0 tries the lock once.
        if (std::chrono::steady_clock::now() >= deadline) {
            rc = -ETIMEDOUT;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (rc != 0) {
        io_.close(lock_fd);
        return rc;
    }

    std::string before;
    // Reading only now, with the lock held, picks up what another writer saved during the wait.
    rc = read_file(io_, target, before);
    if (rc == -ENOENT) {
        before.clear();
        rc = 0;
    }
    // A file that exists but cannot be read is never overwritten: its contents would be lost.
    if (rc == 0) {
        ProfileFile file = ProfileFile::parse(before);
        // The callback runs with the lock held, so a slow one keeps other writers waiting.
        if (!change(file)) {
            rc = -EINVAL;
        } else {
            std::string after = file.serialize();
            if (after != before) rc = write_file_atomic(io_, target, after);
        }
    }
    // The lock file is left in place. Removing it could let one writer hold the old file while
    // another locks a newly created one.
    io_.lock(lock_fd, LockKind::Unlock, 0, 1, false);
    io_.close(lock_fd);
    return rc;
}

// A section, key or value that set() refuses comes back as -EINVAL.
int Profile::write_string(std::string_view section, std::string_view key, std::string_view value) {
    return update([&](ProfileFile& f) { return f.set(section, key, value); });
}

int Profile::write_int(std::string_view section, std::string_view key, int value) {
    return write_string(section, key, std::to_string(value));
}

// The result of remove_key is dropped on purpose: deleting an absent key leaves the bytes equal,
// so nothing is written and 0 is returned.
int Profile::delete_key(std::string_view section, std::string_view key) {
    return update([&](ProfileFile& f) {
        f.remove_key(section, key);
        return true;
    });
}

int Profile::delete_section(std::string_view section) {
    return update([&](ProfileFile& f) {
        f.remove_section(section);
        return true;
    });
}

// The environment is read on each call. VARNOLA_CONFIG_DIR is taken as it stands, even when
// relative, and an empty variable counts as unset.
std::string config_dir() {
    if (const char* d = std::getenv("VARNOLA_CONFIG_DIR"); d && *d) return d;
    // Relative XDG paths are to be ignored.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/')
        return std::string(x) + "/varnola";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        // The password database is consulted only when HOME is unset or empty. If that gives
        // nothing either, the result is "/.config/varnola".
        home = h;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    return home + "/.config/varnola";
}

std::string varnola_ini_path() { return config_dir() + "/VARNOLA.INI"; }
std::string win_ini_path() { return config_dir() + "/WIN.INI"; }

}  // namespace varnola
