#include "print/print_layouts.h"

// Which print types have a layout, and the layout of each.

namespace varnola {

bool print_type_available(PrintType t) { return t == PrintType::Month; }

LayoutResult run_print_layout(PrintTarget& target, const PrintSettings& s, const PrintContext& c) {
    if (s.type == PrintType::Month) return print_month_layout(target, s, c);
    return {};
}

}  // namespace varnola
