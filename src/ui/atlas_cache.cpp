/*
 * Keeps rasterised atlases on disk, so a plan seen before skips step 2. fingerprint hashes the
 * plan's fields together with the build identities of the loaded objects that hold the builder and
 * stb_truetype and stb_rect_pack, and that hash names the file. written_form serialises a raster
 * as a header, the custom rectangles, the sources, the glyphs, the coverage and a trailing
 * checksum; write puts those bytes in place atomically and then prunes the folder. load checks the
 * header against the plan, the file's exact size and the checksum before it rebuilds a raster,
 * which has no packer and no table memory. rasterize_atlas_cached loads, or else rasterises and
 * stores in the foreground or the background.
 */
#include "ui/atlas_cache.hpp"

#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include "common/files.hpp"
#include "common/threads.hpp"

namespace trelmar {
namespace {

// Every file begins with these eight bytes, and load refuses any file that does not.
constexpr char kMagic[8] = {'T', 'R', 'L', 'A', 'T', 'L', 'A', 'S'};
// The format is checked in the header and also hashed into every fingerprint, so a new format
// gives every file a new name as well.
constexpr std::uint32_t kFormat = 1;
// Stored in native order: a file written on a machine of the other byte order reads back as
// 0x04030201 and is refused.
constexpr std::uint32_t kByteOrder = 0x01020304;  // as written by this machine
constexpr std::string_view kExtension = ".atlas";
// The largest raster the builder makes: 4096 pixels wide, the toolkit's
// 32768 high at most, far beyond any atlas of the program.
constexpr std::uint64_t kMaxPixels = 4096ull * 32768ull;
// Checked, as kMaxPixels is, before load allocates anything, so a damaged header cannot make it
// allocate without bound.
constexpr std::uint64_t kMaxGlyphs = 1u << 20;

// Written and read as raw native bytes. The fields add up to 48 bytes with no padding, which the
// static_assert below pins.
struct Header {
    char magic[8];
    std::uint32_t format;
    std::uint32_t byte_order;
    std::uint64_t fingerprint;
    std::int32_t width, height;
    std::uint32_t custom_rects;
    std::uint32_t sources;
    std::uint64_t glyphs;
};
struct StoredRect {
    std::int32_t x, y;
};
struct StoredSource {
    float ascent, descent;
    std::uint32_t glyphs;
};
struct StoredGlyph {
    std::uint32_t codepoint;
    float x0, y0, x1, y1, u0, v0, u1, v1, advance;
};
// Every record goes to the file by memcpy of the struct, so a change in size or padding would
// change the file's form.
static_assert(sizeof(Header) == 48 && sizeof(StoredRect) == 8 && sizeof(StoredSource) == 12 &&
              sizeof(StoredGlyph) == 40);

// A 64-bit hash of words: quick over megabytes of coverage, and enough to
// tell a damaged file or another plan; nothing here defends against a
// crafted file (the folder is the user's own).
class Hasher {
public:
    // Mixes one word into the state: multiply, rotate by 31, multiply, xor it in, then rotate the
    // state by 27 and scale it by 5 plus a constant.
    void word(std::uint64_t w) {
        w *= 0x87C37B91114253D5ull;
        w = (w << 31) | (w >> 33);
        h_ ^= w * 0x4CF5AD432745937Full;
        h_ = ((h_ << 27) | (h_ >> 37)) * 5 + 0x52DCE729;
    }
    // Hashes whole 8-byte words, then the zero-filled tail (hashed even when empty), then the
    // length. For 10 bytes that is bytes 0–7, then bytes 8–9 padded with zeros, then 10. The
    // length keeps "ab" and "ab\0" apart.
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            word(w);
        }
        std::uint64_t tail = 0;
        if (size > i) std::memcpy(&tail, p + i, size - i);  // no pointer at all for an empty range
        word(tail);
        word(size);
    }
    template <class T>
    void value(const T& v) {
        bytes(&v, sizeof v);
    }
    // A final avalanche of xor-shifts and multiplies, so that a one-bit change in the state
    // spreads over the whole digest.
    std::uint64_t digest() const {
        std::uint64_t h = h_;
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        return h ^ (h >> 33);
    }

private:
    std::uint64_t h_ = 0x9E3779B97F4A7C15ull;
};

