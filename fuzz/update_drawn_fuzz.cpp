// Any UTF-8 text as the body of the update endpoint's answer, taken as the
// check takes it and drawn as the program draws it: the settings page's
// software-update card and the update notice in headless frames with the
// toolkit's assertions on, the download link hovered. A text the toolkit
// cannot draw in one piece (Dear ImGui with 16-bit indices asserts past
// 65,536 vertices in a window) ends the run.
//
// The fonts are built once; later builds (the answer's characters) are held
// back, so every input is drawn with the same atlas and characters it lacks
// show the fallback mark, which takes the vertices the character would.
#include <cstddef>
#include <cstdint>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.hpp"
#include "support/update_drawing.hpp"
#include "translations/translate.hpp"
#include "ui/atlas_build.hpp"
#include "ui/font_manager.hpp"
#include "update/update_check.hpp"

using namespace trelmar;

namespace {

test::UpdateDrawing& drawing() {
    // Never destroyed: the held build would be waited for at exit.
    static test::UpdateDrawing* const d = [] {
        set_current_locale("en");
        auto* made = new test::UpdateDrawing;
        made->h.frames(2, made->body());
        made->h.gui().fonts().set_raster_runner([](FontManager::RasterJob) {
            static std::vector<std::promise<AtlasRaster>> never_kept;
            return never_kept.emplace_back().get_future();
        });
        return made;
    }();
    return *d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    if (!is_valid_utf8(body)) return 0;
    test::UpdateDrawing& d = drawing();
    d.state->write([&](UpdateState& s) {
        s = UpdateState{};
        apply_update_result(s, HttpResponse{200, std::string(body), false});
    });
    d.draw(2);
    return 0;
}
