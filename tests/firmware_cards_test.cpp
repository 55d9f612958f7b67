// The firmware cards drawn from a scanner list and the flashing window's
// content for every status, headless: the texts, Update and the request it
// posts, the marks drawn as shapes, and which buttons each status offers.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/headless_gui.hpp"
#include "translations/translate.hpp"
#include "ui/gui_context.hpp"
#include "ui/layout.hpp"
#include "widgets/firmware_update/firmware_card.hpp"
#include "widgets/firmware_update/flash_dialog.hpp"

namespace trelmar {
namespace {

using test::HeadlessGui;

// Builds the pedal device used by the card tests. Only the release and the offered image vary, so
// one call makes an up-to-date card (no image) or an update card (newer image). The bootloader
// release 0xF201 reappears in the posted request.
DetectedDevice pedals(std::uint16_t release, std::optional<FirmwareFile> image) {
    return DetectedDevice{"Dravelon Pedals P1", std::move(image), 0x5479, 0x5401, release, 0xF201, DeviceKind::Pedals};
}

// The file name stays the same whatever version is given. A request built from this image always
// carries "pedals-5479-5401-0102.bin", even for image(0x0001), since the path comes from the name
// and not from the version.
FirmwareFile image(std::uint16_t version) { return FirmwareFile{"pedals-5479-5401-0102.bin", 0x5479, 0x5401, version}; }

class FirmwareCards : public ::testing::Test {
protected:
    // The expected texts are English, so each test starts in the "en" locale.
    void SetUp() override { set_current_locale("en"); }

    // The cards of `list`, one per row, each under "firmware_<index>".
    HeadlessGui::Body body() {
        // The lambda captures this, so every frame reads the current list, request and
        // update_enabled. A change made between frames takes effect on the next frame.
        return [this](GuiContext&) {
            test::in_window([&] {
                const Palette pal = current_palette();
                for (std::size_t i = 0; i < list.size(); ++i) {
                    RecordScope scope("firmware", static_cast<int>(i));
                    // Every card is 600 points wide. A click on Update writes into request, unless
                    // update_enabled is off.
                    draw_firmware_card(600.f, list[i], pal.accent, pal.text_strong, pal.text_muted, request,
                                       update_enabled);
                }
            });
        };
    }

