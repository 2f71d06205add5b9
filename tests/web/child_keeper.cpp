// Starts the fake child in each of the three ways the program does (a polled child, a captured
// one on a thread of its own, a lasting one), waits until all three run, then ends as told:
// "exit" returns from main, "die" ends this process at once from outside the runtime.
// usage: zarv_child_keeper FAKE_CHILD PID_FILE exit|die
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

int main(int argc, char** argv) {
    using namespace zarv;
    if (argc != 4) return 2;
    const std::string fake = argv[1], pid_file = argv[2], how = argv[3];
    if (!start_child({fake}, {{"FAKE_CHILD_TAG", "polled"}}).child) return 3;
    std::thread([fake] { run_captured({fake}, std::nullopt, {{"FAKE_CHILD_TAG", "captured"}}); }).detach();
    // Without a tag of its own: the lasting child writes "-".
    if (start_lasting_child({fake})) return 4;
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(pid_file);
        int lines = 0;
        for (std::string line; std::getline(in, line);) ++lines;
        if (lines >= 3) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (how == "die") {
#ifdef _WIN32
        TerminateProcess(GetCurrentProcess(), 9);
#else
        raise(SIGKILL);
#endif
    }
    return 0;
}
