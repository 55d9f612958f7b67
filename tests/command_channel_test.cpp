// The device command channel: FIFO across senders, non-blocking take with
// empty and closed, sends handed back once the receiver is gone.
#include <gtest/gtest.h>

#include <thread>

#include "support/eventually.hpp"
#include "usb/command_channel.hpp"

namespace trelmar {
namespace {

// Records a test failure when try_receive yields anything but a command, then returns a default
// DeviceCommand so the caller's EXPECT_EQ fails on the comparison instead of std::get throwing.
DeviceCommand take(CommandReceiver& rx) {
    Received r = rx.try_receive();
    EXPECT_TRUE(std::holds_alternative<DeviceCommand>(r));
    return std::holds_alternative<DeviceCommand>(r) ? std::get<DeviceCommand>(std::move(r)) : DeviceCommand{};
}

TEST(CommandChannel, FifoThenEmptyThenClosedAfterLastSender) {
    auto [tx, rx] = make_command_channel();
    EXPECT_TRUE(std::holds_alternative<ChannelEmpty>(rx.try_receive()));
    {
        // A copy is a second counted sender; it dies at the closing brace, so tx alone keeps the
        // channel open for the takes below.
        CommandSender second = tx;
        ASSERT_TRUE(tx.send(SendConfig{0, {1, 2, 3}}));
        ASSERT_TRUE(second.send(UpdateLeds{{{1, 2, 3}}}));
        ASSERT_TRUE(tx.send(RebootToDfu{DeviceKind::WheelHub}));
    }
    EXPECT_EQ(take(rx), DeviceCommand(SendConfig{0, {1, 2, 3}}));
    { CommandSender gone = std::move(tx); }
    // Commands queued before the last sender went are still handed out.
    EXPECT_EQ(take(rx), DeviceCommand(UpdateLeds{{{1, 2, 3}}}));
    EXPECT_EQ(take(rx), DeviceCommand(RebootToDfu{DeviceKind::WheelHub}));
    // Only once the three queued commands are drained does the receiver report ChannelClosed, and
    // it keeps reporting it on every later call.
    EXPECT_TRUE(std::holds_alternative<ChannelClosed>(rx.try_receive()));
    EXPECT_TRUE(std::holds_alternative<ChannelClosed>(rx.try_receive()));
}

TEST(CommandChannel, SendAfterReceiverGoneHandsTheCommandBack) {
    auto ch = make_command_channel();
    CommandSender tx = ch.sender;
    // The watch is built from a sender and turns true once the receiver object is destroyed; the
    // Shutdown sent before that is accepted though nothing ever reads it.
    ReceiverWatch watch(tx);
    EXPECT_FALSE(watch.receiver_gone());
    ASSERT_TRUE(tx.send(Shutdown{}));
    { CommandReceiver rx = std::move(ch.receiver); }
    EXPECT_TRUE(watch.receiver_gone());
    EXPECT_TRUE(watch.wait_receiver_gone(std::chrono::seconds(0)));
    // The failed send gives back, through error(), the very command it was handed.
    auto sent = tx.send(SaveButtonBoxConfig{4, {{9, 8, 7}}});
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), DeviceCommand(SaveButtonBoxConfig{4, {{9, 8, 7}}}));
}

TEST(CommandChannel, CopiesAssignmentsAndMovesCountSenders) {
    auto ch = make_command_channel();
    CommandSender a = ch.sender;
    CommandSender b = a;
    b = a;             // copy-assign over a live sender
    b = std::move(a);  // move-assign releases b's old count
    // The live senders are now b and ch.sender, a being moved-from; dropping one must leave the
    // channel empty but open and dropping the other must close it, which fails if any assignment
    // miscounts.
    ch.sender = b;
    { CommandSender drop = std::move(ch.sender); }
    EXPECT_TRUE(std::holds_alternative<ChannelEmpty>(ch.receiver.try_receive()));
    { CommandSender drop = std::move(b); }
    EXPECT_TRUE(std::holds_alternative<ChannelClosed>(ch.receiver.try_receive()));
    // A moved-from sender neither counts nor sends.
    EXPECT_FALSE(a.send(Shutdown{}));
}

TEST(CommandChannel, ConcurrentSendersKeepEachSendersOrder) {
    auto ch = make_command_channel();
    constexpr int kPerSender = 2000;
    std::vector<std::thread> threads;
    for (std::uint8_t s = 0; s < 4; ++s) {
        // Each thread captures its own sender copy, so the channel closes only after all four
        // thread functions have finished; i is split into low and high byte, so 1999 becomes 0xCF,
        // 0x07.
        threads.emplace_back([tx = ch.sender, s] {
            for (int i = 0; i < kPerSender; ++i)
                ASSERT_TRUE(tx.send(SendConfig{s, {std::uint8_t(i & 0xFF), std::uint8_t(i >> 8)}}));
        });
    }
    { CommandSender drop = std::move(ch.sender); }
    std::vector<int> next(4, 0);
    int total = 0;
    for (;;) {
        Received r = ch.receiver.try_receive();
        if (std::holds_alternative<ChannelClosed>(r)) break;
        if (std::holds_alternative<ChannelEmpty>(r)) continue;
        const auto& c = std::get<SendConfig>(std::get<DeviceCommand>(r));
        // Rebuilds i from the two bytes (0xCF | 0x07 << 8 = 1999) and checks it against the next
        // number expected from that sender, so each sender's order holds however the threads
        // interleave.
        EXPECT_EQ(c.report[0] | (c.report[1] << 8), next[c.device]++);
        ++total;
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(total, 4 * kPerSender);
}

TEST(CommandChannel, WatchWaitsForTheReceiverToGo) {
    auto ch = make_command_channel();
    ReceiverWatch watch(ch.sender);
    EXPECT_FALSE(watch.wait_receiver_gone(std::chrono::milliseconds(1)));
    // The receiver is destroyed on another thread, so the wait must see the change across threads;
    // test::kPatience bounds how long it may take.
    std::thread worker([rx = std::move(ch.receiver)]() mutable { CommandReceiver gone = std::move(rx); });
    EXPECT_TRUE(watch.wait_receiver_gone(test::kPatience));
    worker.join();
}

}  // namespace
}  // namespace trelmar
