#pragma once
// The program's settings in VARNOLA.INI and the values it reads from WIN.INI, typed.
// Start-up reads them once (read_settings, read_intl); the main window writes view, colours,
// fonts and key bindings back when it is destroyed (write_exit_settings) and the show state
// when it is closed (write_show_maximised). The other keys are read and written by the
// functions below when their users need them. Nothing here draws: fonts and colours are
// plain descriptions that the display code turns into live objects.

#include "dates/date_text.h"
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile.h"
#include "platform/record_store.h"
#include "store/calendar_settings.h"

namespace varnola {

// A colour as stored: red in the low byte, then green, then blue; the top byte is kept as
// read. This is not QRgb's order.
using ColorRef = uint32_t;
constexpr ColorRef rgb(uint8_t r, uint8_t g, uint8_t b) {
    return ColorRef{r} | (ColorRef{g} << 8) | (ColorRef{b} << 16);
}
constexpr uint8_t red_of(ColorRef c) { return static_cast<uint8_t>(c); }
constexpr uint8_t green_of(ColorRef c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t blue_of(ColorRef c) { return static_cast<uint8_t>(c >> 16); }

// Section and key names, exactly as they stand in the files.
namespace ini {
inline constexpr char kView[] = "VIEW";  // both the section and its view key
inline constexpr char kShow[] = "SHOW";
inline constexpr char kColors[] = "Colors";
inline constexpr char kFonts[] = "FONTS";
inline constexpr char kKeys[] = "Keys";
inline constexpr char kTimeGranularity[] = "TIMEGRANULARITY";  // section and key
inline constexpr char kAlarmTunes[] = "ALARMTUNES";
inline constexpr char kDefaults[] = "DEFAULTS";
inline constexpr char kPurgeOn[] = "PURGE ON";
inline constexpr char kPurgeQuery[] = "PURGE QUERY";
inline constexpr char kDoneTaskCleanup[] = "Done Task Cleanup";
inline constexpr char kInterval[] = "Interval";
inline constexpr char kVarnola[] = "VARNOLA";
inline constexpr char kEllipse[] = "ELLIPSE";
inline constexpr char kLockTimeout[] = "LOCKTIMEOUT";
inline constexpr char kCachePages[] = "CACHEPAGES";
inline constexpr char kNavBar[] = "NAVBAR";
// WIN.INI
inline constexpr char kIntl[] = "intl";
inline constexpr char kWindows[] = "windows";
inline constexpr char kRun[] = "run";
inline constexpr char kDevice[] = "device";
inline constexpr char kNullPort[] = "NullPort";
inline constexpr char kDevices[] = "devices";
}  // namespace ini

// ---- Colours: thirteen elements, keys Color0..Color12, display texts 952 + n.

constexpr int kColorElementCount = 13;
constexpr int kFirstColorElement = 952;
enum class ColorKind { Activity, Grid, Background };
struct ColorElement {
    int element;       // display element and string number, 952 + n
    ColorRef builtin;  // the colour when the key is missing or holds "ZZZZ"
    ColorKind kind;    // how the colour dialog's preview draws it
};
extern const std::array<ColorElement, kColorElementCount> kColorElements;
std::string color_key(int n);  // "Color<n>"

// ---- Fonts: eight elements, keys Font0..Font7, display texts 881 + n.

constexpr int kFontElementCount = 8;
constexpr int kFirstFontElement = 881;
inline constexpr char kDefaultFontValue[] = "Helvetica,12,0,400,0,0,0";
struct FontSetting {
    std::string face = "Helvetica";  // as stored, never the family the system substituted
    int height = 12;                 // platform font height units (negative: character height)
    int italic = 0;
    int weight = 400;  // 400 normal, 700 bold
    int underline = 0;
    int strikeout = 0;
    ColorRef color = 0;  // text colour
    bool operator==(const FontSetting&) const = default;
};
std::string font_key(int n);  // "Font<n>"
// Reads a stored font value: split at every comma, the face first, then height, italic,
// weight, underline, strikeout and colour for as many fields as there are (an empty field
// reads as 0); fields that are not there keep the defaults; extra fields are ignored.
FontSetting parse_font_setting(std::string_view value);
// "%s,%d,%d,%d,%d,%d,%ld": face, height, italic, weight, underline, strikeout, colour (the
// colour as a signed 32-bit number). Commas and line breaks cannot be part of a stored face
// and are left out of it.
std::string format_font_setting(const FontSetting& font);

// ---- Function keys: keys F0..F11 hold the commands of keys F1..F12.

constexpr int kFunctionKeyCount = 12;
// The settings key for function key Fn (n = 1..12): "F<n-1>".
std::string function_key_key(int fkey);

// ---- The start-up settings.

constexpr int kShowNormal = 1;
constexpr int kShowMaximised = 3;

struct Settings {
    int view = 2;            // 1 Day, 2 Week, 3 Month, 4 Quarter, 5 Year, 6 Chart
    int show = kShowNormal;  // the main window's first show state, as stored
    std::array<ColorRef, kColorElementCount> colors{};
    std::array<FontSetting, kFontElementCount> fonts{};
    // function_keys[n] is the command run by key F(n+1); 0 = none.
    std::array<int, kFunctionKeyCount> function_keys{};
};
// The settings of a run without VARNOLA.INI.
Settings default_settings();
// Reads every start-up setting; anything missing or unreadable gives its default.
Settings read_settings(const ProfileFile& varnola_ini);
// The view to start in: missing or blank gives 2; a value outside 1..6 (also text that is
// not a number, which reads as 0) gives 1.
int read_view(const ProfileFile& varnola_ini);
// Whether the main window starts maximised (only a stored 3 says so).
bool starts_maximised(const Settings& settings);

// Writes VIEW, all thirteen colours, all eight fonts and all twelve key bindings in one
// locked update of the file. Returns 0 or -errno.
int write_exit_settings(Profile& varnola_ini, const Settings& settings);
// VIEW/SHOW = 3, so that the next run starts maximised.
int write_show_maximised(Profile& varnola_ini);

// ---- Time selection bar step.

// The step in minutes: 1, 5, 15 or 60; anything else, missing included, acts as 5.
int read_time_granularity(const ProfileFile& varnola_ini);
int write_time_granularity(Profile& varnola_ini, int minutes);

// ---- Alarm tunes.

inline constexpr char kDefaultTuneNotes[] = "28/6,33/4,40/12,39/4,33/12,36/12,37/2,0/8";
// The tune names in file order.
std::vector<std::string> read_alarm_tune_names(const ProfileFile& varnola_ini);
// The notes of a named tune; the default tune when the name is not in the file.
std::string read_alarm_tune_notes(const ProfileFile& varnola_ini, std::string_view name);

// ---- Purge, clean-up and the top controls picture.

struct PurgeDefaults {
    int age_limit = 50;  // PURGE ON
    bool query = true;   // PURGE QUERY: ask before purging
};
PurgeDefaults read_purge_defaults(const ProfileFile& varnola_ini);
int write_purge_defaults(Profile& varnola_ini, const PurgeDefaults& defaults);
int read_done_cleanup_interval(const ProfileFile& varnola_ini);  // default 0
bool read_ellipse(const ProfileFile& varnola_ini);
// How long a store operation waits for another copy's lock before it fails, in seconds:
// LOCKTIMEOUT of section VARNOLA, default 10, kept within 1 to 600.
int read_lock_timeout_seconds(const ProfileFile& varnola_ini);               // ELLIPSE = 1
// The record store's page cache budget in 4 KiB pages: CACHEPAGES of section VARNOLA,
// by default a quarter of the machine's memory up to 1 GiB, clamped by page_cache_budget.
size_t read_cache_pages(const ProfileFile& varnola_ini);

// Where the floating navigation bar stood when the program last ended: NAVBAR of section
// VARNOLA, "x,y" in screen pixels (the bar's top left corner). None when the key is missing
// or does not hold two numbers.
struct ScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint&) const = default;
};
std::optional<ScreenPoint> read_navigation_bar_place(const ProfileFile& varnola_ini);
int write_navigation_bar_place(Profile& varnola_ini, ScreenPoint at);

// ---- Calendars: SETUPS and CURRENT PATH are kept by store/calendar_settings.h.

// ---- WIN.INI.

// The five regional values, as the date and time texts take them.
using IntlSettings = RegionalSettings;
// The five regional values; a missing key gives its default, a longer value is cut to its
// first one or four characters (never inside a UTF-8 sequence).
IntlSettings read_intl(const ProfileFile& win_ini);
// [windows] run: the programs started with the desktop, comma-separated.
std::string read_windows_run(const ProfileFile& win_ini);
int write_windows_run(Profile& win_ini, std::string_view run);
// [windows] device ("device,driver,port") and NullPort; empty when missing.
std::string read_default_printer(const ProfileFile& win_ini);
std::string read_null_port(const ProfileFile& win_ini);
// [devices]: every printer with its "driver,port[,port...]" value, in file order.
std::vector<std::pair<std::string, std::string>> read_printer_devices(const ProfileFile& win_ini);

}  // namespace varnola