// The loaded object (the program or a library) an address lies in: its
// build identity (the GNU build-id note) and where it was loaded.
struct Image {
    // Empty when the object carries no GNU build-id note.
    std::string build_id;
    std::uintptr_t base = 0;
};

struct ImageSearch {
    std::uintptr_t address;
    std::optional<Image> found;
};

// Walks every PT_NOTE segment. Each note's name and descriptor follow its header, each padded to 4
// bytes. With n_namesz 4 and n_descsz 20, the descriptor starts at header+4 and the next note at
// header+24. The descriptor of the first build-id note named "GNU" (4 bytes with its NUL) is
// returned, and an empty string if there is none.
std::string build_id_of(const dl_phdr_info& info) {
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info.dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        const auto* at = reinterpret_cast<const unsigned char*>(info.dlpi_addr + ph.p_vaddr);
        const auto* end = at + ph.p_memsz;
        while (at + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) note;
            std::memcpy(&note, at, sizeof note);
            const unsigned char* name = at + sizeof note;
            const unsigned char* desc = name + ((note.n_namesz + 3u) & ~3u);
            const unsigned char* next = desc + ((note.n_descsz + 3u) & ~3u);
            // A note whose padded size runs past the segment ends the scan of that segment.
            if (next > end) break;
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0 &&
                note.n_descsz > 0)
                return std::string(reinterpret_cast<const char*>(desc), note.n_descsz);
            at = next;
        }
    }
    return {};
}

// Callback for dl_iterate_phdr. Returning 1 stops the iteration at the first object that has a
// PT_LOAD segment covering the address.
int find_image(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<ImageSearch*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        const std::uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
        // The first test keeps the unsigned subtraction from wrapping, and the second keeps the
        // address inside the segment's memory size.
        if (search->address < begin || search->address - begin >= ph.p_memsz) continue;
        search->found = Image{build_id_of(*info), info->dlpi_addr};
        return 1;
    }
    return 0;
}

// nullopt when no loaded object maps the address, as for heap memory.
std::optional<Image> image_of(const void* address) {
    ImageSearch search{reinterpret_cast<std::uintptr_t>(address), std::nullopt};
    dl_iterate_phdr(find_image, &search);
    return search.found;
}

// Adds the build identity of the object holding `code`; false when it has none.
bool add_code_identity(Hasher& h, const void* code) {
    const auto image = image_of(code);
    if (!image || image->build_id.empty()) return false;
    h.bytes(image->build_id.data(), image->build_id.size());
    return true;
}

// nullopt when any of the three code objects lacks a build identity: such builds cannot be told
// apart, so nothing is cached.
std::optional<std::uint64_t> fingerprint(const AtlasPlan& plan) {
    Hasher h;
    h.value(kFormat);
    // The builder and the libraries it renders with: another version may
    // render other pixels.
    if (!add_code_identity(h, reinterpret_cast<const void*>(&rasterize_atlas)) ||
        !add_code_identity(h, reinterpret_cast<const void*>(&stbtt_PackFontRangesRenderIntoRects)) ||
        !add_code_identity(h, reinterpret_cast<const void*>(&stbrp_pack_rects)))
        return std::nullopt;
    h.value(plan.font_count);
    h.value(plan.desired_width);
    h.value(plan.glyph_padding);
    h.value(plan.power_of_two_height);
    h.value(plan.custom_rects.size());
    for (const auto& [w, r] : plan.custom_rects) {
        h.value(w);
        h.value(r);
    }
    h.value(plan.sources.size());
    for (const AtlasPlan::Source& s : plan.sources) {
        // Font bytes that lie inside a loaded object are keyed by that object's build identity,
        // their offset from its base and their size, so megabytes are not hashed. The first and
        // the last byte must fall in the same object. Any other bytes, such as a font read into
        // the heap, are hashed in full.
        const auto image = s.bytes.empty() ? std::nullopt : image_of(s.bytes.data());
        const auto last = s.bytes.empty() ? std::nullopt : image_of(&s.bytes.back());
        if (image && last && !image->build_id.empty() && last->build_id == image->build_id &&
            last->base == image->base) {
            h.bytes(image->build_id.data(), image->build_id.size());
            h.value(reinterpret_cast<std::uintptr_t>(s.bytes.data()) - image->base);
            h.value(s.bytes.size());
        } else {
            h.bytes(s.bytes.data(), s.bytes.size());
        }
        h.value(s.face_index);
        h.value(s.size_pixels);
        h.value(s.oversample_h);
        h.value(s.oversample_v);
        h.value(s.rasterizer_multiply);
        h.value(s.font);
        // The range pairs are hashed with their byte length, so plans whose ranges differ only in
        // count still differ.
        h.bytes(s.ranges.data(), s.ranges.size() * sizeof(ImWchar));
    }
    return h.digest();
}

