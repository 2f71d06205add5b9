#pragma once
// Child processes started from an argument vector (never through a shell), with their standard
// streams either captured through pipes or left alone. Windows children get CREATE_NO_WINDOW so
// no console flashes up. Implemented once per OS backend.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarv {

// argv[0] is the program, found through the system's program search when it has no folder.
using ArgVector = std::vector<std::string>;
// Variables a child gets on top of this process's environment (a name already set is replaced).
// Values from outside reach a script this way, never through its text.
using ChildEnvironment = std::vector<std::pair<std::string, std::string>>;

struct CapturedRun {
    enum class Status { exited, start_failed, wait_failed };
    Status status = Status::start_failed;
    int32_t exit_code = 0;  // when exited: the process exit code read as signed 32-bit
    std::string out;        // raw bytes of standard output
    std::string err;        // raw bytes of standard error
    std::string error;      // the system's description when starting or waiting failed
};

// Runs the program with standard output and standard error read through pipes until both end and
// it has exited. With `input`, standard input is a pipe that receives those bytes and is then
// closed; without it, the child's standard input is empty. A write the child refuses (it closed
// its input early) is not an error.
CapturedRun run_captured(const ArgVector& argv, const std::optional<std::string>& input,
                         const ChildEnvironment& env = {});

// A running child whose standard streams are its own.
struct ChildProcess {
    intptr_t handle = 0;  // pid on POSIX, process HANDLE on Windows
};

struct ChildStart {
    std::optional<ChildProcess> child;
    std::string error;  // the system's description when it could not be started
};

struct ChildPoll {
    enum class Status { running, exited, failed };
    Status status = Status::failed;
    int32_t exit_code = 0;
    std::string error;
};

ChildStart start_child(const ArgVector& argv, const ChildEnvironment& env = {});
// Asks without waiting whether the child has ended; an ended child is reaped, so ask no more.
ChildPoll poll_child(ChildProcess child);
// Waits for the child to end and reaps it.
ChildPoll wait_child(ChildProcess child);
// Lets the child run on by itself; nothing is waited for afterwards.
void release_child(ChildProcess child);

// The Windows command line for an argument vector: each argument quoted the way the C runtime's
// parser reads it back (quotes and the backslashes before them escaped), joined by spaces.
std::string windows_command_line(const ArgVector& argv);

// The user's temporary directory (UTF-8, no trailing separator).
std::string temp_directory();
// This process's id.
uint32_t current_process_id();

}  // namespace zarv
