#pragma once
// Starting the program's background threads.
#include <functional>

#include "common/expected.hpp"

namespace trelmar {

// Starts `body` on a detached thread with a 2 MiB stack. Background threads
// are never joined: the process ends with _exit, so no static destructor runs
// under them. The thread starts unnamed; a body names its thread after its job
// itself ("FirmwareScanner", "DeviceWorker", "FlashFirmware"). When the system
// refuses the thread, `body` is dropped unrun and the error says why.
Status<> start_detached(std::function<void()> body);

}  // namespace trelmar
