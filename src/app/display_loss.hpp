#pragma once
// The end of the program when its connection to the X server is lost (the
// session ended, Xwayland went away). Xlib then calls its I/O error handler
// inside whatever call found the loss and ends the process itself should
// the handler return; nothing of the display can be used any more.
#include <functional>

namespace trelmar {

// Installs the handler, once the window system is up: it runs `end` on the
// thread that found the loss, once, and ends the process with status 1
// should `end` return (a loss found while `end` runs ends it at once, with
// the same status). The handler stays installed for the life of the
// process; `end` is replaced by the next call, and an empty one leaves just
// the status.
void set_display_loss_end(std::function<void()> end);

}  // namespace trelmar