// Sixteen lowercase hex digits, then the extension: 0x1f gives "000000000000001f.atlas". The
// buffer holds the 16 digits and the NUL.
std::string file_name(std::uint64_t fingerprint) {
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(fingerprint));
    return std::string(name) + std::string(kExtension);
}

// Only names of exactly this form are counted or removed by prune, so other files in the folder
// stay.
bool is_atlas_name(const std::string& name) {
    if (name.size() != 16 + kExtension.size() || !name.ends_with(kExtension)) return false;
    return std::all_of(name.begin(), name.begin() + 16,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Retries reads interrupted by signals. It returns false on an error, or on end of file (n == 0)
// before `size` bytes have arrived.
bool read_exactly(int fd, void* into, std::size_t size) {
    auto* p = static_cast<unsigned char*>(into);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Appends v's raw bytes in native layout, matching what load copies back with memcpy.
template <class T>
void append(std::string& out, const T& v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// A new file that a write left behind when the program ended during it:
// ".<raster's name>.tmp-<digits>" (write_file_atomic).
bool is_left_behind_write(const std::string& name) {
    // For ".000000000000001f.atlas.tmp-42", the text between the leading dot and ".tmp-" must
    // itself be an atlas name.
    const std::size_t at = name.find(".tmp-");
    return name.starts_with('.') && at != std::string::npos && is_atlas_name(name.substr(1, at - 1));
}

// Keeps the kKeptAtlases most recently used rasters of the folder, and
// removes new files that writes left behind, once an hour old (a write
// under way is never that old).
void prune(const std::filesystem::path& folder) {
    // Every failure sets ec and skips that entry rather than throwing. If the folder cannot be
    // opened, the loop sees nothing.
    std::error_code ec;
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> found;
    const auto hour_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // A leftover file whose time cannot be read is kept.
        if (is_left_behind_write(name) && entry.is_regular_file(ec) && entry.last_write_time(ec) < hour_ago && !ec) {
            std::filesystem::remove(entry.path(), ec);
            continue;
        }
        if (!is_atlas_name(name) || !entry.is_regular_file(ec)) continue;
        const auto time = entry.last_write_time(ec);
        if (!ec) found.emplace_back(time, entry.path());
    }
    // Sorted newest first; every file from index kKeptAtlases onward is removed. load's futimens
    // keeps files in use among the newest.
    if (found.size() <= kKeptAtlases) return;
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = kKeptAtlases; i < found.size(); ++i) std::filesystem::remove(found[i].second, ec);
}

}  // namespace

std::optional<std::uint64_t> plan_fingerprint(const AtlasPlan& plan) { return fingerprint(plan); }

// Any mismatch gives nullopt, and the caller then rasterises afresh.
std::optional<AtlasRaster> AtlasCache::load(const AtlasPlan& plan) const {
    const auto key = fingerprint(plan);
    if (!key || folder_.empty()) return std::nullopt;
    // O_NONBLOCK keeps the open from hanging on a FIFO under that name; fstat then refuses
    // anything that is not a regular file.
    Fd file{::open((folder_ / file_name(*key)).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) return std::nullopt;
    struct stat st;
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;

    Header header;
    if (!read_exactly(file.fd, &header, sizeof header)) return std::nullopt;
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.format != kFormat ||
        header.byte_order != kByteOrder || header.fingerprint != *key || header.width <= 0 || header.height <= 0 ||
        static_cast<std::uint64_t>(header.width) * static_cast<std::uint64_t>(header.height) > kMaxPixels ||
        header.custom_rects != plan.custom_rects.size() || header.sources != plan.sources.size() ||
        header.glyphs > kMaxGlyphs)
        return std::nullopt;
    const std::size_t pixels = static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.height);
    const std::size_t listing = header.custom_rects * sizeof(StoredRect) + header.sources * sizeof(StoredSource) +
                                header.glyphs * sizeof(StoredGlyph);
    // The size must match exactly. For a 512x512 atlas with 2 rectangles, 1 source and 100 glyphs,
    // that is 48 + 16 + 12 + 4000 + 262144 + 8 = 266228 bytes.
    if (static_cast<std::uint64_t>(st.st_size) != sizeof header + listing + pixels + sizeof(std::uint64_t))
        return std::nullopt;

    std::vector<unsigned char> list(listing);
    AtlasRaster raster;
    // malloc, because the atlas later frees these pixels with free (AtlasRaster::Free).
    raster.alpha8.reset(static_cast<unsigned char*>(std::malloc(pixels)));
    std::uint64_t stored_sum = 0;
    if (!raster.alpha8 || !read_exactly(file.fd, list.data(), list.size()) ||
        !read_exactly(file.fd, raster.alpha8.get(), pixels) || !read_exactly(file.fd, &stored_sum, sizeof stored_sum))
        return std::nullopt;
    // Hashed in the same three calls as written_form. Each call also hashes its length, so the
    // split must match for the digests to agree.
    Hasher sum;
    sum.bytes(&header, sizeof header);
    sum.bytes(list.data(), list.size());
    sum.bytes(raster.alpha8.get(), pixels);
    if (sum.digest() != stored_sum) return std::nullopt;

    const unsigned char* at = list.data();
    // Reads the listing in file order. The size check above guarantees the bytes are there as long
    // as the per-source counts agree with the header.
    const auto next = [&at]<class T>(T& v) {
        std::memcpy(&v, at, sizeof v);
        at += sizeof v;
    };
    for (std::uint32_t i = 0; i < header.custom_rects; ++i) {
        StoredRect r;
        next(r);
        raster.custom_rects.emplace_back(r.x, r.y);
    }
    std::vector<StoredSource> sources(header.sources);
    std::uint64_t glyphs = 0;
    for (StoredSource& s : sources) {
        next(s);
        glyphs += s.glyphs;
    }
    // Without this check, the glyph loop below could read past the end of the listing.
    if (glyphs != header.glyphs) return std::nullopt;
    raster.sources.resize(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        AtlasRaster::Source& out = raster.sources[i];
        out.ascent = sources[i].ascent;
        out.descent = sources[i].descent;
        out.glyphs.reserve(sources[i].glyphs);
        for (std::uint32_t g = 0; g < sources[i].glyphs; ++g) {
            StoredGlyph s;
            next(s);
            // A code point beyond ImWchar's 16 bits can only come from a damaged file.
            if (s.codepoint > 0xFFFF) return std::nullopt;
            out.glyphs.push_back({static_cast<ImWchar>(s.codepoint), s.x0, s.y0, s.x1, s.y1, s.u0, s.v0, s.u1, s.v1,
                                  s.advance});
        }
    }
    raster.width = header.width;
    raster.height = header.height;
    raster.ok = true;
    // Marks the file used, for the pruning.
    (void)::futimens(file.fd, nullptr);
    return raster;
}

