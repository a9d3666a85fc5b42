#include "print/print_layouts.h"

// Which print types have a layout, and the layout of each.

namespace varnola {

bool print_type_available(PrintType t) { return int(t) >= 0 && int(t) <= 5; }

LayoutResult run_print_layout(PrintTarget& target, const PrintSettings& s, const PrintContext& c) {
    switch (s.type) {
        case PrintType::Week:
            return print_week_layout(target, s, c);
        case PrintType::Month:
            return print_month_layout(target, s, c);
        case PrintType::Year:
            return print_year_layout(target, s, c);
        case PrintType::TriFold:
            return print_trifold_layout(target, s, c);
        case PrintType::Chart:
            return print_chart_layout(target, s, c);
        case PrintType::MultipleResource:
            return print_resource_layout(target, s, c);
    }
    return {};
}

}  // namespace varnola
