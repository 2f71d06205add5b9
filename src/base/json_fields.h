#pragma once
// Values read out of small JSON documents (an update manifest, a package's manifest.json) by
// searching for the quoted key; no JSON structure is parsed.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zarv {

// Position just after the colon that follows the first quoted key, white space skipped on both
// sides of the colon; nothing when the first occurrence of the key has no colon after it.
std::optional<size_t> json_value_start(std::string_view text, std::string_view key);

// The string value of the first occurrence of "key" anywhere in the text; \n, \r and \t are
// decoded, any other escaped character stands for itself.
std::optional<std::string> json_string_field(std::string_view text, std::string_view key);

// The value of the first "key" in the text: true or false when a colon and that word follow it,
// nothing otherwise; only the first occurrence of the quoted key counts.
std::optional<bool> json_bool_field(std::string_view text, std::string_view key);

}  // namespace zarv
