#pragma once
// Version texts ("v1.2.3-beta4") and their order, for the program's updates and for the event
// module's package.
#include <cstdint>
#include <string_view>
#include <vector>

namespace zarv {

// "v1.2.3-beta4" -> 1, 2, 3, 4; see the tests for the corners.
std::vector<std::uint64_t> parse_version(std::string_view text);
// True only when `candidate` is a strictly greater version than `current`.
bool version_newer(std::string_view candidate, std::string_view current);

}  // namespace zarv
