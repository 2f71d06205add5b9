#pragma once
// Test side of the fake child program: where it is, what to tell it, what it recorded, and a
// folder put first on PATH in which it answers to the names curl and powershell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_env.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace zarv::test {

inline std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string fake_child_path() {
#ifdef _WIN32
    return executable_dir() + "\\zarv_fake_child.exe";
#else
    return executable_dir() + "/zarv_fake_child";
#endif
}

// A scratch folder per test; the fake's settings are cleared before and after.
class FakeChildTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::filesystem::path args_file, stdin_file, env_file;
    std::string saved_path;
    bool path_changed = false;

    void SetUp() override {
        dir = test::fresh_test_dir("zarv_");
        args_file = dir / "args";
        stdin_file = dir / "stdin";
        env_file = dir / "env";
        clear();
        set_env("FAKE_CHILD_ARGS", args_file.string());
        set_env("FAKE_CHILD_STDIN", stdin_file.string());
        set_env("FAKE_CHILD_ENV", env_file.string());
    }

    void TearDown() override {
        clear();
        if (path_changed) set_env("PATH", saved_path);
        // A child the test left running may still be writing its last file into the folder
        // (slowly in the sanitizer build): try again for a while rather than throw.
        std::error_code ec;
        for (int i = 0; i < 200; ++i) {
            std::filesystem::remove_all(dir, ec);
            if (!ec) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    static void clear() {
        for (const char* n : {"FAKE_CHILD_ARGS", "FAKE_CHILD_STDIN", "FAKE_CHILD_OUT", "FAKE_CHILD_ERR", "FAKE_CHILD_EXIT",
                             "FAKE_CHILD_ENV", "FAKE_CHILD_LOG", "FAKE_CHILD_FOREVER", "FAKE_CHILD_TO_FILE", "FAKE_CHILD_PAUSE_MS",
                             "FAKE_CHILD_PIDS", "FAKE_CHILD_TAG"})
            unset_env(n);
    }

    static std::vector<std::string> zero_separated(const std::filesystem::path& file) {
        std::vector<std::string> out;
        const std::string raw = read_bytes(file);
        size_t start = 0;
        for (size_t i = 0; i < raw.size(); ++i)
            if (raw[i] == '\0') {
                out.push_back(raw.substr(start, i - start));
                start = i + 1;
            }
        return out;
    }
    // The arguments the fake was last started with (without its own name).
    std::vector<std::string> recorded_args() const { return zero_separated(args_file); }
    // The ZARV_PS_ variables it saw, as (name, value), sorted by name.
    ChildEnvironment recorded_script_env() const {
        ChildEnvironment out;
        for (const std::string& e : zero_separated(env_file)) {
            const size_t eq = e.find('=');
            out.emplace_back(e.substr(0, eq), eq == std::string::npos ? std::string() : e.substr(eq + 1));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Makes the given names start the fake, found first on PATH; without `keep_system` nothing
    // else is on PATH (so a real curl is not found). POSIX only: the tests that use it skip on Windows.
    void put_on_path(const std::vector<std::string>& names, bool keep_system = true) {
        const std::filesystem::path bin = dir / "bin";
        std::filesystem::create_directories(bin);
        for (const std::string& n : names) std::filesystem::create_symlink(fake_child_path(), bin / n);
        if (!path_changed) {
            const char* p = std::getenv("PATH");
            saved_path = p != nullptr ? p : "";
            path_changed = true;
        }
        set_env("PATH", keep_system ? bin.string() + ":" + saved_path : bin.string());
    }
};

}  // namespace zarv::test
