#pragma once
// Stand-ins until the request layer lands.
#include <string>
namespace zarv {
inline constexpr const char* PROGRAM_VERSION = "0.9.13";
}