    HeadlessGui h;
    std::vector<DetectedDevice> list;
    // Empty until an Update click, and each later click overwrites it.
    std::optional<FlashRequest> request;
    bool update_enabled = true;
};

TEST_F(FirmwareCards, VersionsInFourUpperCaseDigits) {
    const std::pair<std::uint16_t, std::string_view> cases[] = {
        {0xF1A, "0F1A"}, {0x2B01, "2B01"}, {0x102, "0102"}, {0, "0000"}, {0xFFFF, "FFFF"}};
    for (const auto& [release, text] : cases) EXPECT_EQ(firmware_version_text(release), text);
}

TEST_F(FirmwareCards, UpToDateAndNewerImageCards) {
    list = {pedals(0xF1A, std::nullopt), pedals(0xF1A, image(0x2B01))};
    h.frames(2, body());

    EXPECT_EQ(h.text("firmware_0/name"), "Dravelon Pedals P1");
    EXPECT_EQ(h.text("firmware_0/current_version"), "Current Version: 0F1A");
    // Without an image the card shows "Up to date" and neither the new version nor the Update
    // button.
    EXPECT_EQ(h.text("firmware_0/up_to_date"), "Up to date");
    EXPECT_FALSE(h.rect("firmware_0/new_version").has_value());
    EXPECT_FALSE(h.rect("firmware_0/update").has_value());

    EXPECT_EQ(h.text("firmware_1/current_version"), "Current Version: 0F1A");
    EXPECT_EQ(h.text("firmware_1/new_version"), "New Version: 2B01");
    EXPECT_FALSE(h.rect("firmware_1/up_to_date").has_value());
    ASSERT_TRUE(h.rect("firmware_1/update").has_value());
    const ImRect update = *h.rect("firmware_1/update");
    EXPECT_GE(update.GetWidth(), 80.f);
    EXPECT_FLOAT_EQ(update.GetHeight(), 32.f);
    // The expected right edge is the name's left x plus the 600-point width, less 24, 10 and one
    // item spacing. With the name at x=50 and a spacing of 8, Update must end near 608.
    EXPECT_NEAR(update.Max.x, h.rect("firmware_1/name")->Min.x - 24.f - 10.f - ImGui::GetStyle().ItemSpacing.x + 600.f,
                0.5f);  // at the right end of the row
    // The new version stands 20 points (and the item spacing) after the current one.
    EXPECT_NEAR(h.rect("firmware_1/new_version")->Min.x - h.rect("firmware_1/current_version")->Max.x,
                20.f + ImGui::GetStyle().ItemSpacing.x, 0.5f);
    // Each card draws the card icon, loaded with linear filtering.
    EXPECT_TRUE(h.textures().requested(kFirmwareCardIcon, TextureFilter::Linear));
}

// The device's own name may be long: it wraps within the room left of
// "Up to date" or Update, 20 points from it, and the card grows to hold it.
TEST_F(FirmwareCards, ALongDeviceNameWrapsLeftOfTheRightEnd) {
    const std::string name = "Dravelon Pro Pedals V2 Load Cell Edition With A Very Long Product String From The Device";
    DetectedDevice up = pedals(0x101, std::nullopt);
    up.display_name = name;
    DetectedDevice newer = pedals(0x101, image(0x102));
    newer.display_name = name;
    list = {up, newer};
    h.frames(2, body());
    for (const char* card : {"firmware_0", "firmware_1"}) {
        SCOPED_TRACE(card);
        const std::string c(card);
        // The item at the right end differs: "Up to date" on the card without an image, Update on
        // the card with one.
        const ImRect right = *h.rect(c + (c == "firmware_0" ? "/up_to_date" : "/update"));
        const ImRect shown = *h.rect(c + "/name");
        EXPECT_EQ(h.text(c + "/name"), name);
        EXPECT_LE(shown.Max.x, right.Min.x - 20.f + 1.f);               // text widths are whole points
        EXPECT_GT(shown.GetHeight(), 1.5f * kBodyFontSize);             // wrapped
        EXPECT_GT(h.rect(c + "/current_version")->Min.y, shown.Max.y);  // the versions below it
    }
}

TEST_F(FirmwareCards, UpdatePostsTheRequestOfItsCard) {
    list = {pedals(0x100, image(0x102)),
            DetectedDevice{"Dravelon Handbrake H1", FirmwareFile{"hb-5479-5402-0200.bin", 0x5479, 0x5402, 0x200},
                           0x5479, 0x5402, 0x100, 0xF301, DeviceKind::Handbrake}};
    // The handbrake image's pid, version and bootloader release all differ from the pedals', so a
    // request copied from the wrong card would be caught.
    h.frames(2, body());
    ASSERT_TRUE(h.click("firmware_0/update", body()));
    ASSERT_TRUE(request.has_value());
    // The path is "firmwares/" followed by the image's file name, with the card's name, bootloader
    // release and kind.
    EXPECT_EQ(*request,
              (FlashRequest{"firmwares/pedals-5479-5401-0102.bin", "Dravelon Pedals P1", 0xF201, DeviceKind::Pedals}));
    // A second click replaces the first request, so only the handbrake's fields remain.
    ASSERT_TRUE(h.click("firmware_1/update", body()));
    EXPECT_EQ(request->firmware_path, "firmwares/hb-5479-5402-0200.bin");
    EXPECT_EQ(request->device_kind, DeviceKind::Handbrake);
    EXPECT_EQ(request->bootloader_release, 0xF301);
}

TEST_F(FirmwareCards, DisabledUpdatePostsNothing) {
    list = {pedals(0x100, image(0x102))};
    update_enabled = false;
    h.frames(2, body());
    // The disabled button is still drawn and clickable, but it posts no request.
    ASSERT_TRUE(h.click("firmware_0/update", body()));
    EXPECT_FALSE(request.has_value());
}

// A device found as its bootloader: its release is no firmware version, any
// image of the product is offered, and the request says the device is there.
TEST_F(FirmwareCards, BootloaderCardsShowTheImageOnlyAndNeverUpToDate) {
    // Found as its bootloader: pid 0xDF01, release equal to the bootloader release, kind Other and
    // the bootloader flag set.
    const DetectedDevice with_image{"Dravelon Pedals", image(0x0001), 0x5479, 0xDF01, 0xF201, 0xF201,
                                    DeviceKind::Other, true};
    DetectedDevice without_image = with_image;
    without_image.firmware.reset();
    list = {with_image, without_image};
    h.frames(2, body());

    // The bootloader's release is no firmware version, so no current version is shown. The new
    // version then starts at the name's left edge instead of 20 points after a current one.
    EXPECT_FALSE(h.rect("firmware_0/current_version").has_value());
    EXPECT_EQ(h.text("firmware_0/new_version"), "New Version: 0001");
    EXPECT_NEAR(h.rect("firmware_0/new_version")->Min.x, h.rect("firmware_0/name")->Min.x, 0.5f);
    ASSERT_TRUE(h.click("firmware_0/update", body()));
    // The bootloader flag travels into the request as its last field, and the path still comes
    // from the image's fixed file name.
    EXPECT_EQ(request, (FlashRequest{"firmwares/pedals-5479-5401-0102.bin", "Dravelon Pedals", 0xF201,
                                     DeviceKind::Other, true}));

    EXPECT_EQ(h.text("firmware_1/name"), "Dravelon Pedals");
    // Without an image, a bootloader card shows only its name: never "Up to date", since its
    // release cannot be compared.
    for (const char* absent :
         {"firmware_1/current_version", "firmware_1/new_version", "firmware_1/up_to_date", "firmware_1/update"})
        EXPECT_FALSE(h.rect(absent).has_value()) << absent;
}

// ---- the flashing window's content -----------------------------------------

class FlashDialog : public ::testing::Test {
protected:
    HeadlessGui::Body body() {
        return [this](GuiContext&) {
            test::in_window([&] {
                // The clicks are reset every frame, so a click is seen only on the frame it
                // happened. closes and retries add up across frames.
                clicks = {};
                // The 400 by 250 child is the room the dialog lays out in. The bar's 400-point
                // width and the centring at 200 come from it.
                ImGui::BeginChild("content", ImVec2(400, 250));
                draw_flash_dialog("Dravelon Pedals P1", status, clicks);
                ImGui::EndChild();
                if (clicks.close) ++closes;
                if (clicks.retry) ++retries;
            });
        };
    }
    void show(FlashStatus s) {
        // The same status record is kept from call to call, so successive calls build up its
        // history. The retry button depends on that history.
        set_flash_status(*status, std::move(s));
        h.frames(2, body());
    }

