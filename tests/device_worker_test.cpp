// The device worker driven pass by pass with virtual time and simulated
// devices: connection exchanges, commands, polls, publishing, disconnects
// and the worker's end. Every test ends with opens and closes balanced.
#include <gtest/gtest.h>

#include <fstream>

#include "common/files.hpp"
#include "profiles/debug_text.hpp"
#include "profiles/profile_store.hpp"
#include "sim/sim_devices.hpp"
#include "support/temp_dir.hpp"
#include "support/worker_rig.hpp"
#include "usb/device_worker.hpp"

namespace trelmar {
namespace {

using namespace std::chrono_literals;
using sim::Bytes;
using Lines = std::vector<std::string>;

// Builds a reply of `size` bytes that starts with `head` and is padded with zeros. For example,
// lead({0x02}, 30) gives 0x02 followed by 29 zeros. The config-reply tests use it to make replies
// that have the right leading byte but the wrong length or id.
Bytes lead(std::initializer_list<std::uint8_t> head, std::size_t size) {
    Bytes b(head);
    b.resize(size, 0);
    return b;
}

// What the test pedals hold, in their reply layout, and the record it reads as.
std::array<std::uint8_t, 29> pedals_image(std::uint16_t brake_force = 18000) {
    // Every byte is fixed except the two brake-force bytes, which the lines below overwrite from
    // the argument.
    std::array<std::uint8_t, 29> img{0,  1,  2,   3, 0, 20, 40, 60, 80, 100, 4,  5,  0,  10, 30,
                                     50, 70, 100, 0, 0, 6,  7,  8,  5,  25,  45, 65, 85, 95};
    // The brake force is stored little-endian across bytes 18 and 19. For example, the default
    // 18000 = 0x4650 puts 0x50 at index 18 and 0x46 at index 19.
    img[18] = brake_force & 0xFF;
    img[19] = brake_force >> 8;
    return img;
}
// This is what the default image reads back as: the connection tests compare read_back_config with
// it. Only the brake sets the optional member (60). Passing 0 as the brake force leaves that
// member empty (see PedalsReadBackWithoutAMatchIsUnsaved).
PedalsConfigReport pedals_record() {
    PedalsConfigReport r;
    r.throttle = {1, 2, 3, std::nullopt, 0, {0, 20, 40, 60, 80, 100}, {}, {}, {}};
    r.brake = {0, 4, 5, 60, 0, {0, 10, 30, 50, 70, 100}, {}, {}, {}};
    r.clutch = {6, 7, 8, std::nullopt, 0, {5, 25, 45, 65, 85, 95}, {}, {}, {}};
    return r;
}
// Eleven bytes: the shortest reply the worker accepts, as HandbrakeReplyNeedsElevenBytes shows
// with 10 against 11.
std::array<std::uint8_t, 11> handbrake_image() { return {0, 30, 5, 20, 0, 20, 40, 60, 80, 100, 80}; }
// The record handbrake_image() reads back as. Members not set here keep their defaults, so the
// preset is the default one, just as a stored profile must have it to match.
HandBrakeChannelConfig handbrake_record() {
    HandBrakeChannelConfig c;
    c.button_trigger = 30;
    c.bottom_dz = 5;
    c.filter_level = 20;
    c.output_curve = {0, 20, 40, 60, 80, 100};
    c.max_force = 80;
    return c;
}

// The pedals streaming at 1 kHz, each report carrying its sequence number
// in the throttle and brake values and 1 as the clutch value.
void stream_numbered(sim::SimPedals& pedals) {
    // The low 16 bits of the sequence number go into the throttle and the high 16 bits into the
    // brake. For example, seq 70000 gives a throttle of 4464 and a brake of 1. The raw axes stay
    // zero, and the clutch value 1 tells a streamed report apart from one pushed by hand.
    pedals.stream_input(1ms, [](std::uint64_t seq) {
        return sim::pedals_input({0, 0, 0}, {std::uint16_t(seq & 0xFFFF), std::uint16_t(seq >> 16), 1});
    });
}
// Reverses stream_numbered's packing: throttle | brake << 16, so throttle 4464 with brake 1 gives
// back 70000.
std::uint64_t sequence_of(const PedalAxes& values) { return values.throttle | (std::uint64_t{values.brake} << 16); }

// A drag's live previews of the throttle, then an Apply: the three channel
// reports and the save report, as the pedals page sends them.
std::vector<Bytes> previews_then_apply(std::size_t previews) {
    // The same six-point curve is used for every report, so the reports differ only in their
    // channel and settings arguments.
    const std::vector<std::uint32_t> curve{0, 20, 40, 60, 80, 100};
    std::vector<Bytes> reports;
    // Each preview's second argument cycles through 0 to 49, so neighbouring reports differ.
    // Comparing the write list in order therefore shows any dropped or reordered report.
    for (std::size_t i = 0; i < previews; ++i)
        reports.push_back(build_pedal_config_report(1, i % 50, 3, 7, curve, std::nullopt));
    // The Apply: channels 1, 2 and 3 in turn. Only channel 2 gets the optional 60.
    reports.push_back(build_pedal_config_report(1, 9, 8, 7, curve, std::nullopt));
    reports.push_back(build_pedal_config_report(2, 0, 6, 5, curve, 60));
    reports.push_back(build_pedal_config_report(3, 4, 3, 2, curve, std::nullopt));
    // The save report comes last, so there are `previews + 4` reports in all. The tests count
    // saves on the pedals to see that it arrived.
    reports.push_back(build_save_config_report());
    return reports;
}

// Devices open beside the pedals and at rest: they send nothing.
enum class AtRest { ButtonBox, HandbrakeAndButtonBox, HandbrakeButtonBoxAndWheelHub };
// The pass the devices at rest make: their read time-outs one after another.
Clock::duration rest_pass(AtRest r) {
    // The time each set adds to a pass is the sum of the read time-outs of its devices at rest.
    // ReadTimeOutsBoundAPass shows 10 ms each for the button box and the handbrake and 100 ms for
    // the wheel hub, giving 10, 20 and 120 ms.
    switch (r) {
        case AtRest::ButtonBox: return 10ms;
        case AtRest::HandbrakeAndButtonBox: return 20ms;
        case AtRest::HandbrakeButtonBoxAndWheelHub: return 120ms;
    }
    // Reached only for a value outside the three enumerators. It gives a zero duration and keeps
    // the function returning on every path.
    return {};
}
// The button box is always plugged. The handbrake is added for the two larger sets, and the wheel
// hub only for the third.
void plug_at_rest(sim::SimHidBus& bus, AtRest r) {
    std::vector<std::shared_ptr<sim::SimDevice>> devices{std::make_shared<sim::SimButtonBox>()};
    if (r != AtRest::ButtonBox) devices.push_back(std::make_shared<sim::SimHandbrake>());
    if (r == AtRest::HandbrakeButtonBoxAndWheelHub) devices.push_back(std::make_shared<sim::SimWheelHub>());
    for (const auto& d : devices) {
        // They are made silent before they are plugged, so at no time do they queue input. Each of
        // their reads therefore waits its full time-out, which is what rest_pass counts.
        d->set_silent(true);
        bus.plug(d);
    }
}

// Writes a TOML array. For example, {0, 20, 40} becomes "[0, 20, 40]" and an empty curve becomes
// "[]".
std::string curve_toml(const std::vector<std::uint32_t>& curve) {
    std::string s = "[";
    for (std::size_t i = 0; i < curve.size(); ++i) s += (i ? ", " : "") + std::to_string(curve[i]);
    return s + "]";
}
// Writes one TOML table for a channel, with the keys the profile files use.
std::string channel_toml(const char* key, const PedalChannelConfig& c) {
    std::string s = std::string("[") + key + "]\ntop_dz = " + std::to_string(c.top_dz) +
                    "\nbottom_dz = " + std::to_string(c.bottom_dz) +
                    "\nfilter_level = " + std::to_string(c.filter_level) + "\n";
    // The max_force key is written only when the optional member is set. An unset value is left
    // out of the file rather than written as a number.
    if (c.max_force) s += "max_force = " + std::to_string(*c.max_force) + "\n";
    return s + "output_curve_preset = " + std::to_string(c.output_curve_preset) +
           "\noutput_curve = " + curve_toml(c.output_curve) + "\n";
}

// Each test gets a fresh temporary profile directory and a worker over it. WorkerRig provides the
// bus, clock, sink, shared state, command sender and snapshot used below.
class WorkerTest : public ::testing::Test, protected test::WorkerRig {
protected:
    // Members are built before the constructor body runs, so `dir` already exists when its path is
    // handed to the worker's context.
    WorkerTest() { worker = std::make_unique<DeviceWorker>(context(dir.path())); }
    void TearDown() override {
        // The worker is destroyed first so that its end closes every handle it holds. Only then
        // are the bus's open and close counts compared.
        worker.reset();
        EXPECT_EQ(bus.opens(), bus.closes()) << "unbalanced open and close";
    }