// The file's name and bytes for `raster` of `plan`, or nothing.
std::optional<std::pair<std::string, std::string>> AtlasCache::written_form(const AtlasPlan& plan,
                                                                           const AtlasRaster& raster) {
    // Refuses a raster that is not ok or has no pixels, and one whose source or rectangle counts
    // differ from the plan's, since load would reject such a file anyway.
    const auto key = fingerprint(plan);
    if (!key || !raster.ok || !raster.alpha8 || raster.width <= 0 || raster.height <= 0 ||
        raster.sources.size() != plan.sources.size() || raster.custom_rects.size() != plan.custom_rects.size())
        return std::nullopt;
    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.format = kFormat;
    header.byte_order = kByteOrder;
    header.fingerprint = *key;
    header.width = raster.width;
    header.height = raster.height;
    header.custom_rects = static_cast<std::uint32_t>(raster.custom_rects.size());
    header.sources = static_cast<std::uint32_t>(raster.sources.size());
    // The total over all sources. load checks the per-source counts against this total.
    for (const AtlasRaster::Source& s : raster.sources) header.glyphs += s.glyphs.size();
    const std::size_t pixels = static_cast<std::size_t>(raster.width) * static_cast<std::size_t>(raster.height);

    std::string out;
    out.reserve(sizeof header + raster.custom_rects.size() * sizeof(StoredRect) +
                raster.sources.size() * sizeof(StoredSource) + header.glyphs * sizeof(StoredGlyph) + pixels + 8);
    append(out, header);
    for (const auto& [x, y] : raster.custom_rects) append(out, StoredRect{x, y});
    for (const AtlasRaster::Source& s : raster.sources)
        append(out, StoredSource{s.ascent, s.descent, static_cast<std::uint32_t>(s.glyphs.size())});
    for (const AtlasRaster::Source& s : raster.sources)
        for (const AtlasRaster::Glyph& g : s.glyphs)
            append(out, StoredGlyph{g.codepoint, g.x0, g.y0, g.x1, g.y1, g.u0, g.v0, g.u1, g.v1, g.advance});
    out.append(reinterpret_cast<const char*>(raster.alpha8.get()), pixels);
    Hasher sum;
    // The same three-part split as load, so the digests agree.
    sum.bytes(out.data(), sizeof header);
    sum.bytes(out.data() + sizeof header, out.size() - sizeof header - pixels);
    sum.bytes(raster.alpha8.get(), pixels);
    append(out, sum.digest());
    return std::make_pair(file_name(*key), std::move(out));
}

