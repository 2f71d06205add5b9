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

// Where this build looks for the manifest unless ZARV_UPDATE_URL names another address: the
// build setting ZARV_UPDATE_MANIFEST_URL; empty when the build has no update service.
const char* builtin_manifest_url();

// Reads a manifest body (bytes as fetched); the error text is ready for the user.
std::variant<Manifest, std::string> read_manifest(std::string_view body);

// ZARV_UPDATE_URL verbatim when set, else the built-in address with "?t=" and the Unix time,
// so that no cache answers with an old manifest; nothing when there is neither.
std::optional<std::string> manifest_url(const std::optional<std::string>& override_url, std::string_view builtin,
                                        std::int64_t unix_seconds);

}  // namespace zarv
