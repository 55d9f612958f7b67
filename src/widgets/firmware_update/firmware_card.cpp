#include "widgets/firmware_update/firmware_card.hpp"

#include <algorithm>
#include <cstdio>

#include <imgui.h>
#include <imgui_internal.h>

#include "firmware/firmware_folder.hpp"
#include "translations/translate.hpp"
#include "ui/gui_context.hpp"
#include "ui/layout.hpp"
#include "ui/scopes.hpp"
#include "widgets/widget_helpers.hpp"

namespace trelmar {

namespace {

constexpr float kIconSize = 24.f;
constexpr float kIconGap = 10.f;
constexpr float kVersionSize = 12.f;
constexpr float kVersionGap = 20.f;
constexpr float kButtonMinWidth = 80.f;
constexpr float kButtonHeight = 32.f;
constexpr float kButtonRounding = 4.f;
constexpr ImU32 kBlack = IM_COL32(0, 0, 0, 255);

void text_at(ImVec2 pos, float size, Color32 color, std::string_view text, std::string_view name) {
    ImGui::SetCursorScreenPos(pos);
    label(text, size, color, name);
}

}  // namespace

std::string firmware_version_text(std::uint16_t release) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(release));
    return buf;
}

std::optional<FlashRequest> flash_request_for(const DetectedDevice& device) {
    if (!device.firmware) return std::nullopt;
    return FlashRequest{std::string(kFirmwareFolder) + "/" + device.firmware->file_name, device.display_name,
                        device.bootloader_release, device.device_kind, device.in_bootloader};
}

void draw_firmware_versions(const DetectedDevice& device, Color32 text_muted, Color32 accent) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    float x = origin.x;
    // A bootloader's release is no firmware version: the card shows none.
    if (!device.in_bootloader) {
        const std::string current =
            translate("settings.firmware.current_version", {{"V", firmware_version_text(device.release)}});
        text_at(origin, kVersionSize, text_muted, current, "current_version");
        x += text_size_at(kVersionSize, current).x + ImGui::GetStyle().ItemSpacing.x + kVersionGap;
    }
    if (!device.firmware) return;
    const std::string next =
        translate("settings.firmware.new_version", {{"V", firmware_version_text(device.firmware->file_version)}});
    text_at(ImVec2(x, origin.y), kVersionSize, accent, next, "new_version");
}

void draw_firmware_card(float width, const DetectedDevice& device, Color32 accent, Color32 text_strong,
                        Color32 text_muted, std::optional<FlashRequest>& request, bool update_enabled) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float name_h = text_line_height(kBodyFontSize);
    const float text_h = name_h + style.ItemSpacing.y + text_line_height(kVersionSize);
    const float height = std::max({kIconSize, text_h, kButtonHeight});
    auto centred_y = [&](float h) { return origin.y + (height - h) * 0.5f; };

    // Icon, tinted with the strong text colour.
    if (const auto tex = current_gui().textures().texture(kFirmwareCardIcon, TextureFilter::Linear)) {
        const ImVec2 min(origin.x, centred_y(kIconSize));
        ImGui::GetWindowDrawList()->AddImage(tex->id, min, ImVec2(min.x + kIconSize, min.y + kIconSize),
                                             ImVec2(0, 0), ImVec2(1, 1), to_imu32(text_strong));
    }

    // Name (strong) over the version line.
    const float text_x = origin.x + kIconSize + style.ItemSpacing.x + kIconGap;
    const float text_y = centred_y(text_h);
    text_at(ImVec2(text_x, text_y), kBodyFontSize, current_gui().visuals().strong_text, device.display_name, "name");
    ImGui::SetCursorScreenPos(ImVec2(text_x, text_y + name_h + style.ItemSpacing.y));
    draw_firmware_versions(device, text_muted, accent);

    // The right end of the row.
    const float right = origin.x + width;
    // A bootloader without an image shows nothing here: "Up to date" would
    // not be true.
    if (!device.firmware && !device.in_bootloader) {
        const std::string label = translate("settings.firmware.up_to_date");
        const ImVec2 size = text_size_at(kBodyFontSize, label);
        text_at(ImVec2(right - size.x, centred_y(size.y)), kBodyFontSize, text_muted, label, "up_to_date");
    } else if (device.firmware) {
        const std::string label = translate("settings.firmware.update");
        const float w = std::max(kButtonMinWidth, text_size_at(kBodyFontSize, label).x + 2.f * style.FramePadding.x);
        ImGui::SetCursorScreenPos(ImVec2(right - w, centred_y(kButtonHeight)));
        StyleVarScope rounding(ImGuiStyleVar_FrameRounding, kButtonRounding);
        DisabledScope disabled(!update_enabled);
        const ButtonLook look{ImVec2(w, kButtonHeight), kBodyFontSize, kBlack, &accent};
        if (look_button("update", label, look) && update_enabled) request = flash_request_for(device);
    }

    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(width, height));
}

}  // namespace trelmar
