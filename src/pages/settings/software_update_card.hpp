#pragma once
// The software-update card of the settings page and the body of the update
// notice, both drawn from the one copy of the shared UpdateState that their
// caller took for the frame, so every part of them shows the same state.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/output.hpp"
#include "ui/gui_context.hpp"
#include "ui/palette.hpp"
#include "update/update_check.hpp"

namespace trelmar {

// Why the answer's download address is not opened, or nothing when it may
// be: it came from the network, so only an absolute https address goes to
// the browser.
std::optional<std::string> download_refusal(std::string_view url);

// Asks `ui` to open the download address, or writes one line on `sink`'s
// standard error saying why it does not.
void open_download_url(GuiContext& ui, std::string_view url, LineSink& sink);

// The numbered change-log line: "1. Faster start".
std::string changelog_line(std::size_t index, std::string_view line);

// The card's row `width` wide, drawn from `shown`: status on the left
// (checking, the newer version with its change log and download link, the
// last message, or the current version), then at the right edge the start-up
// switch bound to `auto_update_check` (setting `settings_changed` on a flip)
// and the check button, disabled while `shown` is checking, which starts a
// check of `state` through `start_check`. A refused download address is one
// line on `lines`.
void software_update_card(GuiContext& ui, float width, Color32 accent, Color32 text_strong, Color32 text_muted,
                          const UpdateState& shown, const UpdateStateHandle& state, bool& auto_update_check,
                          bool& settings_changed, const UpdateCheckStarter& start_check, LineSink& lines);

// The update notice's body, in a left-to-right row: 20 points, the newer
// version (size 16, `accent`), the change log (size 14, `muted`), 20 points.
// Draws nothing but the spaces while `shown` holds no answer.
void draw_update_available(const UpdateState& shown, Color32 accent, Color32 muted);

}  // namespace trelmar
