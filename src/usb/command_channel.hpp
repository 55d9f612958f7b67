#pragma once
// The device command channel: the only queue of the program. Any number of
// senders (copied freely, usable from any thread), exactly one receiver, the
// device worker. Unbounded, so a send never blocks.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "common/expected.hpp"
#include "common/device_kind.hpp"
#include "profiles/records.hpp"

namespace trelmar {

// `device` of the pedal and handbrake commands: 0 pedals, 1 handbrake; any
// other value makes the command do nothing.
inline constexpr std::uint8_t kPedalsDevice = 0;
inline constexpr std::uint8_t kHandbrakeDevice = 1;

struct Shutdown {
    bool operator==(const Shutdown&) const = default;
};
// Bytes written unchanged to the device (a configuration or save report).
struct SendConfig {
    std::uint8_t device = 0;
    std::vector<std::uint8_t> report;
    bool operator==(const SendConfig&) const = default;
};
struct StartCalibration {
    std::uint8_t device = 0;
    bool operator==(const StartCalibration&) const = default;
};
struct StopCalibration {
    std::uint8_t device = 0;
    bool operator==(const StopCalibration&) const = default;
};
// Live LED colours, LED 0 first; the button box does not store them.
struct UpdateLeds {
    std::vector<Rgb> colors;
    bool operator==(const UpdateLeds&) const = default;
};
// LED colours stored by the button box under slot `index` (255: default).
struct SaveButtonBoxConfig {
    std::uint8_t index = 0;
    std::vector<Rgb> colors;
    bool operator==(const SaveButtonBoxConfig&) const = default;
};
// Valid modes are 1 to 4.
struct SetWheelHubMode {
    std::uint8_t mode = 0;
    bool operator==(const SetWheelHubMode&) const = default;
};
// DeviceKind::Other does nothing.
struct RebootToDfu {
    DeviceKind device = DeviceKind::Other;
    bool operator==(const RebootToDfu&) const = default;
};

// The variant index is the command's tag (Shutdown 0 ... RebootToDfu 7).
using DeviceCommand = std::variant<Shutdown, SendConfig, StartCalibration, StopCalibration, UpdateLeds,
                                   SaveButtonBoxConfig, SetWheelHubMode, RebootToDfu>;

// What a non-blocking take gives besides a command.
struct ChannelEmpty {
    bool operator==(const ChannelEmpty&) const = default;
};
// The queue is empty and every sender is gone.
struct ChannelClosed {
    bool operator==(const ChannelClosed&) const = default;
};
using Received = std::variant<DeviceCommand, ChannelEmpty, ChannelClosed>;

namespace detail {
struct CommandQueue;
}
struct CommandChannel;
CommandChannel make_command_channel();

class CommandSender {
public:
    CommandSender(const CommandSender& o);
    CommandSender(CommandSender&& o) noexcept;
    CommandSender& operator=(const CommandSender& o);
    CommandSender& operator=(CommandSender&& o) noexcept;
    ~CommandSender();

    // Queues the command. Once the receiver is gone (the worker has ended)
    // the command comes back unchanged as the error.
    Expected<Ok, DeviceCommand> send(DeviceCommand command) const;

private:
    friend CommandChannel make_command_channel();
    friend class ReceiverWatch;
    explicit CommandSender(std::shared_ptr<detail::CommandQueue> q);
    void release() noexcept;
    std::shared_ptr<detail::CommandQueue> q_;
};

class CommandReceiver {
public:
    CommandReceiver(CommandReceiver&& o) noexcept;
    CommandReceiver& operator=(CommandReceiver&& o) noexcept;
    CommandReceiver(const CommandReceiver&) = delete;
    CommandReceiver& operator=(const CommandReceiver&) = delete;
    // Dropping the receiver makes every later send fail.
    ~CommandReceiver();

    // Never blocks. Commands queued before the last sender went are still
    // handed out before ChannelClosed.
    Received try_receive();
    // How many commands are queued now. Only the receiver takes, so that
    // many takes that follow each give a command.
    std::size_t queued() const;

private:
    friend CommandChannel make_command_channel();
    explicit CommandReceiver(std::shared_ptr<detail::CommandQueue> q);
    void release() noexcept;
    std::shared_ptr<detail::CommandQueue> q_;
};

// Lets the program's end wait for the worker to let go of its receiver
// without holding a sender (which would keep the channel open).
class ReceiverWatch {
public:
    explicit ReceiverWatch(const CommandSender& sender);
    // True once the receiver is gone; waits at most `timeout` (real time).
    bool wait_receiver_gone(std::chrono::steady_clock::duration timeout) const;
    bool receiver_gone() const;

private:
    std::shared_ptr<detail::CommandQueue> q_;
};

struct CommandChannel {
    CommandSender sender;
    CommandReceiver receiver;
};

CommandChannel make_command_channel();

}  // namespace trelmar