    // Plugs the device and returns the same pointer, so the test keeps a handle to script the sim
    // and inspect its writes.
    template <class D>
    std::shared_ptr<D> plug(std::shared_ptr<D> d) {
        bus.plug(d);
        return d;
    }
    // ASSERT_TRUE leaves only this helper when the send fails. The test itself goes on, with the
    // failure recorded.
    void send(DeviceCommand c) { ASSERT_TRUE(tx->send(std::move(c))); }
    // Passes until the next re-scan has run (it refreshes the list).
    void until_rescan() {
        // Re-scans are counted by the bus's enumerations, so a change in that count marks the pass
        // that ran one.
        const int before = bus.enumerations();
        // Allows at most 1000 passes. Each of them must report that the worker is still running.
        for (int i = 0; i < 1000 && bus.enumerations() == before; ++i) ASSERT_TRUE(worker->pass());
        // Fails the test if 1000 passes went by without a re-scan.
        ASSERT_GT(bus.enumerations(), before);
    }
    // The first re-scan connects what is plugged. Every kind is connected in that one re-scan
    // (OneRescanConnectsEveryKindInKindOrder).
    void start_and_connect() {
        ASSERT_TRUE(worker->start());
        until_rescan();
        // Clears the sink so that the test's own checks see only lines printed after the
        // connections.
        sink.clear();
    }
    // Enough passes for one publish.
    void publish_passes() {
        // Five passes in a row always include one whose pass count is a multiple of five, and such
        // a pass publishes.
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(worker->pass());
    }
    // Runs up to the next publishing pass and has `push` queue input right
    // before it, so that pass reads and publishes it.
    void publish_input(const std::function<void()>& push) {
        while ((worker->pass_count() + 1) % 5 != 0) ASSERT_TRUE(worker->pass());
        // Pushing only now keeps the earlier passes of the loop from reading and publishing the
        // input.
        push();
        ASSERT_TRUE(worker->pass());
    }
    Lines out() const { return sink.lines(Stream::Out); }
    Lines err() const { return sink.lines(Stream::Err); }
    // Creates the parent folders first, such as `pedals/`. The temporary stream is closed at the
    // end of the statement, so the file is complete before the worker reads it.
    void write_file(const std::filesystem::path& rel, const std::string& text) {
        ASSERT_TRUE(create_dir_all((dir.path() / rel).parent_path()));
        std::ofstream(dir.path() / rel) << text;
    }
    // A pedals profile: the name line, then the throttle, brake and clutch tables, separated by
    // blank lines.
    void store_pedals(const std::string& name, const PedalsConfigReport& r) {
        write_file("pedals/" + name + ".toml",
                   "active_profile_name = \"" + name + "\"\n\n" + channel_toml("throttle", r.throttle) + "\n" +
                       channel_toml("brake", r.brake) + "\n" + channel_toml("clutch", r.clutch));
    }
    // A handbrake profile has a single `[handbrake]` table.
    void store_handbrake(const std::string& name, const HandBrakeChannelConfig& c) {
        write_file("handbrake/" + name + ".toml",
                   "active_profile_name = \"" + name + "\"\n\n[handbrake]\nmax_force = " + std::to_string(c.max_force) +
                       "\nbottom_dz = " + std::to_string(c.bottom_dz) +
                       "\nfilter_level = " + std::to_string(c.filter_level) + "\noutput_curve_preset = " +
                       std::to_string(c.output_curve_preset) + "\noutput_curve = " + curve_toml(c.output_curve) +
                       "\nbutton_trigger = " + std::to_string(c.button_trigger) + "\n");
    }
    // Each colour is quoted and the list is comma-separated. For example, {"#A", "#B"} becomes
    // "#A", "#B" inside the brackets. The file name's numeric prefix is the slot the tests look it
    // up by (see ButtonBoxSyncsTheSlotsProfile).
    void store_button_box(const std::string& name, std::uint32_t brightness, const std::vector<std::string>& colors) {
        std::string list;
        for (const auto& c : colors) list += (list.empty() ? "\"" : ", \"") + c + "\"";
        write_file("button_box/" + name + ".toml",
                   "[button_box]\nled_brightness = " + std::to_string(brightness) + "\ncolors = [" + list + "]\n");
    }

    // Declared before `worker` so that it is built first and destroyed last. The worker's profile
    // root therefore outlives the worker.
    TempDir dir;
    std::unique_ptr<DeviceWorker> worker;
};

// A worker over a bus of its own, for tables of cases; ends with opens and
// closes balanced.
struct Rig : test::WorkerRig {
    // Case tables build one Rig per case, so each case gets its own bus and counts while sharing
    // the fixture's profile folder.
    explicit Rig(const std::filesystem::path& profile_root) {
        worker = std::make_unique<DeviceWorker>(context(profile_root));
    }
    // Runs at the end of every loop iteration. The worker is dropped first, as in TearDown, so the
    // counts checked are that case's alone.
    ~Rig() {
        worker.reset();
        EXPECT_EQ(bus.opens(), bus.closes()) << "unbalanced open and close";
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;
    // Starts the worker and runs passes until `kind` is open.
    void connect(DeviceKind kind) {
        ASSERT_TRUE(worker->start());
        // Stops at the first pass that leaves `kind` open, or fails after 1000 passes.
        for (int i = 0; i < 1000 && !worker->is_open(kind); ++i) ASSERT_TRUE(worker->pass());
        ASSERT_TRUE(worker->is_open(kind));
    }
    // The pedals open beside the devices at rest `r`, everything connected.
    std::shared_ptr<sim::SimPedals> pedals_beside(AtRest r) {
        auto pedals = std::make_shared<sim::SimPedals>();
        // The pedals are plugged before the devices at rest, but one re-scan opens every kind. So
        // by the time the pedals are open, the others are open too.
        bus.plug(pedals);
        plug_at_rest(bus, r);
        connect(DeviceKind::Pedals);
        return pedals;
    }

    std::unique_ptr<DeviceWorker> worker;
};

// ---- start, idle passes, the end ----

TEST_F(WorkerTest, IdleStartPublishesEmptyStateAndSleeps) {
    // The worker starts with nothing plugged.
    ASSERT_TRUE(worker->start());
    // The command is sent right after start, so the first idle pass takes it.
    send(SendConfig{0, {1, 2}});  // nothing is open: taken and dropped
    const auto t0 = clock.now();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(worker->pass());
    // With nothing open, each pass sleeps 250 ms: three passes take 750 ms.
    EXPECT_EQ(clock.now() - t0, 750ms);
    // With nothing open, the published state is still the empty default.
    EXPECT_EQ(snap(), SharedDeviceState{});
    // Dropping the command printed nothing.
    EXPECT_TRUE(sink.entries().empty());
    // The command is not kept for a later connection.
    auto pedals = plug(std::make_shared<sim::SimPedals>());
    until_rescan();
    // The pedals' only write is the config read request of their connection, so the earlier
    // SendConfig was not replayed.
    EXPECT_EQ(pedals->writes(), (std::vector<Bytes>{build_config_read_request()}));
}

TEST_F(WorkerTest, HidInitFailureEndsAtOnceAndSendsFail) {
    auto ch = make_command_channel();
    // `fail(...)` makes the HID layer's initialization fail with that message, and the worker gets
    // its own command channel.
    DeviceWorker failed(
        WorkerContext{std::move(ch.receiver), state, fail("Failed to initialize hidapi"), clock, sink, dir.path()});
    EXPECT_FALSE(failed.start());
    EXPECT_TRUE(failed.ended());
    // Once ended, a pass does nothing and returns false.
    EXPECT_FALSE(failed.pass());
    // The init error is printed once, with the prefix shown.
    EXPECT_EQ(err(), Lines{"Failed to initialize HID API: Failed to initialize hidapi"});
    EXPECT_EQ(snap(), SharedDeviceState{});
    // The receiver ended with the worker, so the send is refused and the command comes back
    // unchanged in the error value.
    auto sent = ch.sender.send(RebootToDfu{DeviceKind::Pedals});
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), DeviceCommand(RebootToDfu{DeviceKind::Pedals}));
}

TEST_F(WorkerTest, StartRefreshFailureIsReportedAndTheWorkerRuns) {
    // The enumeration used by start fails once.
    bus.fail_enumerate("hidapi error: boom");
    // start still succeeds, so a failed first refresh is reported without ending the worker.
    ASSERT_TRUE(worker->start());
    EXPECT_EQ(err(), Lines{"Error refreshing devices: hidapi error: boom"});
    bus.fail_enumerate(std::nullopt);
    auto hub = plug(std::make_shared<sim::SimWheelHub>());
    // With enumeration working again, the next re-scan opens the hub.
    until_rescan();
    EXPECT_TRUE(worker->is_open(DeviceKind::WheelHub));
}

TEST_F(WorkerTest, DrainsQueuedCommandsInOnePassThenEndsKeepingFlags) {
    auto hub = plug(std::make_shared<sim::SimWheelHub>());
    start_and_connect();
    publish_passes();
    ASSERT_TRUE(snap().wheel_hub.connected);
    send(SetWheelHubMode{2});
    send(SetWheelHubMode{3});
    // The sender is dropped while two commands are still queued.
    tx.reset();  // the last sender goes
    // That pass still handles both commands, in the order they were sent.
    ASSERT_TRUE(worker->pass());
    // Each mode command is the three bytes 0x02, 0x01 and the mode.
    EXPECT_EQ(hub->writes(), (std::vector<Bytes>{{0x02, 0x01, 2}, {0x02, 0x01, 3}}));
    EXPECT_EQ(out(), (Lines{"Setting WheelHub Mode to 2...", "WheelHub Mode Set Successfully to 2",
                            "Setting WheelHub Mode to 3...", "WheelHub Mode Set Successfully to 3"}));
    // With the queue empty and no sender left, the following pass ends the worker.
    EXPECT_FALSE(worker->pass());
    EXPECT_TRUE(worker->ended());
    // Ending closed the hub's handle.
    EXPECT_EQ(hub->opens(), hub->closes());
    EXPECT_TRUE(snap().wheel_hub.connected);  // the state keeps its last contents
    EXPECT_TRUE(snap().any_connected);
}

TEST_F(WorkerTest, ShutdownEndsAndLaterSendsFail) {
    auto pedals = plug(std::make_shared<sim::SimPedals>());
    start_and_connect();
    // StartCalibration is queued ahead of Shutdown, so it is still handled.
    send(StartCalibration{0});
    send(Shutdown{});
    send(StopCalibration{0});
    // The Shutdown pass returns false at once and closes the pedals.
    EXPECT_FALSE(worker->pass());
    EXPECT_EQ(pedals->closes(), 1);
    EXPECT_EQ(pedals->calibration().starts, 1);
    EXPECT_EQ(pedals->calibration().stops, 0);  // queued after Shutdown: never handled
    // After Shutdown the channel refuses new commands.
    EXPECT_FALSE(tx->send(StopCalibration{0}));
}

// ---- connection exchanges ----

TEST_F(WorkerTest, PedalsConnectReadsBackAndMatchesAStoredProfile) {
    // "Almost" differs from the read-back only in its preset, so it cannot match. The match is
    // made against "Race".
    PedalsConfigReport preset2 = pedals_record();
    preset2.throttle.output_curve_preset = 2;  // the device never reports a preset
    store_pedals("Almost", preset2);
    store_pedals("Race", pedals_record());
    auto pedals = plug(std::make_shared<sim::SimPedals>());
    pedals->set_config(pedals_image());
    ASSERT_TRUE(worker->start());
    until_rescan();

    // The vendor and product ids are printed as four lowercase hex digits each, followed by the
    // read-back's debug text.
    EXPECT_EQ(out(), (Lines{"Found Pedals: 5479:5401",
                            "Read config from Pedals: " + debug_pedals_config_report(pedals_record()),
                            "Successfully connected to Pedals."}));
    EXPECT_TRUE(err().empty());
    auto s = snap();
    // The read-back is the record the image decodes to.
    EXPECT_EQ(s.pedals.read_back_config, pedals_record());
    EXPECT_EQ(s.pedals.read_back_profile_name, "Race");
    // The name and the flag come with the next publish: the end of this very
    // pass, which took more than 20 ms.
    EXPECT_TRUE(s.pedals.connected);
    EXPECT_EQ(s.pedals.name, "Dravelon Pedals P1");
    EXPECT_TRUE(s.any_connected);
}

TEST_F(WorkerTest, PedalsReadBackWithoutAMatchIsUnsaved) {
    PedalsConfigReport preset2 = pedals_record();
    preset2.throttle.output_curve_preset = 2;
    store_pedals("Almost", preset2);
    auto pedals = plug(std::make_shared<sim::SimPedals>());
    // A brake force of 0 leaves the optional member empty.
    pedals->set_config(pedals_image(0));  // brake force 0: no max_force
    ASSERT_TRUE(worker->start());
    until_rescan();
    auto s = snap();
    ASSERT_TRUE(s.pedals.read_back_config);
    EXPECT_EQ(s.pedals.read_back_config->brake.max_force, std::nullopt);
    // When no stored profile equals the read-back, this fixed name is published.
    EXPECT_EQ(s.pedals.read_back_profile_name, "Unsaved Profile");
}

TEST_F(WorkerTest, FirstRescanAfterTwoSecondsAndRequestAfterHalfASecond) {
    auto pedals = plug(std::make_shared<sim::SimPedals>());
    const auto t0 = clock.now();
    ASSERT_TRUE(worker->start());
    until_rescan();
    const auto writes = pedals->timed_writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].bytes, build_config_read_request());
    // 2500 ms: the first re-scan comes 2 s after start, and the read request follows 500 ms later.
    EXPECT_EQ(writes[0].at - t0, 2500ms);
}

