#pragma once
// A user profile of its own per test for the event-module installer: LOCALAPPDATA and APPDATA
// point into a fresh temporary tree, with the MSFS folders named as the installer looks for them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "test_env.h"
#include "wasm_module/wasm_module.h"

namespace zarv::test {

namespace fs = std::filesystem;

inline const std::string RESTART = "，请重启模拟器一次后航向游标滚轮同步座舱";

inline std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_all(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string embedded(const std::string& name) {
    const auto bytes = mobiflight_package_file(name);
    return std::string(bytes.begin(), bytes.end());
}

inline std::string quoted_key_line(const fs::path& folder) { return "InstalledPackagesPath \"" + folder.string() + "\""; }

class Installer : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("zarv-installer-test-" + std::to_string(std::random_device{}()));
        fs::remove_all(root_);
        fs::create_directories(local());
        fs::create_directories(roaming());
        set_env("LOCALAPPDATA", local());
        set_env("APPDATA", roaming());
    }
    void TearDown() override {
        unset_env("LOCALAPPDATA");
        unset_env("APPDATA");
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path local() const { return root_ / "local"; }
    fs::path roaming() const { return root_ / "roaming"; }
    fs::path store2020() const { return local() / "Packages" / "Microsoft.FlightSimulator_8wekyb3d8bbwe" / "LocalCache"; }
    fs::path store2024() const { return local() / "Packages" / "Microsoft.Limitless_8wekyb3d8bbwe" / "LocalCache"; }
    fs::path steam2020() const { return roaming() / "Microsoft Flight Simulator"; }
    fs::path steam2024() const { return roaming() / "Microsoft Flight Simulator 2024"; }
    static fs::path target(const fs::path& packages) { return packages / "Community" / "mobiflight-event-module"; }
    static fs::path file(const fs::path& packages, const std::string& name) {
        return *package_file_path(target(packages), name);
    }
    static void expect_package(const fs::path& packages) {
        for (const char* name : MOBIFLIGHT_PACKAGE_FILES) {
            EXPECT_EQ(read_all(file(packages, name)), embedded(name)) << packages << " " << name;
        }
    }
    fs::path root_;
};

}  // namespace zarv::test
