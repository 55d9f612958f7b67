// The host's share of a flash: 256 KiB into the simulated DfuSe bootloader,
// which asks for a poll time of 0 and is idle at the first GETSTATUS, so no
// poll sleep runs and what is measured is the engine (plus the simulator).
// Against it stands the protocol's own floor of 10 ms for every poll a busy
// device makes the host wait. Counters: host time per erased page and per
// downloaded block (the simulator's own work included, so the engine's share
// is lower still).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "firmware/dfu.hpp"
#include "support/flash_rig.hpp"

namespace trelmar {
namespace {

constexpr std::size_t kImageSize = 256 * 1024;
constexpr std::size_t kUnits = kImageSize / 1024;  // pages erased, blocks sent

// The rig's bootloader opened and claimed, staying in DfuIdle after the
// leave request and the reset that follows it, so every iteration finds it
// again on the same handle.
struct OpenRig {
    FlashRig rig;
    UsbContext* context = nullptr;
    UsbDevice** list = nullptr;
    UsbDeviceHandle* handle = nullptr;

    OpenRig() {
        rig.bootloader->set_leave(sim::SimDfuseBootloader::Leave::StayIdle);
        rig.bootloader->stay_on_reset(true);
        rig.usb.init(&context);
        rig.usb.get_device_list(context, &list);
        rig.usb.open(list[0], &handle);
        rig.usb.claim_interface(handle, 0);
    }
    ~OpenRig() {
        rig.usb.release_interface(handle, 0);
        rig.usb.close(handle);
        rig.usb.free_device_list(list, true);
        rig.usb.exit(context);
    }
    OpenBootloader dfu() { return OpenBootloader{rig.usb, handle, 0, rig.clock}; }
};

benchmark::Counter per_unit(benchmark::State& state) {
    // Seconds of host time per page or block.
    return benchmark::Counter(static_cast<double>(state.iterations() * kUnits),
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ErasePages(benchmark::State& state) {
    OpenRig open;
    const OpenBootloader dfu = open.dfu();
    for (auto _ : state) {
        auto erased = dfuse_erase(dfu, kImageSize);
        if (!erased) state.SkipWithError(erased.error().message.c_str());
        open.rig.bootloader->clear_requests();
    }
    state.counters["per_page"] = per_unit(state);
}
BENCHMARK(BM_ErasePages)->Unit(benchmark::kMillisecond);

void BM_DownloadBlocks(benchmark::State& state) {
    OpenRig open;
    const OpenBootloader dfu = open.dfu();
    const auto image = pattern_image(kImageSize);
    if (auto erased = dfuse_erase(dfu, kImageSize); !erased) state.SkipWithError(erased.error().message.c_str());
    for (auto _ : state) {
        auto done = dfuse_download(dfu, image);
        if (!done) state.SkipWithError(done.error().c_str());
        open.rig.bootloader->clear_requests();
    }
    state.counters["per_block"] = per_unit(state);
}
BENCHMARK(BM_DownloadBlocks)->Unit(benchmark::kMillisecond);

// The whole run: image read, reboot request, search (virtual time), open,
// erase, download, the watch that lists the bus until the bootloader has
// been gone for 2 s, release. Each run gets a bootloader fresh from the rig,
// made outside the timing: the one of the run before has left the bus.
// The waits are the device's time, not the host's: they pass in virtual
// time here and are reported on their own (`settle_s`: from the watch's
// first listing to the one that ends it; `device_s`: the whole run), while
// the host's time per block includes the watch's listings.
void BM_WholeRun(benchmark::State& state) {
    const auto image = pattern_image(kImageSize);
    double settle_s = 0;
    double device_s = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<FlashRig>();
        const auto path = rig->write_image(image);
        const auto start = rig->clock.now();
        state.ResumeTiming();
        flash_firmware_on(rig->task(path), rig->env());
        state.PauseTiming();
        if (!read_flash_status(*rig->status).is<FlashStatus::Success>()) state.SkipWithError("run failed");
        const auto lists = rig->usb.list_times();  // the search's, the open's, then the watch's
        if (lists.size() > 2) settle_s = std::chrono::duration<double>(lists.back() - lists[2]).count();
        device_s = std::chrono::duration<double>(rig->clock.now() - start).count();
        rig.reset();
        state.ResumeTiming();
    }
    state.counters["per_block"] = per_unit(state);
    state.counters["settle_s"] = settle_s;
    state.counters["device_s"] = device_s;
}
BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trelmar
