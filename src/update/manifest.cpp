#include "update/manifest.h"

#include <algorithm>
#include <string>

#include "base/numbers.h"
#include "base/utf8.h"
#include "web/requests.h"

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

// Position just after the colon that follows the first quoted key, white space skipped both
// sides of the colon.
std::optional<size_t> value_start(std::string_view text, std::string_view key) {
    // The quotes are part of the search, so "size" is not found inside "filesize".
    const std::string quoted = "\"" + std::string(key) + "\"";
    size_t at = text.find(quoted);
    if (at == std::string_view::npos) return std::nullopt;
    size_t pos = at + quoted.size();
    skip_space(text, pos);
    if (pos >= text.size() || text[pos] != ':') return std::nullopt;
    ++pos;
    skip_space(text, pos);
    // May equal the length of the text when nothing follows the colon, so callers check it before
    // reading.
    return pos;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::string> json_string_field(std::string_view text, std::string_view key) {
    std::optional<size_t> start = value_start(text, key);
    // A value that is not quoted gives nothing here; read_manifest counts on that to tell a bare
    // number from a string.
    if (!start || *start + 1 >= text.size() || text[*start] != '"') return std::nullopt;
    std::string out;
    for (size_t pos = *start + 1; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') return out;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // Steps onto the escaped character, so that an escaped quote does not end the string.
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

// Compares numbers from left to right, so "1.10" beats "1.9". Missing parts count as 0, which
// makes "1.2" and "1.2.0" equal.
bool version_newer(std::string_view candidate, std::string_view current) {
    const std::vector<std::uint64_t> a = parse_version(candidate), b = parse_version(current);
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        std::uint64_t x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

std::variant<Manifest, std::string> read_manifest(std::string_view body) {
    for (size_t pos = 0; pos < body.size();) {
        size_t at = pos;
        if (!decode_utf8_at(body, pos)) return "清单非 UTF-8: invalid UTF-8 sequence at byte " + std::to_string(at);
    }
    std::optional<std::string> version = json_string_field(body, "version");
    std::optional<std::string> url = json_string_field(body, "url");
    std::optional<std::string> sha = json_string_field(body, "sha256");
    if (!version || !url || !sha) return "清单解析失败: " + first_chars(trim_unicode(body), 120);
    Manifest m;
    m.version = *version;
    m.url = *url;
    m.notes = json_string_field(body, "notes").value_or("");
    for (char c : *sha) m.sha256.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    std::optional<std::uint64_t> size;
    if (std::optional<std::string> text = json_string_field(body, "size")) size = parse_unsigned_decimal(*text);
    if (!size) {
        if (std::optional<size_t> pos = value_start(body, "size")) {
            size_t end = *pos;
            while (end < body.size() && is_digit(body[end])) ++end;
            size = parse_unsigned_decimal(body.substr(*pos, end - *pos));
        }
    }
    m.size = size.value_or(0);
    return m;
}

std::optional<std::string> manifest_url(const std::optional<std::string>& override_url, std::string_view builtin,
                                        std::int64_t unix_seconds) {
    if (override_url) return *override_url;
    if (builtin.empty()) return std::nullopt;
    return std::string(builtin) + "?t=" + std::to_string(unix_seconds);
}

}  // namespace zarv
