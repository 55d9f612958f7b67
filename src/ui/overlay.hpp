#pragma once
// Modal windows as an overlay of our own: a backdrop window over the whole
// display that takes the clicks outside the content, and a centred content
// window, both brought to the front in that order. Modals shown later in a
// frame lie above earlier ones.
#include <functional>

namespace trelmar {

struct ModalOptions {
    // Escape closes only the topmost modal; the caller, who knows which modals
    // follow in the frame, says whether this one is it.
    bool topmost = true;
};

// Draws the modal `id` with `content` and tells whether the user asked to
// close it (a click on the backdrop, or Escape while it is the topmost).
bool show_modal(const char* id, const ModalOptions& options, const std::function<void()>& content);

// Brings the current window in front of everything drawn before it.
void bring_current_window_to_front();

}  // namespace trelmar
