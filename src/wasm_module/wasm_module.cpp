#include "wasm_module/wasm_module.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <system_error>
#include <vector>

#include "base/json_fields.h"
#include "base/utf8.h"
#include "base/version.h"
#include "platform/file_replace.h"
#include "platform/paths.h"
#include "web/requests.h"

namespace zarv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view PACKAGES_PATH_KEY = "installedpackagespath";
constexpr const char* VERB_INSTALLED = "安装";
constexpr const char* VERB_UPDATED = "更新";
constexpr const char* RESTART_HINT = "，请重启模拟器一次后航向游标滚轮同步座舱";
// A package manifest is a few hundred bytes; anything far larger is not one.
constexpr std::uintmax_t MANIFEST_MAX_BYTES = 64 * 1024;
constexpr size_t SHOWN_VERSION_CHARS = 24;

struct Installation {
    const char* env;
    const char* folder[3];  // below the variable's folder
    const char* label;
};

constexpr Installation INSTALLATIONS[4] = {
    {"LOCALAPPDATA", {"Packages", "Microsoft.FlightSimulator_8wekyb3d8bbwe", "LocalCache"}, "MSFS 2020"},
    {"LOCALAPPDATA", {"Packages", "Microsoft.Limitless_8wekyb3d8bbwe", "LocalCache"}, "MSFS 2024"},
    {"APPDATA", {"Microsoft Flight Simulator", nullptr, nullptr}, "MSFS 2020"},
    {"APPDATA", {"Microsoft Flight Simulator 2024", nullptr, nullptr}, "MSFS 2024"},
};

