#pragma once
// The worker threads' steps (a check, an install) end in an error text whatever happens inside
// them: an exception leaving a thread's function would end the whole program, and a step that
// runs out of memory (a huge reply, a huge file) must fail alone.
#include <exception>
#include <new>
#include <string>

namespace zarv {

inline constexpr const char* OUT_OF_MEMORY_TEXT = "内存不足";

// The step's result, or its error text when it threw; Result is an optional or a variant that
// holds a std::string for the error.
template <class Result, class Step>
Result step_result_or_error(Step&& step) {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        return Result(std::string(OUT_OF_MEMORY_TEXT));
    } catch (const std::exception& e) {
        return Result(std::string("内部错误: ") + e.what());
    }
}

}  // namespace zarv