// Pruning runs only after a successful write, so the new file counts among the most recent.
bool AtlasCache::write(const std::filesystem::path& folder, const std::string& name, const std::string& bytes) {
    if (!create_dir_all(folder) || !write_file_atomic(folder / name, bytes)) return false;
    prune(folder);
    return true;
}

bool AtlasCache::store(const AtlasPlan& plan, const AtlasRaster& raster) const {
    if (folder_.empty()) return false;
    auto form = written_form(plan, raster);
    return form && write(folder_, form->first, form->second);
}

// The bytes are made here on the calling thread, so the raster need not outlive the call. The
// thread holds its own copy of the folder and shares ownership of the name and bytes.
void AtlasCache::store_in_background(const AtlasPlan& plan, const AtlasRaster& raster) const {
    if (folder_.empty()) return;
    auto form = written_form(plan, raster);
    if (!form) return;
    auto shared = std::make_shared<std::pair<std::string, std::string>>(std::move(*form));
    // A refused thread leaves the raster unstored.
    (void)start_detached([folder = folder_, shared] { (void)write(folder, shared->first, shared->second); });
}

// A null cache means plain rasterising. Only ok rasters are stored, in the manner cache->writes()
// selects.
AtlasRaster rasterize_atlas_cached(const AtlasPlan& plan, const AtlasCache* cache) {
    if (cache == nullptr) return rasterize_atlas(plan);
    if (auto stored = cache->load(plan)) return std::move(*stored);
    AtlasRaster raster = rasterize_atlas(plan);
    if (raster.ok && cache->writes() == AtlasCache::Writes::InBackground)
        cache->store_in_background(plan, raster);
    else if (raster.ok)
        (void)cache->store(plan, raster);
    return raster;
}

}  // namespace trelmar
