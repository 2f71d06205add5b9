#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "platform/file_replace.h"
#include "platform/file_replace_temp.h"

namespace zarv {
namespace {

// Enough for the names left by any number of killed saves of earlier processes with this PID.
constexpr int NAME_TRIES = 1000;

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

bool process_runs(std::uint32_t pid) {
    return pid != 0 && pid <= static_cast<std::uint32_t>(INT32_MAX) &&
           (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

bool replace(const std::filesystem::path& path, std::string_view bytes, ReplaceStep fail_at, bool flush) {
    // A link the user made stays a link: its target is what gets replaced.
    std::error_code ec;
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(path, ec)) {
        std::filesystem::path resolved = std::filesystem::canonical(path, ec);
        if (!ec) target = resolved;
    }
    mode_t mode = 0666;  // less the umask, as for any new file
    bool keep_mode = false;
    struct stat old {};
    if (stat(target.c_str(), &old) == 0) {
        if (access(target.c_str(), W_OK) != 0) return false;
        if (S_ISREG(old.st_mode)) {
            mode = old.st_mode & 07777;
            keep_mode = true;
        }
    }
    if (fail_at == ReplaceStep::create) return false;

    static std::atomic<unsigned> serial{0};
    const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    std::filesystem::path temp;
    int fd = -1;
    for (int i = 0; i < NAME_TRIES && fd < 0; ++i) {
        temp = replace_temp::name_for(target, pid, ++serial);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    replace_temp::mark_in_use(temp);
    // The umask cut bits the old file had. Putting them back can only widen the new file to the
    // old one's mode, so where the file system refuses, the narrower mode stays and the save goes on.
    if (keep_mode) (void)fchmod(fd, mode);
    bool ok = fail_at == ReplaceStep::write ? (write_all(fd, bytes.substr(0, bytes.size() / 2)), false)
                                            : write_all(fd, bytes);
    ok = ok && (!flush || (fail_at != ReplaceStep::flush && fsync(fd) == 0));
    ok = close(fd) == 0 && ok;
    ok = ok && fail_at != ReplaceStep::rename && rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    replace_temp::mark_done(temp);
    if (!ok) return false;
    if (flush) sync_folder(target.parent_path());
    replace_temp::remove_leftovers(target, pid, process_runs);
    return true;
}

}  // namespace

bool replace_file(const std::filesystem::path& path, std::string_view bytes, ReplaceStep fail_at) {
    return replace(path, bytes, fail_at, true);
}

bool replace_file_unflushed(const std::filesystem::path& path, std::string_view bytes, ReplaceStep fail_at) {
    return replace(path, bytes, fail_at, false);
}

}  // namespace zarv
