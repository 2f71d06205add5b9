#pragma once
// The update manifest: a small JSON document read by key search.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "update/update_state.h"

namespace zarv {

// Where the manifest lives unless ZARV_UPDATE_URL names another address. No update server of ours
// is published yet: the host is a reserved name nobody can own, so no stranger can answer.
inline constexpr const char* BUILTIN_MANIFEST_URL = "https://updates.zarv-gauges.invalid/zarv-gauges-version.json";

// Reads a manifest body (bytes as fetched); the error text is ready for the user.
std::variant<Manifest, std::string> read_manifest(std::string_view body);

// ZARV_UPDATE_URL verbatim when set, else the built-in address with "?t=" and the Unix time,
// so that no cache answers with an old manifest.
std::string manifest_url(const std::optional<std::string>& override_url, std::int64_t unix_seconds);

}  // namespace zarv
