#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <tuple>

#include "platform/process.h"

extern char** environ;

namespace zarv {
namespace {

std::string errno_text(int e) { return std::strerror(e); }

std::vector<char*> c_argv(const ArgVector& argv) {
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// This process's environment with `extra` laid over it; `storage` owns the added entries.
std::vector<char*> child_environ(const ChildEnvironment& extra, std::vector<std::string>& storage) {
    std::vector<char*> out;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const auto& kv) {
            return entry.size() > kv.first.size() && entry.starts_with(kv.first) && entry[kv.first.size()] == '=';
        });
        if (!replaced) out.push_back(*e);
    }
    storage.reserve(extra.size());
    for (const auto& [name, value] : extra) storage.push_back(name + "=" + value);
    for (std::string& s : storage) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

int32_t exit_code_of(int status) {
    if (WIFEXITED(status)) return static_cast<int32_t>(WEXITSTATUS(status));
    // Killed by a signal: report it the way a shell would, so it never reads as success.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

ChildPoll wait_pid(pid_t pid, int flags) {
    ChildPoll r;
    int status = 0;
    pid_t got;
    do {
        got = waitpid(pid, &status, flags);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        r.status = ChildPoll::Status::failed;
        r.error = errno_text(errno);
    } else if (got == 0) {
        r.status = ChildPoll::Status::running;
    } else {
        r.status = ChildPoll::Status::exited;
        r.exit_code = exit_code_of(status);
    }
    return r;
}

}  // namespace

CapturedRun run_captured(const ArgVector& argv, const std::optional<std::string>& input, const ChildEnvironment& env,
                         size_t out_limit) {
    CapturedRun r;
    if (argv.empty() || argv[0].empty()) {
        r.error = errno_text(EINVAL);
        return r;
    }
    // Every end is close-on-exec so children started at the same time by other threads do not
    // inherit them (a stray write end would keep our reads from ever ending). Standard input is a
    // socket so a child that stops reading gives EPIPE, not a SIGPIPE that would end us.
    int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1}, in_pair[2] = {-1, -1};
    auto close_all = [&] {
        for (int* p : {out_pipe, err_pipe, in_pair}) {
            close_fd(p[0]);
            close_fd(p[1]);
        }
    };
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        r.error = errno_text(errno);
        close_all();
        return r;
    }
    if (input && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in_pair) != 0) {
        r.error = errno_text(errno);
        close_all();
        return r;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (input)
        posix_spawn_file_actions_adddup2(&fa, in_pair[1], 0);
    else
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
    std::vector<char*> args = c_argv(argv);
    std::vector<std::string> env_storage;
    std::vector<char*> envp = child_environ(env, env_storage);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);
    close_fd(in_pair[1]);
    if (rc != 0) {
        r.error = errno_text(rc);
        close_all();
        return r;
    }

    // Feed the input and drain both outputs together, so neither side can stall the other.
    int in_fd = input ? in_pair[0] : -1;
    if (in_fd >= 0) fcntl(in_fd, F_SETFL, fcntl(in_fd, F_GETFL) | O_NONBLOCK);
    size_t written = 0;
    if (in_fd >= 0 && input->empty()) close_fd(in_fd);
    int out_fd = out_pipe[0], err_fd = err_pipe[0];
    char buf[16384];
    bool too_long = false;
    while (!too_long && (out_fd >= 0 || err_fd >= 0 || in_fd >= 0)) {
        pollfd fds[3];
        int n = 0;
        int idx_in = -1, idx_out = -1, idx_err = -1;
        if (in_fd >= 0) { idx_in = n; fds[n++] = {in_fd, POLLOUT, 0}; }
        if (out_fd >= 0) { idx_out = n; fds[n++] = {out_fd, POLLIN, 0}; }
        if (err_fd >= 0) { idx_err = n; fds[n++] = {err_fd, POLLIN, 0}; }
        if (poll(fds, static_cast<nfds_t>(n), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (idx_in >= 0 && fds[idx_in].revents != 0) {
            const ssize_t w = send(in_fd, input->data() + written, input->size() - written, MSG_NOSIGNAL);
            if (w > 0) written += static_cast<size_t>(w);
            if ((w < 0 && errno != EINTR && errno != EAGAIN) || written == input->size()) close_fd(in_fd);
        }
        for (auto [idx, fd, sink] : {std::tuple{idx_out, &out_fd, &r.out}, std::tuple{idx_err, &err_fd, &r.err}}) {
            if (idx < 0 || fds[idx].revents == 0) continue;
            const ssize_t got = read(*fd, buf, sizeof buf);
            if (got > 0) {
                sink->append(buf, static_cast<size_t>(got));
                if (sink->size() > out_limit) {
                    sink->resize(out_limit);
                    too_long = true;
                    kill(pid, SIGKILL);
                }
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                close_fd(*fd);
            }
        }
    }
    close_all();
    close_fd(in_fd);
    close_fd(out_fd);
    close_fd(err_fd);

    const ChildPoll w = wait_pid(pid, 0);
    if (w.status != ChildPoll::Status::exited) {
        r.status = CapturedRun::Status::wait_failed;
        r.error = w.error;
        return r;
    }
    r.status = too_long ? CapturedRun::Status::too_long : CapturedRun::Status::exited;
    r.exit_code = w.exit_code;
    return r;
}

ChildStart start_child(const ArgVector& argv, const ChildEnvironment& env) {
    ChildStart r;
    if (argv.empty() || argv[0].empty()) {
        r.error = errno_text(EINVAL);
        return r;
    }
    std::vector<char*> args = c_argv(argv);
    std::vector<std::string> env_storage;
    std::vector<char*> envp = child_environ(env, env_storage);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data());
    if (rc != 0) {
        r.error = errno_text(rc);
        return r;
    }
    r.child = ChildProcess{static_cast<intptr_t>(pid)};
    return r;
}

ChildPoll poll_child(ChildProcess child) { return wait_pid(static_cast<pid_t>(child.handle), WNOHANG); }

ChildPoll wait_child(ChildProcess child) { return wait_pid(static_cast<pid_t>(child.handle), 0); }

void release_child(ChildProcess) {
    // Nothing to give back on POSIX; the child is reaped by init once this process ends.
}

std::string system_program(std::string_view, std::string_view posix_name) { return std::string(posix_name); }

std::string temp_directory() {
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
        const char* v = std::getenv(name);
        if (v != nullptr && *v != '\0') {
            std::string dir = v;
            while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
            return dir;
        }
    }
    return "/tmp";
}

uint32_t current_process_id() { return static_cast<uint32_t>(getpid()); }

}  // namespace zarv
