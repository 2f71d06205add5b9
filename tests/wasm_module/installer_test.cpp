#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "wasm_module/installer_fixture.h"

namespace zarv {
namespace {

namespace fs = std::filesystem;

using namespace test;

// This program carries the test package of tests/wasm_module/package, not a real release.
TEST(PackageFiles, EveryFileIsEmbedded) {
    for (const char* name : MOBIFLIGHT_PACKAGE_FILES) EXPECT_FALSE(embedded(name).empty()) << name;
    EXPECT_EQ(embedded(MOBIFLIGHT_MODULE_FILE), std::string("\0asm\1\0\0\0", 8));
    EXPECT_TRUE(embedded("modules").empty());
    EXPECT_TRUE(embedded("mobiflight/manifest.json").empty());
}

TEST(UserCfg, PackagesPathLine) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"key, space, quoted folder", "InstalledPackagesPath \"D:\\MSFS Packages\"\n", "D:\\MSFS Packages"},
        {"any letter case", "installedPACKAGESpath \"D:\\A\"", "D:\\A"},
        {"among other lines, trimmed, CRLF", "Version 1\r\n  \tInstalledPackagesPath \"E:\\B\"  \r\nOther 2\r\n", "E:\\B"},
        {"only the first matching line counts", "InstalledPackagesPath \"C:\\one\"\nInstalledPackagesPath \"C:\\two\"\n",
         "C:\\one"},
        {"a first matching line without quotes ends the search",
         "InstalledPackagesPath D:\\A\nInstalledPackagesPath \"D:\\B\"\n", std::nullopt},
        {"one quote only", "InstalledPackagesPath \"D:\\A\n", std::nullopt},
        {"the key must open the line", "# InstalledPackagesPath \"D:\\A\"\n", std::nullopt},
        {"shorter than the key", "InstalledPackages \"D:\\A\"\n", std::nullopt},
        {"the key's first 21 bytes are enough", "InstalledPackagesPathX \"D:\\A\"", "D:\\A"},
        {"empty quotes", "InstalledPackagesPath \"\"", ""},
        {"no such line", "Graphics {\n}\n", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(usercfg_packages_path(c.text), c.path) << c.what;
}

TEST(PackageFilePath, NamesStayInsideTheFolder) {
    const fs::path folder = fs::path("base") / "Community" / "pkg";
    EXPECT_EQ(package_file_path(folder, "manifest.json"), folder / "manifest.json");
    EXPECT_EQ(package_file_path(folder, "ContentInfo/mobiflight-event-module/Thumbnail.jpg"),
              folder / "ContentInfo" / "mobiflight-event-module" / "Thumbnail.jpg");
    for (const char* bad : {"", "/etc/passwd", "../escape", "a/../../escape", "..", "./a", "a//b", "a/", "C:/x", "C:x",
                            "a\\..\\..\\b", "\\\\server\\share"}) {
        EXPECT_FALSE(package_file_path(folder, bad).has_value()) << bad;
    }
}

TEST_F(Installer, NothingInstalledWritesNothing) {
    EXPECT_EQ(install_mobiflight_module(), "");
    EXPECT_TRUE(fs::is_empty(local()));
    EXPECT_TRUE(fs::is_empty(roaming()));
    // A folder without UserCfg.opt and without Packages is no installation either.
    fs::create_directories(steam2020());
    EXPECT_EQ(install_mobiflight_module(), "");
    EXPECT_TRUE(fs::is_empty(steam2020()));
}

// Two installations that share one packages folder get the package once, named once; a second
// start finds it up to date and writes nothing.
TEST_F(Installer, SharedPackagesFolderIsWrittenOnceAndThenLeftAlone) {
    const fs::path packages = root_ / "Library" / "Packages";
    fs::create_directories(packages);
    write_all(store2020() / "UserCfg.opt", "Version 1\r\n" + quoted_key_line(packages) + "\r\n");
    write_all(steam2020() / "UserCfg.opt", "installedpackagespath \"" + packages.string() + "\"\n");

    EXPECT_EQ(install_mobiflight_module(), "MSFS 2020 桥模块已安装" + RESTART);
    expect_package(packages);
    EXPECT_FALSE(fs::exists(store2020() / "Packages"));

    write_all(file(packages, "manifest.json"), "changed by hand");
    EXPECT_EQ(install_mobiflight_module(), "");
    EXPECT_EQ(read_all(file(packages, "manifest.json")), "changed by hand") << "an up-to-date module is not rewritten";
}

TEST_F(Installer, ChangedModuleIsUpdatedWithAllFiles) {
    const fs::path packages = steam2024() / "Packages";
    fs::create_directories(packages);
    ASSERT_EQ(install_mobiflight_module(), "MSFS 2024 桥模块已安装" + RESTART);

    struct Case {
        const char* what;
        std::string module;
    };
    std::string flipped = embedded(MOBIFLIGHT_MODULE_FILE);
    flipped.back() = static_cast<char>(flipped.back() ^ 1);
    for (const Case& c : {Case{"one byte changed", flipped}, Case{"one byte longer", embedded(MOBIFLIGHT_MODULE_FILE) + "x"},
                          Case{"cut short", embedded(MOBIFLIGHT_MODULE_FILE).substr(1)}, Case{"empty", ""}}) {
        write_all(file(packages, MOBIFLIGHT_MODULE_FILE), c.module);
        write_all(file(packages, "layout.json"), "old");
        fs::remove(file(packages, "LICENSE-MobiFlight.txt"));
        EXPECT_EQ(install_mobiflight_module(), "MSFS 2024 桥模块已更新" + RESTART) << c.what;
        expect_package(packages);
    }
}

// The installed package's manifest.json decides whether a differing module is ours to replace:
// a newer release (the user's, or one MobiFlight's own tool put there) is left as it is. This
// program's package declares 0.0.1.
TEST_F(Installer, NewerInstalledReleaseIsLeftAlone) {
    const fs::path packages = steam2024() / "Packages";
    struct Case {
        const char* what;
        std::optional<std::string> manifest;  // nothing: no manifest.json
        std::string message;                  // empty: the package is replaced
    };
    const std::string manifest_of = R"({"title": "x", "package_version": ")";
    const Case cases[] = {
        {"older", manifest_of + "0.0.0\"}", ""},
        {"same version, other bytes", manifest_of + "0.0.1\"}", ""},
        {"same version written longer", manifest_of + "v0.0.1.0\"}", ""},
        {"newer patch", manifest_of + "0.0.2\"}", "MSFS 2024 桥模块已是较新版本 0.0.2，未覆盖"},
        {"newer major", manifest_of + "1.0\"}", "MSFS 2024 桥模块已是较新版本 1.0，未覆盖"},
        {"newer, with a line break in the text", manifest_of + "9.9.9\\r\\nx\"}",
         "MSFS 2024 桥模块已是较新版本 9.9.9  x，未覆盖"},
        {"garbage", std::string("not a manifest at all"), ""},
        {"no version key", std::string(R"({"version": "9.9.9"})"), ""},
        {"not UTF-8", manifest_of + "9.9.9\"}\xFF", ""},
        {"far too large to be a manifest", manifest_of + "9.9.9\"}" + std::string(100000, ' '), ""},
        {"no manifest.json", std::nullopt, ""},
    };
    std::string other_module = embedded(MOBIFLIGHT_MODULE_FILE);
    other_module.back() = static_cast<char>(other_module.back() ^ 1);
    for (const Case& c : cases) {
        fs::remove_all(packages);
        fs::create_directories(packages);
        write_all(file(packages, MOBIFLIGHT_MODULE_FILE), other_module);
        if (c.manifest) write_all(file(packages, "manifest.json"), *c.manifest);
        const std::string message = install_mobiflight_module();
        if (c.message.empty()) {
            EXPECT_EQ(message, "MSFS 2024 桥模块已更新" + RESTART) << c.what;
            expect_package(packages);
        } else {
            EXPECT_EQ(message, c.message) << c.what;
            EXPECT_EQ(read_all(file(packages, MOBIFLIGHT_MODULE_FILE)), other_module) << c.what;
            EXPECT_EQ(read_all(file(packages, "manifest.json")), *c.manifest) << c.what;
            EXPECT_FALSE(fs::exists(file(packages, "layout.json"))) << c.what;
        }
    }

