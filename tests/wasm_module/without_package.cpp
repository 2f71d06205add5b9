// A build that was given no event-module package: the installer must leave every MSFS folder as
// it found it, above all a module the user installed.
#include <gtest/gtest.h>

#include "wasm_module/installer_fixture.h"

namespace zarv {
namespace {

using namespace test;

TEST(WithoutPackage, NoFileIsCarried) {
    for (const char* name : MOBIFLIGHT_PACKAGE_FILES) EXPECT_TRUE(mobiflight_package_file(name).empty()) << name;
}

TEST_F(Installer, WithoutPackageNothingIsWritten) {
    // The user's own module (of the release's size) in one installation, none in the other.
    const std::string users_module = std::string("\0asm", 4) + std::string(1793510 - 4, 'm');
    const fs::path own = store2020() / "Packages";
    write_all(file(own, MOBIFLIGHT_MODULE_FILE), users_module);
    fs::create_directories(steam2024() / "Packages");

    EXPECT_EQ(install_mobiflight_module(), "");
    EXPECT_EQ(read_all(file(own, MOBIFLIGHT_MODULE_FILE)), users_module);
    for (const char* name : MOBIFLIGHT_PACKAGE_FILES) {
        if (name != std::string(MOBIFLIGHT_MODULE_FILE)) {
            EXPECT_FALSE(fs::exists(file(own, name))) << name;
        }
    }
    EXPECT_TRUE(fs::is_empty(steam2024() / "Packages"));
}

}  // namespace
}  // namespace zarv
