// The device worker on its own thread with all four simulated devices
// streaming input at 1 kHz (real clock): how long a SendConfig takes to reach
// the device, how long an input report takes to be published, and how much
// of a core the worker uses meanwhile. One run; the figures are counters.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "sim/sim_devices.hpp"
#include "support/temp_dir.hpp"
#include "usb/device_worker.hpp"

namespace trelmar {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

double thread_cpu_seconds(pthread_t thread) {
    clockid_t id;
    if (pthread_getcpuclockid(thread, &id) != 0) return 0;
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_DeviceWorkerLatency(benchmark::State& state) {
    for (auto _ : state) {
        SystemClock& clock = system_clock();
        sim::SimHidBus bus(clock, sim::SimHidBus::RealTime{});
        CaptureSink sink;
        TempDir dir;
        DeviceStateHandle shared = make_device_state();

        auto pedals = std::make_shared<sim::SimPedals>();
        auto handbrake = std::make_shared<sim::SimHandbrake>();
        auto button_box = std::make_shared<sim::SimButtonBox>();
        auto hub = std::make_shared<sim::SimWheelHub>();
        for (const std::shared_ptr<sim::SimDevice>& d :
             std::initializer_list<std::shared_ptr<sim::SimDevice>>{pedals, handbrake, button_box, hub})
            bus.plug(d);

        std::atomic<std::int64_t> config_seen{-1};
        std::atomic<SteadyClock::rep> config_seen_at{0};
        pedals->on_write([&](const sim::Bytes& r, Clock::time_point at) {
            if (r.size() == 53 && r[0] == 0x03 && r[1] == 0x01) {
                config_seen_at.store(at.time_since_epoch().count());
                config_seen.store(r[50] | (r[51] << 8) | (r[52] << 16));
            }
        });

        auto ch = make_command_channel();
        CommandSender tx = std::move(ch.sender);
        std::thread worker(run_device_worker,
                           WorkerContext{std::move(ch.receiver), shared, &bus, clock, sink, dir.path()});
        const auto connected = [&] {
            return shared->read([](const SharedDeviceState& s) {
                return s.pedals.connected && s.handbrake.connected && s.button_box.connected && s.wheel_hub.connected;
            });
        };
        while (!connected()) std::this_thread::sleep_for(10ms);

        // The pedals carry their sequence number in the throttle and brake values.
        pedals->stream_input(1ms, [](std::uint64_t seq) {
            return sim::pedals_input({0, 0, 0}, {std::uint16_t(seq & 0xFFFF), std::uint16_t(seq >> 16), 1});
        });
        handbrake->stream_input(1ms, [](std::uint64_t seq) { return sim::handbrake_input(seq & 1, 5, 6); });
        button_box->stream_input(1ms, [](std::uint64_t seq) { return sim::button_box_input(std::uint32_t(seq)); });
        hub->stream_input(1ms, [](std::uint64_t) { return sim::wheel_hub_input({}, 1, {1, 0, 0}); });
        std::this_thread::sleep_for(100ms);

        // Input to published values, while measuring the worker's CPU time.
        const double cpu0 = thread_cpu_seconds(worker.native_handle());
        const auto wall0 = SteadyClock::now();
        std::vector<double> publish_ms;
        std::uint64_t last_seq = 0;
        while (SteadyClock::now() - wall0 < 2s) {
            const auto values = shared->read([](const SharedDeviceState& s) { return s.pedals.values; });
            const std::uint64_t seq = values.throttle | (std::uint64_t{values.brake} << 16);
            if (values.clutch == 1 && seq != last_seq) {
                publish_ms.push_back(ms(SteadyClock::now() - pedals->stream_due(seq)));
                last_seq = seq;
            }
            std::this_thread::sleep_for(50us);
        }
        const double cpu_share = (thread_cpu_seconds(worker.native_handle()) - cpu0) /
                                 std::chrono::duration<double>(SteadyClock::now() - wall0).count();

        // SendConfig to bytes on the device.
        std::vector<double> send_ms;
        for (std::int64_t i = 0; i < 400; ++i) {
            auto report = build_pedal_config_report(1, 5, 5, 20, std::vector<std::uint32_t>{0, 20, 40, 60, 80, 100},
                                                    std::nullopt);
            report[50] = i & 0xFF;
            report[51] = (i >> 8) & 0xFF;
            report[52] = (i >> 16) & 0xFF;
            const auto t0 = SteadyClock::now();
            (void)tx.send(SendConfig{0, std::move(report)});
            while (config_seen.load() != i) std::this_thread::sleep_for(20us);
            send_ms.push_back(ms(SteadyClock::duration(config_seen_at.load()) - t0.time_since_epoch()));
            std::this_thread::sleep_for(std::chrono::microseconds(1000 + 97 * (i % 11)));
        }

        (void)tx.send(Shutdown{});
        worker.join();

        state.counters["send_p50_ms"] = percentile(send_ms, 0.5);
        state.counters["send_p99_ms"] = percentile(send_ms, 0.99);
        state.counters["publish_p50_ms"] = percentile(publish_ms, 0.5);
        state.counters["publish_p99_ms"] = percentile(publish_ms, 0.99);
        state.counters["publishes"] = static_cast<double>(publish_ms.size());
        state.counters["worker_cpu_pct"] = 100.0 * cpu_share;
    }
}
BENCHMARK(BM_DeviceWorkerLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace trelmar
