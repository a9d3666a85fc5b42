/*
 * Turns a clipboard block into one run of bytes and back: a fixed part, then login names in slots
 * of equal size, then the note up to a NUL. The name count decides where the note begins, so
 * encoder and decoder must compute names_end alike. The object folder is the guarded field: the
 * encoder leaves it empty when it does not fit whole, and the decoder accepts it only as a plain
 * absolute path that the callback confirms as a calendar.
 */
#include "store/clipboard_block.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "store/calendar_files.h"

namespace varnola {

using namespace rec;

namespace {

constexpr std::string_view kObjSuffix = "\\obj\\";
constexpr std::string_view kObjCbSuffix = "\\OBJ\\CB\\";

// Whether `text` ends with `suffix`, letters compared without case and either slash
// accepted for a backslash.
bool ends_with_folder(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    // The size test above keeps this subtraction from wrapping.
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i) {
        const char s = suffix[i], t = tail[i];
        // Both "/cal\obj\" and "/cal/OBJ/" end with "\obj\" by this rule.
        if (s == '\\') {
            if (t != '\\' && t != '/') return false;
        } else if (std::tolower(static_cast<unsigned char>(s)) !=
                   std::tolower(static_cast<unsigned char>(t))) {
            return false;
        }
    }
    return true;
}

// An absolute directory whose parts are all plain names.
bool is_plain_absolute_dir(std::string_view dir) {
    if (dir.empty() || dir.front() != '/') return false;
    if (std::any_of(dir.begin(), dir.end(), [](char c) {
            // Without the cast, bytes from 0x80 up, as in UTF-8 names, could be negative and pass
            // for control characters.
            const auto u = static_cast<unsigned char>(c);
            return u < 0x20 || u == 0x7F;
        })) {
        return false;
    }
    size_t pos = 1;
    // Compares whole parts, so "/a/../b" is refused while "/a..b" passes. Empty parts from doubled
    // or trailing slashes are accepted.
    while (pos <= dir.size()) {
        size_t next = dir.find('/', pos);
        if (next == std::string_view::npos) next = dir.size();
        const std::string_view part = dir.substr(pos, next - pos);
        if (part == "." || part == "..") return false;
        pos = next + 1;
    }
    return true;
}

std::string_view without_trailing_slashes(std::string_view dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
    return dir;
}

}  // namespace

std::string ClipboardBlock::object_dir() const {
    if (calendar_dir.empty()) return {};
    std::string dir(without_trailing_slashes(calendar_dir));
    // Trimming leaves the root as "/", which must not get a second slash; "/cal//" becomes
    // "/cal/".
    if (dir.back() != '/') dir += '/';
    return dir + (in_clipboard_folder ? kClipboardObjDir : kObjDir);
}

std::vector<uint8_t> encode_clipboard_block(const ClipboardBlock& blk) {
    using C = ClipboardBlock;
    // The count field holds 16 bits. An empty result means that the block could not be encoded.
    if (blk.login_names.size() > 0xFFFF) return {};
    // The decoder ends the note at its first NUL, so anything after one is dropped here. Without a
    // NUL, find gives npos and min picks the full size.
    const std::string_view note(blk.note_text.data(),
                                std::min(blk.note_text.find('\0'), blk.note_text.size()));
    const size_t names_end = C::kOffsetNames + C::kNameSize * blk.login_names.size();
    // The extra byte is the note's closing NUL. Zero filling supplies it and leaves an unset
    // folder reading as empty.
    std::vector<uint8_t> bytes(names_end + note.size() + 1, 0);
    std::span<uint8_t> b(bytes);

    encode_task(blk.task, b.subspan<C::kOffsetTask, TaskRecord::kSize>(), TextForm::Plain);
    if (!blk.calendar_dir.empty()) {
        std::string folder(without_trailing_slashes(blk.calendar_dir));
        folder += blk.in_clipboard_folder ? kObjCbSuffix : kObjSuffix;
        // Never cut a folder name short: a shortened one could name another folder.
        if (folder.size() < C::kObjectDirSize && folder.find('\0') == std::string::npos)
            put_text(b.subspan(C::kOffsetObjectDir, C::kObjectDirSize), folder);
    }
    put_u16(b, C::kOffsetCut, blk.cut ? 1 : 0);
    put_u16(b, C::kOffsetCount, static_cast<uint16_t>(blk.login_names.size()));
    for (size_t i = 0; i < blk.login_names.size(); ++i)
        put_text(b.subspan(C::kOffsetNames + C::kNameSize * i, C::kNameSize), blk.login_names[i]);
    std::memcpy(bytes.data() + names_end, note.data(), note.size());
    return bytes;
}

