#pragma once
// The MobiFlight event-module package, carried by the program and written into the Community
// folder of every MSFS installation of the current user where it is missing or out of date. The
// heading-bug commands of the MSFS link only work once the simulator has loaded it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zarv {

inline constexpr const char* MOBIFLIGHT_PACKAGE_FOLDER = "mobiflight-event-module";
inline constexpr const char* MOBIFLIGHT_MODULE_FILE = "modules/MobiFlightWasmModule.wasm";
// The package's files below its folder, in the order they are written; "/" separates folders.
inline constexpr const char* MOBIFLIGHT_PACKAGE_FILES[6] = {
    "manifest.json",
    "layout.json",
    MOBIFLIGHT_MODULE_FILE,
    "modules/events.user.txt.inactive",
    "ContentInfo/mobiflight-event-module/Thumbnail.jpg",
    "LICENSE-MobiFlight.txt",
};

// A file of the package this build carries, by its name above; empty when the build carries no
// package (the package is an outside party's and is given to a release build, see the README).
// Defined by sources the build generates.
std::span<const std::uint8_t> mobiflight_package_file(std::string_view relative);

// The quoted text of the first line of a UserCfg.opt that starts with the packages-path key (any
// letter case, after trimming); nothing when no line does or that line lacks its two quotes.
std::optional<std::string> usercfg_packages_path(std::string_view usercfg_text);

// `relative` ("a/b/c") below `folder`, or nothing when the name could leave the folder (empty,
// absolute, a drive, "." or "..", an empty or back-slashed part).
std::optional<std::filesystem::path> package_file_path(const std::filesystem::path& folder,
                                                       std::string_view relative);

// Installs or updates the package for each installation found through LOCALAPPDATA and APPDATA;
// an installed package whose manifest.json declares a newer package_version than ours is left
// alone, so a later MobiFlight release is never downgraded. Returns the user's message naming
// what was written and what was left for being newer, empty when neither. Never fails. A build
// without a package writes nothing: no stand-in may ever replace a user's module.
std::string install_mobiflight_module();

}  // namespace zarv
