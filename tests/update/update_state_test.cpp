#include "update/update_state.h"

#include <gtest/gtest.h>

namespace zarv {
namespace {

TEST(UpdateStateText, SameTextExactlyWhenEqual) {
    const std::vector<UpdateState> states = {
        update::Idle{},
        update::Checking{},
        update::UpToDate{},
        update::Restarting{},
        update::Available{Manifest{"0.9.14", "https://h/p.zip", "", "abc", 42}},
        update::Available{Manifest{"0.9.14", "https://h/p.zip", "", "abc", 43}},
        // Field text that imitates the form itself must not collide with other fields.
        update::Available{Manifest{"1\", url: \"u", "", "", "", 0}},
        update::Available{Manifest{"1", "u\", url: \"", "", "", 0}},
        update::Available{Manifest{"1", "u", "", "", 0}},
        update::Downloading{"0.9.14", 0, 0},
        update::Downloading{"0.9.14", 1, 0},
        update::Downloading{"0.9.14", 0, 1},
        update::Installing{"0.9.14"},
        update::Failed{"boom"},
        update::Failed{"boom\\"},
        update::Failed{"boom\""},
        update::Failed{""},
    };
    for (size_t i = 0; i < states.size(); ++i)
        for (size_t j = 0; j < states.size(); ++j)
            EXPECT_EQ(update_state_text(states[i]) == update_state_text(states[j]), i == j)
                << update_state_text(states[i]) << " vs " << update_state_text(states[j]);
    EXPECT_EQ(update_state_text(update::Downloading{"0.9.14", 5, 10}),
              "Downloading { version: \"0.9.14\", done: 5, total: 10 }");
    EXPECT_EQ(update_state_text(update::Available{Manifest{"1", "u", "n", "ab", 3}}),
              "Available(Manifest { version: \"1\", url: \"u\", notes: \"n\", sha256: \"ab\", size: 3 })");
}

}  // namespace
}  // namespace zarv
