#pragma once
// Environment changes made by tests, the same call on both systems.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/process.h"

namespace zarv::test {

inline void set_env(const char* name, const std::string& value) {
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

// A path keeps every character, also where the narrow code page has none for it.
inline void set_env(const char* name, const std::filesystem::path& value) {
#if defined(_WIN32)
    const std::wstring wide(name, name + std::char_traits<char>::length(name));
    _wputenv_s(wide.c_str(), value.wstring().c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

inline void set_env(const char* name, const char* value) { set_env(name, std::string(value)); }

inline void unset_env(const char* name) {
#if defined(_WIN32)
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

// A fresh, empty folder under the temporary folder for the running test: named by the test and
// this process, so that test programs of other checkouts running at the same time never share it.
inline std::filesystem::path fresh_test_dir(const std::string& prefix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        (prefix + info->test_suite_name() + "_" + info->name() + "_" + std::to_string(current_process_id()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace zarv::test
