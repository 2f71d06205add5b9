#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/file_append.h"

namespace zarv {
namespace {

int open_for_append(const std::filesystem::path& path) {
    return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

bool write_and_close(int fd, std::string_view bytes) {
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

}  // namespace

bool append_to_bounded_file(const std::filesystem::path& path, std::string_view bytes, std::uint64_t max_bytes) {
    // The threads of this process rotate one at a time; another process that rotated first has
    // left a different file under the name, which is then not renamed a second time.
    static std::mutex turns;
    std::lock_guard lock(turns);
    int fd = open_for_append(path);
    if (fd < 0) return false;
    struct stat opened {}, named {};
    if (fstat(fd, &opened) == 0 && opened.st_size > 0 &&
        static_cast<std::uint64_t>(opened.st_size) + bytes.size() > max_bytes && stat(path.c_str(), &named) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
        std::filesystem::path older = path;
        older += ".1";
        if (rename(path.c_str(), older.c_str()) == 0) {
            close(fd);
            fd = open_for_append(path);
            if (fd < 0) return false;
        }
    }
    return write_and_close(fd, bytes);
}

}  // namespace zarv
