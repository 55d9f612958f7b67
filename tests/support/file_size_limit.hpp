#pragma once
// Runs `body` in a forked child whose file size limit (RLIMIT_FSIZE) is
// `limit_bytes`, with SIGXFSZ ignored, so that any write past the limit
// fails with EFBIG: a real "disk full" half-way through a write. Gives
// the body's result as the child reported it; false when the child died.
// The test process must not have started threads of its own.
#include <cstddef>
#include <functional>

namespace trelmar {

bool run_with_file_size_limit(std::size_t limit_bytes, const std::function<bool()>& body);

}  // namespace trelmar
