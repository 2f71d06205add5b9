#include "main/settings.h"

#include <optional>
#include <vector>

#include "base/numbers.h"
#include "base/utf8.h"
#include "platform/file_read.h"
#include "platform/file_replace.h"
#include "platform/paths.h"

namespace zarv {
namespace {

// Lines split at line feeds, a carriage return before the feed dropped, each trimmed.
std::vector<std::string_view> trimmed_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(trim_unicode(line));
        if (last) break;
        start = end + 1;
    }
    return lines;
}

bool any_line_equals(const std::vector<std::string_view>& lines, std::string_view wanted) {
    for (std::string_view line : lines) {
        if (line == wanted) return true;
    }
    return false;
}

}  // namespace

bool write_whole_file(const std::string& path, std::string_view text) {
    return replace_file(path_from_utf8(path), text);
}

std::string path_beside_executable(const char* name) {
    const std::string dir = executable_dir();
    if (dir.empty()) return name;
    return dir + "/" + name;
}

std::string settings_path() { return path_beside_executable("settings.ini"); }

Settings parse_settings(std::string_view text) {
    // Editors that save "UTF-8 with BOM" put U+FEFF before the first line.
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    if (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
    const std::vector<std::string_view> lines = trimmed_lines(text);
    Settings s;
    constexpr std::string_view engine_key = "engine_mode=";
    for (std::string_view line : lines) {
        if (line.substr(0, engine_key.size()) != engine_key) continue;
        const auto v = parse_unsigned_decimal(line.substr(engine_key.size()));
        s.engine_mode = (v && *v < 3) ? static_cast<uint8_t>(*v) : 0;
        break;  // the first such line decides
    }
    s.nav_hsi = !any_line_equals(lines, "nav_hsi=0");
    s.preview = !any_line_equals(lines, "preview=0");
    s.fullscreen = any_line_equals(lines, "fullscreen=1");
    s.topmost = any_line_equals(lines, "topmost=1");
    return s;
}

std::string format_settings(uint8_t fullscreen, uint8_t topmost, uint8_t engine_mode,
                            uint8_t nav_hsi, uint8_t preview) {
    return "fullscreen=" + std::to_string(fullscreen) + "\ntopmost=" + std::to_string(topmost) +
           "\nengine_mode=" + std::to_string(engine_mode) + "\nnav_hsi=" +
           std::to_string(nav_hsi) + "\npreview=" + std::to_string(preview) + "\n";
}

Settings load_settings_from(const std::string& path) {
    const std::optional<std::string> text = read_regular_file(path_from_utf8(path));
    if (!text || !is_valid_utf8(*text)) return Settings{};
    return parse_settings(*text);
}

Settings load_settings() { return load_settings_from(settings_path()); }

bool save_settings_to(const std::string& path, const Settings& s) {
    // A folder, pipe or device in the file's place is the user's, not ours to replace.
    if (file_kind(path_from_utf8(path)) == FileKind::other) return false;
    return write_whole_file(path, format_settings(s.fullscreen, s.topmost, s.engine_mode,
                                                  s.nav_hsi, s.preview));
}

}  // namespace zarv
