/*
 * Converts between calendar fields and a count of seconds, and picks the clock the program reads.
 * The seconds count local wall time as if it had no zone or daylight saving, so moving a moment is
 * plain addition. An offset clock keeps its start in that form, adds the elapsed monotonic seconds
 * and converts back on each reading, while the system clock takes its fields from localtime_r.
 */
#include "clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace varnola {
namespace {

// Days from 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's algorithm).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so a leap day falls at the end of its year; January and
    // February belong to the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

LocalMoment from_epoch(int64_t secs) {
    // Rounds down for negative seconds, so the remainder stays in 0..86399: -1 gives day -1 and
    // remainder 86399, which is 23:59:59 on 1969-12-31.
    int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    int64_t rem = secs - days * 86400;
    int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    LocalMoment m;
    m.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    m.year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m.month <= 2));
    m.hour = static_cast<int>(rem / 3600);
    m.minute = static_cast<int>(rem / 60 % 60);
    m.second = static_cast<int>(rem % 60);
    // 1970-01-01 was a Thursday (5 with 1 = Sunday).
    m.weekday = static_cast<int>(((days % 7) + 7 + 4) % 7) + 1;
    return m;
}

int64_t to_epoch(const LocalMoment& m) {
    return days_from_civil(m.year, static_cast<unsigned>(m.month), static_cast<unsigned>(m.day)) *
               86400 +
           m.hour * 3600 + m.minute * 60 + m.second;
}

int64_t monotonic_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec;
}

Clock* g_override = nullptr;

}  // namespace

bool parse_iso_moment(const std::string& text, LocalMoment& out) {
    int y, mo, d, h, mi, s;
    char sep;
    char tail;
    // Seven conversions mean the text ended after the seconds; a further character would fill tail
    // and make eight.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%c", &y, &mo, &d, &sep, &h, &mi, &s,
                    &tail) != 7)
        return false;
    if (sep != 'T' && sep != ' ') return false;
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1]) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap) return false;
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return false;
    LocalMoment m;
    m.year = y;
    m.month = mo;
    m.day = d;
    m.hour = h;
    m.minute = mi;
    m.second = s;
    // The trip through seconds fills in the weekday, which the text does not give.
    out = from_epoch(to_epoch(m));
    return true;
}

OffsetClock::OffsetClock(const LocalMoment& start, bool advancing)
    : start_epoch_(to_epoch(start)), started_at_(monotonic_seconds()), advancing_(advancing) {}

LocalMoment OffsetClock::now() const {
    int64_t elapsed = advancing_ ? monotonic_seconds() - started_at_ : 0;
    return from_epoch(start_epoch_ + elapsed);
}

void OffsetClock::advance(int64_t seconds) { start_epoch_ += seconds; }

void OffsetClock::set(const LocalMoment& moment) {
    // Both are reset together: with the old start kept, the time elapsed before this call would be
    // added to the new moment.
    start_epoch_ = to_epoch(moment);
    started_at_ = monotonic_seconds();
}

LocalMoment SystemClock::now() const {
    time_t t = time(nullptr);
    struct tm tm {};
    localtime_r(&t, &tm);
    LocalMoment m;
    m.year = tm.tm_year + 1900;
    m.month = tm.tm_mon + 1;
    m.day = tm.tm_mday;
    m.hour = tm.tm_hour;
    m.minute = tm.tm_min;
    // A leap second can be reported as 60, outside the range of LocalMoment.
    m.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
    m.weekday = tm.tm_wday + 1;
    return m;
}

Clock& program_clock() {
    // Checked on every call, ahead of the default, which is built once at the first call without
    // an override; VARNOLA_NOW is read only then.
    if (g_override) return *g_override;
    static std::unique_ptr<Clock> clock = [] {
        std::unique_ptr<Clock> c;
        if (const char* env = std::getenv("VARNOLA_NOW")) {
            LocalMoment m;
            if (parse_iso_moment(env, m)) c = std::make_unique<OffsetClock>(m, true);
            else std::fprintf(stderr, "varnola: VARNOLA_NOW=%s is not YYYY-MM-DDTHH:MM:SS; using the system clock\n", env);
        }
        if (!c) c = std::make_unique<SystemClock>();
        return c;
    }();
    return *clock;
}

// Keeps the bare pointer without owning it, so the clock must outlive its use here.
void set_program_clock(Clock* clock) { g_override = clock; }

}  // namespace varnola
