#pragma once
// What the iCalendar export and import share: our UIDs, Resource URNs and the date forms.

#include <cstdint>
#include <string>

#include "dates/cal_types.h"

namespace varnola::ical_detail {

// "GROUP.YYYYMMDDTHHMMSS@varnola".
std::string make_uid(uint32_t group, CalDate created_on, ClockTime created_at);
// The group of one of our UIDs, and whether it names the calendar created at that moment.
bool parse_uid(const std::string& uid, uint32_t* group, CalDate* created_on, ClockTime* created_at);

// "urn:x-varnola:resource:80000001".
std::string resource_urn(uint32_t id);
bool parse_resource_urn(const std::string& urn, uint32_t* id);

// "YYYYMMDD".
std::string date_digits(CalDate d);
bool parse_date_digits(const std::string& s, CalDate* d);

}  // namespace varnola::ical_detail
