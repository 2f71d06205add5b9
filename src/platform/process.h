#pragma once
// Child processes started from an argument vector (never through a shell), with their standard
// streams either captured through pipes or left alone. Windows children get CREATE_NO_WINDOW so
// no console flashes up. Every child ends when this program ends, however it ends (a request
// must not go on writing after the window has closed); only a lasting child outlives it.
// Implemented once per OS backend.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarv {

// argv[0] is the program, found through the system's program search when it has no folder; a
// path with a folder is started as it stands, nothing searched.
using ArgVector = std::vector<std::string>;
// Variables a child gets on top of this process's environment (a name already set is replaced).
// Values from outside reach a script this way, never through its text.
using ChildEnvironment = std::vector<std::pair<std::string, std::string>>;

struct CapturedRun {
    // too_long: an output passed the limit given; the child was ended and is reaped.
    enum class Status { exited, start_failed, wait_failed, too_long };
    Status status = Status::start_failed;
    int32_t exit_code = 0;  // when exited: the process exit code read as signed 32-bit
    std::string out;        // raw bytes of standard output (at most the limit)
    std::string err;        // raw bytes of standard error (at most the limit)
    std::string error;      // the system's description when starting or waiting failed
};

// Runs the program with standard output and standard error read through pipes until both end and
// it has exited. With `input`, standard input is a pipe that receives those bytes and is then
// closed; without it, the child's standard input is empty. A write the child refuses (it closed
// its input early) is not an error. What a child writes is kept up to `out_limit` bytes per
// stream: one byte more ends the child, so that a child that writes without end cannot fill our
// memory.
inline constexpr size_t NO_OUTPUT_LIMIT = static_cast<size_t>(-1);
CapturedRun run_captured(const ArgVector& argv, const std::optional<std::string>& input,
                         const ChildEnvironment& env = {}, size_t out_limit = NO_OUTPUT_LIMIT);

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

// A child that is asked about from the thread that started it, or from one that lives as long.
ChildStart start_child(const ArgVector& argv, const ChildEnvironment& env = {});
// Asks without waiting whether the child has ended. An ended child is reaped, and one that cannot
// be asked about is ended and given back; either way ask no more.
ChildPoll poll_child(ChildProcess child);
// Waits for the child to end and reaps it (a failed wait ends it, as a failed poll does).
ChildPoll wait_child(ChildProcess child);
// Ends the child at once and reaps it; ask no more.
void end_child(ChildProcess child);

// Starts a child that goes on after this program has ended, and lets it run by itself: the
// updater, which replaces the program once it has exited. Nothing on success, else the system's text.
std::optional<std::string> start_lasting_child(const ArgVector& argv);

// Ends every running child but the lasting ones, and starts no more. Runs by itself when the
// program exits normally; the system ends them when it dies any other way.
void end_children_with_program();

// The Windows command line for an argument vector: each argument quoted the way the C runtime's
// parser reads it back (quotes and the backslashes before them escaped), joined by spaces.
std::string windows_command_line(const ArgVector& argv);

// A program that comes with the system, for argv[0]: on Windows the full path of `windows_path`
// inside the system folder, so that a copy of the same name beside this program or in the working
// directory can never run in its place; elsewhere `posix_name`, found on PATH. Empty when the
// system folder cannot be read (the start then fails).
std::string system_program(std::string_view windows_path, std::string_view posix_name);

// The user's temporary directory (UTF-8, no trailing separator).
std::string temp_directory();
// This process's id.
uint32_t current_process_id();

}  // namespace zarv
