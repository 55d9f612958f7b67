#pragma once
// Every push of the toolkit's stacks has its pop in a destructor, so an early
// return can never unbalance them. None of these can be copied or moved: a
// scope lives exactly as long as the block that opened it.
#include <imgui.h>

namespace trelmar {

class ScopeBase {
public:
    ScopeBase() = default;
    ScopeBase(const ScopeBase&) = delete;
    ScopeBase& operator=(const ScopeBase&) = delete;
    ScopeBase(ScopeBase&&) = delete;
    ScopeBase& operator=(ScopeBase&&) = delete;
};

class IdScope : ScopeBase {
public:
    [[nodiscard]] explicit IdScope(int id) { ImGui::PushID(id); }
    [[nodiscard]] explicit IdScope(const char* id) { ImGui::PushID(id); }
    [[nodiscard]] explicit IdScope(const void* id) { ImGui::PushID(id); }
    ~IdScope() { ImGui::PopID(); }
};

// Any number of colours, popped together.
class StyleColorScope : ScopeBase {
public:
    StyleColorScope() = default;
    [[nodiscard]] StyleColorScope(ImGuiCol idx, ImU32 col) { push(idx, col); }
    [[nodiscard]] StyleColorScope(ImGuiCol idx, const ImVec4& col) { push(idx, col); }
    ~StyleColorScope() {
        if (count_ > 0) ImGui::PopStyleColor(count_);
    }
    StyleColorScope& push(ImGuiCol idx, ImU32 col) {
        ImGui::PushStyleColor(idx, col);
        ++count_;
        return *this;
    }
    StyleColorScope& push(ImGuiCol idx, const ImVec4& col) {
        ImGui::PushStyleColor(idx, col);
        ++count_;
        return *this;
    }

private:
    int count_ = 0;
};

class StyleVarScope : ScopeBase {
public:
    StyleVarScope() = default;
    [[nodiscard]] StyleVarScope(ImGuiStyleVar idx, float v) { push(idx, v); }
    [[nodiscard]] StyleVarScope(ImGuiStyleVar idx, const ImVec2& v) { push(idx, v); }
    ~StyleVarScope() {
        if (count_ > 0) ImGui::PopStyleVar(count_);
    }
    StyleVarScope& push(ImGuiStyleVar idx, float v) {
        ImGui::PushStyleVar(idx, v);
        ++count_;
        return *this;
    }
    StyleVarScope& push(ImGuiStyleVar idx, const ImVec2& v) {
        ImGui::PushStyleVar(idx, v);
        ++count_;
        return *this;
    }

private:
    int count_ = 0;
};

class DisabledScope : ScopeBase {
public:
    [[nodiscard]] explicit DisabledScope(bool disabled = true) { ImGui::BeginDisabled(disabled); }
    ~DisabledScope() { ImGui::EndDisabled(); }
};

// Pushes `font`; nullptr stands for the atlas's default font.
class FontScope : ScopeBase {
public:
    [[nodiscard]] explicit FontScope(ImFont* font) { ImGui::PushFont(font); }
    ~FontScope() { ImGui::PopFont(); }
};

class GroupScope : ScopeBase {
public:
    [[nodiscard]] GroupScope() { ImGui::BeginGroup(); }
    ~GroupScope() { ImGui::EndGroup(); }
};

class ClipScope : ScopeBase {
public:
    [[nodiscard]] ClipScope(const ImVec2& min, const ImVec2& max, bool intersect = true) {
        ImGui::PushClipRect(min, max, intersect);
    }
    ~ClipScope() { ImGui::PopClipRect(); }
};

// Text items wrap at the screen position `right` (the toolkit counts wrap
// positions from the window's left edge, scrolled) while the scope lives.
class TextWrapScope : ScopeBase {
public:
    [[nodiscard]] explicit TextWrapScope(float right) {
        const float local = right - ImGui::GetWindowPos().x + ImGui::GetScrollX();
        ImGui::PushTextWrapPos(local > 1.f ? local : 1.f);
    }
    ~TextWrapScope() { ImGui::PopTextWrapPos(); }
};

// A child window `size` points large at the cursor; EndChild follows
// whatever BeginChild answered.
class ChildScope : ScopeBase {
public:
    [[nodiscard]] ChildScope(const char* id, const ImVec2& size, ImGuiWindowFlags flags = 0) {
        ImGui::BeginChild(id, size, false, flags);
    }
    ~ChildScope() { ImGui::EndChild(); }
};

class ItemWidthScope : ScopeBase {
public:
    [[nodiscard]] explicit ItemWidthScope(float width) { ImGui::PushItemWidth(width); }
    ~ItemWidthScope() { ImGui::PopItemWidth(); }
};

}  // namespace trelmar
