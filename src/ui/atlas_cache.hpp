#pragma once
// Rasterised font atlases kept between runs. Rendering the glyphs of a build
// (rasterize_atlas) takes tens of milliseconds of processor time, at the
// program's start taken from the window's own start; the same fonts at the
// same scale give the same raster every time, so a raster is stored once and
// read back by every later build of the same plan.
//
// A stored raster is found by a fingerprint of its plan: every field of it,
// and for the font bytes, where they lie in the program's own image, the
// image's build identity and their place in it (anything else, such as
// bytes a test made, by their content). One file a plan, "<fingerprint>.atlas"
// in the folder, ends with a checksum of all before it; a file that is not
// a regular one, is larger than a raster can be, does not match its plan or
// fails its checksum counts as missing and is built again and replaced.
// Files are written atomically (write_file_atomic); the folder keeps the
// kKeptAtlases most recently used.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "ui/atlas_build.hpp"

namespace trelmar {

inline constexpr std::size_t kKeptAtlases = 8;

class AtlasCache {
public:
    // `folder` is made when the first raster is stored.
    explicit AtlasCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

    const std::filesystem::path& folder() const { return folder_; }

    // The raster stored for `plan`, or nothing.
    std::optional<AtlasRaster> load(const AtlasPlan& plan) const;
    // Stores `raster` (ok) for `plan`; false when it could not be written,
    // which only costs a later build its time.
    bool store(const AtlasPlan& plan, const AtlasRaster& raster) const;

private:
    std::filesystem::path folder_;
};

// The plan's fingerprint (see above); nothing when the builder's code has no
// build identity, and then nothing is stored or read.
std::optional<std::uint64_t> plan_fingerprint(const AtlasPlan& plan);

// rasterize_atlas through `cache` (none: rasterize_atlas itself): the stored
// raster when there is one, else a new one, stored.
AtlasRaster rasterize_atlas_cached(const AtlasPlan& plan, const AtlasCache* cache);

}  // namespace trelmar
