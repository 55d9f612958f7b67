#pragma once
// The shell's update notice: a modal over everything else while the shared
// UpdateState says an update is available. Its body is the settings page's
// draw_update_available; Download Now (only while an answer is present)
// opens the answer's download page when that is an https address (any
// other is refused with one line on `lines`' standard error), and closing the notice in any way clears
// `update_available`.
#include "common/output.hpp"
#include "update/update_state.hpp"

namespace trelmar {

// Whether the notice shows, read once under the read lock.
bool update_available(const UpdateStateHandle& state);

// Draws the notice for this frame from one copy of the state; call only
// while update_available is set.
void draw_update_notice(const UpdateStateHandle& state, LineSink& lines);

}  // namespace trelmar
