/*
 * Turns the assets-relative picture addresses the layouts use into keys of the embedded table,
 * decodes those pictures (at half size when asked), and decodes a list of them ahead of use.
 * PictureDecodes::start hands the keys to up to four worker threads, which claim indices from a
 * shared atomic counter and post each result under a mutex. take then waits on the condition
 * variable for that key's result and hands it over once. The shared state sits behind a
 * shared_ptr, so the workers' reference stays valid while the handle moves, and the destructor
 * joins them before it can go.
 */
#include "ui/textures.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/assets.hpp"
#include "common/threads.hpp"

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
    // Each '/'-separated piece is checked, the last one included once pos passes its end; a
    // trailing or doubled slash makes an empty piece and is refused.
    while (pos <= rest.size()) {
        std::size_t end = rest.find('/', pos);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view seg = rest.substr(pos, end - pos);
        if (seg.empty() || seg == "." || seg == "..") return std::nullopt;
        pos = end + 1;
    }
    return std::string(kScheme) + std::string(rest);
}

std::optional<std::pair<float, float>> picture_points(std::span<const unsigned char> png) {
    const auto pixels = png_dimensions(png);
    if (!pixels) return std::nullopt;
    constexpr float kPerPoint = kPicturePixelsPerPoint;
    // A 200 x 100 pixel picture measures 100 x 50 points.
    return std::pair{static_cast<float>(pixels->first) / kPerPoint, static_cast<float>(pixels->second) / kPerPoint};
}

Expected<DecodedImage> decode_picture(std::string_view key, bool halve) {
    constexpr std::string_view kScheme = "bytes://";
    if (halve && key.starts_with(kScheme)) {
        const std::string halved = "halved://" + std::string(key.substr(kScheme.size()));
        // A halved copy found in the table is returned as its decode turns out, success or
        // failure, without falling back to halving the full picture.
        if (const auto bytes = find_asset(halved)) return decode_png(*bytes);
    }
    const auto bytes = find_asset(key);
    if (!bytes) return fail("not embedded");
    Expected<DecodedImage> image = decode_png(*bytes);
    if (image && halve) image->halve();
    return image;
}

void fit_texture_side(DecodedImage& image, int max_side) {
    // Zero or a negative limit leaves the image as it is.
    if (max_side <= 0) return;
    const auto limit = static_cast<std::uint32_t>(max_side);
    while (image.width() > limit || image.height() > limit) image.halve();
}

struct PictureDecodes::Shared {
    std::vector<PictureRequest> keys;
    bool halve = false;
    std::vector<std::optional<Expected<DecodedImage>>> results;  // by key index
    std::vector<bool> taken;
    std::atomic<std::size_t> next{0};
    std::mutex mu;
    std::condition_variable done;
    std::vector<Thread> workers;

    // Decodes the keys not yet claimed, one at a time.
    void work() {
        for (;;) {
            // fetch_add gives each thread a distinct index, so no key is decoded twice; the decode
            // itself runs outside the lock.
            const std::size_t i = next.fetch_add(1);
            if (i >= keys.size()) return;
            Expected<DecodedImage> image = decode_picture(keys[i].key, halve);
            std::lock_guard lock(mu);
            results[i].emplace(std::move(image));
            // notify_all, since several take calls may be waiting, each for its own index.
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
    // No more threads than keys, cores or four; with no keys none start.
    const std::size_t threads = std::min<std::size_t>({s.keys.size(), cores, 4});
    for (std::size_t t = 0; t < threads; ++t) {
        Expected<Thread> worker = start_thread("PictureDecode", [&s] { s.work(); });
        if (!worker) break;  // the threads that did start decode every key
        s.workers.push_back(std::move(*worker));
    }
    return d;
}

PictureDecodes::PictureDecodes(PictureDecodes&&) noexcept = default;

PictureDecodes& PictureDecodes::operator=(PictureDecodes&& o) noexcept {
    if (this != &o) {
        // The current state moves into a temporary whose destructor joins its threads before this
        // handle takes over o's.
        PictureDecodes old(std::move(*this));
        shared_ = std::move(o.shared_);
    }
    return *this;
}

PictureDecodes::~PictureDecodes() {
    if (!shared_) return;
    for (Thread& w : shared_->workers) w.join();
}

bool PictureDecodes::halved() const { return shared_ && shared_->halve; }

std::optional<Expected<DecodedImage>> PictureDecodes::take(std::string_view key) {
    if (!shared_) return std::nullopt;
    Shared& s = *shared_;
    // Only the first entry with this key is ever found, so a later duplicate's result is never
    // handed out.
    const auto it = std::find_if(s.keys.begin(), s.keys.end(), [&](const PictureRequest& r) { return r.key == key; });
    if (it == s.keys.end()) return std::nullopt;
    const auto i = static_cast<std::size_t>(it - s.keys.begin());
    std::unique_lock lock(s.mu);
    // A second take of the same key gives nothing.
    if (s.taken[i]) return std::nullopt;
    s.taken[i] = true;
    if (s.workers.empty()) {  // no thread could be started
        lock.unlock();
        return decode_picture(s.keys[i].key, s.halve);
    }
    s.done.wait(lock, [&] { return s.results[i].has_value(); });
    // Moved out and the slot reset, so the decoded pixels end up held by the caller alone.
    std::optional<Expected<DecodedImage>> out = std::move(s.results[i]);
    s.results[i].reset();
    return out;
}

}  // namespace trelmar
