#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_append.h"

namespace zarv {

bool append_to_file(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += static_cast<size_t>(w);
    }
    const bool closed = close(fd) == 0;
    return done == bytes.size() && closed;
}

}  // namespace zarv
