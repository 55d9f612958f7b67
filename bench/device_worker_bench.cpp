// The device worker on its own thread over the simulated bus (real clock),
// with the pedals streaming input at 1 kHz and the other three devices either
// streaming too or open and at rest, as real devices are while nobody touches
// them (they send nothing, so each of their reads waits out its time-out).
// Figures, as counters of one run per case:
// - age_p50_ms, age_p99_ms: from a pedals report's arrival to its publish;
// - apply_p50_ms, apply_p99_ms: from an Apply (three channel reports and the
//   save report) sent behind 300 queued live previews to its last report
//   written to the pedals;
// - send_p50_ms, send_p99_ms (all streaming only): one SendConfig to its
//   bytes on the device;
// - worker_cpu_pct: the worker's share of a core while the age is measured.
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

bool is_save_report(const sim::Bytes& r) { return r.size() == 53 && r[0] == 0x03 && r[1] == 0x05; }
bool is_throttle_report(const sim::Bytes& r) { return r.size() == 53 && r[0] == 0x03 && r[1] == 0x01; }

// Which devices beside the pedals are at rest: Arg 0 none, 1 the handbrake
// and the button box, 2 those and the wheel hub.
void BM_DeviceWorkerLatency(benchmark::State& state) {
    const int at_rest = static_cast<int>(state.range(0));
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

        // The sequence number of the last throttle report written, with its
        // time, and the count and time of the save reports written.
        std::atomic<std::int64_t> config_seen{-1};
        std::atomic<SteadyClock::rep> config_seen_at{0};
        std::atomic<int> saves_seen{0};
        std::atomic<SteadyClock::rep> save_seen_at{0};
        pedals->on_write([&](const sim::Bytes& r, Clock::time_point at) {
            if (is_throttle_report(r)) {
                config_seen_at.store(at.time_since_epoch().count());
                config_seen.store(r[50] | (r[51] << 8) | (r[52] << 16));
            } else if (is_save_report(r)) {
                save_seen_at.store(at.time_since_epoch().count());
                saves_seen.fetch_add(1);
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
        if (at_rest >= 1) {
            handbrake->set_silent(true);
            button_box->set_silent(true);
        } else {
            handbrake->stream_input(1ms, [](std::uint64_t seq) { return sim::handbrake_input(seq & 1, 5, 6); });
            button_box->stream_input(1ms, [](std::uint64_t seq) { return sim::button_box_input(std::uint32_t(seq)); });
        }
        if (at_rest >= 2)
            hub->set_silent(true);
        else
            hub->stream_input(1ms, [](std::uint64_t) { return sim::wheel_hub_input({}, 1, {1, 0, 0}); });
        std::this_thread::sleep_for(300ms);

        // Input to published values, while measuring the worker's CPU time.
        const double cpu0 = thread_cpu_seconds(worker.native_handle());
        const auto wall0 = SteadyClock::now();
        const auto sampling = at_rest >= 2 ? 8s : 3s;
        std::vector<double> age_ms;
        std::uint64_t last_seq = 0;
        while (SteadyClock::now() - wall0 < sampling) {
            const auto values = shared->read([](const SharedDeviceState& s) { return s.pedals.values; });
            const std::uint64_t seq = values.throttle | (std::uint64_t{values.brake} << 16);
            if (values.clutch == 1 && seq != last_seq) {
                age_ms.push_back(ms(SteadyClock::now() - pedals->stream_due(seq)));
                last_seq = seq;
            }
            std::this_thread::sleep_for(50us);
        }
        const double cpu_share = (thread_cpu_seconds(worker.native_handle()) - cpu0) /
                                 std::chrono::duration<double>(SteadyClock::now() - wall0).count();

        // SendConfig to bytes on the device.
        std::vector<double> send_ms;
        const auto tagged_throttle = [](std::int64_t tag) {
            auto report = build_pedal_config_report(1, 5, 5, 20, std::vector<std::uint32_t>{0, 20, 40, 60, 80, 100},
                                                    std::nullopt);
            report[50] = tag & 0xFF;
            report[51] = (tag >> 8) & 0xFF;
            report[52] = (tag >> 16) & 0xFF;
            return report;
        };
        std::int64_t tag = 0;
        if (at_rest == 0) {
            for (; tag < 400; ++tag) {
                const auto t0 = SteadyClock::now();
                (void)tx.send(SendConfig{0, tagged_throttle(tag)});
                while (config_seen.load() != tag) std::this_thread::sleep_for(20us);
                send_ms.push_back(ms(SteadyClock::duration(config_seen_at.load()) - t0.time_since_epoch()));
                std::this_thread::sleep_for(std::chrono::microseconds(1000 + 97 * (tag % 11)));
            }
        }

        // An Apply behind a drag's 300 queued previews: from its first send
        // to its save report on the device. The pauses between the trials
        // spread the sends over every moment of a pass.
        std::vector<double> apply_ms;
        const std::vector<std::uint32_t> curve{0, 20, 40, 60, 80, 100};
        const int trials = at_rest >= 2 ? 60 : 100;
        for (int trial = 0; trial < trials; ++trial) {
            for (int i = 0; i < 300; ++i) (void)tx.send(SendConfig{0, tagged_throttle(tag++)});
            const int saves = saves_seen.load();
            const auto t0 = SteadyClock::now();
            (void)tx.send(SendConfig{0, build_pedal_config_report(1, 9, 8, 7, curve, std::nullopt)});
            (void)tx.send(SendConfig{0, build_pedal_config_report(2, 0, 6, 5, curve, 60)});
            (void)tx.send(SendConfig{0, build_pedal_config_report(3, 4, 3, 2, curve, std::nullopt)});
            (void)tx.send(SendConfig{0, build_save_config_report()});
            while (saves_seen.load() == saves) std::this_thread::sleep_for(20us);
            apply_ms.push_back(ms(SteadyClock::duration(save_seen_at.load()) - t0.time_since_epoch()));
            const int pause_us = at_rest >= 2 ? 1000 + (trial * 7919) % 127'000 : 1000 + (trial * 7919) % 23'000;
            std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
        }

        (void)tx.send(Shutdown{});
        worker.join();

        state.counters["age_p50_ms"] = percentile(age_ms, 0.5);
        state.counters["age_p99_ms"] = percentile(age_ms, 0.99);
        state.counters["publishes"] = static_cast<double>(age_ms.size());
        state.counters["apply_p50_ms"] = percentile(apply_ms, 0.5);
        state.counters["apply_p99_ms"] = percentile(apply_ms, 0.99);
        if (at_rest == 0) {
            state.counters["send_p50_ms"] = percentile(send_ms, 0.5);
            state.counters["send_p99_ms"] = percentile(send_ms, 0.99);
        }
        state.counters["worker_cpu_pct"] = 100.0 * cpu_share;
    }
}
BENCHMARK(BM_DeviceWorkerLatency)
    ->ArgName("at_rest")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace trelmar