DecodeResult decode_clipboard_block(std::span<const uint8_t> b, ClipboardBlock& out,
                                    const IsCalendarDir& is_calendar) {
    using C = ClipboardBlock;
    DecodeResult res;
    if (b.size() < C::kMinSize) {
        res.faults = kFaultLength;
        return res;
    }
    const size_t count = get_u16(b, C::kOffsetCount);
    const size_t names_end = C::kOffsetNames + C::kNameSize * count;
    // The note needs at least its NUL, hence the 1. This must hold before the names or the note
    // are read.
    if (names_end + 1 > b.size()) {
        res.faults = kFaultCountTooLarge;
        return res;
    }
    const auto note_area = b.subspan(names_end);
    const auto nul = std::find(note_area.begin(), note_area.end(), uint8_t{0});
    if (nul == note_area.end()) {
        res.faults = kFaultUnterminatedText;
        return res;
    }
    // Bytes after the note are reported, but decoding goes on.
    if (nul + 1 != note_area.end()) res.faults |= kFaultTrailingBytes;

    C blk;
    const DecodeResult task =
        decode_task(b.subspan(C::kOffsetTask, TaskRecord::kSize), blk.task, TextForm::Plain);
    res.faults |= task.faults;

    uint32_t dir_faults = 0;
    // Folder faults are gathered separately, so they can be reported as kFaultBadObjectDir and not
    // as plain text faults.
    const std::string folder =
        get_text(b.subspan(C::kOffsetObjectDir, C::kObjectDirSize), dir_faults);
    if (dir_faults != 0) {
        res.faults |= kFaultBadObjectDir;
    } else if (!folder.empty()) {
        std::string_view dir;
        bool in_cb = false;
        const std::string_view text(folder);
        // "/cal\OBJ\CB\" gives "/cal" with in_cb set. A folder with neither ending leaves dir
        // empty, which the path test below refuses.
        if (ends_with_folder(text, kObjCbSuffix)) {
            dir = text.substr(0, text.size() - kObjCbSuffix.size());
            in_cb = true;
        } else if (ends_with_folder(text, kObjSuffix)) {
            dir = text.substr(0, text.size() - kObjSuffix.size());
        }
        // The path is tested before the callback sees it, and an empty callback refuses every
        // folder. A refused folder leaves calendar_dir empty, but the rest of the block is still
        // delivered.
        if (is_plain_absolute_dir(dir) && is_calendar && is_calendar(std::string(dir))) {
            blk.calendar_dir = std::string(without_trailing_slashes(dir));
            blk.in_clipboard_folder = in_cb;
        } else {
            res.faults |= kFaultBadObjectDir;
        }
    }

    // Only the value 1 means cut; other values read as not cut.
    blk.cut = get_u16(b, C::kOffsetCut) == 1;
    blk.login_names.reserve(count);
    for (size_t i = 0; i < count; ++i)
        blk.login_names.push_back(
            get_text(b.subspan(C::kOffsetNames + C::kNameSize * i, C::kNameSize), res.faults));
    blk.note_text.assign(reinterpret_cast<const char*>(note_area.data()),
                         static_cast<size_t>(nul - note_area.begin()));
    // out is replaced only here, so a block refused above leaves it as it was. ok can be true with
    // faults set, so callers that care must look at both.
    out = std::move(blk);
    res.ok = true;
    return res;
}

DecodeResult decode_clipboard_block(std::span<const uint8_t> bytes, ClipboardBlock& out) {
    return decode_clipboard_block(
        bytes, out, [](const std::string& dir) { return check_calendar(dir).valid(); });
}

}  // namespace varnola
