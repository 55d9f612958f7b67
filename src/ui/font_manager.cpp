#include "ui/font_manager.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

#include <imgui_internal.h>

#include "common/output.hpp"
#include "common/threads.hpp"
#include "translations/translate.hpp"

namespace trelmar {
namespace {

// The smallest side a refused texture halves later atlases to.
constexpr int kSmallestTextureSide = 512;

// The most characters an addition to the atlas in use takes; more make a
// whole build.
constexpr std::size_t kMostAdded = 64;

// How much below the scale whose surface would just fit a lowered
// rasterising scale goes (the packer leaves gaps), and the lowest it goes.
constexpr float kFitMargin = 0.95f;
constexpr float kLowestRasterScale = 0.25f;

// Frames begun so far in the current toolkit context; -1 without one, when
// no frame is waited for.
int frame_count() { return ImGui::GetCurrentContext() != nullptr ? ImGui::GetFrameCount() : -1; }

bool ready(const AsyncResult<AtlasRaster>& raster) {
    return raster.wait_for(std::chrono::seconds(0)) != std::future_status::timeout;
}

template <std::size_t N>
ImFont* nearest(const std::array<float, N>& sizes, const std::array<ImFont*, N>& fonts, float size) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < N; ++i) {
        const float d = std::abs(sizes[i] - size);
        const float best_d = std::abs(sizes[best] - size);
        if (d < best_d || (d == best_d && sizes[i] > sizes[best])) best = i;
    }
    return fonts[best];
}

}  // namespace

AsyncResult<AtlasRaster> raster_on_a_thread(FontManager::RasterJob job) {
    // Without a thread the build runs when its result is asked for, which
    // freezes the frames for it but still changes the fonts.
    return start_async("FontBuild", std::move(job));
}

FontManager::FontManager(ImGuiIO& io, TextureRefresh refresh)
    : io_(io), own_atlas_(io.Fonts), refresh_(std::move(refresh)), runner_(raster_on_a_thread) {}

FontManager::~FontManager() {
    drop_build();
    release_texture(atlas_.get());
    io_.FontDefault = nullptr;
    io_.Fonts = own_atlas_;
}

void FontManager::set_texture_refresh(TextureRefresh refresh, TextureRelease release) {
    refresh_ = std::move(refresh);
    release_ = std::move(release);
}

void FontManager::set_raster_runner(RasterRunner runner) { runner_ = std::move(runner); }

void FontManager::set_stepped(bool stepped, std::chrono::nanoseconds tables_time) {
    stepped_ = stepped;
    tables_time_ = tables_time;
}

void FontManager::set_max_texture_side(int side) {
    if (side > 0) texture_side_ = texture_side_ > 0 ? std::min(texture_side_, side) : side;
}

void FontManager::adopt(BuiltFonts fonts) {
    want(fonts.fonts.choice.font);
    scale_ = fonts.fonts.choice.content_scale;
    packer_.reset();
    take(std::move(fonts), notes_);
}

void FontManager::set_fonts(ChosenFont font) {
    locale_.reset();
    want(font);
}

void FontManager::switch_locale(std::string_view locale) {
    want(chosen_font(locale));
    locale_ = std::string(locale);
    // The build of new fonts starts at once rather than once the frame of
    // the pick is shown: it touches no atlas in use.
    if (atlas_ && needs_build()) start_build();
}

bool FontManager::change_pending() const {
    return build_ != nullptr || needs_build() || (locale_ && atlas_ && fonts_.choice.font == chosen_font(*locale_));
}

void FontManager::want(ChosenFont font) { font_ = font; }

void FontManager::show_locale_if_served() {
    if (!locale_ || !atlas_ || fonts_.choice.font != chosen_font(*locale_)) return;
    set_current_locale(*locale_);
    locale_.reset();
}

void FontManager::set_content_scale(float scale) {
    if (scale > 0.0f) scale_ = scale;
}

void FontManager::note_text(std::string_view utf8) {
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    const std::uint64_t now = ++notes_;
    while (p < end) {
        unsigned int c = 0;
        const int length = ImTextCharFromUtf8(&c, p, end);
        if (length <= 0) break;
        p += length;
        // ASCII is always baked; the toolkit draws nothing past U+FFFF, and
        // an invalid sequence keeps the fallback mark.
        if (c < 0x80 || c >= asked_.size() || c == IM_UNICODE_CODEPOINT_INVALID) continue;
        if (asked_[c]) {
            // Left out of the atlas in use for not having been drawn for
            // long, and drawn again: the next build takes it back.
            if (extra_[c] && !baked_[c] && drawn_[c] < left_out_before_)
                drawn_again_.push_back(static_cast<ImWchar>(c));
            drawn_[c] = now;
            continue;
        }
        asked_.set(c);
        drawn_[c] = now;
        // One that no font has would only cost a build. One among the
        // interface's characters is kept all the same: other fonts may lack
        // it, and a later change of language then bakes it at once.
        if (embedded_fonts_have(c)) {
            extras_.push_back(static_cast<ImWchar>(c));
            extra_.set(c);
        }
    }
}

