#include <gtest/gtest.h>

#include <string>

#include "platform/key_state.h"

namespace zarv {
namespace {

using std::chrono::milliseconds;

// One pass per entry: what happened to the key before the pass, when it ran, and what the
// pass must report.
struct Pass {
    int ms;
    const char* events;  // 'd' down, 'u' up, in order
    bool pressed;
    bool repeat;
};

void run_passes(const char* name, std::initializer_list<Pass> passes) {
    KeyState keys;
    for (const Pass& p : passes) {
        for (const char* e = p.events; *e; ++e) key_event(keys, Key::Delete, *e == 'd');
        refresh_keys(keys, milliseconds(p.ms));
        EXPECT_EQ(keys.is_pressed(Key::Delete), p.pressed) << name << " at " << p.ms << " ms";
        EXPECT_EQ(keys.is_pressed(Key::Delete, KeyRepeat::Yes), p.repeat)
            << name << " at " << p.ms << " ms";
    }
}

TEST(KeyRepeat, ScheduleWhileHeld) {
    run_passes("every 10 ms", {{1000, "d", true, true},
                               {1010, "", false, false},
                               {1240, "", false, false},
                               {1250, "", false, true},  // 0.25 s after the press
                               {1260, "", false, false},
                               {1290, "", false, false},
                               {1300, "", false, true},  // then every 0.05 s
                               {1340, "", false, false},
                               {1350, "", false, true},
                               {1360, "u", false, false},
                               {1400, "", false, false}});
    // Passes of 33 ms do not stretch the interval: repeats stay on the 50 ms grid.
    run_passes("30 passes a second", {{0, "d", true, true},
                                      {231, "", false, false},
                                      {264, "", false, true},
                                      {297, "", false, false},
                                      {330, "", false, true},
                                      {363, "", false, true},
                                      {396, "", false, false},
                                      {429, "", false, true}});
    // A pass that stalls fires once, not once for every missed repeat.
    run_passes("stall", {{0, "d", true, true},
                         {250, "", false, true},
                         {600, "", false, true},
                         {610, "", false, false},
                         {650, "", false, true}});
}

TEST(KeyRepeat, PressesBetweenPasses) {
    // A tap that starts and ends between two passes still counts once.
    run_passes("tap", {{0, "du", true, true}, {10, "", false, false}, {300, "", false, false}});
    // The OS's own repeats arrive as more downs: no new press, no earlier repeat.
    run_passes("os repeat", {{0, "d", true, true}, {30, "dd", false, false}, {60, "d", false, false}});
    // Released and pressed again within one pass: a new press that restarts the delay.
    run_passes("re-press", {{0, "d", true, true}, {200, "ud", true, true}, {300, "", false, false},
                            {450, "", false, true}});
}

TEST(KeyState, ModifiersAndPressedList) {
    KeyState keys;
    key_event(keys, Key::RightCtrl, true);
    key_event(keys, Key::V, true);
    key_event(keys, Key::A, true);
    refresh_keys(keys, milliseconds(0));
    EXPECT_TRUE(keys.ctrl_down());
    EXPECT_FALSE(keys.shift_down());
    EXPECT_EQ(keys.keys_pressed(KeyRepeat::No), (std::vector<Key>{Key::A, Key::V, Key::RightCtrl}));
    release_all_keys(keys);
    refresh_keys(keys, milliseconds(500));
    EXPECT_FALSE(keys.ctrl_down());
    EXPECT_TRUE(keys.keys_pressed(KeyRepeat::Yes).empty());
}

}  // namespace
}  // namespace zarv
