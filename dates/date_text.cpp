/*
 * Builds the texts for dates and times by appending pieces to a string, with separators and AM/PM
 * texts taken from the regional settings. The time formats share append_hours_minutes() and differ
 * in hour padding, seconds and surrounding blanks. Nothing here checks validity: the numbers are
 * printed as they stand, and a name outside its range is empty.
 */
#include "dates/date_text.h"

#include <cstdio>

namespace varnola {
namespace {

constexpr std::string_view kMonthNames[12] = {"January",   "February", "March",    "April",
                                              "May",       "June",     "July",     "August",
                                              "September", "October",  "November", "December"};
constexpr std::string_view kShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
constexpr std::string_view kShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thur", "Fri", "Sat"};

// The first n characters of a UTF-8 text; a continuation byte never starts a character.
std::string first_characters(std::string_view s, int n) {
    size_t i = 0;
    int count = 0;
    while (i < s.size()) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // Stops only at the first byte of the next character, so the last one kept retains its
            // continuation bytes: "é" with n = 1 copies two bytes.
            if (count == n) break;
            ++count;
        }
        ++i;
    }
    return std::string(s.substr(0, i));
}

// Appends printf-formatted numbers. (Text is built by appending: g++ 12 warns falsely about
// "literal" + std::string at -O2.)
void append_number(std::string& out, const char* format, int v) {
    // Enough for the longest 32-bit number, 11 characters with its sign, and the terminating zero.
    char buf[16];
    std::snprintf(buf, sizeof buf, format, v);
    out += buf;
}

bool twenty_four_hour(const RegionalSettings& rs) { return rs.iTime == 1; }

int hour_shown(ClockTime t, const RegionalSettings& rs) {
    if (twenty_four_hour(rs)) return t.hour;
    // Hours 0 and 12 both show as 12, and 15 shows as 3.
    const int h = t.hour % 12;
    return h == 0 ? 12 : h;
}

const std::string& am_pm(ClockTime t, const RegionalSettings& rs) {
    return t.hour < 12 ? rs.s1159 : rs.s2359;
}

void append_hours_minutes(std::string& out, ClockTime t, const RegionalSettings& rs,
                          const char* hour_format) {
    append_number(out, hour_format, hour_shown(t, rs));
    out += rs.sTime;
    append_number(out, "%02d", t.minute);
}

// hours, minutes and seconds with a trailing blank, then on the 12-hour clock AM/PM and a blank.
std::string with_seconds(ClockTime t, const RegionalSettings& rs, const char* hour_format) {
    // The blanks at both ends are part of the result, so callers need not add their own.
    std::string s(" ");
    append_hours_minutes(s, t, rs, hour_format);
    s += rs.sTime;
    append_number(s, "%02d", t.seconds);
    s += ' ';
    if (!twenty_four_hour(rs)) {
        s += am_pm(t, rs);
        s += ' ';
    }
    return s;
}

}  // namespace

RegionalSettings make_regional_settings(int iTime, std::string_view sDate, std::string_view sTime,
                                        std::string_view s1159, std::string_view s2359) {
    // Each text replaces the default even when it is empty; the defaults are not put back.
    RegionalSettings rs;
    rs.iTime = iTime;
    rs.sDate = first_characters(sDate, 1);
    rs.sTime = first_characters(sTime, 1);
    rs.s1159 = first_characters(s1159, 4);
    rs.s2359 = first_characters(s2359, 4);
    return rs;
}

std::string_view month_name(int month) {
    // The views point at string literals, so they stay valid for the whole run and need no copy.
    return month >= 1 && month <= 12 ? kMonthNames[month - 1] : std::string_view();
}
std::string_view short_month_name(int month) {
    return month >= 1 && month <= 12 ? kShortMonthNames[month - 1] : std::string_view();
}
std::string_view day_name(int weekday) {
    return weekday >= 1 && weekday <= 7 ? kDayNames[weekday - 1] : std::string_view();
}
std::string_view short_day_name(int weekday) {
    return weekday >= 1 && weekday <= 7 ? kShortDayNames[weekday - 1] : std::string_view();
}

// The order is fixed as month, day, year; the settings supply only the separator. The zero date
// prints as " 00/00/0".
std::string format_date(CalDate d, const RegionalSettings& rs) {
    std::string s(" ");
    append_number(s, "%02d", d.month);
    s += rs.sDate;
    append_number(s, "%02d", d.day);
    s += rs.sDate;
    append_number(s, "%d", d.year);
    return s;
}

// The settings are not used. A month outside 1..12 leaves its name empty but keeps the blanks and
// the numbers.
std::string format_date_long(CalDate d, const RegionalSettings&) {
    std::string s(" ");
    s += month_name(d.month);
    s += ' ';
    append_number(s, "%d", d.day);
    s += ',';
    append_number(s, "%d", d.year);
    return s;
}

// The hour is padded to two places, so 2:05:09 PM starts with two blanks.
std::string format_time_seconds(ClockTime t, const RegionalSettings& rs) {
    return with_seconds(t, rs, "%2d");
}

std::string format_time(ClockTime t, const RegionalSettings& rs) {
    std::string s(" ");
    s += format_time_compact(t, rs);
    return s;
}

// Padding the hour keeps the digits aligned in a fixed-width font; on the 24-hour clock 9:05
// becomes " 9:05". The AM/PM text follows without a blank.
std::string format_time_compact(ClockTime t, const RegionalSettings& rs) {
    std::string s;
    append_hours_minutes(s, t, rs, "%2d");
    if (!twenty_four_hour(rs)) s += am_pm(t, rs);
    return s;
}

std::string format_clock_text(ClockTime t, const RegionalSettings& rs) {
    // The 24-hour clock pads with a zero, as in " 09:05:09 ", while the 12-hour clock does not
    // pad, so its text grows by one character from 9 to 10 o'clock.
    return with_seconds(t, rs, twenty_four_hour(rs) ? "%02d" : "%d");
}

}  // namespace varnola
