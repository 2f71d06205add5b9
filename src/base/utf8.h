#pragma once
// Small UTF-8 helpers for text that comes from outside (files, the environment).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarv {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Decodes one code point starting at text[pos]; returns it and advances pos, or nothing
// (pos unchanged) when the bytes there are not well-formed.
std::optional<char32_t> decode_utf8_at(std::string_view text, size_t& pos);

// Appends the code point's UTF-8 bytes (expects a scalar value).
void append_utf8(std::string& out, char32_t c);

// Unicode White_Space property.
bool is_unicode_space(char32_t c);

// The text without leading and trailing Unicode white space. Expects valid UTF-8.
std::string_view trim_unicode(std::string_view text);

}  // namespace zarv
