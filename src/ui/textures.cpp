#include "ui/textures.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <limits>

#include <stb_image.h>

#include "common/assets.hpp"

namespace trelmar {

std::optional<std::string> embedded_address(std::string_view address) {
    constexpr std::string_view kScheme = "bytes://";
    if (address.substr(0, kScheme.size()) != kScheme) return std::nullopt;
    std::string_view rest = address.substr(kScheme.size());
    bool climbed = false;
    while (rest.substr(0, 3) == "../") {
        rest.remove_prefix(3);
        climbed = true;
    }
    if (climbed) {
        // "../" must lead back into the assets folder itself.
        if (rest.substr(0, 7) != "assets/") return std::nullopt;
        rest.remove_prefix(7);
    }
    if (rest.empty()) return std::nullopt;
    // No further climbing or odd segments below assets/.
    std::size_t pos = 0;
    while (pos <= rest.size()) {
        std::size_t end = rest.find('/', pos);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view seg = rest.substr(pos, end - pos);
        if (seg.empty() || seg == "." || seg == "..") return std::nullopt;
        pos = end + 1;
    }
    return std::string(kScheme) + std::string(rest);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> png_dimensions(std::span<const unsigned char> png) {
    // stb reads the header of any format it knows; only PNG is taken here.
    static constexpr unsigned char kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (png.size() < sizeof kSig || std::memcmp(png.data(), kSig, sizeof kSig) != 0) return std::nullopt;
    if (png.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
    int w = 0, h = 0, channels = 0;
    if (stbi_info_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels) == 0) return std::nullopt;
    return std::pair{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

std::optional<std::pair<float, float>> picture_points(std::span<const unsigned char> png) {
    const auto pixels = png_dimensions(png);
    if (!pixels) return std::nullopt;
    constexpr float kPerPoint = kPicturePixelsPerPoint;
    return std::pair{static_cast<float>(pixels->first) / kPerPoint, static_cast<float>(pixels->second) / kPerPoint};
}

void DecodedImage::Free::operator()(std::uint8_t* p) const { stbi_image_free(p); }

void DecodedImage::halve() {
    if (!data_ || (width_ <= 1 && height_ <= 1)) return;
    const std::uint32_t w = (width_ + 1) / 2, h = (height_ + 1) / 2;
    std::uint8_t* const px = data_.get();
    // Pixel (x, y) of the result is written at or before every pixel of
    // rows 2y and 2y + 1 it reads, and after those it has read.
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint32_t sum[4] = {0, 0, 0, 0};
            std::uint32_t count = 0;
            for (std::uint32_t dy = 0; dy < 2; ++dy) {
                for (std::uint32_t dx = 0; dx < 2; ++dx) {
                    const std::uint32_t sx = 2 * x + dx, sy = 2 * y + dy;
                    if (sx >= width_ || sy >= height_) continue;
                    const std::uint8_t* p = px + (std::size_t{sy} * width_ + sx) * 4;
                    for (int c = 0; c < 3; ++c) sum[c] += std::uint32_t{p[c]} * p[3];
                    sum[3] += p[3];
                    ++count;
                }
            }
            std::uint8_t* out = px + (std::size_t{y} * w + x) * 4;
            for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(sum[3] == 0 ? 0 : (sum[c] + sum[3] / 2) / sum[3]);
            out[3] = static_cast<std::uint8_t>((sum[3] + count / 2) / count);
        }
    }
    width_ = w;
    height_ = h;
}

Expected<DecodedImage> decode_png(std::span<const unsigned char> png) {
    if (png.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return fail("image too large");
    if (!png_dimensions(png)) return fail("not a PNG image");
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels =
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, STBI_rgb_alpha);
    if (pixels == nullptr) {
        const char* why = stbi_failure_reason();
        return fail(why != nullptr ? why : "cannot decode the image");
    }
    DecodedImage out;
    out.width_ = static_cast<std::uint32_t>(w);
    out.height_ = static_cast<std::uint32_t>(h);
    out.data_.reset(pixels);
    return out;
}

struct PictureDecodes::Shared {
    std::vector<PictureRequest> keys;
    bool halve = false;
    std::vector<std::optional<Expected<DecodedImage>>> results;  // by key index
    std::vector<bool> taken;
    std::atomic<std::size_t> next{0};
    std::mutex mu;
    std::condition_variable done;
    std::vector<std::future<void>> workers;

    static Expected<DecodedImage> decode_key(const PictureRequest& request, bool halve) {
        const auto bytes = find_asset(request.key);
        if (!bytes) return fail("not embedded");
        Expected<DecodedImage> image = decode_png(*bytes);
        if (image && halve) image->halve();
        return image;
    }

    // Decodes the keys not yet claimed, one at a time.
    void work() {
        for (;;) {
            const std::size_t i = next.fetch_add(1);
            if (i >= keys.size()) return;
            Expected<DecodedImage> image = decode_key(keys[i], halve);
            std::lock_guard lock(mu);
            results[i].emplace(std::move(image));
            done.notify_all();
        }
    }
};

PictureDecodes PictureDecodes::start(std::vector<PictureRequest> keys, bool halve) {
    PictureDecodes d;
    d.shared_ = std::make_shared<Shared>();
    Shared& s = *d.shared_;
    s.keys = std::move(keys);
    s.halve = halve;
    s.results.resize(s.keys.size());
    s.taken.resize(s.keys.size(), false);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min<std::size_t>({s.keys.size(), cores, 4});
    for (std::size_t t = 0; t < threads; ++t) {
        try {
            s.workers.push_back(std::async(std::launch::async, [&s] { s.work(); }));
        } catch (const std::system_error&) {
            break;  // the threads that did start decode every key
        }
    }
    return d;
}

PictureDecodes::PictureDecodes(PictureDecodes&&) noexcept = default;

PictureDecodes& PictureDecodes::operator=(PictureDecodes&& o) noexcept {
    if (this != &o) {
        PictureDecodes old(std::move(*this));
        shared_ = std::move(o.shared_);
    }
    return *this;
}

PictureDecodes::~PictureDecodes() {
    if (!shared_) return;
    for (auto& w : shared_->workers) w.wait();
}

bool PictureDecodes::halved() const { return shared_ && shared_->halve; }

std::optional<Expected<DecodedImage>> PictureDecodes::take(std::string_view key) {
    if (!shared_) return std::nullopt;
    Shared& s = *shared_;
    const auto it = std::find_if(s.keys.begin(), s.keys.end(), [&](const PictureRequest& r) { return r.key == key; });
    if (it == s.keys.end()) return std::nullopt;
    const auto i = static_cast<std::size_t>(it - s.keys.begin());
    std::unique_lock lock(s.mu);
    if (s.taken[i]) return std::nullopt;
    s.taken[i] = true;
    if (s.workers.empty()) {  // no thread could be started
        lock.unlock();
        return Shared::decode_key(s.keys[i], s.halve);
    }
    s.done.wait(lock, [&] { return s.results[i].has_value(); });
    std::optional<Expected<DecodedImage>> out = std::move(s.results[i]);
    s.results[i].reset();
    return out;
}

}  // namespace trelmar
