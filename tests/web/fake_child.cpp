// Stands in for curl or powershell in the tests: records its arguments (each followed by a zero
// byte) and its standard input, prints what it is told to and exits with the code it is told to.
//   FAKE_CHILD_ARGS   file for the arguments     FAKE_CHILD_STDIN  file for standard input
//   FAKE_CHILD_OUT    text for standard output   FAKE_CHILD_ERR    text for standard error
//   FAKE_CHILD_EXIT   exit code (decimal)
//   FAKE_CHILD_LOG    file to which a line with this program's own full path is appended, so a
//                     test can tell which of several copies ran
//   FAKE_CHILD_FOREVER  when set, FAKE_CHILD_OUT is written again and again without end; when
//                     it is "file", only where it goes to a file (standard output gets it once)
//   FAKE_CHILD_ENV    file for every variable whose name starts with ZARV_PS_ ("name=value", each
//                     followed by a zero byte; UTF-8)
//   FAKE_CHILD_TO_FILE  when set, FAKE_CHILD_OUT goes where a downloader writes its body: the file
//                     after an argument -o, else the file named by ZARV_PS_OUT_FILE; standard
//                     output when there is neither
//   FAKE_CHILD_PAUSE_MS  pause between two writes of FAKE_CHILD_FOREVER, like a slow network
//   FAKE_CHILD_PIDS   file to which a line "FAKE_CHILD_TAG pid" is appended, so that a test can
//                     look for this very process later
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace {

const char* env(const char* name) { return std::getenv(name); }

#ifndef _WIN32
extern "C" char** environ;
#endif

std::string script_variables() {
    std::string out;
    const auto take = [&](const std::string& entry) {
        if (entry.rfind("ZARV_PS_", 0) != 0) return;
        out += entry;
        out += '\0';
    };
#ifdef _WIN32
    // The wide block, so the values arrive as the child really sees them, not in the ANSI page.
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* e = block; e != nullptr && *e != L'\0'; e += wcslen(e) + 1) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, e, -1, nullptr, 0, nullptr, nullptr);
        std::string entry(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, e, -1, entry.data(), n, nullptr, nullptr);
        take(entry);
    }
    if (block != nullptr) FreeEnvironmentStringsW(block);
#else
    for (char** e = environ; *e != nullptr; ++e) take(*e);
#endif
    return out;
}

}  // namespace

std::string own_path(const char* argv0) {
#ifdef _WIN32
    (void)argv0;
    wchar_t w[32768];
    const DWORD len = GetModuleFileNameW(nullptr, w, 32768);
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
    std::string path(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), path.data(), n, nullptr, nullptr);
    return path;
#else
    // Started through a symlink on PATH, the link's own path is the copy that ran.
    return argv0;
#endif
}

int main(int argc, char** argv) {
    if (const char* path = env("FAKE_CHILD_PIDS")) {
        if (FILE* f = std::fopen(path, "ab")) {
#ifdef _WIN32
            const unsigned long pid = GetCurrentProcessId();
#else
            const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
            std::fprintf(f, "%s %lu\n", env("FAKE_CHILD_TAG") != nullptr ? env("FAKE_CHILD_TAG") : "-", pid);
            std::fclose(f);
        }
    }
    if (const char* path = env("FAKE_CHILD_LOG")) {
        if (FILE* f = std::fopen(path, "ab")) {
            std::fprintf(f, "%s\n", own_path(argv[0]).c_str());
            std::fclose(f);
        }
    }
    std::string args;
    std::vector<std::string> arg_list;
#ifdef _WIN32
    // The wide command line, so the tests see exactly what a Windows program parses.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    int wargc = 0;
    wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
    for (int i = 1; i < wargc; ++i) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string a(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, a.data(), n, nullptr, nullptr);
        args += a;
        args += '\0';
        arg_list.push_back(a);
    }
    (void)argc;
    (void)argv;
#else
    for (int i = 1; i < argc; ++i) {
        args += argv[i];
        args += '\0';
        arg_list.push_back(argv[i]);
    }
#endif
    if (const char* path = env("FAKE_CHILD_ARGS")) {
        if (FILE* f = std::fopen(path, "wb")) {
            std::fwrite(args.data(), 1, args.size(), f);
            std::fclose(f);
        }
    }
    if (const char* path = env("FAKE_CHILD_ENV")) {
        const std::string vars = script_variables();
        if (FILE* f = std::fopen(path, "wb")) {
            std::fwrite(vars.data(), 1, vars.size(), f);
            std::fclose(f);
        }
    }
    if (const char* path = env("FAKE_CHILD_STDIN")) {
        std::string in;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) in.append(buf, n);
        if (FILE* f = std::fopen(path, "wb")) {
            std::fwrite(in.data(), 1, in.size(), f);
            std::fclose(f);
        }
    }
    FILE* body = stdout;
    if (env("FAKE_CHILD_TO_FILE") != nullptr) {
        std::string file;
        for (size_t i = 0; i + 1 < arg_list.size(); ++i)
            if (arg_list[i] == "-o") file = arg_list[i + 1];
        if (file.empty() && env("ZARV_PS_OUT_FILE") != nullptr) file = env("ZARV_PS_OUT_FILE");
        if (!file.empty()) body = std::fopen(file.c_str(), "wb");
        if (body == nullptr) return 23;
    }
    const int pause_ms = env("FAKE_CHILD_PAUSE_MS") != nullptr ? std::atoi(env("FAKE_CHILD_PAUSE_MS")) : 0;
    if (const char* out = env("FAKE_CHILD_OUT")) {
        std::fputs(out, body);
        // Ends only when the reader stops reading (a broken pipe) or ends us.
        const char* forever = env("FAKE_CHILD_FOREVER");
        const bool endless = forever != nullptr && (std::strcmp(forever, "file") != 0 || body != stdout);
        while (endless && *out != '\0' && std::fputs(out, body) >= 0 &&
               std::fflush(body) == 0) {
            if (pause_ms > 0) {
#ifdef _WIN32
                Sleep(static_cast<DWORD>(pause_ms));
#else
                usleep(static_cast<useconds_t>(pause_ms) * 1000);
#endif
            }
        }
    }
    if (body != stdout) std::fclose(body);
    if (const char* err = env("FAKE_CHILD_ERR")) std::fputs(err, stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    const char* code = env("FAKE_CHILD_EXIT");
    return code != nullptr ? std::atoi(code) : 0;
}
