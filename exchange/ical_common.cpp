/*
 * Writes and reads back the text forms that tie iCalendar data to this calendar: UIDs, Resource
 * URNs and eight-digit dates. Each parser returns false on text that does not fit and sets its
 * outputs only on success, so a caller's values survive a failed parse.
 */
#include "exchange/ical_common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dates/caldate.h"

namespace varnola::ical_detail {

std::string make_uid(uint32_t group, CalDate d, ClockTime t) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%u.%04d%02d%02dT%02d%02d%02d@varnola", group, int(d.year),
                  d.month, d.day, t.hour, t.minute, t.seconds);
    return buf;
}

bool parse_uid(const std::string& uid, uint32_t* group, CalDate* d, ClockTime* t) {
    unsigned g = 0;
    int y = 0, mo = 0, da = 0, h = 0, mi = 0, s = 0, used = 0;
    // The seventh number can be read even if "@varnola" does not follow. used then stays 0,
    // because %n is reached only after the literal matches, and the length test rejects the text,
    // as it does trailing characters.
    if (std::sscanf(uid.c_str(), "%10u.%4d%2d%2dT%2d%2d%2d@varnola%n", &g, &y, &mo, &da, &h, &mi,
                    &s, &used) != 7 ||
        size_t(used) != uid.size())
        return false;
    if (!is_valid_date(da, mo, y) || h > 23 || mi > 59 || s > 59) return false;
    *group = g;
    *d = CalDate{uint8_t(da), uint8_t(mo), int16_t(y)};
    *t = ClockTime{uint8_t(s), uint8_t(mi), uint8_t(h), 0};
    return true;
}

std::string resource_urn(uint32_t id) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "urn:x-varnola:resource:%08X", id);
    return buf;
}

bool parse_resource_urn(const std::string& urn, uint32_t* id) {
    static constexpr char kPrefix[] = "urn:x-varnola:resource:";
    constexpr size_t n = sizeof kPrefix - 1;
    // Exactly eight hex digits are required, so the shifts below fill 32 bits and cannot overflow.
    if (urn.size() != n + 8 || urn.compare(0, n, kPrefix) != 0) return false;
    uint32_t v = 0;
    for (size_t i = n; i < urn.size(); ++i) {
        const char c = urn[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
        if (digit < 0) return false;
        v = v << 4 | uint32_t(digit);
    }
    *id = v;
    return true;
}

std::string date_digits(CalDate d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", int(d.year), d.month, d.day);
    return buf;
}

bool parse_date_digits(const std::string& s, CalDate* d) {
    if (s.size() != 8) return false;
    // Checked first because atoi would accept a sign or leading space and stop quietly at a
    // letter.
    for (char c : s)
        if (c < '0' || c > '9') return false;
    const int y = std::atoi(s.substr(0, 4).c_str()), m = std::atoi(s.substr(4, 2).c_str()),
              day = std::atoi(s.substr(6, 2).c_str());
    if (!is_valid_date(day, m, y)) return false;
    *d = CalDate{uint8_t(day), uint8_t(m), int16_t(y)};
    return true;
}

}  // namespace varnola::ical_detail
