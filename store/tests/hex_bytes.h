/*
 * Converts between readable hex text and bytes for test comparisons. hex_bytes throws
 * std::invalid_argument on a character that is not a hex digit, and what to_hex writes, lower case
 * without blanks, parses back to the same bytes.
 */
#pragma once
// Golden bytes written out by hand in the tests: hex digits, blanks ignored, and "z<N>" for
// N zero bytes written "z(N)".

#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace varnola::testing {

inline std::vector<uint8_t> hex_bytes(std::string_view text) {
    std::vector<uint8_t> out;
    size_t i = 0;
    auto nibble = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw std::invalid_argument("bad hex digit");
    };
    while (i < text.size()) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == 'z') {
            const size_t close = text.find(')', i);
            if (i + 1 >= text.size() || text[i + 1] != '(' || close == std::string_view::npos)
                throw std::invalid_argument("bad zero run");
            // For "z(3)" at position 0, close is 3, so one character, "3", is taken from position
            // 2; three zeros are appended and parsing resumes at 4.
            out.insert(out.end(), std::stoul(std::string(text.substr(i + 2, close - i - 2))), 0);
            i = close + 1;
        } else {
            // The two digits must be adjacent: "4f" gives 4 * 16 + 15 = 79, while "4 f" throws on
            // the blank.
            out.push_back(static_cast<uint8_t>(nibble(c) * 16 + nibble(text[i + 1])));
            i += 2;
        }
    }
    return out;
}

template <typename Bytes>
std::string to_hex(const Bytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

}  // namespace varnola::testing