    // Beside an installation that gets the package, the one left alone is named after it.
    write_all(file(packages, MOBIFLIGHT_MODULE_FILE), other_module);
    write_all(file(packages, "manifest.json"), manifest_of + "1.0\"}");
    fs::create_directories(store2020() / "Packages");
    EXPECT_EQ(install_mobiflight_module(),
              "MSFS 2020 桥模块已安装" + RESTART + "；MSFS 2024 桥模块已是较新版本 1.0，未覆盖");
    expect_package(store2020() / "Packages");
}

TEST_F(Installer, EveryInstallationIsNamedInOrder) {
    fs::create_directories(store2020() / "Packages");
    fs::create_directories(steam2024() / "Packages");
    EXPECT_EQ(install_mobiflight_module(), "MSFS 2020 桥模块已安装、MSFS 2024 桥模块已安装" + RESTART);
    expect_package(store2020() / "Packages");
    expect_package(steam2024() / "Packages");
}

// A key line that names no usable folder falls back to the installation's own Packages folder.
TEST_F(Installer, UnusablePackagesPathFallsBackToPackagesSubfolder) {
    struct Case {
        const char* what;
        std::string usercfg;
    };
    const Case cases[] = {
        {"folder does not exist", quoted_key_line(root_ / "gone")},
        {"relative folder", "InstalledPackagesPath \"Library\""},
        {"file is not UTF-8", quoted_key_line(root_ / "Library") + "\n\xFF\xFE"},
    };
    fs::create_directories(root_ / "Library");
    const fs::path working_dir = fs::current_path();
    fs::current_path(root_);  // so that the relative folder exists as seen from here
    for (const Case& c : cases) {
        fs::remove_all(store2024());
        fs::create_directories(store2024() / "Packages");
        write_all(store2024() / "UserCfg.opt", c.usercfg);
        EXPECT_EQ(install_mobiflight_module(), "MSFS 2024 桥模块已安装" + RESTART) << c.what;
        expect_package(store2024() / "Packages");
        EXPECT_TRUE(fs::is_empty(root_ / "Library")) << c.what;
    }
    fs::current_path(working_dir);
    // Without a Packages folder there is nowhere to install.
    fs::remove_all(store2024());
    write_all(store2024() / "UserCfg.opt", quoted_key_line(root_ / "gone"));
    EXPECT_EQ(install_mobiflight_module(), "");
}

// A target that cannot be written is left as far as it got, without a message; the next one is still done.
TEST_F(Installer, UnwritableTargetIsSkippedSilently) {
    const fs::path blocked = store2020() / "Packages";
    fs::create_directories(target(blocked));
    write_all(target(blocked) / "modules", "a file where the folder should be");
    fs::create_directories(steam2020() / "Packages");

    EXPECT_EQ(install_mobiflight_module(), "MSFS 2020 桥模块已安装" + RESTART);
    expect_package(steam2020() / "Packages");
    EXPECT_EQ(read_all(target(blocked) / "manifest.json"), embedded("manifest.json"));
    EXPECT_EQ(read_all(target(blocked) / "layout.json"), embedded("layout.json"));
    EXPECT_FALSE(fs::exists(target(blocked) / "ContentInfo")) << "nothing after the first failure";
    EXPECT_FALSE(fs::exists(target(blocked) / "LICENSE-MobiFlight.txt"));

    // A Community entry that is a file blocks the whole target the same way.
    const fs::path packages = store2024() / "Packages";
    fs::create_directories(packages);
    write_all(packages / "Community", "not a folder");
    EXPECT_EQ(install_mobiflight_module(), "");
}

}  // namespace
}  // namespace zarv
