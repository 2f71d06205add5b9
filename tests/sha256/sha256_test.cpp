/*
 * Checks the SHA-256 code in two ways: the one-shot function against known digests, and the update
 * and finish calls against the one-shot function. The second check relies on the first for its
 * expected values.
 */
#include "sha256/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace zarv {
namespace {

TEST(Sha256, PublishedTestVectors) {
    struct Case {
        std::string input;
        const char* hex;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 448 bits: the length field no longer fits in the first block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmno"
         "pqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) EXPECT_EQ(sha256_hex(c.input), c.hex) << "length " << c.input.size();
}

TEST(Sha256, PiecewiseFeedingMatchesOneShot) {
    // Lengths around the block and padding boundaries, fed in uneven pieces.
    std::string data;
    for (int i = 0; i < 300; ++i) data.push_back(char(i * 37 + 11));
    // A message of 55 bytes is the longest whose padding fits its block: 55 + 1 marker + 8 length
    // bytes = 64. At 56 a further block is needed, and 119 and 120 repeat this one block later.
    for (std::size_t len : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
        const std::string part = data.substr(0, len);
        for (std::size_t piece : {1u, 7u, 64u, 100u}) {
            Sha256 s;
            // Length 0 makes no update call, so finishing an untouched state is covered too.
            for (std::size_t at = 0; at < part.size(); at += piece)
                sha256_update(s, part.data() + at, std::min(piece, part.size() - at));
            EXPECT_EQ(digest_hex(sha256_finish(s)), sha256_hex(part)) << len << " in pieces of " << piece;
        }
    }
}

}  // namespace
}  // namespace zarv
