#pragma once
// The system's own words for a Windows error code, as UTF-8 on one line.
#include <windows.h>

#include <string>

namespace zarv {

// Without line breaks, blanks or a full stop at its end; "error N" when the system has no text.
std::string windows_error_text(DWORD code);

}  // namespace zarv
