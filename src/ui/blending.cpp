#include "ui/blending.hpp"

#include "ui/gui_context.hpp"

namespace trelmar {

void switch_to_premultiplied(const ImDrawList*, const ImDrawCmd* cmd) {
    if (auto* target = static_cast<BlendSwitch*>(cmd->UserCallbackData)) target->premultiplied();
}

PremultipliedBlendScope::PremultipliedBlendScope(ImDrawList* dl)
    : dl_(dl), first_vertex_(dl->VtxBuffer.Size), flags_(dl->Flags) {
    dl_->AddCallback(&switch_to_premultiplied, current_gui().blend_switch());
    dl_->Flags &= ~ImDrawListFlags_AntiAliasedLinesUseTex;
}

PremultipliedBlendScope::~PremultipliedBlendScope() {
    // The vertex buffer is shared by every channel of a split list, so the
    // range holds exactly what was added meanwhile.
    for (int i = first_vertex_; i < dl_->VtxBuffer.Size; ++i) {
        ImDrawVert& v = dl_->VtxBuffer[i];
        if ((v.col & IM_COL32_A_MASK) == 0) v.col = 0;
    }
    dl_->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    dl_->Flags = flags_;
}

}  // namespace trelmar
