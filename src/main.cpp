// Program start: logger, the records the two background threads share with
// the window, the saved language, then the window until it closes; the
// threads and the window icon's decoding start once its first frame is shown.
#include <malloc.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <string_view>

#include "app/logger.hpp"
#include "app/main_app.hpp"
#include "app/platform_glfw.hpp"
#include "app/sidebar.hpp"
#include "pages/home/home_links.hpp"
#include "ui/fonts.hpp"
#include "ui/textures.hpp"
#include "common/assets.hpp"
#include "common/clock.hpp"
#include "common/end_signals.hpp"
#include "common/threads.hpp"
#include "common/output.hpp"
#include "firmware/scanner.hpp"
#include "firmware/usb_backend.hpp"
#include "profiles/settings.hpp"
#include "usb/command_channel.hpp"
#include "usb/device_state.hpp"
#include "usb/device_worker.hpp"
#include "usb/hidapi_backend.hpp"

namespace {

using namespace trelmar;

constexpr const char* kAppName = "Dravelon Trelmar";
constexpr int kMmapThreshold = 256 * 1024;
constexpr int kTrimThreshold = 16 * 1024 * 1024;
constexpr const char* kIconAddress = "bytes://icon.png";
// How long the end of the program lets the device worker carry out what is
// still queued (an Apply just before closing).
constexpr auto kWorkerDrainTime = std::chrono::seconds(1);

// A background thread the program cannot start is fatal: without the worker
// or the scanner no device is ever seen.
void start_background(ThreadName name, std::function<void()> body) {
    if (auto started = start_detached(name, std::move(body)); !started) abort_with(started.error());
}

// The embedded pictures the first frame draws in `theme`: the sidebar and
// the home page, which every start shows. The other theme's pictures and
// the other pages' are decoded when first drawn.
std::vector<PictureRequest> first_frame_pictures(Theme theme) {
    const bool dark = theme == Theme::Dark;
    std::vector<std::string_view> addresses{kSidebarLogo, kHomeBanner};
    for (const SidebarEntry& entry : kSidebarEntries) addresses.push_back(sidebar_icon(entry.icon, dark));
    for (const HomeLink& link : kHomeActions) addresses.push_back(action_icon(link.id));
    for (const HomeLink& link : kSocialLinks) addresses.push_back(social_icon(link.id, dark));
    std::vector<PictureRequest> requests;
    for (std::string_view address : addresses) {
        std::optional<std::string> key = embedded_address(address);
        const bool seen = key && std::ranges::any_of(requests, [&](const PictureRequest& r) { return r.key == *key; });
        if (key && !seen) requests.push_back({std::move(*key)});
    }
    return requests;
}

std::shared_ptr<const DecodedImage> window_icon() {
    const auto bytes = find_asset(kIconAddress);
    if (!bytes) abort_with("Failed to open icon path: the icon is not embedded");
    auto image = decode_png(*bytes);
    if (!image) abort_with("Failed to open icon path: " + image.error());
    return std::make_shared<const DecodedImage>(std::move(*image));
}

// The process's settings before anything else runs.
void set_up_process() {
    // A closed terminal must not end a flash: a failed write of an output
    // line is ignored (common/output.hpp).
    std::signal(SIGPIPE, SIG_IGN);
    // The end of a desktop session or of the terminal closes the window.
    install_end_signals();
    // Large buffers of the start (decoded pictures until they are uploaded,
    // the font build's scratch) are mapped apart and given back when freed.
    // glibc would otherwise raise its threshold after the first such free
    // and keep the later ones in the heap, resident for the whole run.
    // Fixing that threshold also fixes the heap's trim threshold, at 128 KiB
    // unless set: the heap would then shrink and grow again (a system call
    // and fresh pages each time) over and over in the start and in every
    // frame as the renderer allocates and frees. The heap
    // keeps its free top instead; the window gives it back after the frames
    // that did one-off work (run_gui).
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

// The records the firmware scanner and the device worker share with the
// application, and the command channel between the worker and the pages.
struct SharedRecords {
    DetectedDevicesHandle detected;
    SettingsOpenFlag settings_open;
    DeviceStateHandle device_state;
    std::shared_ptr<CommandReceiver> receiver;  // moved into the worker when it starts
    std::optional<CommandSender> sender;        // main's own; the application gets a copy
};

SharedRecords make_shared_records() {
    SharedRecords records;
    records.detected = make_detected_device_list();
    records.settings_open = make_settings_open_flag();
    records.device_state = make_device_state();
    CommandChannel channel = make_command_channel();
    records.receiver = std::make_shared<CommandReceiver>(std::move(channel.receiver));
    records.sender.emplace(std::move(channel.sender));
    return records;
}

// Starts the firmware scanner, then the device worker, on threads of their
// own. The HID library is initialised by whichever of them asks first,
// never by the main thread.
std::function<void()> device_threads_starter(const SharedRecords& records) {
    return [devices = records.detected, flag = records.settings_open, receiver = records.receiver,
            state = records.device_state, root = profile_root()] {
        start_background("FirmwareScanner", [devices, flag] { run_firmware_scanner(devices, flag, libusb_backend()); });
        start_background("DeviceWorker", [receiver, state, root]() mutable {
            run_device_worker(WorkerContext{std::move(*receiver), std::move(state), process_hid_backend(),
                                            system_clock(), stdio_sink(), std::move(root)});
        });
    };
}

// What runs beside the window's start. Once the window system tells the
// display's scale the fonts of the saved language are built and the
// pictures of the first frame decoded for it, while the window is made;
// creation asks for the same fonts again, which are then in use already.
// The icon is decoded once the first frame is shown: the first frame does
// not wait for it, nor does its decoding take the processor from the
// window's start. `shown` runs once the first frame is shown.
EarlyWork early_work(const SavedLook& saved, std::function<void()> shown) {
    EarlyWork early;
    early.icon = window_icon;
    early.shown = std::move(shown);
    early.fonts = [locale = saved.locale](float scale) {
        return build_fonts({.font = chosen_font(locale), .content_scale = scale});
    };
    early.pictures = [theme = saved.theme](bool halve) {
        return PictureDecodes::start(first_frame_pictures(theme), halve);
    };
    return early;
}

// The creation callback, called once by the window: the application with
// the shared records and a sender of its own.
AppCreator app_creator(const SharedRecords& records) {
    return [tx = std::optional<CommandSender>(*records.sender), state = records.device_state,
            devices = records.detected, flag = records.settings_open](GuiContext& gui) mutable -> std::unique_ptr<App> {
        CommandSender sender = std::move(*tx);
        tx.reset();
        return create_main_app(gui, std::move(sender), std::move(state), std::move(devices), std::move(flag));
    };
}

// Lets go of main's hold on the records and the channel, then gives the
// worker a moment for the commands still queued.
void let_the_worker_finish(SharedRecords& records, const ReceiverWatch& worker_watch) {
    records.device_state.reset();
    records.detected.reset();
    records.settings_open.reset();
    records.sender.reset();
    (void)worker_watch.wait_receiver_gone(kWorkerDrainTime);
}

// Ends the program with its output flushed and without static destructors,
// which detached threads could still be using; a failed window's error is
// printed first and ends it with status 1.
[[noreturn]] void end_program(const Status<>& result) {
    int status = 0;
    if (!result) {
        stdio_sink().err("Error: " + result.error());
        status = 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

// The end after the display connection was lost, the application already
// told it closed and released: the worker's moment for what is queued, then
// one line and status 1.
std::function<void()> display_loss_end(SharedRecords& records, const ReceiverWatch& worker_watch) {
    return [&records, &worker_watch] {
        let_the_worker_finish(records, worker_watch);
        end_program(fail("lost the connection to the display"));
    };
}

}  // namespace

int main() {
    set_up_process();

    // 1. Logger, for the libraries' messages only.
    install_logger(stdio_sink());

    // 2. Firmware scanner, and 3. the device worker with the device state
    // and the command channel. Their records are made here and the
    // application gets them; the two threads start, in this order, once the
    // first frame is shown (EarlyWork::shown). Commands sent before then wait
    // in the channel. Threads running while the window system starts slow
    // that start, and neither thread has anything for the first frame.
    SharedRecords records = make_shared_records();
    std::function<void()> start_device_threads = device_threads_starter(records);
    const ReceiverWatch worker_watch(*records.sender);

    // 4. The saved language, in effect before the first frame.
    const SavedLook saved = apply_saved_language(config_dir_name());

    // 5, 6, 7, 8. Window options, the work beside the window's start and the
    // creation callback; then the window, until it closes (the window
    // manager's close or an end signal). A lost display ends the program
    // inside run_gui.
    const WindowOptions options;
    const Status<> result =
        run_gui(kAppName, options, app_creator(records), early_work(saved, std::move(start_device_threads)),
                display_loss_end(records, worker_watch));

    // 9. Let go of everything that keeps the channel open, give the worker a
    // moment for what is queued, then end.
    let_the_worker_finish(records, worker_watch);
    end_program(result);
}
