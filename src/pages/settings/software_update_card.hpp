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
// last message, or the current version; the change log in an area of its
// own at most a third of the window high, recorded as
// "software_update.changelog", its lines in view as
// "software_update.changelog_line_<i>"), then at the right edge the start-up
// switch bound to `auto_update_check` (setting `settings_changed` on a flip)
// and the check button, disabled while `shown` is checking, which starts a
// check of `state` through `start_check`. A refused download address is one
// line on `lines`.
void software_update_card(GuiContext& ui, float width, Color32 accent, Color32 text_strong, Color32 text_muted,
                          const UpdateState& shown, const UpdateStateHandle& state, bool& auto_update_check,
                          bool& settings_changed, const UpdateCheckStarter& start_check, LineSink& lines);

// The room the update notice gives its body.
struct UpdateBodyRoom {
    float width = 0;       // the whole row, its two spaces of 20 included; the texts wrap within it
    float max_height = 0;  // the most the body may take; a longer change log scrolls in an area of its own
};

// The row's width with no text wrapped: the widest of its texts and the two
// spaces of 20.
float update_available_width(const UpdateState& shown);

// The update notice's body, in a left-to-right row `room.width` wide: 20
// points, the newer version (size 16, `accent`), the change-log heading and
// the change log (size 14, `muted`), 20 points. Every text wraps within the
// row. The change log stands in an area of its own, as high as its lines
// when they fit within `room.max_height`, else that much lower than the
// body allows and scrolled, its lines then wrapped beside the scroll bar.
// The area is recorded as "update.changelog", the lines in view as
// "update.changelog_line_<i>". Draws nothing but the spaces while `shown`
// holds no answer.
void draw_update_available(const UpdateState& shown, Color32 accent, Color32 muted, const UpdateBodyRoom& room);

}  // namespace trelmar
