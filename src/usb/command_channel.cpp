/*
 * Implements the command channel on one shared CommandQueue, held through a shared_ptr by every
 * CommandSender, the CommandReceiver and any ReceiverWatch. The queue's mutex guards the deque,
 * the live-sender count and the receiver flag. Senders count themselves in when constructed and
 * out in release. The receiver's release marks it dead, empties the queue and wakes whatever waits
 * on the condition variable. try_receive reports closed only once the queue is empty and the count
 * is zero.
 */
#include "usb/command_channel.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace trelmar::detail {

struct CommandQueue {
    std::mutex mu;
    std::condition_variable receiver_gone_cv;
    std::deque<DeviceCommand> items;
    // Live senders only; a ReceiverWatch shares the queue without being counted, so it never keeps
    // the channel open.
    std::size_t senders = 0;
    bool receiver_alive = true;
};

}  // namespace trelmar::detail

namespace trelmar {

using detail::CommandQueue;

CommandSender::CommandSender(std::shared_ptr<CommandQueue> q) : q_(std::move(q)) {
    std::lock_guard lock(q_->mu);
    ++q_->senders;
}

CommandSender::CommandSender(const CommandSender& o) : CommandSender(o.q_) {}

// A move takes over the count without changing it: the moved-from sender has a null q_, so its
// release does nothing.
CommandSender::CommandSender(CommandSender&& o) noexcept : q_(std::move(o.q_)) {}

CommandSender& CommandSender::operator=(const CommandSender& o) {
    // Copy-constructs a temporary, which counts one more sender, and move-assigns it, which
    // releases the old queue first.
    if (this != &o) *this = CommandSender(o);
    return *this;
}

CommandSender& CommandSender::operator=(CommandSender&& o) noexcept {
    if (this != &o) {
        release();
        q_ = std::move(o.q_);
    }
    return *this;
}

CommandSender::~CommandSender() { release(); }

void CommandSender::release() noexcept {
    if (!q_) return;
    {
        std::lock_guard lock(q_->mu);
        --q_->senders;
    }
    q_.reset();
}

Expected<Ok, DeviceCommand> CommandSender::send(DeviceCommand command) const {
    if (!q_) return Unexpected{std::move(command)};
    std::lock_guard lock(q_->mu);
    if (!q_->receiver_alive) return Unexpected{std::move(command)};
    q_->items.push_back(std::move(command));
    return Ok{};
}

CommandReceiver::CommandReceiver(std::shared_ptr<CommandQueue> q) : q_(std::move(q)) {}

CommandReceiver::CommandReceiver(CommandReceiver&& o) noexcept : q_(std::move(o.q_)) {}

CommandReceiver& CommandReceiver::operator=(CommandReceiver&& o) noexcept {
    if (this != &o) {
        release();
        q_ = std::move(o.q_);
    }
    return *this;
}

CommandReceiver::~CommandReceiver() { release(); }

void CommandReceiver::release() noexcept {
    if (!q_) return;
    std::deque<DeviceCommand> dropped;
    {
        std::lock_guard lock(q_->mu);
        q_->receiver_alive = false;
        dropped.swap(q_->items);  // payloads are freed outside the lock
    }
    q_->receiver_gone_cv.notify_all();
    q_.reset();
}

Received CommandReceiver::try_receive() {
    if (!q_) return ChannelClosed{};
    std::lock_guard lock(q_->mu);
    if (!q_->items.empty()) {
        Received taken{std::in_place_type<DeviceCommand>, std::move(q_->items.front())};
        q_->items.pop_front();
        return taken;
    }
    if (q_->senders == 0) return ChannelClosed{};
    return ChannelEmpty{};
}

std::size_t CommandReceiver::queued() const {
    if (!q_) return 0;
    std::lock_guard lock(q_->mu);
    return q_->items.size();
}

ReceiverWatch::ReceiverWatch(const CommandSender& sender) : q_(sender.q_) {}

bool ReceiverWatch::receiver_gone() const {
    if (!q_) return true;
    std::lock_guard lock(q_->mu);
    return !q_->receiver_alive;
}

bool ReceiverWatch::wait_receiver_gone(std::chrono::steady_clock::duration timeout) const {
    if (!q_) return true;
    std::unique_lock lock(q_->mu);
    // The predicate covers spurious wakeups and a receiver that went before the wait began; the
    // result is the predicate's value when the wait ends, so false means the timeout passed with
    // the receiver still there.
    return q_->receiver_gone_cv.wait_for(lock, timeout, [&] { return !q_->receiver_alive; });
}

CommandChannel make_command_channel() {
    auto q = std::make_shared<CommandQueue>();
    return CommandChannel{CommandSender(q), CommandReceiver(q)};
}

}  // namespace trelmar
