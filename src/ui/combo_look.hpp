#pragma once
// The look of the program's combo boxes (the profile toolbar's list and the
// settings cards' pickers): the palette's accent behind the selected and
// hovered entries, a faint white fill and a 1-point `border` border on the
// closed box, radius 4, padded to a given height for the current font.
#include <imgui.h>

#include "ui/palette.hpp"
#include "ui/scopes.hpp"

namespace trelmar {

class ComboLookScope : ScopeBase {
public:
    // `height`: the closed box's height in points with the font in use.
    [[nodiscard]] ComboLookScope(const Palette& palette, float height);

private:
    StyleColorScope colors_;
    StyleVarScope vars_;
};

}  // namespace trelmar