// The characters of outside texts, those drawn last first (of those drawn
// together, the first seen first).
std::vector<ImWchar> FontManager::by_recency() const {
    std::vector<ImWchar> sorted = extras_;
    std::ranges::stable_sort(sorted, std::greater<>{}, [this](ImWchar c) { return drawn_[c]; });
    return sorted;
}

int FontManager::side_limit(ChosenFont font) const {
    int side = atlas_side_limit(scale_, texture_side_);
    for (const Bound& b : refused_sides_)
        if (b.font == font && b.scale == scale_) side = std::min(side, b.side);
    return side;
}

float FontManager::raster_scale(ChosenFont font, int side) const {
    for (const Reduced& r : reduced_)
        if (r.font == font && r.scale == scale_ && r.side == side) return r.raster;
    return scale_;
}

FontChoice FontManager::wanted() const {
    return FontChoice{font_.value_or(ChosenFont::Montserrat), scale_, extras_.size()};
}

bool FontManager::needs_build() const {
    if (!font_ || build_) return false;
    const FontChoice want = wanted();
    if (refused_ == want) return false;
    if (!atlas_) return true;
    const FontChoice& have = fonts_.choice;
    if (have.font != want.font || have.content_scale != want.content_scale) return true;
    // Built before the GL told its limit (the first fonts) or before a
    // refusal, and past it.
    const int side = side_limit(want.font);
    if (fonts_.side_limit > side && std::max(atlas_->TexWidth, atlas_->TexHeight) > side) return true;
    // No build can add a character when the atlas in use had no room for
    // any outside one.
    if (no_room_) return false;
    if (!drawn_again_.empty()) return true;
    // Characters seen since that the atlas has among the interface's need nothing.
    const auto since = static_cast<std::ptrdiff_t>(std::min(have.extra_count, extras_.size()));
    return std::any_of(extras_.begin() + since, extras_.end(), [&](ImWchar c) { return !fonts_.interface[c]; });
}

// A build for fewer characters than wanted is not stale: it shows them
// sooner, and the next build brings the rest.
bool FontManager::stale(const Build& build) const {
    const FontChoice& choice = build.prepared.fonts.choice;
    return choice.font != font_ || choice.content_scale != scale_;
}

bool FontManager::apply_pending() { return carry_out(false); }

bool FontManager::apply_pending_and_wait() { return carry_out(true); }

bool FontManager::carry_out(bool wait) {
    bool changed = false;
    // A change of language to the fonts in use, picked in the frame just
    // drawn, takes effect before the next.
    show_locale_if_served();
    if (notes_ != frame_mark_) {
        last_frame_mark_ = frame_mark_;
        frame_mark_ = notes_;
    }
    for (;;) {
        // Only the first fonts, when there are none to draw with, are
        // waited for and completed at once.
        const bool hurry = wait || atlas_ == nullptr;
        const bool stepped = !hurry && stepped_;
        if (!build_) {
            if (!needs_build()) break;
            start_build();
            // Its raster is made away from the frames; a later call takes it up.
            if (!hurry) break;
        }
        if (!step(hurry, stepped, changed)) break;
        if (stepped && build_) break;
    }
    // Once uploaded the texture holds the pixels; the toolkit makes them
    // again from the font data only when this atlas is built again. The
    // coverage of an atlas with outside characters is kept for additions.
    ImFontAtlas* atlas = atlas_.get();
    if (atlas != nullptr && atlas->TexID != nullptr && (atlas->TexPixelsAlpha8 || atlas->TexPixelsRGBA32)) {
        if (atlas->TexPixelsAlpha8 != nullptr && packer_ && fonts_.optional_kept > 0) {
            coverage_ = std::shared_ptr<const unsigned char>(
                std::exchange(atlas->TexPixelsAlpha8, nullptr),
                [](const unsigned char* p) { std::free(const_cast<unsigned char*>(p)); });
            // Counted in as the toolkit's own allocation (place_glyphs).
            if (ImGui::GetCurrentContext() != nullptr) ImGui::GetIO().MetricsActiveAllocations -= 1;
        }
        atlas->ClearTexData();
    }
    return changed;
}

