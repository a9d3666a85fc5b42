#pragma once
// Names of months and days, and the text forms of dates and times in the regional settings.

#include <string>
#include <string_view>

#include "dates/cal_types.h"

namespace varnola {

// The five regional values read from the "intl" section of WIN.INI, with their defaults.
struct RegionalSettings {
    int iTime = 0;             // 1 = 24-hour clock; any other value = 12-hour clock
    std::string sDate = "/";   // date separator, at most one character
    std::string sTime = ":";   // time separator, at most one character
    std::string s1159 = "AM";  // after times before noon, at most four characters
    std::string s2359 = "PM";  // after times from noon on, at most four characters
    friend bool operator==(const RegionalSettings&, const RegionalSettings&) = default;
};

// Builds the settings from the profile's texts, keeping one character of each separator and
// four of each AM/PM text (characters, not bytes: a UTF-8 sequence is never split).
RegionalSettings make_regional_settings(int iTime, std::string_view sDate, std::string_view sTime,
                                        std::string_view s1159, std::string_view s2359);

// "January".."December" for 1..12; "Jan".."Dec"; "" outside 1..12.
std::string_view month_name(int month);
std::string_view short_month_name(int month);
// "Sunday".."Saturday" for weekday numbers 1..7; "Sun".."Sat" with "Thur"; "" outside 1..7.
std::string_view day_name(int weekday);
std::string_view short_day_name(int weekday);

// " 01/05/1993": month, day, year in digits, after one blank.
std::string format_date(CalDate d, const RegionalSettings& rs);
// " January 5,1993" (no blank after the comma).
std::string format_date_long(CalDate d, const RegionalSettings& rs);
// " 14:05:09 " or " 2:05:09 PM ": with seconds and a trailing blank.
std::string format_time_seconds(ClockTime t, const RegionalSettings& rs);
// " 14:05" or "  2:05PM": without seconds, after one blank.
std::string format_time(ClockTime t, const RegionalSettings& rs);
// "14:05" or " 2:05PM": as format_time without the leading blank.
std::string format_time_compact(ClockTime t, const RegionalSettings& rs);
// The running clock of the status line: " 14:05:09 " or " 2:05:09 PM " (hour not padded).
std::string format_clock_text(ClockTime t, const RegionalSettings& rs);

}  // namespace varnola
