#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// The links' threads are detached and live as long as the process, as in the program. Ending
// with _Exit once the results are out keeps them from racing the static destructors, and keeps a
// wine process from lingering on them after the last test.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(rc);
}
