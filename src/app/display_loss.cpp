#include "app/display_loss.hpp"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <utility>

namespace trelmar {
namespace {

// Xlib's handler takes no argument of ours: the end it runs is process-wide,
// as the handler is.
std::function<void()>& display_loss_end() {
    static std::function<void()> end;
    return end;
}

int on_display_lost(Display*) {
    static std::atomic<bool> ending{false};
    if (!ending.exchange(true) && display_loss_end()) display_loss_end()();
    ::_exit(1);
}

}  // namespace

void set_display_loss_end(std::function<void()> end) {
    display_loss_end() = std::move(end);
    ::XSetIOErrorHandler(on_display_lost);
}

}  // namespace trelmar
