#include "base/json_fields.h"

#include "base/utf8.h"

namespace zarv {
namespace {

// Skips Unicode white space from pos; stops at anything else, including bytes that do not decode.
void skip_space(std::string_view text, size_t& pos) {
    while (pos < text.size()) {
        size_t next = pos;
        std::optional<char32_t> c = decode_utf8_at(text, next);
        if (!c || !is_unicode_space(*c)) return;
        pos = next;
    }
}

}  // namespace

std::optional<size_t> json_value_start(std::string_view text, std::string_view key) {
    const std::string quoted = "\"" + std::string(key) + "\"";
    size_t at = text.find(quoted);
    if (at == std::string_view::npos) return std::nullopt;
    size_t pos = at + quoted.size();
    skip_space(text, pos);
    if (pos >= text.size() || text[pos] != ':') return std::nullopt;
    ++pos;
    skip_space(text, pos);
    return pos;
}

std::optional<std::string> json_string_field(std::string_view text, std::string_view key) {
    std::optional<size_t> start = json_value_start(text, key);
    if (!start || *start + 1 >= text.size() || text[*start] != '"') return std::nullopt;
    std::string out;
    for (size_t pos = *start + 1; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') return out;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++pos >= text.size()) return std::nullopt;
        switch (text[pos]) {
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            default:
                out.push_back(text[pos]);
                break;
        }
    }
    return std::nullopt;  // no closing quote
}

std::optional<bool> json_bool_field(std::string_view text, std::string_view key) {
    const std::optional<size_t> start = json_value_start(text, key);
    if (!start) return std::nullopt;
    const std::string_view rest = text.substr(*start);
    if (rest.starts_with("true")) return true;
    if (rest.starts_with("false")) return false;
    return std::nullopt;
}

}  // namespace zarv