TEST_F(WorkerTest, ConfigReplyWindowAndJunk) {
    // Each script gives, in order: whether the device answers, the reply's delay, the junk sent
    // before it, and the reply's length.
    struct Case {
        const char* what;
        sim::ReplyScript script;
        bool read_back;
    };
    // This reply has the right leading byte but 30 bytes, one short of the 31 accepted below.
    const Bytes short30 = lead({0x02}, 30);
    // A full-length reply whose leading byte is another id.
    const Bytes wrong_id = lead({0x01, 9, 9, 9}, 64);
    // 290 ms is accepted and 400 ms is not, so the window ends between them. Likewise 31 bytes is
    // enough and 30 is not.
    const Case cases[] = {
        {"in time", {true, 5ms, {}, 64}, true},
        {"just within the window", {true, 290ms, {}, 64}, true},
        {"late", {true, 400ms, {}, 64}, false},
        {"none", {false, 5ms, {}, 64}, false},
        {"31 bytes", {true, 5ms, {}, 31}, true},
        {"30 bytes", {true, 5ms, {}, 30}, false},
        {"junk first", {true, 50ms, {short30, wrong_id, {0x02}}, 64}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(dir.path());
        auto pedals = std::make_shared<sim::SimPedals>();
        pedals->set_config(pedals_image());
        pedals->set_reply(c.script);
        rig.bus.plug(pedals);
        rig.connect(DeviceKind::Pedals);
        EXPECT_EQ(rig.snap().pedals.read_back_config.has_value(), c.read_back);
        if (c.read_back) {
            EXPECT_EQ(rig.snap().pedals.read_back_config, pedals_record());
        }
        // A missing, late or short reply is not an error: no case prints an error line.
        EXPECT_TRUE(rig.sink.lines(Stream::Err).empty());
        // Every case connects, with or without a read-back.
        EXPECT_EQ(rig.sink.lines(Stream::Out).back(), "Successfully connected to Pedals.");
    }
}

TEST_F(WorkerTest, ConfigExchangeFailuresStillConnect) {
    auto pedals = plug(std::make_shared<sim::SimPedals>());
    // The pedals refuse the write whose second byte is 0x04. The error line below shows it is the
    // config read request.
    pedals->fail_writes_when([](auto r) { return r[1] == 0x04; });
    auto handbrake = plug(std::make_shared<sim::SimHandbrake>());
    handbrake->set_config(handbrake_image());
    // The handbrake's first read fails, but the device still sends its reply afterwards.
    handbrake->fail_next_reads(1);
    ASSERT_TRUE(worker->start());
    until_rescan();
    EXPECT_EQ(err(), (Lines{"Failed to read pedal config: hidapi error: Broken pipe",
                            "Failed to read handbrake config: hidapi error: Input/output error"}));
    EXPECT_TRUE(worker->is_open(DeviceKind::Pedals));
    EXPECT_TRUE(worker->is_open(DeviceKind::Handbrake));
    // The refused request leaves the pedals without a read-back.
    EXPECT_FALSE(snap().pedals.read_back_config);
    // The handbrake's reply came after the failed read; the polls take it.
    EXPECT_EQ(snap().handbrake.read_back_config, handbrake_record());
    // The pedals are asked again at the next re-scan; the refused request
    // prints nothing more.
    until_rescan();
    // Two attempts: one at the connection and one at this re-scan, and both were refused.
    EXPECT_EQ(pedals->write_attempts(), 2);
    // Only the two lines from the connection: a refused retry is silent.
    EXPECT_EQ(err().size(), 2u);
    EXPECT_FALSE(snap().pedals.read_back_config);
}

// The pedals or the handbrake connected without a usable reply are asked
// again with the same request at each later re-scan until one comes, and a
// usable reply, whenever the polls find it, goes through the connection's
// lines and matching. One that never answers usably costs one request a
// re-scan and nothing else: no line, no reading.
TEST_F(WorkerTest, WithoutAReadBackTheRequestIsSentAgainAtEachRescan) {
    struct Case {
        const char* what;
        DeviceKind kind;
        // The fifth member, where present, delays only the first reply. For example, 3 s pushes it
        // past the first re-scan that comes 2 s later.
        sim::ReplyScript script;
        std::size_t requests;  // over the connection and three re-scans after it
        bool read_back;
    };
    const Case cases[] = {
        {"pedals, first reply 400 ms late", DeviceKind::Pedals, {true, 5ms, {}, 64, 400ms}, 1, true},
        {"pedals, first reply 3 s late", DeviceKind::Pedals, {true, 5ms, {}, 64, 3s}, 2, true},
        {"pedals, never answer", DeviceKind::Pedals, sim::no_reply(), 4, false},
        {"pedals, always 30 bytes", DeviceKind::Pedals, {true, 5ms, {}, 30}, 4, false},
        {"handbrake, first reply 400 ms late", DeviceKind::Handbrake, {true, 5ms, {}, 64, 400ms}, 1, true},
        {"handbrake, first reply 3 s late", DeviceKind::Handbrake, {true, 5ms, {}, 64, 3s}, 2, true},
        {"handbrake, always 10 bytes", DeviceKind::Handbrake, {true, 5ms, {}, 10}, 4, false},
    };
    store_pedals("Race", pedals_record());
    store_handbrake("Race", handbrake_record());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(dir.path());
        std::shared_ptr<sim::SimDevice> device;
        if (c.kind == DeviceKind::Pedals) {
            auto pedals = std::make_shared<sim::SimPedals>();
            pedals->set_config(pedals_image());
            pedals->set_reply(c.script);
            device = pedals;
        } else {
            auto handbrake = std::make_shared<sim::SimHandbrake>();
            handbrake->set_config(handbrake_image());
            handbrake->set_reply(c.script);
            device = handbrake;
        }
        device->set_silent(true);  // at rest: what the polls read are the replies
        rig.bus.plug(device);
        rig.connect(c.kind);
        // No case answers inside the connection's window, so neither kind has a read-back yet.
        EXPECT_FALSE(rig.snap().pedals.read_back_config);
        EXPECT_FALSE(rig.snap().handbrake.read_back_config);
        // Cleared so that any line counted below comes from a reply read after the connection.
        rig.sink.clear();
        for (int rescans = 0; rescans < 3; ++rescans) {
            const int before = rig.bus.enumerations();
            for (int i = 0; i < 1000 && rig.bus.enumerations() == before; ++i) ASSERT_TRUE(rig.worker->pass());
        }
        ASSERT_TRUE(rig.worker->is_open(c.kind));

        const auto writes = device->timed_writes();
        ASSERT_EQ(writes.size(), c.requests);
        for (std::size_t i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(writes[i].bytes, build_config_read_request());
            if (i > 0) {
                // Requests are at least 2 s apart: one per re-scan, never one per pass.
                EXPECT_GE(writes[i].at - writes[i - 1].at, 2s);
            }
        }
        // What a usable reply brings, and the input a reply never becomes.
        const SharedDeviceState s = rig.snap();
        const bool pedals = c.kind == DeviceKind::Pedals;
        const std::string line =
            pedals ? "Read config from Pedals: " + debug_pedals_config_report(pedals_record())
                   : "Read config from Handbrake: " + debug_handbrake_channel_config(handbrake_record());
        // A late usable reply prints its read-back line exactly once. A reply that is never usable
        // prints nothing.
        EXPECT_EQ(rig.sink.lines(Stream::Out), c.read_back ? Lines{line} : Lines{});
        EXPECT_TRUE(rig.sink.lines(Stream::Err).empty());
        if (pedals) {
            EXPECT_EQ(s.pedals.read_back_config, c.read_back ? std::optional(pedals_record()) : std::nullopt);
            EXPECT_EQ(s.pedals.read_back_profile_name, c.read_back ? std::optional<std::string>("Race") : std::nullopt);
            if (!c.read_back) {
                // Replies read while the device is silent never reach the published input values.
                EXPECT_EQ(s.pedals.values, PedalAxes{});
            }
        } else {
            EXPECT_EQ(s.handbrake.read_back_config, c.read_back ? std::optional(handbrake_record()) : std::nullopt);
            EXPECT_EQ(s.handbrake.read_back_profile_name,
                      c.read_back ? std::optional<std::string>("Race") : std::nullopt);
            if (!c.read_back) {
                EXPECT_EQ(s.handbrake.raw, 0);
            }
        }
    }
}

TEST_F(WorkerTest, HandbrakeReplyNeedsElevenBytes) {
    for (std::size_t length : {10, 11}) {
        SCOPED_TRACE(length);
        Rig rig(dir.path());
        auto hb = std::make_shared<sim::SimHandbrake>();
        hb->set_config(handbrake_image());
        // The reply is in time, so only its length decides.
        hb->set_reply({true, 5ms, {}, length});
        rig.bus.plug(hb);
        rig.connect(DeviceKind::Handbrake);
        EXPECT_EQ(rig.snap().handbrake.read_back_config.has_value(), length == 11);
        EXPECT_TRUE(rig.sink.lines(Stream::Err).empty());
    }
}

