#include "platform/paths.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"
#include "test_env.h"

namespace zarv {
namespace {

constexpr const char* NAME = "ZARV_TEST_GET_ENV";

// The value as the user set it, in full Unicode also on Windows, where the C runtime's copy of
// the environment holds only what the ANSI code page can.
TEST(GetEnv, ValuesComeBackAsTheirUtf8) {
    for (const std::string value : {"http://127.0.0.1:9/m.json", "http://127.0.0.1:9/m.json?q=\u201Cx\u201D",
                                    "更新地址", "\u03A9 \u00FC \U0001F6E9 \u0416"}) {
        test::set_env(NAME, path_from_utf8(value));
        EXPECT_EQ(get_env(NAME), value) << value;
    }
    test::unset_env(NAME);
    EXPECT_EQ(get_env(NAME), std::nullopt);
}

// A value that is there but is no text is told apart from a missing one: it comes back, and not
// as valid UTF-8.
TEST(GetEnv, AValueThatIsNoTextComesBackAsNoText) {
#if defined(_WIN32)
    const std::wstring values[] = {
        {L'h', L'/', wchar_t(0xD83D), L'x'},  // lone high surrogate
        {wchar_t(0xDE00), L'x'},              // lone low
        {L'x', wchar_t(0xD83D)},              // high at the end
        {wchar_t(0xDE00), wchar_t(0xD83D)},   // reversed pair
    };
    for (const std::wstring& value : values) {
        test::set_env(NAME, std::filesystem::path(value));
#else
    for (const std::string value : {"http://h/\xFF", "\xC3(", "\xED\xA0\x80", "x\xE4\xB8"}) {
        test::set_env(NAME, value);
        EXPECT_EQ(get_env(NAME), value);
#endif
        const std::optional<std::string> got = get_env(NAME);
        ASSERT_TRUE(got.has_value());
        EXPECT_FALSE(is_valid_utf8(*got)) << *got;
    }
    test::unset_env(NAME);
}

}  // namespace
}  // namespace zarv
