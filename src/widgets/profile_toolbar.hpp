#pragma once
// The profile toolbar at the bottom of every device page: the stored
// profiles, the name field and Revert, Save, Delete; and the rules that
// enable them. The contract of the toolbars is at the head of
// toolbar_button.hpp.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "widgets/toolbar_button.hpp"

namespace trelmar {

using SelectCallback = std::function<void(std::string_view)>;

struct ProfileToolbarArgs {
    std::string_view current_name;               // the loaded profile, index prefix included
    std::span<const std::string> profile_names;  // in the page's order
    ToolbarCallback on_save{};
    ToolbarCallback on_delete{};
    SelectCallback on_select{};            // the full name chosen in the combo box
    std::string& pending_name;             // edited by the name field and Revert
    std::optional<bool> save_enabled{};    // the page's decision; none: the toolbar's rule
    std::optional<bool> revert_enabled{};  // the page's decision; none: the toolbar's rule
    bool is_default = false;               // the loaded profile is the built-in default
};

// Replaces `selected` with the chosen name.
SelectCallback select_profile_callback(std::optional<std::string>& selected);

// ---- enable rules --------------------------------------------------------------------

// Revert: the page's decision, else while the pending name differs from the loaded one.
bool revert_enabled(std::string_view pending, std::string_view current, std::optional<bool> decision);
// Save: the page's decision, else while the pending name holds more than white
// space, unless the default profile is loaded and still named "Default Profile".
bool save_enabled(std::string_view pending, bool is_default, std::optional<bool> decision);
// Delete: never for the default profile, and only while the name is unchanged.
bool delete_enabled(std::string_view pending, std::string_view current, bool is_default);

// ---- the toolbar ---------------------------------------------------------------------

// The profile toolbar's frame and row, `width` points wide with its margins;
// the frame is recorded as "profile.toolbar".
void profile_toolbar_frame(ProfileToolbarArgs args, float width = 0);
// The height the profile toolbar takes from its top: the frame with its
// inner margins and row, and its outer margin below.
float profile_toolbar_height();

}  // namespace trelmar
