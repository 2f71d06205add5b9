#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "platform/file_replace.h"

namespace zarv {
namespace {

bool write_all(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

// The rename itself is only on the disk once the folder is; a failure here loses nothing.
void sync_folder(const std::filesystem::path& folder) {
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

bool replace_file(const std::filesystem::path& path, std::string_view bytes, ReplaceStep fail_at) {
    // A link the user made stays a link: its target is what gets replaced.
    std::error_code ec;
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(path, ec)) {
        std::filesystem::path resolved = std::filesystem::canonical(path, ec);
        if (!ec) target = resolved;
    }
    mode_t mode = 0666;  // less the umask, as for any new file
    struct stat old {};
    if (stat(target.c_str(), &old) == 0) {
        if (access(target.c_str(), W_OK) != 0) return false;
        if (S_ISREG(old.st_mode)) mode = old.st_mode & 07777;
    }

    static std::atomic<unsigned> serial{0};
    std::filesystem::path temp = target;
    temp += ".~" + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".tmp";
    const int fd = fail_at == ReplaceStep::create ? -1
                                                  : open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    bool ok = fail_at == ReplaceStep::write ? (write_all(fd, bytes.substr(0, bytes.size() / 2)), false)
                                            : write_all(fd, bytes);
    ok = ok && fail_at != ReplaceStep::flush && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && fail_at != ReplaceStep::rename && rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    sync_folder(target.parent_path());
    return true;
}

}  // namespace zarv
