#pragma once
// The update manifest: a small JSON document read by key search, and version comparison.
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

// The string value of the first occurrence of "key" anywhere in the text (no JSON structure is
// parsed); \n, \r and \t are decoded, any other escaped character stands for itself.
std::optional<std::string> json_string_field(std::string_view text, std::string_view key);

// "v1.2.3-beta4" -> 1, 2, 3, 4; see the tests for the corners.
std::vector<std::uint64_t> parse_version(std::string_view text);
// True only when `candidate` is a strictly greater version than `current`.
bool version_newer(std::string_view candidate, std::string_view current);

// Reads a manifest body (bytes as fetched); the error text is ready for the user.
std::variant<Manifest, std::string> read_manifest(std::string_view body);

// ZARV_UPDATE_URL verbatim when set, else the built-in address with "?t=" and the Unix time,
// so that no cache answers with an old manifest; nothing when there is neither.
std::optional<std::string> manifest_url(const std::optional<std::string>& override_url, std::string_view builtin,
                                        std::int64_t unix_seconds);

}  // namespace zarv
