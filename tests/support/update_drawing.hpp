#pragma once
// The settings page's software-update card and the update notice drawn
// headless in the same frames from one shared UpdateState, the way the
// program draws them: the card in a window as wide as the settings page's,
// the notice over it while the state asks for it. Tests and the drawing fuzz
// target put an answer into `state` and call draw().
#include "common/output.hpp"
#include "support/headless_gui.hpp"
#include "update/update_state.hpp"

namespace trelmar::test {

struct UpdateDrawing {
    HeadlessGui h;
    UpdateStateHandle state = make_update_state();
    bool auto_check = true;
    CaptureSink lines;

    HeadlessGui::Body body();
    // `frames` frames (two show a notice that has just opened), then as many
    // with the pointer on the card's download link (whose address then shows
    // as a tooltip), then the pointer away.
    void draw(int frames = 3);
};

}  // namespace trelmar::test
