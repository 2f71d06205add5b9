#include "update/manifest.h"

#include <string>

#include "base/json_fields.h"
#include "base/numbers.h"
#include "base/utf8.h"
#include "web/requests.h"

namespace zarv {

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
        if (std::optional<size_t> pos = json_value_start(body, "size")) {
            size_t end = *pos;
            while (end < body.size() && body[end] >= '0' && body[end] <= '9') ++end;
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
