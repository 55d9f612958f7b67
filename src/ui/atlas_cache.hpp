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
#include <string>
#include <utility>

#include "ui/atlas_build.hpp"

namespace trelmar {

inline constexpr std::size_t kKeptAtlases = 8;

class AtlasCache {
public:
    // How rasterize_atlas_cached stores a new raster: before it returns, or
    // on a thread of its own, so that the build does not wait for the disk
    // (a file is flushed to it before it replaces the old one, which can
    // take a tenth of a second and more).
    enum class Writes { Now, InBackground };

    // `folder` is made when the first raster is stored.
    explicit AtlasCache(std::filesystem::path folder, Writes writes = Writes::Now)
        : folder_(std::move(folder)), writes_(writes) {}

    const std::filesystem::path& folder() const { return folder_; }
    Writes writes() const { return writes_; }

    // The raster stored for `plan`, or nothing.
    std::optional<AtlasRaster> load(const AtlasPlan& plan) const;
    // Stores `raster` (ok) for `plan`; false when it could not be written,
    // which only costs a later build its time.
    bool store(const AtlasPlan& plan, const AtlasRaster& raster) const;
    // The same on a detached thread, the file's bytes made before this
    // returns: the raster may go at once. A write the end of the program
    // cuts short leaves a new file that a later store removes.
    void store_in_background(const AtlasPlan& plan, const AtlasRaster& raster) const;

private:
    static std::optional<std::pair<std::string, std::string>> written_form(const AtlasPlan& plan,
                                                                           const AtlasRaster& raster);
    static bool write(const std::filesystem::path& folder, const std::string& name, const std::string& bytes);

    std::filesystem::path folder_;
    Writes writes_;
};

// The plan's fingerprint (see above); nothing when the builder's code has no
// build identity, and then nothing is stored or read.
std::optional<std::uint64_t> plan_fingerprint(const AtlasPlan& plan);

// rasterize_atlas through `cache` (none: rasterize_atlas itself): the stored
// raster when there is one, else a new one, stored as the cache's `writes`
// says.
AtlasRaster rasterize_atlas_cached(const AtlasPlan& plan, const AtlasCache* cache);

}  // namespace trelmar
