#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/win32/error_text_win32.h"

namespace zarv {
namespace {

std::wstring widen(const std::string& s) {
    if (s.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string narrow(const wchar_t* w, size_t len) {
    if (len == 0) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), s.data(), n, nullptr, nullptr);
    return s;
}

std::string last_error_text() { return windows_error_text(GetLastError()); }

// A Unicode environment block: this process's variables with `extra` laid over them (names
// compare without regard to case, as Windows does). Empty when there is nothing to add, so the
// child simply inherits.
std::wstring environment_block(const ChildEnvironment& extra) {
    if (extra.empty()) return std::wstring();
    std::vector<std::wstring> names;
    for (const auto& kv : extra) names.push_back(widen(kv.first));
    std::wstring block;
    if (wchar_t* own = GetEnvironmentStringsW()) {
        for (const wchar_t* e = own; *e != L'\0'; e += wcslen(e) + 1) {
            const std::wstring_view entry(e);
            const bool replaced = std::any_of(names.begin(), names.end(), [&](const std::wstring& n) {
                return entry.size() > n.size() && entry[n.size()] == L'=' &&
                       CompareStringOrdinal(entry.data(), static_cast<int>(n.size()), n.data(),
                                            static_cast<int>(n.size()), TRUE) == CSTR_EQUAL;
            });
            if (!replaced) block.append(entry).push_back(L'\0');
        }
        FreeEnvironmentStringsW(own);
    }
    for (size_t i = 0; i < extra.size(); ++i) block.append(names[i] + L"=" + widen(extra[i].second)).push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

void close_handle(HANDLE& h) {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
}

// Reads to the end, or ends the child once the sink would pass the limit.
void read_all(HANDLE h, std::string* sink, size_t limit, HANDLE process, std::atomic<bool>* too_long) {
    char buf[16384];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) {
        sink->append(buf, got);
        if (sink->size() > limit) {
            sink->resize(limit);
            too_long->store(true);
            TerminateProcess(process, 1);
            return;
        }
    }
}

// The application name for CreateProcessW: a program given with a folder is started from
// exactly there (no search at all); a bare name is left to the command line's search.
std::wstring application_name(const std::string& program) {
    return program.find_first_of("\\/") != std::string::npos ? widen(program) : std::wstring();
}

// The job every child but a lasting one is put in. Its one handle is ours and is never closed
// by hand: when this process ends, however it ends, the system closes it and so ends them all.
std::atomic<bool> closing{false};
std::atomic<HANDLE> made_job{nullptr};

void end_job_at_exit() { end_children_with_program(); }

HANDLE children_job() {
    static const HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (made != nullptr) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
            made_job.store(made);
            std::atexit(end_job_at_exit);
        }
        return made;
    }();
    return job;
}

// A child is made suspended, put in the job and only then let run, so that nothing it starts
// itself can escape the job. Where the job cannot take it (an older system that nests no jobs)
// it still runs, as it did before there was a job.
BOOL create_in_job(const wchar_t* app, wchar_t* cmd, BOOL inherit, DWORD flags, void* env, STARTUPINFOW* si,
                   PROCESS_INFORMATION* pi) {
    if (closing.load()) {
        SetLastError(ERROR_PROCESS_ABORTED);
        return FALSE;
    }
    if (!CreateProcessW(app, cmd, nullptr, nullptr, inherit, flags | CREATE_SUSPENDED, env, nullptr, si, pi))
        return FALSE;
    if (HANDLE job = children_job()) AssignProcessToJobObject(job, pi->hProcess);
    ResumeThread(pi->hThread);
    return TRUE;
}

void terminate_and_close(HANDLE process) {
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
}

// A look that fails ends the child and gives its handle back, so that no path leaves either.
ChildPoll wait_handle(HANDLE process, DWORD timeout) {
    ChildPoll r;
    const DWORD w = WaitForSingleObject(process, timeout);
    if (w == WAIT_TIMEOUT) {
        r.status = ChildPoll::Status::running;
        return r;
    }
    DWORD code = 0;
    if (w != WAIT_OBJECT_0 || !GetExitCodeProcess(process, &code)) {
        r.status = ChildPoll::Status::failed;
        r.error = last_error_text();
        terminate_and_close(process);
        return r;
    }
    r.status = ChildPoll::Status::exited;
    r.exit_code = static_cast<int32_t>(code);
    CloseHandle(process);
    return r;
}

}  // namespace

