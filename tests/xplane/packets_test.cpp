/*
 * Checks the bytes of the X-Plane datagrams this program builds, and how it reads the replies. The
 * request tests assemble the expected datagram by hand at fixed offsets and compare it whole, so a
 * stray byte in the padding fails as surely as a wrong field. The reply tests feed
 * parse_rref_reply datagrams built by a local helper, cut short, or filled with random bytes, and
 * check the records or just their count. The cases share no state and open no socket.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "xplane/xplane.h"

namespace zarv {
namespace {

// Takes ints so that the tables can list values such as 0xFF without a cast; each is cut to its
// low byte.
std::vector<uint8_t> bytes_of(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int b : v) out.push_back(static_cast<uint8_t>(b));
    return out;
}

TEST(RrefRequest, ByteLayout) {
    struct Case {
        int32_t index;
        std::string path;
        std::vector<uint8_t> index_bytes;
        // Stated per case rather than computed, so the cut at 399 is checked against a plain
        // number.
        size_t copied;  // path bytes expected in the field
    };
    const std::string p399(399, 'a'), p400(400, 'b'), p600(600, 'c');
    const Case cases[] = {
        {0, XPLANE_DATAREFS[0], bytes_of({0, 0, 0, 0}), std::strlen(XPLANE_DATAREFS[0])},
        {71, XPLANE_DATAREFS[71], bytes_of({0x47, 0, 0, 0}), std::strlen(XPLANE_DATAREFS[71])},
        {-1, "x", bytes_of({0xFF, 0xFF, 0xFF, 0xFF}), 1},
        {0x01020304, "", bytes_of({4, 3, 2, 1}), 0},
        {5, p399, bytes_of({5, 0, 0, 0}), 399},
        {5, p400, bytes_of({5, 0, 0, 0}), 399},  // cut: the field keeps its final zero
        {5, p600, bytes_of({5, 0, 0, 0}), 399},
    };
    for (const Case& c : cases) {
        const auto p = build_rref_request(c.index, c.path);
        ASSERT_EQ(p.size(), 413u);
        // Starting from zeros also fixes the bytes not written below: byte 4, the upper bytes of
        // the rate and the rest of the path field.
        std::vector<uint8_t> expected(413, 0);
        std::memcpy(expected.data(), "RREF", 4);
        expected[5] = 30;  // replies per second
        std::copy(c.index_bytes.begin(), c.index_bytes.end(), expected.begin() + 9);
        // The path field runs from 13 to 412, 400 bytes, so 399 copied characters end at 411 and
        // leave 412 zero.
        std::memcpy(expected.data() + 13, c.path.data(), c.copied);
        EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.end()), expected) << "index " << c.index << " path length " << c.path.size();
        EXPECT_EQ(p[412], 0) << c.path.size();
    }
}

TEST(DrefHeadingBug, ByteLayout) {
    struct Case {
        float value;
        std::vector<uint8_t> value_bytes;
    };
    const Case cases[] = {
        {350.0f, bytes_of({0x00, 0x00, 0xAF, 0x43})},
        {0.5f, bytes_of({0x00, 0x00, 0x00, 0x3F})},
        {-1.0f, bytes_of({0x00, 0x00, 0x80, 0xBF})},
    };
    const char* path = "sim/cockpit2/autopilot/heading_dial_deg_mag_pilot";
    // The copy below uses a literal 49, so the path's length is confirmed first.
    ASSERT_EQ(std::strlen(path), 49u);
    for (const Case& c : cases) {
        const auto p = build_dref_heading_bug(c.value);
        ASSERT_EQ(p.size(), 509u);
        std::vector<uint8_t> expected(509, 0);
        std::memcpy(expected.data(), "DREF", 4);
        // The value sits right after the five-byte header, low byte first: 350.0f is 0x43AF0000,
        // sent as 00 00 AF 43.
        std::copy(c.value_bytes.begin(), c.value_bytes.end(), expected.begin() + 5);
        std::memcpy(expected.data() + 9, path, 49);
        EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.end()), expected) << c.value;
    }
}

// "RREF", a free byte, then records of i32 index and f32 value, padded by `tail` stray bytes.
std::vector<uint8_t> reply(const char* kind, std::vector<std::pair<int32_t, float>> records, size_t tail = 0,
                           uint8_t byte4 = 0) {
    std::vector<uint8_t> p(kind, kind + 4);
    p.push_back(byte4);
    for (auto [index, value] : records) {
        uint8_t rec[8];
        // Copies the host's own byte order, so the records match the little-endian wire format
        // only on a little-endian machine.
        std::memcpy(rec, &index, 4);
        std::memcpy(rec + 4, &value, 4);
        p.insert(p.end(), rec, rec + 8);
    }
    p.insert(p.end(), tail, 0xEE);
    return p;
}

TEST(RrefReply, ShortForeignExactAndRagged) {
    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
        std::vector<std::pair<int32_t, float>> expected;
    };
    // Sizes follow 5 + 8 * records + tail: 5 + 7 = 12 holds no record, 5 + 8 + 7 = 20 holds one
    // and 5 + 16 = 21 holds two.
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"header only", reply("RREF", {}), {}},
        {"12 bytes", reply("RREF", {}, 7), {}},
        {"13 bytes: one record", reply("RREF", {{7, 1.5f}}), {{7, 1.5f}}},
        {"20 bytes: one record, stray tail", reply("RREF", {{7, 1.5f}}, 7), {{7, 1.5f}}},
        {"21 bytes: two records", reply("RREF", {{7, 1.5f}, {-1, -2.0f}}), {{7, 1.5f}, {-1, -2.0f}}},
        {"ragged three", reply("RREF", {{0, 1.0f}, {1, 2.0f}, {71, 3.0f}}, 3), {{0, 1.0f}, {1, 2.0f}, {71, 3.0f}}},
        {"byte 4 is not looked at", reply("RREF", {{3, 4.0f}}, 0, 0x2C), {{3, 4.0f}}},
        {"other kind", reply("DREF", {{7, 1.5f}, {8, 2.5f}}), {}},
        {"kind is case-sensitive", reply("rref", {{7, 1.5f}}), {}},
    };
    for (const Case& c : cases) {
        const auto got = parse_rref_reply(c.packet);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].index, c.expected[i].first) << c.what;
            EXPECT_EQ(got[i].value, c.expected[i].second) << c.what;
        }
    }
}

TEST(RrefReply, RandomAndTruncatedDatagrams) {
    // The fixed seed makes a failing round repeatable with the same standard library.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<size_t> length(0, 300);
    const auto full = reply("RREF", {{0, 1.0f}, {1, 2.0f}, {2, 3.0f}, {3, 4.0f}});
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> p;
        if (round % 3 == 2) {
            // Cuts the 37-byte reply to 0 to 37 bytes; 3 and 38 share no factor, so these rounds
            // reach every length.
            p.assign(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(round % (full.size() + 1)));
        } else {
            p.resize(length(rng));
            for (auto& b : p) b = static_cast<uint8_t>(byte(rng));
            // Pure noise would hardly ever begin with the right kind, so a third of the rounds get
            // it stamped on to reach the record parsing.
            if (round % 3 == 1 && p.size() >= 4) std::memcpy(p.data(), "RREF", 4);
        }
        const bool rref = p.size() > 12 && std::memcmp(p.data(), "RREF", 4) == 0;
        // Integer division drops a partial record: 36 bytes give 31 / 8 = 3. The size test in rref
        // also keeps the unsigned subtraction from wrapping on datagrams under 5 bytes.
        EXPECT_EQ(parse_rref_reply(p).size(), rref ? (p.size() - 5) / 8 : 0) << "length " << p.size();
    }
}

}  // namespace
}  // namespace zarv
