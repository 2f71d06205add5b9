#pragma once
// The render workers: a few threads started on first use that live as long as the program, so
// that a frame's splits cost a wake-up instead of a thread start. Their threads never end, which
// also keeps them clear of the mingw-w64 runtime's fault with thread_local objects at thread end.
#include <cstdint>
#include <functional>
#include <string>

namespace zarv {

// Runs task(i) for every i in [0, tasks) on at most `workers` pool threads (never on the calling
// thread, unless the caller is itself a pool thread, which then runs them all in order) and
// returns once every task has ended. Tasks of one call may run at the same time; they share
// nothing through the pool. Returns an empty text, or what went wrong: a thread that could not
// be started (no task has run then) or a task that threw (the others still ran to their end).
std::string run_on_workers(uint64_t tasks, uint64_t workers, const std::function<void(uint64_t)>& task);

// The same for a range cut into pieces: body(begin, end) for every piece of [first, last), each
// `piece` items long but the last (piece > 0), as the tasks of one run_on_workers call.
std::string run_pieces_on_workers(uint64_t first, uint64_t last, uint64_t piece, uint64_t workers,
                                  const std::function<void(uint64_t, uint64_t)>& body);

}  // namespace zarv
