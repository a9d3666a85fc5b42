/*
 * Turns field numbers into names and list entries and back, picks the delimiter character for a
 * kind, fills message texts and checks UTF-8. field_list_entry and field_of_list_entry are a pair:
 * the first puts the number last and the second reads it back from there, so the name's wording
 * and length don't matter. No state is kept between calls.
 */
#include "exchange/text_fields.h"

#include "platform/string_table.h"

namespace varnola {

std::string field_name(int field) {
    // Indexed by field number, so the order must follow TextField. The string numbers skip 827, so
    // 820 + field would be wrong from field 7 on.
    static constexpr int kStrings[kTextFieldCount] = {820, 821, 822, 823, 824, 825, 826, 828, 829};
    if (field < 0 || field >= kTextFieldCount) return {};
    return load_string(kStrings[field]);
}

std::string field_list_entry(int field) {
    std::string name = field_name(field);
    if (name.empty()) return name;
    // Padded so the numbers line up in the lists' fixed columns.
    if (name.size() < 16) name.append(16 - name.size(), ' ');
    return name + " " + std::to_string(field);
}

int field_of_list_entry(std::string_view entry) {
    size_t end = entry.size();
    while (end > 0 && entry[end - 1] == ' ') --end;
    size_t begin = end;
    while (begin > 0 && entry[begin - 1] >= '0' && entry[begin - 1] <= '9') --begin;
    // At most two digits are taken, which keeps n small: "Description     0" gives 0, "Description
    // 10" gives -1.
    if (begin == end || end - begin > 2) return -1;
    int n = 0;
    for (size_t i = begin; i < end; ++i) n = n * 10 + (entry[i] - '0');
    return n < kTextFieldCount ? n : -1;
}

bool delimiter_of(int kind, std::string_view other, char* out) {
    switch (kind) {
        case kDelimiterComma:
            *out = ',';
            return true;
        case kDelimiterTab:
            *out = '\t';
            return true;
        case kDelimiterSpace:
            *out = ' ';
            return true;
        case kDelimiterOther:
            if (other.size() != 1) return false;
            if (static_cast<unsigned char>(other[0]) < 0x20 ||
                static_cast<unsigned char>(other[0]) > 0x7E)
                return false;
            *out = other[0];
            return true;
        default:
            return false;
    }
}

std::string fill_text(std::string_view format, std::initializer_list<std::string> args) {
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() &&
            (format[i + 1] == 's' || format[i + 1] == 'd')) {
            // A conversion with no argument left vanishes. Inserted text is not scanned again, so
            // a "%s" inside a file name stays as it is.
            if (next != args.end()) out += *next++;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

bool valid_utf8(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        int len;
        uint32_t cp;
        // C0 and C1 could only start overlong forms and are refused, so two-byte values need no
        // range test below.
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (int k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC builds up as 0x2, 0x82, 0x20AC.
            cp = cp << 6 | (c & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

}  // namespace varnola
