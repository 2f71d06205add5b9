#pragma once
// Replacing a file the user keeps (settings.ini, diag.log, the event module's files): a failed
// write, a full disk or a kill halfway must never leave it empty or cut short.
#include <filesystem>
#include <string_view>

namespace zarv {

// The steps of a replacement; a test names one to have it fail as the system would let it.
enum class ReplaceStep { none, create, write, flush, rename };

// Writes the bytes to a new temporary file in the same folder, flushes it to the disk and renames
// it over `path` (which need not exist), so that `path` holds at every moment either its old
// content or the whole new one. The new file gets the old one's permissions (mode on POSIX,
// attributes on Windows). An existing file that may not be written is left alone. False when
// any step failed: the old file is then as it was and the temporary file is gone. After the
// first success for `path`, temporary files of it that a killed save left beside it are removed.
bool replace_file(const std::filesystem::path& path, std::string_view bytes,
                  ReplaceStep fail_at = ReplaceStep::none);

// The same, but nothing waits for the disk: for a view rewritten several times a second
// (diag.log), where a crash may cost the latest content but a reader still never sees a part
// file. No flush step is taken, so failing it changes nothing.
bool replace_file_unflushed(const std::filesystem::path& path, std::string_view bytes,
                            ReplaceStep fail_at = ReplaceStep::none);

}  // namespace zarv
