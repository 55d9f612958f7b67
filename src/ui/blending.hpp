#pragma once
// Premultiplied colours drawn as they are. The toolkit blends straight alpha
// (source alpha, one minus source alpha), which cannot show a colour whose
// channel lies above its alpha; the colours kept premultiplied are drawn with
// source one, destination one minus source alpha instead, for just their own
// draw commands. A PremultipliedBlendScope brackets those commands in a draw
// list: a callback in front of them has the renderer switch its blending, and
// the toolkit's reset-render-state command after them brings the toolkit's
// own blending back. Straight colours and pictures keep the toolkit's blending.
#include <imgui.h>

#include "ui/palette.hpp"
#include "ui/scopes.hpp"

namespace trelmar {

// The renderer's side of the switch. The platform gives the GuiContext one
// whose call sets the blend function; without one (headless runs) the draw
// lists still carry the switch and the reset, for whoever replays them.
class BlendSwitch {
public:
    virtual ~BlendSwitch() = default;
    // Called by the renderer while it runs the draw lists, on the main thread:
    // blend source one, destination one minus source alpha from now on.
    virtual void premultiplied() = 0;
};

// The callback the scope puts in front of its commands; its data is the
// BlendSwitch to call (none: nothing happens). Renderers call it as any
// draw-list callback.
void switch_to_premultiplied(const ImDrawList* list, const ImDrawCmd* cmd);

// Draw commands added to `dl` while the scope lives are blended premultiplied.
// Give them colours packed with `color`, never with to_imu32. The toolkit's
// anti-aliased edges fade a shape out through vertices of its colour at alpha
// 0, which premultiplied means adding the colour; the scope clears the
// channels of those vertices when it ends, so edges fade to nothing.
// Lines of whole-number width would take their edges from the font atlas's
// line texture instead, whose edge texels are straight alpha (white at alpha
// 0) and so add the line's colour at full strength: a bright halo. While the
// scope lives the list draws lines without that texture (its
// AntiAliasedLinesUseTex flag cleared; the flags come back when it ends), so
// their edges are vertices the scope clears too.
class PremultipliedBlendScope : ScopeBase {
public:
    [[nodiscard]] explicit PremultipliedBlendScope(ImDrawList* dl);
    ~PremultipliedBlendScope();

    // The premultiplied colour packed as it stands.
    static constexpr ImU32 color(Color32 c) { return IM_COL32(c.r, c.g, c.b, c.a); }

private:
    ImDrawList* dl_;
    int first_vertex_;
    ImDrawListFlags flags_;
};

}  // namespace trelmar
