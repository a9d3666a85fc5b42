/*
 * Converts between the text of the two INI files and typed settings. Readers query a ProfileFile
 * and replace missing or unusable values with defaults, so callers need no checks of their own for
 * those cases. Writers take a Profile, store what they are given without range checks, and pass
 * back its int result. Start-up values travel as one Settings object: read_settings lays stored
 * values over default_settings, and write_exit_settings puts them back under the same keys, except
 * SHOW, which has its own writer.
 */
#include "shell/settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cstdlib>


namespace varnola {

// The row index n is also the number in the key Color<n>, so row order is part of the file format:
// row 3 (element 955) is Color3. A row inserted in the middle would give users' stored colours to
// the wrong elements.
const std::array<ColorElement, kColorElementCount> kColorElements = {{
    {952, rgb(0, 255, 0), ColorKind::Activity},        // ToDo
    {953, rgb(0, 0, 255), ColorKind::Activity},        // Schedule
    {954, rgb(255, 0, 0), ColorKind::Activity},        // Event
    {955, rgb(0, 0, 0), ColorKind::Grid},              // Week  - Grid
    {956, rgb(255, 255, 255), ColorKind::Background},  // Week  - Background
    {957, rgb(128, 128, 128), ColorKind::Grid},        // Month - Grid
    {958, rgb(255, 255, 255), ColorKind::Background},  // Month - Background
    {959, rgb(255, 0, 0), ColorKind::Background},      // Chart - Busy Time
    {960, rgb(0, 255, 0), ColorKind::Background},      // Chart - Free Time
    {961, rgb(255, 255, 255), ColorKind::Background},  // Chart - Background
    {962, rgb(255, 255, 255), ColorKind::Background},  // Day   - Background
    {963, rgb(0, 255, 255), ColorKind::Background},    // Time Bar - Working Time
    {964, rgb(255, 255, 255), ColorKind::Background},  // Popup List - Background
}};

namespace {

// A colour written the way the font values write theirs: a signed 32-bit decimal.
std::string color_text(ColorRef c) { return std::to_string(static_cast<int32_t>(c)); }

}  // namespace

std::string color_key(int n) { return "Color" + std::to_string(n); }
std::string font_key(int n) { return "Font" + std::to_string(n); }
// Takes the key's printed number, not an array index. The loops below pass n + 1, so slot 0 asks
// for F1 and gets "F0"; the bare index would give "F-1" there.
std::string function_key_key(int fkey) { return "F" + std::to_string(fkey - 1); }

// For example, "Arial,-12,,700" gives face Arial, height -12, italic 0 and weight 700, while
// underline, strikeout and colour keep their defaults.
FontSetting parse_font_setting(std::string_view value) {
    FontSetting font;
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        size_t comma = value.find(',', start);
        // The piece is pushed before the end test, so even a value without commas yields one field
        // and fields[0] below exists.
        fields.push_back(
            value.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    font.face = std::string(fields[0]);
    // This order must match the order in which format_font_setting writes the numbers. The bound
    // of 5 below keeps the index inside this array; field 6, the colour, is read separately
    // because it needs the full unsigned 32-bit range.
    int* numbers[] = {&font.height, &font.italic, &font.weight, &font.underline, &font.strikeout};
    for (size_t i = 1; i < fields.size() && i <= 5; ++i) *numbers[i - 1] = profile_atoi(fields[i]);
    if (fields.size() > 6) font.color = profile_atoul32(fields[6]);
    return font;
}

std::string format_font_setting(const FontSetting& font) {
    std::string face;
    // A comma kept in the face would shift all later fields on the next read: with "A,B" the B
    // would be taken as the height. "My, Font" is therefore stored as "My Font".
    for (char c : font.face)
        if (c != ',' && c != '\n' && c != '\r' && c != '\0') face += c;
    // A colour with its top bit set comes out negative: 0xFF000000 is written as -16777216, while
    // plain white, 0x00FFFFFF, is 16777215.
    return face + "," + std::to_string(font.height) + "," + std::to_string(font.italic) + "," +
           std::to_string(font.weight) + "," + std::to_string(font.underline) + "," +
           std::to_string(font.strikeout) + "," + color_text(font.color);
}

Settings default_settings() {
    Settings s;
    // Only the colours need filling in, because their array starts as zeros, which is black. The
    // other members get their defaults from their own initialisers.
    for (int n = 0; n < kColorElementCount; ++n) s.colors[n] = kColorElements[n].builtin;
    return s;
}

int read_view(const ProfileFile& f) {
    int view = f.get_int(ini::kView, ini::kView, 2);
    return view >= 1 && view <= 6 ? view : 1;
}

Settings read_settings(const ProfileFile& f) {
    Settings s = default_settings();
    s.view = read_view(f);
    // Kept as stored, without a range check; starts_maximised only compares it with 3.
    s.show = f.get_int(ini::kView, ini::kShow, kShowNormal);
    for (int n = 0; n < kColorElementCount; ++n) {
        auto v = f.get(ini::kColors, color_key(n));
        // "ZZZZ" is what a missing colour reads as; a blank value is kept built-in as well,
        // so a half-edited file does not turn an element black.
        if (v && *v != "ZZZZ" && !v->empty()) s.colors[n] = profile_atoul32(*v);
    }
    for (int n = 0; n < kFontElementCount; ++n) {
        std::string v = f.get_string(ini::kFonts, font_key(n), kDefaultFontValue);
        // A blank value is replaced as a whole, since parsing it would give a font with an empty
        // face name.
        s.fonts[n] = parse_font_setting(v.empty() ? std::string(kDefaultFontValue) : v);
    }
    for (int n = 0; n < kFunctionKeyCount; ++n)
        s.function_keys[n] = f.get_int(ini::kKeys, function_key_key(n + 1), 0);
    return s;
}

bool starts_maximised(const Settings& settings) { return settings.show == kShowMaximised; }

int write_exit_settings(Profile& p, const Settings& s) {
    return p.update([&](ProfileFile& f) {
        bool ok = f.set(ini::kView, ini::kView, std::to_string(s.view));
        // In these loops set stands to the left of && so that it still runs after an earlier
        // failure. With ok first, one failed key would skip all the keys after it.
        for (int n = 0; n < kColorElementCount; ++n)
            ok = f.set(ini::kColors, color_key(n), color_text(s.colors[n])) && ok;
        for (int n = 0; n < kFontElementCount; ++n)
            ok = f.set(ini::kFonts, font_key(n), format_font_setting(s.fonts[n])) && ok;
        for (int n = 0; n < kFunctionKeyCount; ++n)
            ok = f.set(ini::kKeys, function_key_key(n + 1), std::to_string(s.function_keys[n])) &&
                 ok;
        return ok;
    });
}

int write_show_maximised(Profile& p) { return p.write_int(ini::kView, ini::kShow, kShowMaximised); }

int read_time_granularity(const ProfileFile& f) {
    int minutes = f.get_int(ini::kTimeGranularity, ini::kTimeGranularity, 5);
    return minutes == 1 || minutes == 5 || minutes == 15 || minutes == 60 ? minutes : 5;
}

// The step is not checked here: 30 would be stored as given, and read_time_granularity would then
// return 5.
int write_time_granularity(Profile& p, int minutes) {
    return p.write_int(ini::kTimeGranularity, ini::kTimeGranularity, minutes);
}

std::vector<std::string> read_alarm_tune_names(const ProfileFile& f) {
    return f.keys(ini::kAlarmTunes);
}

std::string read_alarm_tune_notes(const ProfileFile& f, std::string_view name) {
    return f.get_string(ini::kAlarmTunes, name, kDefaultTuneNotes);
}

PurgeDefaults read_purge_defaults(const ProfileFile& f) {
    PurgeDefaults d;
    d.age_limit = f.get_int(ini::kDefaults, ini::kPurgeOn, d.age_limit);
    // Any number other than 0 means ask. The fallback 1 has to stay in step with the initial true
    // of PurgeDefaults::query.
    d.query = f.get_int(ini::kDefaults, ini::kPurgeQuery, 1) != 0;
    return d;
}

int write_purge_defaults(Profile& p, const PurgeDefaults& d) {
    return p.update([&](ProfileFile& f) {
        // Unlike write_exit_settings, this stops at the first failure: if the age limit cannot be
        // set, the query flag is not tried.
        return f.set(ini::kDefaults, ini::kPurgeOn, std::to_string(d.age_limit)) &&
               f.set(ini::kDefaults, ini::kPurgeQuery, d.query ? "1" : "0");
    });
}

int read_done_cleanup_interval(const ProfileFile& f) {
    return f.get_int(ini::kDoneTaskCleanup, ini::kInterval, 0);
}

std::optional<ScreenPoint> read_navigation_bar_place(const ProfileFile& f) {
    const std::optional<std::string> value = f.get(ini::kVarnola, ini::kNavBar);
    if (!value) return std::nullopt;
    // Two decimal numbers (either may be negative on a screen left of or above the first
    // one), a comma between them, nothing else.
    const std::string& v = *value;
    const size_t comma = v.find(',');
    if (comma == std::string::npos) return std::nullopt;
    int x = 0, y = 0;
    const char* end = v.data() + v.size();
    // from_chars skips no blanks and reports where it stopped, so comparing that place with the
    // expected end rejects stray text. "-120,40" gives (-120, 40); "10, 40" fails on the blank,
    // and "1,2,3" fails because the second number stops at the next comma.
    const auto rx = std::from_chars(v.data(), v.data() + comma, x);
    const auto ry = std::from_chars(v.data() + comma + 1, end, y);
    if (rx.ec != std::errc() || rx.ptr != v.data() + comma || ry.ec != std::errc() ||
        ry.ptr != end || comma == 0 || comma + 1 == v.size())
        return std::nullopt;
    return ScreenPoint{x, y};
}

int write_navigation_bar_place(Profile& p, ScreenPoint at) {
    return p.update([&](ProfileFile& f) {
        return f.set(ini::kVarnola, ini::kNavBar, std::to_string(at.x) + "," + std::to_string(at.y));
    });
}

// Exactly 1 turns it on; other numbers, such as 2, count as off.
bool read_ellipse(const ProfileFile& f) { return f.get_int(ini::kVarnola, ini::kEllipse, 0) == 1; }

int read_lock_timeout_seconds(const ProfileFile& f) {
    return std::clamp(f.get_int(ini::kVarnola, ini::kLockTimeout, 10), 1, 600);
}

size_t read_cache_pages(const ProfileFile& f) {
    const std::string v = f.get_string(ini::kVarnola, ini::kCachePages, "");
    int64_t configured = -1;  // unset, or no number at all: the default
    size_t at = v.find_first_not_of(" \t");
    if (at != std::string::npos &&
        (std::isdigit(static_cast<unsigned char>(v[at])) || v[at] == '-')) {
        // strtoll saturates, so 10^30 is a large number rather than whatever it wraps to.
        const long long n = std::strtoll(v.c_str() + at, nullptr, 10);
        // A negative entry becomes 0 so that it cannot be mistaken for the -1 that marks an unset
        // value: "-1" in the file asks for 0 pages, not for the default.
        configured = n < 0 ? 0 : n;
    }
    return page_cache_budget(configured, physical_memory_bytes());
}

IntlSettings read_intl(const ProfileFile& f) {
    // A default-constructed object supplies the fallback for each of the five keys.
    const RegionalSettings d;
    return make_regional_settings(f.get_int(ini::kIntl, "iTime", d.iTime),
                                  f.get_string(ini::kIntl, "sDate", d.sDate),
                                  f.get_string(ini::kIntl, "sTime", d.sTime),
                                  f.get_string(ini::kIntl, "s1159", d.s1159),
                                  f.get_string(ini::kIntl, "s2359", d.s2359));
}

std::string read_windows_run(const ProfileFile& f) {
    return f.get_string(ini::kWindows, ini::kRun, "");
}

int write_windows_run(Profile& p, std::string_view run) {
    return p.write_string(ini::kWindows, ini::kRun, run);
}

// The value is returned whole; splitting it at the commas is left to the caller.
std::string read_default_printer(const ProfileFile& f) {
    return f.get_string(ini::kWindows, ini::kDevice, "");
}

std::string read_null_port(const ProfileFile& f) {
    return f.get_string(ini::kWindows, ini::kNullPort, "");
}

std::vector<std::pair<std::string, std::string>> read_printer_devices(const ProfileFile& f) {
    return f.entries(ini::kDevices);
}

}  // namespace varnola
