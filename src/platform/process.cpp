#include "platform/process.h"

namespace zarv {

std::string windows_command_line(const ArgVector& argv) {
    std::string line;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (i > 0) line += ' ';
        if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos) {
            line += a;
            continue;
        }
        line += '"';
        size_t backslashes = 0;
        for (char c : a) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            // Backslashes count only before a quote: there each one is doubled, and the quote escaped.
            line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
            backslashes = 0;
            line += c;
        }
        // The closing quote follows, so trailing backslashes are doubled too.
        line.append(backslashes * 2, '\\');
        line += '"';
    }
    return line;
}

}  // namespace zarv
