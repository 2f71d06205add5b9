#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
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

// The children that end with this process, not yet reaped (so no pid here can have been reused).
// Never destroyed: threads that still run at exit may start or reap a child.
struct ChildRegistry {
    std::mutex mutex;
    std::vector<pid_t> running;
    bool closing = false;
};

std::atomic<ChildRegistry*> made_registry{nullptr};

ChildRegistry& registry() {
    static ChildRegistry* const r = [] {
        auto* made = new ChildRegistry;
        made_registry.store(made);
        std::atexit(end_children_with_program);
        return made;
    }();
    return *r;
}

void forget_child(pid_t pid) {
    ChildRegistry& r = registry();
    r.running.erase(std::remove(r.running.begin(), r.running.end(), pid), r.running.end());
}

// Waits (or looks, with WNOHANG) until the child has ended, then reaps it and takes it off the
// registry together, so that the exit's kill can never reach a pid the system gave to another.
ChildPoll wait_pid(pid_t pid, int flags) {
    ChildPoll r;
    siginfo_t info{};
    int got;
    do {
        info.si_pid = 0;
        got = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | flags);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        r.status = ChildPoll::Status::failed;
        r.error = errno_text(errno);
        std::lock_guard lock(registry().mutex);
        forget_child(pid);
        return r;
    }
    if (info.si_pid == 0) {
        r.status = ChildPoll::Status::running;
        return r;
    }
    int status = 0;
    {
        std::lock_guard lock(registry().mutex);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        forget_child(pid);
    }
    r.status = ChildPoll::Status::exited;
    r.exit_code = exit_code_of(status);
    return r;
}

// The program file for argv[0], searched on PATH as a shell would when it names no folder; found
// before the fork, since the child may do nothing but plain system calls until it runs it.
std::string program_file(const std::string& program, int& error) {
    error = 0;
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
    error = ENOENT;
    while (true) {
        const size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        std::string file = (dir.empty() ? std::string(".") : dir) + "/" + program;
        struct stat st {};
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (access(file.c_str(), X_OK) == 0) {
                error = 0;
                return file;
            }
            error = EACCES;
        }
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return std::string();
}

// What the child does with its standard streams before it runs the program: -1 leaves one as it
// is, otherwise the descriptor is put in its place (an open file of /dev/null for an empty input).
struct ChildStreams {
    int in = -1, out = -1, err = -1;
    bool null_input = false;
};

// Starts the program. A child that ends with this process asks for SIGKILL when the thread that
// started it ends; every thread here waits for the children it starts, and a thread that ended
// first (only through a fault) takes its children with it. Such a child is also ended by the
// program's exit. The child is started with fork, not a spawn call, because only it can set its
// own death signal; between fork and exec it makes plain system calls only.
int spawn(const ArgVector& argv, const ChildEnvironment& env, const ChildStreams& streams, bool ends_with_program,
          pid_t& pid_out) {
    int search_error = 0;
    const std::string file = program_file(argv[0], search_error);
    if (search_error != 0) return search_error;
    std::vector<char*> args = c_argv(argv);
    std::vector<std::string> env_storage;
    std::vector<char*> envp = child_environ(env, env_storage);
    // The exec's failure comes back through this pipe; a successful exec closes it unwritten.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return errno;
    const pid_t parent = getpid();
    ChildRegistry& reg = registry();
    std::unique_lock lock(reg.mutex);
    if (ends_with_program && reg.closing) {
        lock.unlock();
        close(report[0]);
        close(report[1]);
        return ECANCELED;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        int e = 0;
        if (ends_with_program && (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)) _exit(127);
        sigset_t all;
        sigemptyset(&all);
        sigprocmask(SIG_SETMASK, &all, nullptr);
        if (streams.null_input) {
            const int null_fd = open("/dev/null", O_RDONLY);
            if (null_fd < 0 || dup2(null_fd, 0) < 0) e = errno;
        }
        if (e == 0 && streams.in >= 0 && dup2(streams.in, 0) < 0) e = errno;
        if (e == 0 && streams.out >= 0 && dup2(streams.out, 1) < 0) e = errno;
        if (e == 0 && streams.err >= 0 && dup2(streams.err, 2) < 0) e = errno;
        if (e == 0) {
            execve(file.c_str(), args.data(), envp.data());
            e = errno;
        }
        while (write(report[1], &e, sizeof e) < 0 && errno == EINTR) {
        }
        _exit(127);
    }
    if (pid < 0) {
        const int e = errno;
        lock.unlock();
        close(report[0]);
        close(report[1]);
        return e;
    }
    if (ends_with_program) reg.running.push_back(pid);
    lock.unlock();
    close(report[1]);
    int exec_error = 0;
    ssize_t got;
    do {
        got = read(report[0], &exec_error, sizeof exec_error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got > 0) {
        wait_pid(pid, 0);
        return exec_error != 0 ? exec_error : ENOEXEC;
    }
    pid_out = pid;
    return 0;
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
    ChildStreams streams;
    streams.in = input ? in_pair[1] : -1;
    streams.null_input = !input;
    streams.out = out_pipe[1];
    streams.err = err_pipe[1];
    pid_t pid = 0;
    const int rc = spawn(argv, env, streams, true, pid);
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
    pid_t pid = 0;
    if (const int rc = spawn(argv, env, ChildStreams{}, true, pid); rc != 0) {
        r.error = errno_text(rc);
        return r;
    }
    r.child = ChildProcess{static_cast<intptr_t>(pid)};
    return r;
}

ChildPoll poll_child(ChildProcess child) { return wait_pid(static_cast<pid_t>(child.handle), WNOHANG); }

ChildPoll wait_child(ChildProcess child) { return wait_pid(static_cast<pid_t>(child.handle), 0); }

void end_child(ChildProcess child) {
    const auto pid = static_cast<pid_t>(child.handle);
    kill(pid, SIGKILL);
    wait_pid(pid, 0);
}

std::optional<std::string> start_lasting_child(const ArgVector& argv) {
    if (argv.empty() || argv[0].empty()) return errno_text(EINVAL);
    pid_t pid = 0;
    if (const int rc = spawn(argv, {}, ChildStreams{}, false, pid); rc != 0) return errno_text(rc);
    // Not waited for: it is reaped by init once this process has ended.
    return std::nullopt;
}

void end_children_with_program() {
    ChildRegistry* made = made_registry.load();
    if (made == nullptr) return;
    ChildRegistry& r = *made;
    std::lock_guard lock(r.mutex);
    r.closing = true;
    for (const pid_t pid : r.running) kill(pid, SIGKILL);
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
