#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define ZARV_LEAK_CHECK 1
#endif
#endif

// The links' threads are detached and live as long as the process, as in the program. Ending
// with _Exit once the results are out keeps them from racing the static destructors, and keeps a
// wine process from lingering on them after the last test.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef ZARV_LEAK_CHECK
    // _Exit skips the leak check the sanitizer runs at exit; run it here (it ends the process
    // with a failure when something leaked).
    __lsan_do_leak_check();
#endif
    std::_Exit(rc);
}
