#pragma once
// A property a fuzz target checks. A broken one ends the run the way a
// crash does, so libFuzzer keeps the input that broke it.
#include <cstdio>
#include <cstdlib>

namespace trelmar::fuzz {

inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}

}  // namespace trelmar::fuzz