void FontManager::start_build() {
    if (start_addition()) return;
    whole_next_ = false;
    auto build = std::make_unique<Build>();
    const int side = side_limit(*font_);
    build->prepared = prepare_fonts(FontBuildInputs{.font = *font_,
                                                    .extra_characters = by_recency(),
                                                    .content_scale = scale_,
                                                    .max_texture_side = side,
                                                    .raster_scale = raster_scale(*font_, side)});
    // What was drawn in the frame just drawn ranks among the latest: left
    // out, it was for want of room.
    build->drawn_from = last_frame_mark_;
    drawn_again_.clear();
    // The plan is plain data and the font bytes it refers to stay with the
    // prepared atlas, which nothing touches until the raster is taken.
    build->raster = runner_([plan = plan_fonts(build->prepared)] { return rasterize_atlas(plan); });
    build_ = std::move(build);
}

// New characters of outside texts for the fonts in use, with room kept for
// them: the atlas in use with them added, its glyphs copied rather than
// rendered again.
bool FontManager::start_addition() {
    const int side = side_limit(*font_);
    if (whole_next_ || !coverage_ || !packer_ || !drawn_again_.empty() || fonts_.choice.font != *font_ ||
        fonts_.choice.content_scale != scale_ || fonts_.side_limit != side ||
        fonts_.raster_scale != raster_scale(*font_, side))
        return false;
    std::vector<ImWchar> added;
    for (std::size_t i = fonts_.choice.extra_count; i < extras_.size(); ++i)
        if (!baked_[extras_[i]]) added.push_back(extras_[i]);
    if (added.empty() || added.size() > kMostAdded) return false;
    auto build = std::make_unique<Build>();
    std::vector<ImWchar> extra(fonts_.optional.begin(),
                               fonts_.optional.begin() + static_cast<std::ptrdiff_t>(fonts_.optional_kept));
    extra.insert(extra.end(), added.begin(), added.end());
    build->prepared = prepare_fonts(FontBuildInputs{.font = *font_,
                                                    .extra_characters = std::move(extra),
                                                    .content_scale = scale_,
                                                    .max_texture_side = side,
                                                    .raster_scale = fonts_.raster_scale});
    build->prepared.fonts.choice.extra_count = extras_.size();
    build->drawn_from = left_out_before_;
    build->base_generation = generation_;
    AtlasBase base{.width = atlas_->TexWidth,
                   .height = atlas_->TexHeight,
                   .coverage = coverage_,
                   .packer = packer_,
                   .custom_rects = {},
                   .largest = {}};
    for (const ImFontAtlasCustomRect& r : atlas_->CustomRects) base.custom_rects.emplace_back(r.X, r.Y);
    for (const ImFont* font : atlas_->Fonts) base.largest.push_back(font->IndexLookup.Size - 1);
    build->raster = runner_([plan = plan_fonts(build->prepared), base = std::move(base), added] {
        return rasterize_addition(plan, base, added);
    });
    build->added = std::move(added);
    build_ = std::move(build);
    return true;
}

// The upload and the swap each cost a frame some milliseconds; stepped,
// they go between different pairs of frames.
bool FontManager::step(bool hurry, bool stepped, bool& changed) {
    Build& build = *build_;
    if (build.stage == Stage::Rendering) return place(hurry);
    if (stale(build)) {
        drop_build();
        return true;
    }
    switch (build.stage) {
        case Stage::Rendering: break;
        case Stage::Placed: build_tables(stepped); break;
        case Stage::TablesBuilt: upload(); break;
        case Stage::Uploaded:
            if (stepped && build.uploaded_in >= 0 && build.uploaded_in == frame_count()) return false;
            packer_ = std::move(build.packer);
            take(std::move(build.prepared), build.drawn_from);
            build_.reset();
            changed = true;
            break;
    }
    return true;
}

