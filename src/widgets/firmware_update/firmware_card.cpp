/*
 * Draws one device's firmware card row and builds the flash request that its Update button posts.
 * draw_firmware_card measures the right end first: the up-to-date text, the Update button, or
 * nothing. It gives the remaining room to the wrapped device name, sizes the row to the tallest of
 * icon, text block and button, and centres each part vertically in that height. The version line
 * under the name comes from draw_firmware_versions, which formats releases with
 * firmware_version_text. Nothing is kept between calls; a click only fills the caller's request.
 */
#include "widgets/firmware_update/firmware_card.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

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
// The least room between the name and the right end of the row.
constexpr float kGroupGap = 20.f;

// Places a named label at an absolute screen position instead of the flow position.
void text_at(ImVec2 pos, float size, Color32 color, std::string_view text, std::string_view name) {
    ImGui::SetCursorScreenPos(pos);
    label(text, size, color, name);
}

}  // namespace

std::string firmware_version_text(std::uint16_t release) {
    // Eight bytes hold the at most four hex digits of a 16-bit value plus the terminator; "%04X"
    // pads with zeros, so 0x0A gives "000A" and 0xFFFF gives "FFFF".
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(release));
    return buf;
}

std::optional<FlashRequest> flash_request_for(const DetectedDevice& device) {
    // A device with no image yields no request.
    if (!device.firmware) return std::nullopt;
    // The image path joins the firmware folder and the image's file name with "/"; the display
    // name, bootloader release, kind and bootloader flag go along with it.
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
        // The new version starts after the current text, the item spacing and a 20-point gap; for
        // a bootloader x stays at the line start.
        x += text_size_at(kVersionSize, current).x + ImGui::GetStyle().ItemSpacing.x + kVersionGap;
    }
    // Without an image only the current version shows.
    if (!device.firmware) return;
    const std::string next =
        translate("settings.firmware.new_version", {{"V", firmware_version_text(device.firmware->file_version)}});
    text_at(ImVec2(x, origin.y), kVersionSize, accent, next, "new_version");
}

void draw_firmware_card(float width, const DetectedDevice& device, Color32 accent, Color32 text_strong,
                        Color32 text_muted, std::optional<FlashRequest>& request, bool update_enabled) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float right = origin.x + width;

    // The right end of the row, measured first: the device's name, which
    // comes from the device, wraps within the room it leaves. A bootloader
    // without an image shows nothing there: "Up to date" would not be true.
    const bool up_to_date = !device.firmware && !device.in_bootloader;
    const std::string right_label = up_to_date        ? translate("settings.firmware.up_to_date")
                                    : device.firmware ? translate("settings.firmware.update")
                                                      : std::string();
    const ImVec2 right_text = text_size_at(kBodyFontSize, right_label);
    float right_w = 0;
    // Up to date needs just the text width. An update needs a button at least 80 wide: a 50-wide
    // label with 8-point frame padding gives 66, raised to 80. Otherwise right_w stays 0.
    if (up_to_date) right_w = right_text.x;
    if (device.firmware) right_w = std::max(kButtonMinWidth, right_text.x + 2.f * style.FramePadding.x);

    const float text_x = origin.x + kIconSize + style.ItemSpacing.x + kIconGap;
    // The gap is added only when something stands at the right end.
    const float wrap_right = right - right_w - (right_w > 0 ? kGroupGap : 0.f);
    // Clamped at 1 so that a very narrow card still gives the wrap a positive width.
    const float wrap_width = std::max(1.f, wrap_right - text_x);
    float name_h = 0;
    {
        FontScope font(font_of_size(kBodyFontSize));
        const std::string& name = device.display_name;
        // The height is measured with the body font and the same wrap width as the drawn name, so
        // the text block's height matches what appears.
        name_h = ImGui::CalcTextSize(name.data(), name.data() + name.size(), false, wrap_width).y;
    }
    const float text_h = name_h + style.ItemSpacing.y + text_line_height(kVersionSize);
    const float height = std::max({kIconSize, text_h, kButtonHeight});
    auto centred_y = [&](float h) { return origin.y + (height - h) * 0.5f; };

    // Icon, tinted with the strong text colour.
    if (const auto tex = current_gui().textures().texture(kFirmwareCardIcon, TextureFilter::Linear)) {
        const ImVec2 min(origin.x, centred_y(kIconSize));
        ImGui::GetWindowDrawList()->AddImage(tex->id, min, ImVec2(min.x + kIconSize, min.y + kIconSize), ImVec2(0, 0),
                                             ImVec2(1, 1), to_imu32(text_strong));
    }

    // Name (strong) over the version line.
    const float text_y = centred_y(text_h);
    {
        // The wrap scope ends the name at the same right edge that was used to measure it.
        TextWrapScope wrap(text_x + wrap_width);
        text_at(ImVec2(text_x, text_y), kBodyFontSize, current_gui().visuals().strong_text, device.display_name,
                "name");
    }
    // The version line goes below the measured name height plus the vertical item spacing.
    ImGui::SetCursorScreenPos(ImVec2(text_x, text_y + name_h + style.ItemSpacing.y));
    draw_firmware_versions(device, text_muted, accent);

    if (up_to_date) {
        text_at(ImVec2(right - right_text.x, centred_y(right_text.y)), kBodyFontSize, text_muted, right_label,
                "up_to_date");
    } else if (device.firmware) {
        ImGui::SetCursorScreenPos(ImVec2(right - right_w, centred_y(kButtonHeight)));
        StyleVarScope rounding(ImGuiStyleVar_FrameRounding, kButtonRounding);
        DisabledScope disabled(!update_enabled);
        const ButtonLook look{ImVec2(right_w, kButtonHeight), kBodyFontSize, to_imu32(kBlack), &accent};
        // The click counts only with update_enabled, besides the disabled scope, and it overwrites
        // any request already in `request`.
        if (look_button("update", right_label, look) && update_enabled) request = flash_request_for(device);
    }

    // A Dummy from the origin over the full width and row height leaves the cursor below the row,
    // whatever the parts left.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(width, height));
}

}  // namespace trelmar
