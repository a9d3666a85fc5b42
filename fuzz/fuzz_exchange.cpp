// Any bytes as an import line or as an iCalendar file: no crash, and whatever comes out is a
// record the calendar can hold (valid dates, a stop not before the start, a description of
// at most 99 bytes of UTF-8, a known kind and repeat kind).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dates/caldate.h"
#include "exchange/ical_exchange.h"
#include "exchange/text_fields.h"
#include "exchange/text_import.h"

using namespace varnola;

namespace {

void check(const TaskRecord& r) {
    if (r.description.size() > 99 || !valid_utf8(r.description)) std::abort();
    if (!is_valid_date(r.start_date) || !is_valid_date(r.stop_date)) std::abort();
    if (julian_day(r.stop_date) < julian_day(r.start_date)) std::abort();
    if (!is_known_kind(r.kind)) std::abort();
    if (r.repeats() &&
        (r.repeat_kind > 3 || !is_valid_date(r.repeat_first) || !is_valid_date(r.repeat_last)))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);

    ImportSettings s;
    s.fields = data[0] & 0x7F;
    s.type_mode = 1 + data[1] % 5;
    s.delimiter = ",;\t "[(data[1] >> 3) & 3];
    ImportEnv env;
    env.base.kind = TaskRecord::kKindSchedule;
    env.base.start_date = env.base.stop_date = CalDate{1, 1, 1993};
    env.find_resource = [](const std::string& n) { return n == "Room1" ? 0x81000002u : 0u; };
    const ParsedLine p = parse_import_line(text, s, env, true);
    if (p.problem == LineProblem::None && s.type_mode != kTypePrompt) check(p.record);

    if (data[1] & 0x80) {
        TaskRecord base = env.base;
        IcalCalendar cal;
        ExchangeReport report;
        for (const IcalActivity& a :
             parse_ical_text(text, base, 0x40000005, 'B', cal, {}, report)) {
            check(a.record);
            if (a.resources.empty()) std::abort();
        }
    }
    return 0;
}