bool folder_exists(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// The whole file, or nothing when it cannot be read.
std::optional<std::string> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool write_file(const fs::path& p, std::span<const std::uint8_t> bytes) {
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    if (ec) return false;
    return replace_file(p, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The packages folder UserCfg.opt names in `folder`, when it names one that exists.
std::optional<fs::path> configured_packages_folder(const fs::path& folder) {
    const std::optional<std::string> text = read_file(folder / "UserCfg.opt");
    if (!text || !is_valid_utf8(*text)) return std::nullopt;
    const std::optional<std::string> named = usercfg_packages_path(*text);
    if (!named) return std::nullopt;
    const fs::path p = path_from_utf8(*named);
    // A relative folder would be taken from this program's working directory, which is not where
    // the simulator keeps its packages.
    if (!p.is_absolute() || !folder_exists(p)) return std::nullopt;
    return p;
}

bool same_folder(const fs::path& a, const fs::path& b) {
    if (a.lexically_normal() == b.lexically_normal()) return true;
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

bool module_up_to_date(const fs::path& module_file) {
    const std::span<const std::uint8_t> embedded = mobiflight_package_file(MOBIFLIGHT_MODULE_FILE);
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(module_file, ec);
    if (ec || size != embedded.size()) return false;
    const std::optional<std::string> present = read_file(module_file);
    return present && present->size() == embedded.size() &&
           std::equal(embedded.begin(), embedded.end(), present->begin(),
                      [](std::uint8_t e, char p) { return e == static_cast<std::uint8_t>(p); });
}

// The package_version of a manifest.json, when it is readable, of a sensible size and names one.
std::optional<std::string> declared_version(std::string_view manifest) {
    if (manifest.size() > MANIFEST_MAX_BYTES || !is_valid_utf8(manifest)) return std::nullopt;
    return json_string_field(manifest, "package_version");
}

// The version of the package installed in `target` when its manifest declares one newer than the
// embedded package's: a release the user or MobiFlight's own tool put there after ours.
std::optional<std::string> newer_installed_version(const fs::path& target) {
    const std::span<const std::uint8_t> embedded = mobiflight_package_file("manifest.json");
    const std::optional<std::string> ours =
        declared_version(std::string_view(reinterpret_cast<const char*>(embedded.data()), embedded.size()));
    if (!ours) return std::nullopt;
    const std::optional<fs::path> p = package_file_path(target, "manifest.json");
    std::error_code ec;
    if (!p || fs::file_size(*p, ec) > MANIFEST_MAX_BYTES || ec) return std::nullopt;
    const std::optional<std::string> text = read_file(*p);
    std::optional<std::string> installed = text ? declared_version(*text) : std::nullopt;
    if (!installed || !version_newer(*installed, *ours)) return std::nullopt;
    return installed;
}

// Writes every package file below `target`; false at the first one that cannot be written, with
// what was written left in place.
bool write_package(const fs::path& target) {
    for (const char* name : MOBIFLIGHT_PACKAGE_FILES) {
        const std::optional<fs::path> p = package_file_path(target, name);
        if (!p || !write_file(*p, mobiflight_package_file(name))) return false;
    }
    return true;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += "、";
        out += texts[i];
    }
    return out;
}

}  // namespace

std::optional<std::string> usercfg_packages_path(std::string_view usercfg_text) {
    std::size_t start = 0;
    while (start < usercfg_text.size()) {
        std::size_t end = usercfg_text.find('\n', start);
        if (end == std::string_view::npos) end = usercfg_text.size();
        std::string_view line = usercfg_text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim_unicode(line);
        if (line.size() < PACKAGES_PATH_KEY.size()) continue;
        const bool key = std::equal(PACKAGES_PATH_KEY.begin(), PACKAGES_PATH_KEY.end(), line.begin(), [](char k, char c) {
            return k == ((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
        });
        if (!key) continue;
        const std::size_t open = line.find('"');
        if (open == std::string_view::npos) return std::nullopt;
        const std::size_t close = line.find('"', open + 1);
        if (close == std::string_view::npos) return std::nullopt;
        return std::string(line.substr(open + 1, close - open - 1));
    }
    return std::nullopt;
}

std::optional<fs::path> package_file_path(const fs::path& folder, std::string_view relative) {
    fs::path out = folder;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', start);
        const std::string_view part = relative.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (part.empty() || part == "." || part == ".." || part.find_first_of("\\:") != std::string_view::npos) {
            return std::nullopt;
        }
        out /= path_from_utf8(std::string(part));
        if (slash == std::string_view::npos) return out;
        start = slash + 1;
    }
}

std::string install_mobiflight_module() {
    if (mobiflight_package_file(MOBIFLIGHT_MODULE_FILE).empty()) return std::string();
    std::vector<fs::path> used;
    std::vector<std::string> done, kept;
    for (const Installation& inst : INSTALLATIONS) {
        fs::path folder = get_env_path(inst.env).value_or(fs::path());
        for (const char* part : inst.folder) {
            if (part != nullptr) folder /= part;
        }
        if (!folder_exists(folder)) continue;

        std::optional<fs::path> packages = configured_packages_folder(folder);
        if (!packages) {
            if (!folder_exists(folder / "Packages")) continue;
            packages = folder / "Packages";
        }
        if (std::any_of(used.begin(), used.end(), [&](const fs::path& u) { return same_folder(u, *packages); })) continue;
        used.push_back(*packages);

        const fs::path target = *packages / "Community" / MOBIFLIGHT_PACKAGE_FOLDER;
        const std::optional<fs::path> module_file = package_file_path(target, MOBIFLIGHT_MODULE_FILE);
        if (!module_file || module_up_to_date(*module_file)) continue;
        if (const std::optional<std::string> newer = newer_installed_version(target)) {
            kept.push_back(std::string(inst.label) + " 桥模块已是较新版本 " +
                           shown_outside_text(*newer, SHOWN_VERSION_CHARS) + "，未覆盖");
            continue;
        }
        std::error_code ec;
        const bool present = fs::exists(*module_file, ec);
        if (!write_package(target)) continue;
        done.push_back(std::string(inst.label) + " 桥模块已" + (present ? VERB_UPDATED : VERB_INSTALLED));
    }
    std::string message = done.empty() ? std::string() : joined(done) + RESTART_HINT;
    if (!kept.empty()) message += (message.empty() ? "" : "；") + joined(kept);
    return message;
}

}  // namespace zarv
