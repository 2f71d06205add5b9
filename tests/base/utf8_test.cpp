#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"

namespace zarv {
namespace {

// Text from outside (files, the environment, the SimConnect library's path) is checked with
// this; each boundary of the encoding is tested from both sides.
TEST(Utf8, WellFormedAtEveryBoundary) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {std::string("a\0b", 3), true},  // NUL is a code point like any other
        {"\x7F", true},
        {"\xC2\x80", true},              // U+0080, the smallest two-byte one
        {"\xC1\xBF", false},             // U+007F spelt in two bytes
        {"\xDF\xBF", true},              // U+07FF
        {"\xE0\xA0\x80", true},          // U+0800
        {"\xE0\x9F\xBF", false},         // U+07FF spelt in three bytes
        {"\xED\x9F\xBF", true},          // U+D7FF, just below the surrogates
        {"\xED\xA0\x80", false},         // U+D800
        {"\xED\xBF\xBF", false},         // U+DFFF
        {"\xEE\x80\x80", true},          // U+E000, just above them
        {"\xEF\xBF\xBF", true},          // U+FFFF
        {"\xF0\x90\x80\x80", true},      // U+10000
        {"\xF0\x8F\xBF\xBF", false},     // U+FFFF spelt in four bytes
        {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF, the last code point
        {"\xF4\x90\x80\x80", false},     // U+110000
        {"\xF7\xBF\xBF\xBF", false},
        {"\xF8\x88\x80\x80\x80", false}, // five-byte forms do not exist
        {"\xFF", false},
        {"\x80", false},                 // a continuation byte with no lead
        {"\xE6\xA8", false},             // cut short at the end
        {"\xE6\xA8" "a", false},         // cut short by an ASCII byte
        {"/x/\xff\xfe.dll", false},
        {"/x/\xe6\xa8\xa1.dll", true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(Utf8, DecodeAdvancesOnlyOverAWholeCodePoint) {
    const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xE4\xB8";
    size_t pos = 0;
    const char32_t expected[] = {U'a', U'\u00E9', U'\u4E2D', U'\U0001F600'};
    const size_t ends[] = {1, 3, 6, 10};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(decode_utf8_at(text, pos), expected[i]);
        EXPECT_EQ(pos, ends[i]);
    }
    EXPECT_EQ(decode_utf8_at(text, pos), std::nullopt);  // the cut-short last one
    EXPECT_EQ(pos, 10u);
    pos = text.size();
    EXPECT_EQ(decode_utf8_at(text, pos), std::nullopt);
}

TEST(Utf8, AppendRoundTripsAtEveryLength) {
    for (char32_t c : {U'\0', U'\x7F', U'\x80', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
        std::string out;
        append_utf8(out, c);
        size_t pos = 0;
        EXPECT_EQ(decode_utf8_at(out, pos), c) << static_cast<uint32_t>(c);
        EXPECT_EQ(pos, out.size());
    }
}

TEST(Utf8, TrimRemovesUnicodeSpaceOnly) {
    struct Case {
        const char* text;
        const char* trimmed;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"\xE3\x80\x80x\xC2\xA0", "x"},            // ideographic and no-break spaces
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},        // a zero-width space is not white space
        {" a b ", "a b"},
        {"a\xFF ", "a\xFF"},                       // a bad byte is kept as text
    };
    for (const Case& c : cases) EXPECT_EQ(trim_unicode(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace zarv