// A stale build goes once its raster is done: the thread cannot be
// stopped, and the frames do not wait for it.
bool FontManager::place(bool hurry) {
    if (!hurry && !ready(build_->raster)) return false;
    AtlasRaster raster = build_->raster.get();
    if (stale(*build_)) {
        build_.reset();
        return true;
    }
    if (!build_->added.empty()) {
        // Without room, or for an atlas no longer in use: built whole.
        if (!raster.ok || build_->base_generation != generation_) {
            whole_next_ = !raster.ok;
            build_.reset();
            return true;
        }
        build_->prepared.fonts.optional_kept = raster.optional_kept;
        build_->packer = raster.packer;
        if (!place_added_glyphs(*build_->prepared.atlas, *atlas_, std::move(raster), build_->tables))
            abort_with("The interface fonts could not be built");
        build_->stage = Stage::Placed;
        return true;
    }
    build_->packer = raster.packer;
    const AtlasFonts& fonts = build_->prepared.fonts;
    if (raster.ok && raster.height > fonts.side_limit && fonts.raster_scale > kLowestRasterScale) {
        // The interface's characters alone are past the largest side: built
        // again at the scale their surface says fits, a twentieth less.
        const float fit = std::sqrt(static_cast<float>(fonts.side_limit) / static_cast<float>(raster.height));
        const float lower = std::max(kLowestRasterScale, fonts.raster_scale * fit * kFitMargin);
        std::erase_if(reduced_, [&](const Reduced& r) {
            return r.font == fonts.choice.font && r.scale == fonts.choice.content_scale && r.side == fonts.side_limit;
        });
        reduced_.push_back({fonts.choice.font, fonts.choice.content_scale, fonts.side_limit, lower});
        build_.reset();
        return true;
    }
    build_->prepared.fonts.optional_kept = raster.optional_kept;
    if (!place_glyphs(*build_->prepared.atlas, std::move(raster), build_->tables))
        abort_with("The interface fonts could not be built");
    build_->stage = Stage::Placed;
    return true;
}

void FontManager::build_tables(bool stepped) {
    ImFontAtlas& atlas = *build_->prepared.atlas;
    if (stepped) {
        const auto until = std::chrono::steady_clock::now() + tables_time_;
        while (build_lookup_tables(atlas, 1, build_->tables) > 0)
            if (std::chrono::steady_clock::now() >= until) return;
    }
    (void)build_lookup_tables(atlas, 0, build_->tables);
    finish_atlas(atlas);
    build_->tables.clear();
    build_->stage = Stage::TablesBuilt;
}

// A texture the GL refuses leaves the fonts in use. Later atlases of the
// same fonts and scale keep within half its larger side (at a lower
// rasterising scale where the interface's characters need it), down to
// kSmallestTextureSide; past that the same choice is not built again.
// Without fonts in use the atlas is taken all the same, textureless: the
// window is there, without text.
void FontManager::upload() {
    Build& build = *build_;
    ImFontAtlas& atlas = *build.prepared.atlas;
    if (refresh_ && atlas.TexID == nullptr) {
        if (!refresh_(atlas) && atlas_ != nullptr) {
            const FontChoice& choice = build.prepared.fonts.choice;
            const int larger = std::max(atlas.TexWidth, atlas.TexHeight);
            if (larger <= kSmallestTextureSide) {
                refused_ = choice;
            } else {
                std::erase_if(refused_sides_,
                              [&](const Bound& b) { return b.font == choice.font && b.scale == choice.content_scale; });
                refused_sides_.push_back(
                    {choice.font, choice.content_scale, std::max(kSmallestTextureSide, larger / 2)});
            }
            build_.reset();
            return;
        }
        build.uploaded_in = frame_count();
    }
    build.stage = Stage::Uploaded;
}

void FontManager::drop_build() {
    if (!build_) return;
    release_texture(build_->prepared.atlas.get());
    build_.reset();
}

void FontManager::release_texture(const ImFontAtlas* atlas) {
    if (atlas != nullptr && atlas->TexID != nullptr && release_) release_(atlas->TexID);
}

void FontManager::take(BuiltFonts fonts, std::uint64_t drawn_from) {
    // The atlas in use goes, with its texture, once the new one is in io.Fonts.
    std::unique_ptr<ImFontAtlas> released = std::move(atlas_);
    atlas_ = std::move(fonts.atlas);
    fonts_ = std::move(fonts.fonts);
    coverage_.reset();
    baked_ = fonts_.interface;
    for (std::size_t k = 0; k < fonts_.optional_kept && k < fonts_.optional.size(); ++k) baked_.set(fonts_.optional[k]);
    no_room_ = fonts_.optional_kept == 0 && !fonts_.optional.empty();
    left_out_before_ = drawn_from;
    std::erase_if(drawn_again_, [this](ImWchar c) { return baked_[c]; });
    io_.Fonts = atlas_.get();
    io_.FontDefault = font_for_size(kBodyFontSize);
    release_texture(released.get());
    ++generation_;
    show_locale_if_served();
}

ImFont* FontManager::font_for_size(float size, FontFamily family) const {
    if (family == FontFamily::Monospace) return nearest(kMonospaceFontSizes, fonts_.monospace, size);
    return nearest(kProportionalFontSizes, fonts_.proportional, size);
}

void setup_fonts(FontManager& fonts, std::string_view locale) { fonts.set_fonts(chosen_font(locale)); }

}  // namespace trelmar
