#include "base/version.h"

#include <algorithm>
#include <string>

#include "base/numbers.h"
#include "base/utf8.h"

namespace zarv {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::vector<std::uint64_t> parse_version(std::string_view text) {
    std::string_view rest = trim_unicode(text);
    while (!rest.empty() && rest.front() == 'v') rest.remove_prefix(1);
    std::vector<std::uint64_t> parts;
    while (true) {
        size_t dot = rest.find('.');
        std::string_view piece = rest.substr(0, dot);
        size_t run = 0;
        while (run < piece.size() && is_digit(piece[run])) ++run;
        parts.push_back(parse_unsigned_decimal(piece.substr(0, run)).value_or(0));
        if (run < piece.size() && piece[run] == '-') {
            std::string digits;
            for (char c : piece.substr(run + 1))
                if (is_digit(c)) digits.push_back(c);
            parts.push_back(parse_unsigned_decimal(digits).value_or(0));
        }
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    return parts;
}

bool version_newer(std::string_view candidate, std::string_view current) {
    const std::vector<std::uint64_t> a = parse_version(candidate), b = parse_version(current);
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        std::uint64_t x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

}  // namespace zarv