    HeadlessGui h;
    // A new record starts in Initializing.
    FlashStatusHandle status = make_flash_status();
    FlashDialogClicks clicks;
    int closes = 0;
    int retries = 0;
};

TEST_F(FlashDialog, EveryStatusShowsItsTextsAndButtons) {
    struct Case {
        FlashStatus status;
        // The record name of the mark drawn for the status: the spinner, the progress bar, the
        // check or the cross.
        const char* look;
        const char* step;
        const char* detail;
        bool close;
    };
    // The four running states show no close button. Success and Error both offer close, and
    // Error's detail line is its own message.
    const Case cases[] = {
        {FlashStatus::Initializing{}, "flash.spinner", "Initializing...", "Do not unplug the device.", false},
        {FlashStatus::Rebooting{}, "flash.spinner", "Rebooting device...", "Do not unplug the device.", false},
        {FlashStatus::WaitingForDevice{}, "flash.spinner", "Waiting for device in update mode...",
         "Do not unplug the device.", false},
        {FlashStatus::Flashing{}, "flash.progress", "Flashing Firmware", "Do not Unplug the device or Power OFF",
         false},
        {FlashStatus::Success{}, "flash.check", "Update Successful!", "Your device is now up to date.", true},
        {FlashStatus::Error{"Download failed: Pipe error"}, "flash.cross", "Update Failed",
         "Download failed: Pipe error", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        show(c.status);
        EXPECT_EQ(h.text("flash.device"), "Dravelon Pedals P1");
        EXPECT_TRUE(h.rect(c.look).has_value());
        EXPECT_EQ(h.text("flash.step"), c.step);
        EXPECT_EQ(h.text("flash.detail"), c.detail);
        EXPECT_EQ(h.rect("flash.close").has_value(), c.close);
        // The record walked through WaitingForDevice on its way to Error.
        EXPECT_EQ(h.rect("flash.retry").has_value(), c.status.is<FlashStatus::Error>());
    }
}

TEST_F(FlashDialog, SpinnerBarAndMarksHaveTheirSizesAndColours) {
    show(FlashStatus::WaitingForDevice{});
    EXPECT_FLOAT_EQ(h.rect("flash.spinner")->GetWidth(), 40.f);
    // At least one vertex of the accent colour lies inside the spinner's rectangle, so the spinner
    // is drawn as shapes in that colour.
    EXPECT_GT(h.vertices_in(to_imu32(current_palette().accent), *h.rect("flash.spinner")), 0);

    show(FlashStatus::Flashing{});
    const ImRect bar = *h.rect("flash.progress");
    // The bar spans the whole 400-point child, is one frame high, and carries "Flashing..." as its
    // text.
    EXPECT_NEAR(bar.GetWidth(), 400.f, 0.5f);
    EXPECT_FLOAT_EQ(bar.GetHeight(), ImGui::GetFrameHeight());
    EXPECT_EQ(h.text("flash.progress"), "Flashing...");

    show(FlashStatus::Success{});
    const ImRect check = *h.rect("flash.check");
    EXPECT_FLOAT_EQ(check.GetWidth(), 48.f);
    // 200 is half the 400-point child, shifted by the window padding at which the child starts.
    EXPECT_NEAR(check.GetCenter().x, 200.f + ImGui::GetStyle().WindowPadding.x, 0.5f);  // centred
    EXPECT_GT(h.vertices_in(IM_COL32(37, 169, 149, 255), check), 0);
    const ImRect close = *h.rect("flash.close");
    EXPECT_GE(close.GetWidth(), 100.f);
    EXPECT_FLOAT_EQ(close.GetHeight(), 32.f);

    show(FlashStatus::Error{"Timed out waiting for DFU device"});
    EXPECT_GT(h.vertices_in(IM_COL32(255, 80, 80, 255), *h.rect("flash.cross")), 0);
}

TEST_F(FlashDialog, EveryLineOfAWrappedErrorTextIsCentred) {
    const std::string text = "Download failed: LIBUSB_ERROR_PIPE while writing block 40 of 96 at address 0x08014000";
    show(FlashStatus::Error{text});
    const float centre = h.rect("flash.cross")->GetCenter().x;
    std::vector<ImRect> lines;
    // The lines are found by probing line_0, line_1 and so on, up to the first name with no
    // record.
    for (int i = 0; h.rect("flash.detail/line_" + std::to_string(i)); ++i)
        lines.push_back(*h.rect("flash.detail/line_" + std::to_string(i)));
    ASSERT_GE(lines.size(), 2u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(lines[i].GetCenter().x, centre, 1.f);
        EXPECT_LE(lines[i].GetWidth(), 400.f);
        if (i > 0) {
            // Each line starts right where the previous one ends, with no gap between them.
            EXPECT_FLOAT_EQ(lines[i].Min.y, lines[i - 1].Max.y);
        }
    }
    // Lines of different widths sharing one centre show that each line is centred on its own, not
    // the block as a whole.
    EXPECT_NE(lines.front().GetWidth(), lines.back().GetWidth());
    EXPECT_EQ(h.text("flash.detail"), text);
    const ImRect block = *h.rect("flash.detail");
    // The block's record spans from the top of the first line to the bottom of the last, and holds
    // the full unwrapped text.
    EXPECT_FLOAT_EQ(block.Min.y, lines.front().Min.y);
    EXPECT_FLOAT_EQ(block.Max.y, lines.back().Max.y);
}

TEST_F(FlashDialog, CloseReportsTheClickAndNothingElse) {
    show(FlashStatus::Success{});
    ASSERT_TRUE(h.click("flash.close", body()));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(retries, 0);
    // The dialog only reports the click. The shared status is left as it was.
    EXPECT_TRUE(read_flash_status(*status).is<FlashStatus::Success>());
}

TEST_F(FlashDialog, RetryOnlyInAnErrorAfterTheRebootRequest) {
    // An image that could not be read fails before the reboot: the device is
    // still in application mode, nothing to retry.
    show(FlashStatus::Error{"Failed to read firmware: No such file or directory (os error 2)"});
    EXPECT_FALSE(h.rect("flash.retry").has_value());

    for (FlashStatus reached : {FlashStatus{FlashStatus::WaitingForDevice{}}, FlashStatus{FlashStatus::Flashing{}}}) {
        // A new record for each round, so the error shown earlier is not part of the history this
        // round checks.
        status = make_flash_status();
        set_flash_status(*status, FlashStatus::Rebooting{});
        set_flash_status(*status, reached);
        show(FlashStatus::Error{"Download failed: Pipe error"});
        ASSERT_TRUE(h.rect("flash.retry").has_value());
        // Retry stands to the left of close.
        EXPECT_LT(h.rect("flash.retry")->Max.x, h.rect("flash.close")->Min.x);
        ASSERT_TRUE(h.click("flash.retry", body()));
        EXPECT_EQ(retries, 1);
        // The count is reset so each round checks exactly one retry.
        retries = 0;
    }
    // No retry click was ever counted as a close.
    EXPECT_EQ(closes, 0);

    // A device known to have left its bootloader: nothing to retry.
    show(FlashStatus::Error{"the device left its bootloader", FlashStatus::Error::Offer::CloseOnly});
    EXPECT_FALSE(h.rect("flash.retry").has_value());
    EXPECT_TRUE(h.rect("flash.close").has_value());
}

}  // namespace
}  // namespace trelmar
