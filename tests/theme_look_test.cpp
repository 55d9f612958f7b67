// What the controls that the pages leave to the toolkit's own look show on
// screen, in both themes: the program's frames as the renderer draws them,
// with no stock blue anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "firmware/flash_job.hpp"
#include "profiles/settings.hpp"
#include "support/app_rig.hpp"

namespace trelmar {
namespace {

// Pixels whose blue stands clearly above their red and green: the toolkit's
// stock controls (#254873, #2D405D, #4296FA, #294A7A, #ADCFF7) are all
// such, the palette's greys and accent are not.
int bluish_pixels(const test::Pixels& shot) {
    return static_cast<int>(std::count_if(shot.rgb.begin(), shot.rgb.end(),
                                          [](const Rgb& c) { return int{c.b} > std::max(int{c.r}, int{c.g}) + 24; }));
}

class ThemeLook : public ::testing::TestWithParam<Theme>, protected test::AppRig {
protected:
    void SetUp() override {
        AppSettings s;
        s.theme = GetParam();
        s.auto_update_check = false;
        ASSERT_TRUE(save_settings(config_dir(), s).has_value());
        state->write([](SharedDeviceState& st) {
            st.pedals.connected = true;
            st.pedals.name = "Pedals";
            st.button_box.connected = true;
            st.button_box.name = "Button Box";
        });
        create();
    }

    // The stretch recorded under `name` in the last frame, as drawn.
    int bluish_in(std::string_view name) {
        const std::optional<ImRect> r = h.rect(name);
        if (!r) {
            ADD_FAILURE() << name << " was not drawn";
            return -1;
        }
        return bluish_pixels(h.replay(*r));
    }
};

TEST_P(ThemeLook, PagesAndWindowsShowNoStockBlue) {
    app->model.page = Page::Pedals;
    frames(2);
    // The combo's arrow box while the pointer is over it, the force field.
    h.move_mouse(h.rect("profile.combo")->GetCenter());
    frames(2);
    EXPECT_EQ(bluish_in("profile.combo"), 0);
    EXPECT_EQ(bluish_in("panel.central"), 0);

    // The calibration dialog with its ordinary Close button, hovered, and
    // the flashing window's title bar and progress bar over it.
    app->model.calibration_open = true;
    auto status = make_flash_status();
    set_flash_status(*status, FlashStatus::Flashing{});
    app->model.firmware_flash = FirmwareFlashJob{"Pedals", status, {}};
    frames(2);
    h.move_mouse(h.rect("calibration.close")->GetCenter());
    frames(2);
    EXPECT_EQ(bluish_in("calibration.close"), 0);
    EXPECT_EQ(bluish_in("firmware.window"), 0);

    app->model.calibration_open = false;
    app->model.firmware_flash.reset();
    app->model.page = Page::ButtonBox;
    frames(2);
    EXPECT_EQ(bluish_in("set_all_leds"), 0);
}

INSTANTIATE_TEST_SUITE_P(BothThemes, ThemeLook, ::testing::Values(Theme::Dark, Theme::Light),
                         [](const auto& info) { return std::string(info.param == Theme::Dark ? "Dark" : "Light"); });

}  // namespace
}  // namespace trelmar
