#pragma once
// The software-update check and the body of the update notice.
#include <memory>

#include "ui/gui_context.hpp"
#include "pages/settings/update_state.hpp"
#include "ui/palette.hpp"

namespace trelmar {

// Starts a check of the update endpoint on a thread of its own and returns at
// once; the outcome appears only in `state`.
void check_for_updates(UpdateStateHandle state, std::shared_ptr<RepaintSignal> repaint);

// Under the read lock of `state`: when it holds an answer, its version and
// changelog lines. Changes nothing.
void draw_update_available(const UpdateStateHandle& state, Color32 accent, Color32 muted);

}  // namespace trelmar
