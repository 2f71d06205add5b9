#pragma once
// The install worker: download with progress, digest check, unpacking and the updater script
// that swaps the executable once this process has ended.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/update_io.h"
#include "update/update_state.h"

namespace zarv {

inline constexpr const char* UPDATE_WORK_DIR_NAME = "zarv-gauges-update";
inline constexpr const char* UPDATE_ZIP_NAME = "update.zip";
inline constexpr const char* UPDATE_PKG_DIR_NAME = "pkg";
inline constexpr const char* UPDATE_EXE_NAME = "ZarvGauges.exe";
inline constexpr const char* UPDATER_SCRIPT_NAME = "zarv-update.ps1";
// The package's digest is taken from the file in pieces of this size.
inline constexpr std::size_t FILE_DIGEST_CHUNK = 64 * 1024;

// The script the updater start runs with -New, -Target and -ProcId; its values come in as
// parameters, never as text pasted into the script.
extern const std::string_view UPDATER_SCRIPT;

// The install thread's body (started by the main loop, never joined).
void install_worker(Manifest manifest, std::shared_ptr<UpdateShared> shared);
void install_worker(Manifest manifest, std::shared_ptr<UpdateShared> shared, UpdateIo io);

// Does the install; nothing on success, else the error text for the user.
std::optional<std::string> download_and_install(const Manifest& manifest, UpdateShared& shared, const UpdateIo& io);

// The package address with a cache-busting "t=" parameter.
std::string package_download_url(const std::string& url, std::int64_t unix_seconds);

// The size announced by the last Content-Length among response headers (0 when none reads).
std::uint64_t content_length_from_headers(std::string_view headers);

// Only http and https addresses reach curl and PowerShell, so neither a manifest nor
// ZARV_UPDATE_URL can smuggle an option or another scheme into the command line.
bool is_web_address(std::string_view url);
// The error of an address that is not one: "更新地址无效: " and the address.
std::string bad_address_text(std::string_view url);

// Names of the entries in a zip's central directory, or nothing when none can be read.
std::optional<std::vector<std::string>> zip_entry_names(std::string_view zip);
// The same for a zip file, of which only the directory and what follows it are read.
std::optional<std::vector<std::string>> zip_entry_names_in_file(const std::filesystem::path& path);
// A real package's directory takes some kilobytes; one said to take more than this, with what
// follows it, is not read at all.
inline constexpr std::uint64_t ZIP_DIRECTORY_LIMIT_BYTES = std::uint64_t(4) << 20;
struct ZipDirectory {
    std::optional<std::vector<std::string>> names;
    bool too_large = false;  // the directory was refused unread
};
ZipDirectory read_zip_directory(const std::filesystem::path& path);

// A file's SHA-256 as 64 lower-case hexadecimal characters, or the error text of a failed read.
struct FileDigest {
    std::optional<std::string> hex;
    std::string error;
};
FileDigest file_sha256_hex(const std::filesystem::path& path);
// False for names that could land outside the folder they are unpacked into (absolute, drive
// or stream names, "..").
bool zip_entry_name_is_safe(std::string_view name);

}  // namespace zarv
