#pragma once
// A thread starter that refuses every start, as the system does at a process
// or control-group limit: the body is dropped unrun.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/threads.hpp"

namespace trelmar::test {

inline constexpr const char* kRefusedThread = "failed to spawn thread: Resource temporarily unavailable (os error 11)";

// Refuses with `error`; the names it was asked for go to `names` when given.
inline ThreadStarter refusing_starter(std::string error = kRefusedThread, std::vector<std::string>* names = nullptr) {
    return [error = std::move(error), names](ThreadName name, std::function<void()>) -> Status<> {
        if (names != nullptr) names->emplace_back(name.c_str());
        return fail(error);
    };
}

}  // namespace trelmar::test
