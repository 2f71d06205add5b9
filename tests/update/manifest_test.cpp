#include "update/manifest.h"

#include <gtest/gtest.h>

namespace zarv {
namespace {

using Parts = std::vector<std::uint64_t>;

TEST(ParseVersion, Components) {
    struct Case {
        const char* text;
        Parts parts;
    };
    const Case cases[] = {
        {"v1.2.3", {1, 2, 3}},
        {"0.9.13", {0, 9, 13}},
        {"1.2.3-beta4", {1, 2, 3, 4}},
        {"1.2.3-rc", {1, 2, 3, 0}},
        {"1..2", {1, 0, 2}},
        {"", {0}},
        {"  vv2.1 ", {2, 1}},
        {"V2.1", {0, 1}},  // only lower-case v is a prefix
        {"1.2-r1c2x", {1, 2, 12}},
        {"99999999999999999999.1", {0, 1}},  // overflow reads as 0
        {"3a.4", {3, 4}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_version(c.text), c.parts) << c.text;
}

TEST(ParseVersion, NewerThanRunningVersion) {
    struct Case {
        const char* manifest;
        bool newer;
    };
    const Case cases[] = {
        {"0.9.13", false},  {"v0.9.13", false}, {"0.9.13.0", false},  {"0.9.13-rc", false},
        {"0.9.13-1", true}, {"0.9.14", true},   {"0.10.0", true},     {"0.9.9", false},
        {"1", true},        {"0.9", false},     {"0.9.13.0.1", true},
    };
    for (const Case& c : cases) EXPECT_EQ(version_newer(c.manifest, "0.9.13"), c.newer) << c.manifest;
}

TEST(JsonStringField, FirstOccurrenceAndEscapes) {
    struct Case {
        const char* text;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {R"({"k": "plain"})", "plain"},
        {R"({"k"  :"a\nb\tc\rd"})", "a\nb\tc\rd"},
        {R"({"k": "q\"uote \\ back \u00e9 \/"})", "q\"uote \\ back u00e9 /"},
        {R"({"k": ""})", ""},
        {R"({"k": 5})", std::nullopt},
        {R"({"k" "x"})", std::nullopt},
        {R"({"other": "x"})", std::nullopt},
        {R"({"k": "unterminated)", std::nullopt},
        {R"({"k": "ends in \)", std::nullopt},
        {R"({"k": ")", std::nullopt},
        // The first quoted k decides even when it is someone's value.
        {R"({"a": "k", "k": "second"})", std::nullopt},
        {R"({"meta": {"k": "inner"}, "k": "outer"})", "inner"},
        {R"({"note": "see \"k\": \"x\"", "k": "outer"})", "outer"},  // escaped quotes do not make a key
        {"{\"k\":\xE3\x80\x80\"ideographic space\"}", "ideographic space"},
    };
    for (const Case& c : cases) EXPECT_EQ(json_string_field(c.text, "k"), c.value) << c.text;
}

TEST(ReadManifest, FieldsAndSize) {
    struct Case {
        const char* body;
        std::uint64_t size;
    };
    const Case cases[] = {
        {R"({"version":"0.9.14","url":"https://h/p.zip","sha256":"ABC","size":"42"})", 42},
        {R"({"version":"0.9.14","url":"https://h/p.zip","sha256":"ABC","size": 42})", 42},
        {R"({"version":"0.9.14","url":"https://h/p.zip","sha256":"ABC","size":"+42"})", 42},
        {R"({"version":"0.9.14","url":"https://h/p.zip","sha256":"ABC","size":"4x2"})", 0},
        {R"({"version":"0.9.14","url":"https://h/p.zip","sha256":"ABC"})", 0},
        {R"({"version":"0.9.14","url":"https://h/p.zip","sha256":"ABC","size":-3})", 0},
        {R"({"version":"0.9.14","url":"https://h/p.zip","sha256":"ABC","size":99999999999999999999})", 0},
        {R"({"version":"0.9.14","url":"https://h/p.zip","sha256":"ABC","size" 42})", 0},
    };
    for (const Case& c : cases) {
        auto r = read_manifest(c.body);
        ASSERT_TRUE(std::holds_alternative<Manifest>(r)) << c.body;
        const Manifest& m = std::get<Manifest>(r);
        EXPECT_EQ(m.version, "0.9.14");
        EXPECT_EQ(m.url, "https://h/p.zip");
        EXPECT_EQ(m.sha256, "abc");
        EXPECT_EQ(m.notes, "");
        EXPECT_EQ(m.size, c.size) << c.body;
    }
    auto with_notes = read_manifest(R"({"version":" 1.0 ","url":"u","sha256":"Ff","notes":"修复"})");
    ASSERT_TRUE(std::holds_alternative<Manifest>(with_notes));
    EXPECT_EQ(std::get<Manifest>(with_notes), (Manifest{" 1.0 ", "u", "修复", "ff", 0}));
}

TEST(ReadManifest, Errors) {
    const std::string long_body = "  {\"version\":\"1\",\"url\":\"u\",\"notes\":\"" + std::string(200, 'n') + "\"}\n";
    auto missing = read_manifest(long_body);
    ASSERT_TRUE(std::holds_alternative<std::string>(missing));
    EXPECT_EQ(std::get<std::string>(missing), "清单解析失败: " + long_body.substr(2, 120));

    // The cut counts characters, not bytes.
    std::string chinese;
    for (int i = 0; i < 130; ++i) chinese += "错";
    auto cut = read_manifest(chinese);
    ASSERT_TRUE(std::holds_alternative<std::string>(cut));
    EXPECT_EQ(std::get<std::string>(cut), "清单解析失败: " + chinese.substr(0, 120 * 3));

    auto bad = read_manifest("{\"version\":\"1\xff\",\"url\":\"u\",\"sha256\":\"a\"}");
    ASSERT_TRUE(std::holds_alternative<std::string>(bad));
    EXPECT_EQ(std::get<std::string>(bad).rfind("清单非 UTF-8: ", 0), 0u) << std::get<std::string>(bad);
    EXPECT_NE(std::get<std::string>(bad).find("13"), std::string::npos) << "names the position";

    EXPECT_TRUE(std::holds_alternative<std::string>(read_manifest("")));
}

TEST(ManifestUrl, OverrideIsVerbatim) {
    const char* builtin_address = "https://updates.example.invalid/zarv-gauges-version.json";
    for (const char* builtin : {"", builtin_address}) {
        EXPECT_EQ(manifest_url(std::string("http://127.0.0.1:8/m.json?a=1"), builtin, 1700000000),
                  "http://127.0.0.1:8/m.json?a=1");
        EXPECT_EQ(manifest_url(std::string(""), builtin, 5), "");
    }
    EXPECT_EQ(manifest_url(std::nullopt, builtin_address, 1700000000),
              std::string(builtin_address) + "?t=1700000000");
    EXPECT_EQ(manifest_url(std::nullopt, "", 1700000000), std::nullopt) << "no address: nothing to check";
}

}  // namespace
}  // namespace zarv