CapturedRun run_captured(const ArgVector& argv, const std::optional<std::string>& input, const ChildEnvironment& env,
                         size_t out_limit) {
    CapturedRun r;
    if (argv.empty() || argv[0].empty()) {
        r.error = windows_error_text(ERROR_INVALID_PARAMETER);
        return r;
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_r = nullptr, out_w = nullptr, err_r = nullptr, err_w = nullptr, in_r = nullptr, in_w = nullptr;
    auto close_all = [&] {
        for (HANDLE* h : {&out_r, &out_w, &err_r, &err_w, &in_r, &in_w}) close_handle(*h);
    };
    bool ok = CreatePipe(&out_r, &out_w, &inherit, 0) && CreatePipe(&err_r, &err_w, &inherit, 0);
    if (ok && input) ok = CreatePipe(&in_r, &in_w, &inherit, 0);
    if (ok && !input) {
        in_r = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
        ok = in_r != INVALID_HANDLE_VALUE;
    }
    if (!ok) {
        r.error = last_error_text();
        close_all();
        return r;
    }
    // Our own ends stay out of the child.
    for (HANDLE h : {out_r, err_r, in_w})
        if (h != nullptr) SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);

    // Only the three standard handles are inherited, even when other threads start children at
    // the same moment: a stray copy of a write end would keep our reads from ever ending.
    HANDLE inherited[3] = {in_r, out_w, err_w};
    SIZE_T attr_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attr_size);
    std::string attr_buf(attr_size, '\0');
    auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_buf.data());
    const bool have_list = InitializeProcThreadAttributeList(attrs, 1, 0, &attr_size) &&
                           UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                     sizeof inherited, nullptr, nullptr);

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = in_r;
    si.StartupInfo.hStdOutput = out_w;
    si.StartupInfo.hStdError = err_w;
    si.lpAttributeList = have_list ? attrs : nullptr;
    PROCESS_INFORMATION pi{};
    std::wstring cmd = widen(windows_command_line(argv));
    const DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | (have_list ? EXTENDED_STARTUPINFO_PRESENT : 0);
    std::wstring env_block = environment_block(env);
    const std::wstring app = application_name(argv[0]);
    const BOOL started = create_in_job(app.empty() ? nullptr : app.c_str(), cmd.data(), TRUE, flags,
                                       env_block.empty() ? nullptr : env_block.data(), &si.StartupInfo, &pi);
    const std::string start_error = started ? std::string() : last_error_text();
    if (have_list) DeleteProcThreadAttributeList(attrs);
    close_handle(out_w);
    close_handle(err_w);
    close_handle(in_r);
    if (!started) {
        r.error = start_error;
        close_all();
        return r;
    }
    CloseHandle(pi.hThread);

    std::atomic<bool> too_long{false};
    std::thread out_reader(read_all, out_r, &r.out, out_limit, pi.hProcess, &too_long);
    std::thread err_reader(read_all, err_r, &r.err, out_limit, pi.hProcess, &too_long);
    if (input) {
        size_t written = 0;
        while (written < input->size()) {
            DWORD w = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(input->size() - written, 1 << 20));
            if (!WriteFile(in_w, input->data() + written, chunk, &w, nullptr)) break;
            written += w;
        }
        close_handle(in_w);
    }
    out_reader.join();
    err_reader.join();
    close_all();

    const ChildPoll w = wait_handle(pi.hProcess, INFINITE);
    if (w.status != ChildPoll::Status::exited) {
        r.status = CapturedRun::Status::wait_failed;
        r.error = w.error;
        return r;
    }
    r.status = too_long ? CapturedRun::Status::too_long : CapturedRun::Status::exited;
    r.exit_code = w.exit_code;
    return r;
}

namespace {

// A child with its own standard streams; in the job unless it is to outlive us.
ChildStart start_plain(const ArgVector& argv, const ChildEnvironment& env, bool ends_with_program) {
    ChildStart r;
    if (argv.empty() || argv[0].empty()) {
        r.error = windows_error_text(ERROR_INVALID_PARAMETER);
        return r;
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring cmd = widen(windows_command_line(argv));
    std::wstring env_block = environment_block(env);
    const std::wstring app = application_name(argv[0]);
    const wchar_t* app_name = app.empty() ? nullptr : app.c_str();
    const DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT;
    void* block = env_block.empty() ? nullptr : env_block.data();
    const BOOL started = ends_with_program
                             ? create_in_job(app_name, cmd.data(), FALSE, flags, block, &si, &pi)
                             : CreateProcessW(app_name, cmd.data(), nullptr, nullptr, FALSE, flags, block, nullptr, &si, &pi);
    if (!started) {
        r.error = last_error_text();
        return r;
    }
    CloseHandle(pi.hThread);
    r.child = ChildProcess{reinterpret_cast<intptr_t>(pi.hProcess)};
    return r;
}

}  // namespace

ChildStart start_child(const ArgVector& argv, const ChildEnvironment& env) { return start_plain(argv, env, true); }

ChildPoll poll_child(ChildProcess child) { return wait_handle(reinterpret_cast<HANDLE>(child.handle), 0); }

ChildPoll wait_child(ChildProcess child) { return wait_handle(reinterpret_cast<HANDLE>(child.handle), INFINITE); }

void end_child(ChildProcess child) { terminate_and_close(reinterpret_cast<HANDLE>(child.handle)); }

std::optional<std::string> start_lasting_child(const ArgVector& argv) {
    ChildStart started = start_plain(argv, {}, false);
    if (!started.child) return started.error;
    CloseHandle(reinterpret_cast<HANDLE>(started.child->handle));
    return std::nullopt;
}

void end_children_with_program() {
    closing.store(true);
    if (HANDLE job = made_job.load()) TerminateJobObject(job, 1);
}

std::string system_program(std::string_view windows_path, std::string_view) {
    wchar_t buf[MAX_PATH + 1];
    const UINT n = GetSystemDirectoryW(buf, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) return std::string();
    std::string dir = narrow(buf, n);
    if (dir.back() != '\\') dir += '\\';
    return dir + std::string(windows_path);
}

std::string temp_directory() {
    wchar_t buf[MAX_PATH + 2];
    const DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    if (n == 0 || n > MAX_PATH + 1) return ".";
    std::string dir = narrow(buf, n);
    while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    return dir;
}

uint32_t current_process_id() { return static_cast<uint32_t>(GetCurrentProcessId()); }

}  // namespace zarv