TEST_F(WorkerTest, ButtonBoxSlotExchangeWindowAndFailures) {
    struct Case {
        const char* what;
        sim::ReplyScript script;
        std::function<void(sim::SimButtonBox&)> fault;
        std::optional<std::uint8_t> slot;  // what the worker learns
        Lines err;
        std::size_t writes;  // accepted: the request, then the three LED reports of the sync
    };
    const Case cases[] = {
        {"in time", {true, 5ms, {}, 64}, nullptr, 6, {}, 4},
        {"just within the window", {true, 480ms, {}, 64}, nullptr, 6, {}, 4},
        {"late", {true, 600ms, {}, 64}, nullptr, std::nullopt, {}, 1},
        {"one byte", {true, 5ms, {}, 1}, nullptr, std::nullopt, {}, 1},
        {"junk first", {true, 100ms, {Bytes{0x01, 9}, Bytes{0x02}}, 64}, nullptr, 6, {}, 4},
        {"request refused",
         {},
         [](sim::SimButtonBox& bb) { bb.fail_writes_when([](auto r) { return r[1] == 0x01 && r[2] == 'R'; }); },
         std::nullopt,
         {"Failed to read ButtonBox config: hidapi error: Broken pipe"},
         0},
        // The reply that came after the failed read is taken by the polls.
        {"read error",
         {},
         [](sim::SimButtonBox& bb) { bb.fail_next_reads(1); },
         6,
         {"Failed to read ButtonBox config: hidapi error: Input/output error"},
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(dir.path());
        auto bb = std::make_shared<sim::SimButtonBox>();
        bb->set_active_slot(6);
        bb->set_reply(c.script);
        if (c.fault) c.fault(*bb);
        rig.bus.plug(bb);
        rig.connect(DeviceKind::ButtonBox);
        // The learned slot and the published profile index agree in every case.
        EXPECT_EQ(rig.worker->button_box_slot(), c.slot);
        EXPECT_EQ(rig.snap().button_box.profile_index, c.slot);
        EXPECT_EQ(rig.sink.lines(Stream::Err), c.err);
        const Lines out = rig.sink.lines(Stream::Out);
        // Every case connects, whatever the exchange did.
        EXPECT_NE(std::find(out.begin(), out.end(), "Successfully connected to ButtonBox."), out.end());
        EXPECT_EQ(bb->writes().size(), c.writes);  // no LED sync without a slot
    }
}

TEST_F(WorkerTest, OneRescanConnectsEveryKindInKindOrder) {
    // Listed in the reverse order of the kinds.
    plug(std::make_shared<sim::SimWheelHub>());
    plug(std::make_shared<sim::SimButtonBox>(0x5487, 0x5402));
    plug(std::make_shared<sim::SimHandbrake>(0x0002, 0x07E7));
    plug(std::make_shared<sim::SimPedals>(0x5487, 0x5401));
    ASSERT_TRUE(worker->start());
    until_rescan();
    Lines steps;
    for (const auto& line : out())
        if (line.starts_with("Found ") || line.starts_with("Successfully")) steps.push_back(line);
    // Connections follow the kind order (pedals, handbrake, button box, wheel hub), not the bus's
    // listing order.
    EXPECT_EQ(steps, (Lines{"Found Pedals: 5487:5401", "Successfully connected to Pedals.",
                            "Found Handbrake: 0002:07e7", "Successfully connected to Handbrake.",
                            "Found ButtonBox: 5487:5402", "Successfully connected to ButtonBox.",
                            "Found WheelHub: 5479:5416", "Successfully connected to WheelHub R7."}));
}

TEST_F(WorkerTest, HandbrakeConnectMatchesTheFirstEqualProfile) {
    store_handbrake("First", handbrake_record());
    store_handbrake("Second", handbrake_record());
    // The handbrake has no product string, so its published name is the kind's fallback.
    auto hb = plug(std::make_shared<sim::SimHandbrake>(0x5487, 0x5403, std::nullopt));
    hb->set_config(handbrake_image());
    ASSERT_TRUE(worker->start());
    until_rescan();
    EXPECT_EQ(out(), (Lines{"Found Handbrake: 5487:5403",
                            "Read config from Handbrake: " + debug_handbrake_channel_config(handbrake_record()),
                            "Successfully connected to Handbrake."}));
    // The expected name is whichever stored profile list_profiles returns first, not a name fixed
    // in the test.
    const auto listed = list_profiles(dir.path(), DeviceKind::Handbrake);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(snap().handbrake.read_back_config, handbrake_record());
    EXPECT_EQ(snap().handbrake.read_back_profile_name, listed[0]);
    // The display name arrives with a publish, so enough passes are run for one.
    publish_passes();
    EXPECT_EQ(snap().handbrake.name, "Dravelon Handbrake");  // no product string
}

TEST_F(WorkerTest, DisplayNamesFromProductStrings) {
    struct Case {
        std::optional<std::string> product;
        const char* pedals;
        const char* hub;
    };
    // A product string is used as given, even an empty one. Without one, each kind gets its
    // fallback name.
    const Case cases[] = {
        {"Custom", "Custom", "Custom"}, {"", "", ""}, {std::nullopt, "Dravelon Pedals", "Dravelon Wheel Hub R7"}};
    for (const auto& c : cases) {
        Rig rig(dir.path());
        rig.bus.plug(std::make_shared<sim::SimPedals>(0x0001, 0x07E7, c.product));
        rig.bus.plug(std::make_shared<sim::SimWheelHub>(0x5479, 0x5416, c.product));
        rig.connect(DeviceKind::WheelHub);
        // Five passes after the hub opens, so that a publish carries the names.
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(rig.worker->pass());
        EXPECT_EQ(rig.snap().pedals.name, c.pedals);
        EXPECT_EQ(rig.snap().wheel_hub.name, c.hub);
        EXPECT_TRUE(rig.snap().wheel_hub.connected);
    }
}

TEST_F(WorkerTest, SharedProductIdsAreToldApartByVendor) {
    // The handbrake and the button box share product id 0x5403 and differ only in vendor.
    auto hb = plug(std::make_shared<sim::SimHandbrake>(0x5487, 0x5403, "HB"));
    auto bb = plug(std::make_shared<sim::SimButtonBox>(0x5479, 0x5403, "BB"));
    auto other = plug(std::make_shared<sim::SimOtherDevice>(0x5479, 0x9999, "Keyboard"));
    start_and_connect();
    publish_passes();
    EXPECT_EQ(snap().handbrake.name, "HB");
    EXPECT_EQ(snap().button_box.name, "BB");
    // A device whose vendor is known but whose product id belongs to no kind is never opened.
    EXPECT_EQ(other->opens(), 0);
}

TEST_F(WorkerTest, RefusedOpenTriesTheNextEntryAndRetriesLater) {
    auto refused = plug(std::make_shared<sim::SimPedals>(0x5479, 0x5401));
    // The first pedals the bus lists refuse to open.
    refused->refuse_open(true);
    ASSERT_TRUE(worker->start());
    until_rescan();
    const Lines refused_lines{"Device found but failed to open. Waiting for permissions..."};
    EXPECT_EQ(out(), Lines{"Found Pedals: 5479:5401"});
    // A refused open prints this line on the error stream and leaves the kind closed.
    EXPECT_EQ(err(), refused_lines);
    sink.clear();
    // Each later re-scan tries the refused entry again, printing the same pair of lines.
    until_rescan();  // tried again, with the same lines
    EXPECT_EQ(out(), Lines{"Found Pedals: 5479:5401"});
    EXPECT_EQ(err(), refused_lines);
    sink.clear();
    // A second pedals device, listed after the refused one.
    auto second = plug(std::make_shared<sim::SimPedals>(0x5487, 0x5401));
    until_rescan();
    EXPECT_EQ(out().at(0), "Found Pedals: 5479:5401");
    // The refused entry is still tried first. Its refusal makes the worker go on to the next entry
    // of the kind in the same re-scan.
    EXPECT_EQ(out().at(1), "Found Pedals: 5487:5401");
    EXPECT_EQ(err(), refused_lines);
    EXPECT_EQ(second->opens(), 1);
    EXPECT_TRUE(worker->is_open(DeviceKind::Pedals));
}

TEST_F(WorkerTest, ButtonBoxSyncsTheSlotsProfile) {
    // The invalid third colour is part of what is tested: the sync goes on without an error line.
    store_button_box("7-Race", 30, {"#FF00FF00", "#FF9400D3", "#GG8000"});
    store_button_box("8-Other", 100, {"#FFFFFFFF"});
    auto bb = plug(std::make_shared<sim::SimButtonBox>());
    // Slot 7 picks "7-Race" by its prefix. "8-Other" is never used.
    bb->set_active_slot(7);
    ASSERT_TRUE(worker->start());
    until_rescan();
    EXPECT_EQ(out(), (Lines{"Found ButtonBox: 5479:5403", "Read config from ButtonBox: Index 7",
                            "Synced LEDs for profile '7-Race' to device", "Successfully connected to ButtonBox."}));
    EXPECT_TRUE(err().empty());
    // The expected values agree with each channel scaled by the brightness of 30 and truncated.
    // For example, 0xFF = 255 gives 76 and 0x80 = 128 gives 38.
    const std::vector<Rgb> colors{{0, 76, 0}, {44, 0, 63}, {0, 38, 0}};
    auto reports = build_led_batch_reports(colors);
    // One index request, then the three LED reports of the sync.
    EXPECT_EQ(bb->writes(), (std::vector<Bytes>{build_profile_index_request(), reports[0], reports[1], reports[2]}));
    auto s = snap();
    EXPECT_EQ(s.button_box.profile_index, 7);
    EXPECT_EQ(s.button_box.profile_name, "7-Race");
    EXPECT_EQ(s.button_box.leds, colors);
    EXPECT_EQ(worker->button_box_slot(), 7);

    // Input publishes keep the profile name and the colours.
    publish_input([&] { bb->push_input(sim::button_box_input(0x81)); });
    s = snap();
    EXPECT_EQ(s.button_box.buttons, 0x81u);
    EXPECT_EQ(s.button_box.profile_name, "7-Race");
    EXPECT_EQ(s.button_box.leds, colors);
    EXPECT_EQ(s.button_box.name, "Dravelon Button Box B1");
}

TEST_F(WorkerTest, ButtonBoxUnknownAndDefaultSlots) {
    // 9 has no stored profile. 255 is the default slot itself.
    for (std::uint8_t slot : {9, 255}) {
        SCOPED_TRACE(int(slot));
        Rig rig(dir.path());
        auto bb = std::make_shared<sim::SimButtonBox>();
        bb->set_active_slot(slot);
        rig.bus.plug(bb);
        rig.connect(DeviceKind::ButtonBox);
        Lines expected{"Found ButtonBox: 5479:5403", "Read config from ButtonBox: Index " + std::to_string(slot)};
        // Only an unknown slot prints the fallback line. Slot 255 goes straight to the default.
        if (slot != 255) expected.push_back("Unknown Index 9, falling back to Default");
        expected.push_back("Synced LEDs for profile '255-Default' to device");
        expected.push_back("Successfully connected to ButtonBox.");
        EXPECT_EQ(rig.sink.lines(Stream::Out), expected);
        // The default profile loads even though no file was stored, and its colours are what the
        // sync sends.
        const auto colors = led_colors_for(load_button_box_profile(dir.path(), kButtonBoxDefaultName).settings);
        // The published index stays the one the box reported, 9, while the name is the default's.
        EXPECT_EQ(rig.snap().button_box.profile_index, slot);
        EXPECT_EQ(rig.snap().button_box.profile_name, "255-Default");
        EXPECT_EQ(rig.snap().button_box.leds, colors);
        // The box's own LEDs received the first colour, so the reports were written, not just
        // published.
        EXPECT_EQ(bb->leds()[0], colors.at(0));
    }
}

TEST_F(WorkerTest, ButtonBoxSyncWriteFailureIsOneErrorLine) {
    auto bb = plug(std::make_shared<sim::SimButtonBox>());
    // Refuses one of the three LED reports of the sync.
    bb->fail_writes_when([](auto r) { return r[1] == 0x04; });
    ASSERT_TRUE(worker->start());
    until_rescan();
    // The failed report gives one error line, with the profile's name.
    EXPECT_EQ(err(), Lines{"Failed to sync LEDs for profile '255-Default' to device: hidapi error: Broken pipe"});
    for (const auto& line : out()) EXPECT_EQ(line.find("Synced"), std::string::npos);
    // The two other LED reports are still written after the refused one.
    EXPECT_EQ(bb->writes().size(), 3u);  // the request and the two other LED reports
    // The slot learned before the sync failed is kept.
    EXPECT_EQ(snap().button_box.profile_index, 255);
}

TEST_F(WorkerTest, ButtonBoxWithoutSlotReplyKeepsTheOldSlotButNotItsName) {
    auto bb = plug(std::make_shared<sim::SimButtonBox>());
    bb->set_active_slot(3);
    start_and_connect();
    ASSERT_EQ(worker->button_box_slot(), 3);
    // Slot 3 has no stored profile, so the first connection synced the default.
    ASSERT_EQ(snap().button_box.profile_name, "255-Default");
    // Replug; this time it never answers.
    bb->leave();
    bb->set_reply(sim::no_reply());
    ASSERT_TRUE(worker->pass());  // failed read closes it
    bus.plug(bb);
    sink.clear();
    until_rescan();
    // No read-back line and no sync line, because no slot reply came.
    EXPECT_EQ(out(), (Lines{"Found ButtonBox: 5479:5403", "Successfully connected to ButtonBox."}));
    // The slot from the earlier connection is kept.
    EXPECT_EQ(worker->button_box_slot(), 3);
    // The name found for the earlier connection is not this one's.
    EXPECT_EQ(snap().button_box.profile_name, std::nullopt);
}

// A box that answers its slot request late after a replug is asked again
// at each later re-scan, as the pedals and the handbrake are, until a
// usable reply comes; whenever the polls find it, it reads the slot,
// publishes the slot's profile and writes its colours to the LEDs.
TEST_F(WorkerTest, WithoutASlotReplyTheButtonBoxIsAskedAgainAtEachRescan) {
    struct Case {
        const char* what;
        sim::ReplyScript script;
        std::size_t requests;  // over the replug's connection and three re-scans after it
        // True when a late usable reply leads to the read-back line, the sync and its three LED
        // reports.
        bool synced;
    };
    const Case cases[] = {
        {"first reply 600 ms late", {true, 5ms, {}, 64, 600ms}, 1, true},
        {"first reply 3 s late", {true, 5ms, {}, 64, 3s}, 2, true},
        {"never answers", sim::no_reply(), 4, false},
        {"always one byte", {true, 5ms, {}, 1}, 4, false},
    };
    // At brightness 100 the expected colours are the stored channels unscaled.
    store_button_box("7-Race", 100, {"#FF00FF00", "#FF0000FF"});
    const std::vector<Rgb> colors{{0, 255, 0}, {0, 0, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(dir.path());
        auto bb = std::make_shared<sim::SimButtonBox>();
        bb->set_active_slot(7);
        bb->set_silent(true);  // at rest: what the polls read are the replies
        rig.bus.plug(bb);
        rig.connect(DeviceKind::ButtonBox);
        bb->leave();
        ASSERT_TRUE(rig.worker->pass());  // the failed read closes it
        bb->set_reply(c.script);
        // Clears the writes so that the counts below cover only the replug and what follows.
        bb->clear_writes();
        rig.bus.plug(bb);
        for (int i = 0; i < 1000 && !rig.worker->is_open(DeviceKind::ButtonBox); ++i) ASSERT_TRUE(rig.worker->pass());
        ASSERT_EQ(rig.snap().button_box.profile_name, std::nullopt);  // the earlier connection's
        rig.sink.clear();
        for (int rescans = 0; rescans < 3; ++rescans) {
            const int before = rig.bus.enumerations();
            for (int i = 0; i < 1000 && rig.bus.enumerations() == before; ++i) ASSERT_TRUE(rig.worker->pass());
        }
        ASSERT_TRUE(rig.worker->is_open(DeviceKind::ButtonBox));

        const std::vector<Bytes> writes = bb->writes();
        std::size_t requests = 0;
        // Only requests are counted, since LED reports may follow them.
        for (const Bytes& w : writes) requests += w == build_profile_index_request() ? 1 : 0;
        EXPECT_EQ(requests, c.requests);
        const SharedDeviceState s = rig.snap();
        EXPECT_TRUE(rig.sink.lines(Stream::Err).empty());
        if (c.synced) {
            EXPECT_EQ(rig.sink.lines(Stream::Out),
                      (Lines{"Read config from ButtonBox: Index 7", "Synced LEDs for profile '7-Race' to device"}));
            EXPECT_EQ(rig.worker->button_box_slot(), 7);
            EXPECT_EQ(s.button_box.profile_index, 7);
            EXPECT_EQ(s.button_box.profile_name, "7-Race");
            EXPECT_EQ(s.button_box.leds, colors);
            const auto batch = build_led_batch_reports(colors);
            ASSERT_EQ(writes.size(), requests + 3);
            // The sync's three LED reports are the last writes, after every request.
            EXPECT_EQ(std::vector<Bytes>(writes.end() - 3, writes.end()),
                      std::vector<Bytes>(batch.begin(), batch.end()));
        } else {
            EXPECT_TRUE(rig.sink.lines(Stream::Out).empty());
            EXPECT_EQ(s.button_box.profile_name, std::nullopt);
            // Without a usable reply, every write is a request.
            EXPECT_EQ(writes.size(), requests);  // no LED report
        }
    }
}

TEST_F(WorkerTest, ButtonBoxInputBeforeAnyColourPublishesThirtyBlack) {
    auto bb = plug(std::make_shared<sim::SimButtonBox>());
    // The box never answers, so no slot or colours are learned.
    bb->set_reply(sim::no_reply());
    start_and_connect();
    publish_input([&] { bb->push_input(sim::button_box_input(1)); });
    auto s = snap();
    // With no colours known, the publish fills in thirty black LEDs.
    EXPECT_EQ(s.button_box.leds, std::vector<Rgb>(30));
    EXPECT_EQ(s.button_box.profile_index, std::nullopt);  // no slot known yet
    EXPECT_TRUE(s.button_box.connected);
}

// ---- disconnects ----

TEST_F(WorkerTest, UnlistedDeviceClosesAtTheNextRescanAndKeepsItsValues) {
    auto pedals = plug(std::make_shared<sim::SimPedals>());
    start_and_connect();
    publish_input([&] { pedals->push_input(sim::pedals_input({1, 2, 3}, {4, 5, 6})); });
    ASSERT_EQ(snap().pedals.values, (PedalAxes{4, 5, 6}));
    // Drops the pedals from the bus's listing while their handle stays usable.
    pedals->listed(false);
    until_rescan();
    // The re-scan closes a kind whose device is no longer listed, without reading from it.
    EXPECT_FALSE(worker->is_open(DeviceKind::Pedals));
    EXPECT_EQ(pedals->closes(), 1);
    ASSERT_TRUE(worker->pass());  // nothing open: this pass publishes
    auto s = snap();
    EXPECT_FALSE(s.pedals.connected);
    EXPECT_FALSE(s.any_connected);
    EXPECT_EQ(s.pedals.values, (PedalAxes{4, 5, 6}));
    // The last raw and scaled values stay published after the close.
    EXPECT_EQ(s.pedals.raw, (PedalAxes{1, 2, 3}));
    EXPECT_EQ(s.pedals.name, "Dravelon Pedals P1");
    // Closing an unlisted device prints nothing.
    EXPECT_TRUE(sink.entries().empty());  // nothing is printed
}

TEST_F(WorkerTest, SecondDeviceOfTheKindKeepsTheHandleOpen) {
    auto first = plug(std::make_shared<sim::SimPedals>(0x5479, 0x5401));
    start_and_connect();
    auto second = plug(std::make_shared<sim::SimPedals>(0x0001, 0x07E7));
    // The first pedals leave the listing while other pedals are listed.
    first->listed(false);
    until_rescan();
    EXPECT_TRUE(worker->is_open(DeviceKind::Pedals));
    // The open handle is kept and the newly listed pedals are never opened. So a re-scan closes a
    // kind only when no device of it is listed.
    EXPECT_EQ(second->opens(), 0);
}

TEST_F(WorkerTest, FailedReadClosesAtOnceAndReplugReconnects) {
    auto pedals = plug(std::make_shared<sim::SimPedals>());
    pedals->set_config(pedals_image());
    start_and_connect();
    pedals->leave();
    // The read fails in this pass and closes the pedals at once, without waiting for a re-scan.
    ASSERT_TRUE(worker->pass());
    EXPECT_EQ(err(), Lines{"Error reading pedals: hidapi error: No such device"});
    EXPECT_FALSE(worker->is_open(DeviceKind::Pedals));
    // Nothing is open after the close, so the same pass publishes the disconnect.
    EXPECT_FALSE(snap().pedals.connected);                                          // nothing open: published at once
    // Clearing the read-back here means the check after the replug proves a fresh read.
    state->write([](SharedDeviceState& s) { s.pedals.read_back_config.reset(); });  // taken by the interface
    sink.clear();
    bus.plug(pedals);
    until_rescan();
    EXPECT_EQ(out().front(), "Found Pedals: 5479:5401");
    EXPECT_EQ(out().back(), "Successfully connected to Pedals.");
    EXPECT_EQ(snap().pedals.read_back_config, pedals_record());  // full connection again
    // Opened twice: the first connection and the replug.
    EXPECT_EQ(pedals->opens(), 2);
}

TEST_F(WorkerTest, ReadErrorLinesPerKind) {
    auto pedals = plug(std::make_shared<sim::SimPedals>());
    auto hb = plug(std::make_shared<sim::SimHandbrake>());
    auto bb = plug(std::make_shared<sim::SimButtonBox>());
    auto hub = plug(std::make_shared<sim::SimWheelHub>());
    start_and_connect();
    // Each device fails one read, so the same pass closes all four.
    for (auto* d : std::initializer_list<sim::SimDevice*>{pedals.get(), hb.get(), bb.get(), hub.get()})
        d->fail_next_reads(1);
    ASSERT_TRUE(worker->pass());
    // One line per kind, in kind order, each with its own name for the device.
    EXPECT_EQ(err(), (Lines{"Error reading pedals: hidapi error: Input/output error",
                            "Error reading handbrake: hidapi error: Input/output error",
                            "Error reading button box: hidapi error: Input/output error",
                            "Error reading WheelHub: hidapi error: Input/output error"}));
    for (auto k : {DeviceKind::Pedals, DeviceKind::Handbrake, DeviceKind::ButtonBox, DeviceKind::WheelHub})
        EXPECT_FALSE(worker->is_open(k));
}

TEST_F(WorkerTest, RefreshFailureClosesEverythingUntilTheNextRescan) {
    auto pedals = plug(std::make_shared<sim::SimPedals>());
    auto hub = plug(std::make_shared<sim::SimWheelHub>());
    start_and_connect();
    // Enumeration fails from the next re-scan on.
    bus.fail_enumerate("hidapi error: gone");
    until_rescan();
    // One line for the failed refresh.
    EXPECT_EQ(err(), Lines{"Error refreshing devices: hidapi error: gone"});
    // Every open kind is closed, not just some.
    EXPECT_FALSE(worker->is_open(DeviceKind::Pedals));
    EXPECT_FALSE(worker->is_open(DeviceKind::WheelHub));
    bus.fail_enumerate(std::nullopt);
    // The first re-scan after enumeration works again reopens both.
    until_rescan();
    EXPECT_TRUE(worker->is_open(DeviceKind::Pedals));
    EXPECT_TRUE(worker->is_open(DeviceKind::WheelHub));
}

// ---- commands ----

TEST_F(WorkerTest, CommandsWriteTheirReportsAndPrintTheirLines) {
    auto pedals = plug(std::make_shared<sim::SimPedals>());
    auto hb = plug(std::make_shared<sim::SimHandbrake>());
    auto hub = plug(std::make_shared<sim::SimWheelHub>());
    auto bb = plug(std::make_shared<sim::SimButtonBox>());
    start_and_connect();
    // Clears the writes of the connection exchanges.
    for (auto* d : std::initializer_list<sim::SimDevice*>{pedals.get(), hb.get(), hub.get(), bb.get()})
        d->clear_writes();

    // The brake report (channel 2) goes to the pedals and the handbrake report goes to the
    // handbrake. SendConfig's index picks the target: 0 is the pedals and 1 is the handbrake.
    const Bytes brake = build_pedal_config_report(2, 0, 4, 9, std::vector<std::uint32_t>{0, 20, 40, 60, 80, 100}, 60);
    const Bytes hbr = build_handbrake_config_report(30, 5, 20, std::vector<std::uint32_t>{0, 20, 40, 60, 80, 100}, 80);
    struct Case {
        DeviceCommand command;
        sim::SimDevice* device;
        Bytes bytes;
        Lines out;
    };
    // Each case is sent and handled in a pass of its own.
    const Case cases[] = {
        {SendConfig{0, brake}, pedals.get(), brake, {"Config sent to Pedals successfully."}},
        {SendConfig{1, hbr}, hb.get(), hbr, {"Config sent to Handbrake successfully."}},
        {SendConfig{0, build_save_config_report()},
         pedals.get(),
         build_save_config_report(),
         {"Config sent to Pedals successfully."}},
        {StartCalibration{0}, pedals.get(), build_calibration_start_report(), {"Started calibration on Pedals."}},
        {StopCalibration{0}, pedals.get(), build_calibration_stop_report(), {"Stopped calibration on Pedals."}},
        {StartCalibration{1}, hb.get(), build_calibration_start_report(), {"Started calibration on Handbrake."}},
        {StopCalibration{1}, hb.get(), build_calibration_stop_report(), {"Stopped calibration on Handbrake."}},
        {SetWheelHubMode{4},
         hub.get(),
         Bytes{0x02, 0x01, 4},
         {"Setting WheelHub Mode to 4...", "WheelHub Mode Set Successfully to 4"}},
        {RebootToDfu{DeviceKind::WheelHub}, hub.get(), build_reboot_report(), {"Rebooted WheelHub to DFU."}},
        {RebootToDfu{DeviceKind::ButtonBox}, bb.get(), build_reboot_report(), {"Rebooted ButtonBox to DFU."}},
        {RebootToDfu{DeviceKind::Handbrake}, hb.get(), build_reboot_report(), {"Rebooted Handbrake to DFU."}},
        {RebootToDfu{DeviceKind::Pedals}, pedals.get(), build_reboot_report(), {"Rebooted Pedals to DFU."}},
    };
    for (const auto& c : cases) {
        sink.clear();
        // The device's writes are cleared for each case, so exactly one report is expected per
        // command.
        c.device->clear_writes();
        send(c.command);
        // Only the command step may print here: keep the devices readable.
        ASSERT_TRUE(worker->pass());
        // The first expected line labels the failure, so a failing case can be told apart.
        EXPECT_EQ(out(), c.out) << c.out.front();
        EXPECT_EQ(c.device->writes(), std::vector<Bytes>{c.bytes}) << c.out.front();
        // The sim recognised every report it got.
        EXPECT_EQ(c.device->unknown_reports(), 0) << c.out.front();
    }
    EXPECT_EQ(pedals->calibration().starts, 1);
    EXPECT_EQ(pedals->calibration().stops, 1);
    // Only the one save report counts as a save. The channel reports do not.
    EXPECT_EQ(pedals->saves(), 1);
    // All four took a reboot report. The reboot tests come last because a rebooted device leaves.
    EXPECT_TRUE(pedals->rebooted() && hb->rebooted() && bb->rebooted() && hub->rebooted());
}

TEST_F(WorkerTest, CommandWriteFailuresPrintTheirLines) {
    auto pedals = plug(std::make_shared<sim::SimPedals>());
    auto hb = plug(std::make_shared<sim::SimHandbrake>());
    auto hub = plug(std::make_shared<sim::SimWheelHub>());
    auto bb = plug(std::make_shared<sim::SimButtonBox>());
    start_and_connect();
    for (auto* d : std::initializer_list<sim::SimDevice*>{pedals.get(), hb.get(), hub.get(), bb.get()})
        d->fail_all_writes(true);
    struct Case {
        DeviceCommand command;
        // The mode command prints its "Setting..." line before the write, so the out stream has a
        // line even when the write fails.
        Lines out, err;
    };
    const std::string e = ": hidapi error: Broken pipe";
    const Case cases[] = {
        {SendConfig{0, {1, 2}}, {}, {"Failed to write config to Pedals" + e}},
        {SendConfig{1, {1, 2}}, {}, {"Failed to write config to Handbrake" + e}},
        {StartCalibration{0}, {}, {"Failed to start calibration on Pedals" + e}},
        {StartCalibration{1}, {}, {"Failed to start calibration on Handbrake" + e}},
        {StopCalibration{0}, {}, {"Failed to stop calibration on Pedals" + e}},
        {StopCalibration{1}, {}, {"Failed to stop calibration on Handbrake" + e}},
        {SetWheelHubMode{1}, {"Setting WheelHub Mode to 1..."}, {"Failed to send mode command to WheelHub" + e}},
        {RebootToDfu{DeviceKind::Pedals}, {}, {"Failed to reboot Pedals to DFU" + e}},
        {RebootToDfu{DeviceKind::Handbrake}, {}, {"Failed to reboot Handbrake to DFU" + e}},
        {RebootToDfu{DeviceKind::WheelHub}, {}, {"Failed to reboot WheelHub to DFU" + e}},
        {RebootToDfu{DeviceKind::ButtonBox}, {}, {"Failed to reboot ButtonBox to DFU" + e}},
    };
    for (const auto& c : cases) {
        sink.clear();
        send(c.command);
        ASSERT_TRUE(worker->pass());
        EXPECT_EQ(out(), c.out);
        EXPECT_EQ(err(), c.err);
    }
    // A failed write never closes the device.
    EXPECT_TRUE(worker->is_open(DeviceKind::Pedals));
    pedals->fail_all_writes(false);
    sink.clear();
    // The write is possible again, but the payload is empty.
    send(SendConfig{0, {}});
    ASSERT_TRUE(worker->pass());
    // An empty payload fails with its own reason, and is still reported as a failed config write.
    EXPECT_EQ(err(), Lines{"Failed to write config to Pedals: Invalid data: size can not be 0"});
}

TEST_F(WorkerTest, MalformedAndClosedKindCommandsDoNothing) {
    auto pedals = plug(std::make_shared<sim::SimPedals>());
    start_and_connect();
    pedals->clear_writes();
    // Only the pedals are open. These commands name an index or calibration target that is neither
    // 0 nor 1, the Other kind, or a kind that is closed.
    const DeviceCommand quiet[] = {
        SendConfig{2, {1}},
        SendConfig{255, {1}},
        StartCalibration{7},
        StopCalibration{2},
        RebootToDfu{DeviceKind::Other},
        SendConfig{1, {1}},
        StartCalibration{1},
        UpdateLeds{{{1, 2, 3}}},
        SaveButtonBoxConfig{3, {{1, 2, 3}}},
        SetWheelHubMode{2},
        RebootToDfu{DeviceKind::ButtonBox},
    };
    // The button-box part of the state is compared to show that LED and save commands for a closed
    // box do not touch it.
    const auto before = snap();
    for (const auto& c : quiet) {
        send(c);
        ASSERT_TRUE(worker->pass());
    }
    EXPECT_TRUE(sink.entries().empty());
    EXPECT_TRUE(pedals->writes().empty());
    EXPECT_EQ(snap().button_box, before.button_box);
    // Modes 0 and 5 are rejected with an error line even though the hub is closed, while mode 2
    // above was silent. The mode is checked before the hub. Modes 1 and 4 are accepted elsewhere.
    for (std::uint8_t mode : {0, 5}) {
        sink.clear();
        send(SetWheelHubMode{mode});
        ASSERT_TRUE(worker->pass());
        EXPECT_EQ(err(), Lines{"Invalid WheelHub mode: " + std::to_string(mode)});
        EXPECT_TRUE(out().empty());
    }
}

TEST_F(WorkerTest, BacklogOfPreviewsAndApplyIsWrittenInOnePass) {
    auto pedals = plug(std::make_shared<sim::SimPedals>());
    plug_at_rest(bus, AtRest::HandbrakeButtonBoxAndWheelHub);
    start_and_connect();
    pedals->clear_writes();
    // 304 reports: 300 previews, the three channel reports and the save report.
    const auto reports = previews_then_apply(300);
    for (const auto& r : reports) send(SendConfig{0, r});
    const auto t0 = clock.now();
    ASSERT_TRUE(worker->pass());
    EXPECT_EQ(pedals->writes(), reports);
    EXPECT_EQ(out(), Lines(reports.size(), "Config sent to Pedals successfully."));
    EXPECT_EQ(pedals->saves(), 1);
    // The pass waited only for its reads: the pedals' and those of the
    // devices at rest.
    EXPECT_EQ(clock.now() - t0, 10ms + rest_pass(AtRest::HandbrakeButtonBoxAndWheelHub));
}

TEST_F(WorkerTest, CommandStepTakesWhatIsQueuedWhenItBeginsUpToItsBound) {
    auto pedals = plug(std::make_shared<sim::SimPedals>());
    start_and_connect();
    pedals->clear_writes();
    // Three-byte reports numbered by i, so the order of the writes shows.
    const auto report = [](std::size_t i) { return Bytes{0x10, std::uint8_t(i), std::uint8_t(i >> 8)}; };
    // A command sent while the step runs waits for the next pass.
    CommandSender during = *tx;
    bool sent = false;
    pedals->on_write([&](const Bytes&, Clock::time_point) {
        // std::exchange makes the hook send only on the first write of the pass.
        if (!std::exchange(sent, true)) {
            EXPECT_TRUE(during.send(SendConfig{0, report(9)}));
        }
    });
    send(SendConfig{0, report(1)});
    send(SendConfig{0, report(2)});
    ASSERT_TRUE(worker->pass());
    // The command sent during the step is not taken by that step.
    EXPECT_EQ(pedals->writes(), (std::vector<Bytes>{report(1), report(2)}));
    ASSERT_TRUE(worker->pass());
    // The next pass takes it.
    EXPECT_EQ(pedals->writes(), (std::vector<Bytes>{report(1), report(2), report(9)}));
    // Removes the hook before the backlog part.
    pedals->on_write(nullptr);

    // A backlog beyond the bound goes on in the next pass, in order.
    pedals->clear_writes();
    std::vector<Bytes> backlog;
    // Queues three more commands than one pass handles.
    for (std::size_t i = 0; i < kCommandsPerPass + 3; ++i) {
        backlog.push_back(report(i));
        send(SendConfig{0, backlog.back()});
    }
    ASSERT_TRUE(worker->pass());
    // The first pass stops at the bound.
    EXPECT_EQ(pedals->writes().size(), kCommandsPerPass);
    ASSERT_TRUE(worker->pass());
    // The next pass writes the last three after the first ones, in the order they were sent.
    EXPECT_EQ(pedals->writes(), backlog);
}

TEST_F(WorkerTest, ApplyQueuedJustBeforeTheWindowClosesReachesTheDevice) {
    auto pedals = plug(std::make_shared<sim::SimPedals>());
    plug_at_rest(bus, AtRest::HandbrakeButtonBoxAndWheelHub);
    start_and_connect();
    pedals->clear_writes();
    const auto reports = previews_then_apply(300);
    for (const auto& r : reports) send(SendConfig{0, r});
    // Dropping the sender is what lets the worker end once the queue is empty.
    tx.reset();  // the window has closed and the program lets go of its senders
    const auto t0 = clock.now();
    // Runs passes until one returns false, with at most 100.
    for (int i = 0; i < 100 && worker->pass(); ++i) {
    }
    EXPECT_TRUE(worker->ended());
    // The program's end waits one second for this.
    EXPECT_LT(clock.now() - t0, 1s);
    // Every queued report reaches the pedals before the worker ends.
    EXPECT_EQ(pedals->writes(), reports);
    EXPECT_EQ(pedals->saves(), 1);
}

TEST_F(WorkerTest, CommandsForAnUnpluggedDeviceAreDroppedNotWrittenOverItsReplug) {
    auto pedals = plug(std::make_shared<sim::SimPedals>());
    pedals->set_config(pedals_image());
    // Devices at rest keep the worker's passes from being empty once the pedals are gone.
    plug_at_rest(bus, AtRest::HandbrakeAndButtonBox);
    start_and_connect();
    pedals->leave();
    ASSERT_TRUE(worker->pass());  // the failed read closes it
    ASSERT_FALSE(worker->is_open(DeviceKind::Pedals));
    sink.clear();
    // The page goes on sending while the pedals are away.
    for (const auto& r : previews_then_apply(300)) send(SendConfig{0, r});
    // The pass takes the whole backlog and drops it, since the pedals are closed.
    ASSERT_TRUE(worker->pass());
    EXPECT_TRUE(sink.entries().empty());                                            // taken and dropped without a word
    state->write([](SharedDeviceState& s) { s.pedals.read_back_config.reset(); });  // taken by the interface
    bus.plug(pedals);
    until_rescan();
    // More passes after the reconnection show that nothing dropped comes back later.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(worker->pass());
    ASSERT_TRUE(worker->is_open(DeviceKind::Pedals));
    // Each connection wrote its read request and nothing else: the pedals
    // hold what they held, and the read-back says so.
    EXPECT_EQ(pedals->writes(), (std::vector<Bytes>{build_config_read_request(), build_config_read_request()}));
    // The pedals still hold their original image.
    EXPECT_EQ(pedals->config(), pedals_image());
    EXPECT_EQ(snap().pedals.read_back_config, pedals_record());
}

TEST_F(WorkerTest, UpdateLedsSendsTwentyNineAndKeepsTheWholeList) {
    auto bb = plug(std::make_shared<sim::SimButtonBox>());
    start_and_connect();
    // 30, 5 and 0 colours: a full list, a short list and an empty one.
    for (std::size_t count : {30, 5, 0}) {
        SCOPED_TRACE(count);
        std::vector<Rgb> colors;
        // Colour i is {i + 1, 0, 200 - i}, so every LED differs from its neighbours.
        for (std::size_t i = 0; i < count; ++i) colors.push_back(Rgb{std::uint8_t(i + 1), 0, std::uint8_t(200 - i)});
        bb->clear_writes();
        sink.clear();
        send(UpdateLeds{colors});
        ASSERT_TRUE(worker->pass());
        const auto reports = build_led_batch_reports(colors);
        // The command always writes three LED reports, whatever the list's length.
        EXPECT_EQ(bb->writes(), (std::vector<Bytes>{reports[0], reports[1], reports[2]}));
        EXPECT_EQ(out(), Lines{"Updated ButtonBox LEDs (Transient/RAM): " + debug_rgb_list(colors)});
        // The state keeps the whole list as sent, even 30 entries.
        EXPECT_EQ(snap().button_box.leds, colors);
        // The box's LED 28 gets colour 28 only when the list is long enough. Otherwise it is
        // black.
        EXPECT_EQ(bb->leds()[28], count > 28 ? colors[28] : Rgb{});
    }
    // A short list stays as it is through input publishes; only an empty list
    // is replaced (and it is empty now).
    publish_input([&] { bb->push_input(sim::button_box_input(0)); });
    // The empty list from the last case became thirty LEDs at the publish.
    EXPECT_EQ(snap().button_box.leds.size(), 30u);
}

TEST_F(WorkerTest, UpdateLedsWriteFailureGoesOnWithTheNextReport) {
    auto bb = plug(std::make_shared<sim::SimButtonBox>());
    start_and_connect();
    bb->clear_writes();
    // Refuses one of the three LED reports.
    bb->fail_writes_when([](auto r) { return r[1] == 0x03; });
    const std::vector<Rgb> colors{{255, 0, 0}, {0, 0, 0}};
    send(UpdateLeds{colors});
    ASSERT_TRUE(worker->pass());
    // The refused report gives one error line, and the command goes on to the report after it.
    EXPECT_EQ(err(), Lines{"Failed to write LED batch to ButtonBox: hidapi error: Broken pipe"});
    // The success line is still printed, after the error.
    EXPECT_EQ(out(), Lines{"Updated ButtonBox LEDs (Transient/RAM): [[255, 0, 0], [0, 0, 0]]"});
    EXPECT_EQ(bb->writes().size(), 2u);
    // The state takes the colours even though one report failed.
    EXPECT_EQ(snap().button_box.leds, colors);
}

TEST_F(WorkerTest, SaveButtonBoxConfigStoresTheSlot) {
    auto bb = plug(std::make_shared<sim::SimButtonBox>());
    start_and_connect();
    bb->clear_writes();
    const std::vector<Rgb> colors{{1, 2, 3}, {4, 5, 6}};
    // Sleep time is measured from here, so the 30 ms below belongs to the save alone.
    const auto slept = clock.slept();
    send(SaveButtonBoxConfig{12, colors});
    ASSERT_TRUE(worker->pass());
    EXPECT_EQ(clock.slept() - slept, 30ms);  // 10 ms after each LED report
    EXPECT_EQ(out(), (Lines{"Saving ButtonBox Config to Index 12...", "ButtonBox Config Saved Successfully."}));
    const auto reports = build_led_batch_reports(colors);
    // Three LED reports, then the save report that carries the slot.
    EXPECT_EQ(bb->writes(), (std::vector<Bytes>{reports[0], reports[1], reports[2], build_button_box_save_report(12)}));
    ASSERT_TRUE(bb->stored(12));
    // The sim stored the colours under slot 12.
    EXPECT_EQ((*bb->stored(12))[1], (Rgb{4, 5, 6}));
    // A successful save makes 12 the worker's slot and the published index.
    EXPECT_EQ(worker->button_box_slot(), 12);
    EXPECT_EQ(snap().button_box.profile_index, 12);
    EXPECT_EQ(snap().button_box.leds, colors);
}

TEST_F(WorkerTest, SaveButtonBoxConfigFailures) {
    auto bb = plug(std::make_shared<sim::SimButtonBox>());
    bb->set_active_slot(4);
    start_and_connect();
    // The state after the connection's sync, to compare with later.
    const auto synced = snap().button_box;
    const std::vector<Rgb> colors{{9, 9, 9}};

    // An LED report fails: the command is abandoned, nothing changes.
    bb->clear_writes();
    // Refuses an LED report of the save.
    bb->fail_writes_when([](auto r) { return r[1] == 0x04; });
    send(SaveButtonBoxConfig{12, colors});
    ASSERT_TRUE(worker->pass());
    EXPECT_EQ(out(), Lines{"Saving ButtonBox Config to Index 12..."});
    EXPECT_EQ(err(), Lines{"Failed to write LED batch during save: hidapi error: Broken pipe"});
    // One report went through before the refused one, and the save stopped there.
    EXPECT_EQ(bb->writes().size(), 1u);
    // The failed LED report left the colours and the slot as they were.
    EXPECT_EQ(snap().button_box.leds, synced.leds);
    EXPECT_EQ(snap().button_box.profile_index, 4);

    // The save command fails: the LEDs show the colours, the slot stays.
    sink.clear();
    // Only the save command is refused now.
    bb->fail_writes_when([](auto r) { return r[1] == 0x02 && r[2] == 'S'; });
    send(SaveButtonBoxConfig{12, colors});
    ASSERT_TRUE(worker->pass());
    EXPECT_EQ(err(), Lines{"Failed to send Save command to ButtonBox: hidapi error: Broken pipe"});
    EXPECT_EQ(out(), Lines{"Saving ButtonBox Config to Index 12..."});
    // All three LED reports went through, so the state shows the new colours.
    EXPECT_EQ(snap().button_box.leds, colors);
    EXPECT_EQ(snap().button_box.profile_index, 4);
    // A failed save keeps the old slot.
    EXPECT_EQ(worker->button_box_slot(), 4);
    publish_input([&] { bb->push_input(sim::button_box_input(0)); });
    // An input publish does not bring back the unsaved 12.
    EXPECT_EQ(snap().button_box.profile_index, 4);
}

TEST_F(WorkerTest, RebootedDeviceIsClosedByTheNextRead) {
    auto hb = plug(std::make_shared<sim::SimHandbrake>());
    start_and_connect();
    send(RebootToDfu{DeviceKind::Handbrake});
    // The reboot is written first and the same pass's read then fails, so one pass both prints the
    // reboot and closes.
    ASSERT_TRUE(worker->pass());  // the reboot, then the read of the same pass fails
    EXPECT_EQ(out(), Lines{"Rebooted Handbrake to DFU."});
    EXPECT_EQ(err(), Lines{"Error reading handbrake: hidapi error: No such device"});
    EXPECT_FALSE(worker->is_open(DeviceKind::Handbrake));
}

// ---- polls and publishing ----

TEST_F(WorkerTest, PublishesEveryFifthPassOrOnceTwentyMillisecondsHavePassed) {
    struct Case {
        const char* what;
        std::optional<AtRest> rest;
        // The count of publishes over 40 passes, checked only when it does not depend on where the
        // passes fall.
        int publishes;  // of 40 passes; 0: not counted
    };
    const Case cases[] = {
        {"pedals alone, 1 ms passes", std::nullopt, 8},
        {"beside a button box at rest, 11 ms passes", AtRest::ButtonBox, 0},
        {"beside a wheel hub at rest too, 121 ms passes", AtRest::HandbrakeButtonBoxAndWheelHub, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(dir.path());
        std::shared_ptr<sim::SimPedals> pedals;
        if (c.rest) {
            pedals = rig.pedals_beside(*c.rest);
        } else {
            pedals = std::make_shared<sim::SimPedals>();
            rig.bus.plug(pedals);
            rig.connect(DeviceKind::Pedals);
        }
        stream_numbered(*pedals);  // every pass reads something new
        auto values = rig.snap().pedals.values;
        // The pass that connected the pedals also published, so the interval is measured from its
        // time.
        auto last_publish = rig.clock.now();  // the connecting pass published
        int publishes = 0;
        for (int i = 0; i < 40; ++i) {
            ASSERT_TRUE(rig.worker->pass());
            // Every pass reads a new report, so a change in the values marks a publish.
            const bool published = rig.snap().pedals.values != values;
            values = rig.snap().pedals.values;
            const bool fifth = rig.worker->pass_count() % kPublishEvery == 0;
            // A publish comes at a multiple of the publish count or once the interval has passed
            // since the last one. It comes in no other case.
            EXPECT_EQ(published, fifth || rig.clock.now() - last_publish >= kPublishInterval) << i;
            if (published) {
                last_publish = rig.clock.now();
                ++publishes;
            }
        }
        if (c.publishes) {
            EXPECT_EQ(publishes, c.publishes);
        }
    }
}

TEST_F(WorkerTest, StreamingPedalsBesideDevicesAtRestPublishTheirNewestReport) {
    for (const AtRest rest :
         {AtRest::ButtonBox, AtRest::HandbrakeAndButtonBox, AtRest::HandbrakeButtonBoxAndWheelHub}) {
        SCOPED_TRACE(static_cast<int>(rest));
        Rig rig(dir.path());
        auto pedals = rig.pedals_beside(rest);
        stream_numbered(*pedals);
        // A pass is the pedals' read (1 ms at most) and the time-outs of the
        // devices at rest; a report waits for the pedals' next read and then
        // for the end of that pass, while hidraw keeps at most 64 reports.
        const auto pass = rest_pass(rest) + 1ms;
        Clock::duration worst{};
        int publishes = 0;
        // Starts at a number no stream report carries.
        std::uint64_t last = ~std::uint64_t{0};
        const auto until = rig.clock.now() + 5s;
        auto published_now = [&] {
            const auto v = rig.snap().pedals.values;
            // Readings whose clutch is not 1 are not streamed, and a repeated sequence number
            // means no new publish.
            if (v.clutch != 1 || sequence_of(v) == last) return false;
            last = sequence_of(v);
            ++publishes;
            // The delay of a publish is measured from the time the stream was due to send that
            // report.
            worst = std::max(worst, rig.clock.now() - pedals->stream_due(last));
            return true;
        };
        while (rig.clock.now() < until) {
            ASSERT_TRUE(rig.worker->pass());
            published_now();
        }
        // The worst delay is two passes (waiting for the next read, then that pass) plus the
        // publish interval.
        EXPECT_LE(worst, 2 * pass + kPublishInterval);
        // At least one publish per four passes. With the 121 ms passes that is 5000 / 484 = 10
        // publishes in 5 s.
        EXPECT_GE(publishes, 5s / (4 * pass));

        // The pedals come to rest right after a publish, so the pass that
        // reads their last report is one that does not publish when passes
        // are short: that report still shows, and they stay connected.
        for (int i = 0; i < 100 && !(published_now() && (rig.worker->pass_count() + 1) % kPublishEvery != 0); ++i)
            ASSERT_TRUE(rig.worker->pass());
        pedals->stop_stream();
        // The last report is not a streamed one: its clutch is 6.
        pedals->push_input(sim::pedals_input({1, 2, 3}, {4, 5, 6}));
        // From here every read waits its time-out. Silence is not a disconnect.
        pedals->set_silent(true);
        const auto rest_until = rig.clock.now() + 3s;  // a re-scan comes meanwhile
        while (rig.clock.now() < rest_until) ASSERT_TRUE(rig.worker->pass());
        // The last report was still published even though its pass was not a fifth.
        EXPECT_EQ(rig.snap().pedals.values, (PedalAxes{4, 5, 6}));
        EXPECT_EQ(rig.snap().pedals.raw, (PedalAxes{1, 2, 3}));
        EXPECT_TRUE(rig.snap().pedals.connected);
        EXPECT_TRUE(rig.worker->is_open(DeviceKind::Pedals));
        EXPECT_TRUE(rig.sink.lines(Stream::Err).empty());
    }
}

TEST_F(WorkerTest, PollsReadWhatIsQueuedAndKeepTheNewestUsableReport) {
    auto pedals = plug(std::make_shared<sim::SimPedals>());
    start_and_connect();
    publish_input([&] {
        pedals->push_input(sim::pedals_input({1, 1, 1}, {1, 1, 1}));
        pedals->push_input(sim::pedals_input({2, 2, 2}, {2, 2, 2}));
        // The third report is the newest one queued, but too short. The published values come from
        // the second.
        pedals->push_input(sim::pedals_input({3, 3, 3}, {3, 3, 3}, 14));  // too short: no reading
    });
    EXPECT_EQ(snap().pedals.values, (PedalAxes{2, 2, 2}));
    // All three were read in the one pass.
    EXPECT_EQ(pedals->queued_input(), 0u);
    // One pass reads at most the read and kDrainReads more.
    for (std::uint16_t i = 0; i < kDrainReads + 6; ++i) pedals->push_input(sim::pedals_input({i, i, i}, {i, i, i}));
    ASSERT_TRUE(worker->pass());
    EXPECT_EQ(pedals->queued_input(), 5u);
}

TEST_F(WorkerTest, ReadTimeOutsBoundAPass) {
    struct Case {
        std::shared_ptr<sim::SimDevice> device;
        DeviceKind kind;
        Clock::duration idle_pass;
        Bytes input;
    };
    const Case cases[] = {
        {std::make_shared<sim::SimPedals>(), DeviceKind::Pedals, 10ms, sim::pedals_input({}, {})},
        {std::make_shared<sim::SimHandbrake>(), DeviceKind::Handbrake, 10ms, sim::handbrake_input(false, 0, 0)},
        {std::make_shared<sim::SimButtonBox>(), DeviceKind::ButtonBox, 10ms, sim::button_box_input(0)},
        {std::make_shared<sim::SimWheelHub>(), DeviceKind::WheelHub, 100ms, sim::wheel_hub_input({}, 0, {})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Rig rig(dir.path());
        rig.bus.plug(c.device);
        rig.connect(c.kind);
        auto t0 = rig.clock.now();
        ASSERT_TRUE(rig.worker->pass());
        // An idle pass costs the device's read time-out: 10 ms, or 100 ms for the wheel hub.
        EXPECT_EQ(rig.clock.now() - t0, c.idle_pass);  // nothing came: the read waited its time-out
        c.device->push_input(c.input);
        t0 = rig.clock.now();
        ASSERT_TRUE(rig.worker->pass());
        // A queued report costs no waiting.
        EXPECT_EQ(rig.clock.now() - t0, 0ms);  // a queued report is read at once
    }
}

TEST_F(WorkerTest, InputReportsByKind) {
    auto pedals = plug(std::make_shared<sim::SimPedals>());
    auto hb = plug(std::make_shared<sim::SimHandbrake>());
    auto bb = plug(std::make_shared<sim::SimButtonBox>());
    auto hub = plug(std::make_shared<sim::SimWheelHub>());
    start_and_connect();
    publish_input([&] {
        // The last arguments are report lengths: 15 bytes is enough for the pedals.
        pedals->push_input(sim::pedals_input({10, 20, 30}, {40, 50, 60}, 15));
        hb->push_input(sim::handbrake_input(true, 700, 800, 6));
        bb->push_input(sim::button_box_input(0xA5000001, 5));
        // The last three bytes give the firmware version, printed as dotted numbers: 1, 2, 3
        // becomes "1.2.3".
        hub->push_input(sim::wheel_hub_input({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0x42, {1, 2, 3}, 17));
    });
    auto s = snap();
    EXPECT_EQ(s.pedals.raw, (PedalAxes{10, 20, 30}));
    EXPECT_EQ(s.pedals.values, (PedalAxes{40, 50, 60}));
    EXPECT_TRUE(s.handbrake.button);
    EXPECT_EQ(s.handbrake.raw, 700);
    EXPECT_EQ(s.handbrake.value, 800);
    EXPECT_EQ(s.button_box.buttons, 0xA5000001u);
    EXPECT_EQ(s.wheel_hub.status, (std::array<std::uint8_t, 12>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(s.wheel_hub.status_byte, 0x42);
    EXPECT_EQ(s.wheel_hub.firmware_version, "1.2.3");
    // One publishing pass reads and publishes all four kinds.
    EXPECT_TRUE(s.pedals.connected && s.handbrake.connected && s.button_box.connected && s.wheel_hub.connected);

    // Reports shorter than their layout, or a wheel-hub report with another
    // id, are no reading: nothing changes.
    publish_input([&] {
        // 14 bytes is one short of the 15 accepted above.
        pedals->push_input(sim::pedals_input({1, 1, 1}, {1, 1, 1}, 14));
        hb->push_input(sim::handbrake_input(false, 1, 1, 3));
        bb->push_input(sim::button_box_input(7, 4));
        // The right length but report id 0x02, so the wheel hub ignores it.
        hub->push_input(sim::wheel_hub_input({}, 0, {9, 9, 9}, 17, 0x02));
    });
    // The whole snapshot is unchanged, connected flags included.
    EXPECT_EQ(snap(), s);
    // Rejected reports print nothing.
    EXPECT_TRUE(err().empty());
}

}  // namespace
}  // namespace trelmar
