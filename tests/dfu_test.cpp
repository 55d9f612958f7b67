// The DFU requests of a flashing run as the bootloader sees them: the golden
// sequences, the flash they leave, the poll timing of the waits and the
// outcome of the leave request.
#include <gtest/gtest.h>

#include <array>

#include "firmware/dfu.hpp"
#include "support/flash_rig.hpp"

namespace trelmar {
namespace {

using namespace std::chrono_literals;
using sim::Bytes;
using sim::SimDfuseBootloader;
using sim::UsbControlRequest;
using Fault = SimDfuseBootloader::Fault;

std::string text_of_status(const FlashStatus& s) { return s.error_message() ? *s.error_message() : "(no error)"; }

UsbControlRequest dnload(std::uint16_t block, Bytes data) {
    const auto n = static_cast<std::uint16_t>(data.size());
    return {0x21, 1, block, 0, std::move(data), n};
}
const UsbControlRequest kGetStatus{0xA1, 3, 0, 0, {}, 6};
const UsbControlRequest kAbort{0x21, 6, 0, 0, {}, 0};
const UsbControlRequest kClrStatus{0x21, 4, 0, 0, {}, 0};

Bytes le_command(std::uint8_t command, std::uint32_t address) {
    return {command, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
            static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 24)};
}

// The run's requests for a bootloader that is idle at every first GETSTATUS
// and resets after answering the status of the leave request: per page the
// erase, its status, ABORT and a status; the set-address command and its
// status; each block and its status; the leave request and its status.
std::vector<UsbControlRequest> golden(const Bytes& image) {
    std::vector<UsbControlRequest> out;
    const std::size_t pages = (image.size() + 1023) / 1024;
    for (std::size_t i = 0; i < pages; ++i) {
        out.push_back(dnload(0, le_command(0x41, 0x08002000 + static_cast<std::uint32_t>(i * 1024))));
        out.insert(out.end(), {kGetStatus, kAbort, kGetStatus});
    }
    out.push_back(dnload(0, {0x21, 0x00, 0x20, 0x00, 0x08}));
    out.push_back(kGetStatus);
    std::uint16_t block = 2;
    for (std::size_t at = 0; at < image.size(); at += 1024, ++block) {
        out.push_back(dnload(block, Bytes(image.begin() + at, image.begin() + std::min(image.size(), at + 1024))));
        out.push_back(kGetStatus);
    }
    out.push_back(dnload(0, {}));
    out.push_back(kGetStatus);
    return out;
}

TEST(DfuGolden, RequestSequencesAndFlashForEachImageSize) {
    for (const bool strict : {false, true}) {
        for (const std::size_t size :
             {std::size_t{1}, std::size_t{1024}, std::size_t{1025}, std::size_t{3000}, std::size_t{65536}}) {
            SCOPED_TRACE(testing::Message() << size << (strict ? " strict" : ""));
            FlashRig rig;
            rig.bootloader->set_strict(strict);
            const Bytes image = pattern_image(size);
            const FlashStatus end = rig.run_image(image);
            EXPECT_TRUE(end.is<FlashStatus::Success>()) << (end.error_message() ? *end.error_message() : "");

            const auto requests = rig.bootloader->requests();
            const auto expected = golden(image);
            ASSERT_EQ(requests.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(requests[i], expected[i]) << "request " << i;

            EXPECT_EQ(rig.bootloader->read_flash(0x08002000, size), image);
            // Only the image's pages were touched: the flash after it still holds the old firmware.
            const std::size_t end_of_pages = (size + 1023) / 1024 * 1024;
            EXPECT_EQ(rig.bootloader->read_flash(0x08002000 + static_cast<std::uint32_t>(end_of_pages), 1),
                      Bytes{sim::kOldContent});
            EXPECT_EQ(rig.bootloader->read_flash(0x08001FFF, 1), Bytes{sim::kOldContent});
            EXPECT_EQ(rig.bootloader->refused_writes(), 0);
            EXPECT_TRUE(rig.bootloader->manifested());
            EXPECT_EQ(rig.bootloader->early_requests(), 0);
            EXPECT_EQ(rig.bootloader->resets(), 0);
            EXPECT_TRUE(rig.usb.balanced());
            EXPECT_EQ(rig.bootloader->alt_settings(), (std::vector<std::pair<int, int>>{{0, 0}}));
        }
    }
}

TEST(DfuGolden, ThreeThousandBytesErasesThreePagesAndSendsAShortLastBlock) {
    FlashRig rig;
    ASSERT_TRUE(rig.run_image(pattern_image(3000)).is<FlashStatus::Success>());
    EXPECT_EQ(rig.bootloader->erased_pages(), (std::vector<std::uint32_t>{0x08002000, 0x08002400, 0x08002800}));
    using W = SimDfuseBootloader::FlashWrite;
    EXPECT_EQ(rig.bootloader->flash_writes(),
              (std::vector<W>{{0x08002000, 1024}, {0x08002400, 1024}, {0x08002800, 952}}));
    // The erased tail of the last page reads as erased flash.
    EXPECT_EQ(rig.bootloader->read_flash(0x08002000 + 3000, 1), Bytes{0xFF});
}

// The request times of the status polls that follow the first erase command.
std::vector<Clock::time_point> erase_polls(const SimDfuseBootloader& boot, Clock::time_point* sent) {
    std::vector<Clock::time_point> polls;
    const auto requests = boot.timed_requests();
    for (std::size_t i = 1; i < requests.size() && requests[i].request == kGetStatus; ++i) {
        polls.push_back(requests[i].at);
    }
    *sent = requests.at(0).at;
    return polls;
}

TEST(DfuWait, PollsAtOnceThenEveryPollTimeoutAndAtLeastTenMilliseconds) {
    struct Case {
        std::uint32_t poll_ms;
        Clock::duration interval;
    };
    for (const Case c : {Case{0, 10ms}, Case{5, 10ms}, Case{500, 500ms}}) {
        SCOPED_TRACE(c.poll_ms);
        FlashRig rig;
        rig.bootloader->set_strict(true);  // stalls a poll sent before its time
        rig.bootloader->set_poll_timeout(c.poll_ms);
        rig.bootloader->set_busy_polls(3);
        ASSERT_TRUE(rig.run_image(pattern_image(10)).is<FlashStatus::Success>());
        EXPECT_EQ(rig.bootloader->early_requests(), 0);
        Clock::time_point sent;
        const auto polls = erase_polls(*rig.bootloader, &sent);
        ASSERT_EQ(polls.size(), 4u);  // three busy replies, then idle
        EXPECT_EQ(polls[0], sent);
        for (std::size_t i = 1; i < polls.size(); ++i) EXPECT_EQ(polls[i] - polls[i - 1], c.interval);
    }
}

TEST(DfuWait, AHugePollTimeoutIsCutAtTheTwentySecondLimit) {
    FlashRig rig;
    rig.bootloader->set_poll_timeout(0xFFFFFF);  // about 4.7 hours
    rig.bootloader->inject(Fault::NeverIdle, sim::set_address_command());
    const auto start = rig.clock.now();
    const FlashStatus end = rig.run_image(pattern_image(100));
    ASSERT_NE(end.error_message(), nullptr);
    EXPECT_EQ(*end.error_message(), "Download failed: Timeout waiting for state DfuDnloadIdle");
    // 2 s before the search, then the wait: one poll at once, one just past 20 s.
    EXPECT_LT(rig.clock.now() - start, 2s + 20s + 10ms);
    EXPECT_GE(rig.clock.now() - start, 2s + 20s);
    EXPECT_TRUE(rig.usb.balanced());
}

TEST(DfuWait, ZeroPollTimeoutNeverIdleGivesUpAfterTwentySeconds) {
    FlashRig rig;
    rig.bootloader->inject(Fault::NeverIdle, sim::set_address_command());
    const FlashStatus end = rig.run_image(pattern_image(100));
    ASSERT_NE(end.error_message(), nullptr);
    EXPECT_EQ(*end.error_message(), "Download failed: Timeout waiting for state DfuDnloadIdle");
    // Polled every 10 ms for 20 s.
    const auto requests = rig.bootloader->requests();
    const auto polls = std::count(requests.begin(), requests.end(), kGetStatus);
    EXPECT_GT(polls, 2000);
    EXPECT_LT(polls, 2010);
}

TEST(DfuWait, TheDevicesOwnErrorEndsTheWaitAtOnceAndTheDeviceIsClearedOnTheWay) {
    struct Case {
        const char* name;
        sim::RequestMatch when;
        std::uint8_t status;
        std::string error;
    };
    const Case cases[] = {
        {"erase", sim::erase_command(0x08002400), sim::kDfuErrAddress,
         "Failed to erase page at 0x08002400: the device reported errADDRESS (status 8)"},
        {"set address", sim::set_address_command(), sim::kDfuErrAddress,
         "Download failed: the device reported errADDRESS (status 8)"},
        {"block", sim::dnload_block(3), sim::kDfuErrWrite, "Download failed: the device reported errWRITE (status 3)"},
        {"last status name", sim::dnload_block(2), sim::kDfuErrStalledPkt,
         "Download failed: the device reported errSTALLEDPKT (status 15)"},
        {"outside the table", sim::dnload_block(4), 0x42,
         "Download failed: the device reported an unknown error (status 66)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlashRig rig;
        rig.bootloader->set_poll_timeout(50);
        rig.bootloader->inject(Fault::ErrorState, c.when, 1, c.status);
        const auto start = rig.clock.now();
        const FlashStatus end = rig.run_image(pattern_image(3000));
        ASSERT_NE(end.error_message(), nullptr);
        EXPECT_EQ(*end.error_message(), c.error);
        // No 20 s wait for a state that can no longer come.
        EXPECT_LT(rig.clock.now() - start, 3s);
        const auto requests = rig.bootloader->requests();
        const auto failed = std::find_if(requests.begin(), requests.end(), c.when);
        ASSERT_NE(failed, requests.end());
        // The status after the request reports DfuError; CLRSTATUS follows it at once.
        ASSERT_GT(requests.end() - failed, 2);
        EXPECT_EQ(*(failed + 1), kGetStatus);
        EXPECT_EQ(*(failed + 2), kClrStatus);
        EXPECT_EQ(rig.bootloader->state(), DfuState::DfuIdle);
        EXPECT_TRUE(rig.usb.balanced());
    }
}

// Matches the n-th status request (from 1) after the last request that
// matched `first`.
sim::RequestMatch nth_status_after(sim::RequestMatch first, int n) {
    auto seen = std::make_shared<int>(-1);
    return [seen, first = std::move(first), n](const UsbControlRequest& r) {
        if (first(r)) *seen = 0;
        return *seen >= 0 && sim::get_status_request()(r) && ++*seen == n;
    };
}

sim::RequestMatch status_after_leave(int n) { return nth_status_after(sim::leave_request(), n); }

// A status reply of fewer than six bytes tells nothing of the device's state
// (read as zeros it would be status OK in appIDLE): it fails the request,
// and the wait ends on it at once, as on a failed transfer.
TEST(DfuWait, AShortStatusReplyIsAFailedRequest) {
    struct Case {
        const char* name;
        sim::RequestMatch when;
        int times;
        std::uint8_t length;
        std::string error;
    };
    const Case cases[] = {
        {"every reply 5 bytes", sim::get_status_request(), -1, 5,
         "Failed to erase page at 0x08002000: the device sent a status reply of 5 bytes instead of 6"},
        {"one byte after a block", nth_status_after(sim::dnload_block(3), 1), 1, 1,
         "Download failed: the device sent a status reply of 1 byte instead of 6"},
        {"nothing after the set address", nth_status_after(sim::set_address_command(), 1), 1, 0,
         "Download failed: the device sent a status reply of 0 bytes instead of 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlashRig rig;
        rig.bootloader->inject(Fault::ShortReply, c.when, c.times, c.length);
        const auto start = rig.clock.now();
        const FlashStatus end = rig.run_image(pattern_image(5000));
        EXPECT_EQ(text_of_status(end), c.error);
        EXPECT_LT(rig.clock.now() - start, 3s);  // no wait for a state read from zeros
        EXPECT_TRUE(rig.usb.balanced());
    }
}

// The run ends in Success only once the bus has been listed without the
// bootloader at its port for 2 s in a row; one still listed for 5 s, or
// back on the bus when the watch ends, ends it in Error.
TEST(DfuLeave, OutcomesAfterTheLeaveRequestOnAStrictDevice) {
    using Leave = SimDfuseBootloader::Leave;
    constexpr std::uint8_t kNoDetach = sim::kDfuAttrCanDownload | sim::kDfuAttrCanUpload;
    constexpr std::uint8_t kTolerant = kNoDetach | sim::kDfuAttrManifestationTolerant;
    constexpr int kSettled = 11;     // at once, then every 200 ms until gone for 2 s
    constexpr int kEveryPass = 26;   // at once, then every 200 ms up to 5 s
    constexpr int kWholeWatch = 51;  // up to 10 s
    const std::string stayed = "Download failed: the device stayed in its bootloader";
    const std::string came_back =
        "Download failed: the device left its bootloader and came back to it; the new firmware did not start";
    // The image is on the device byte for byte: never "Download failed".
    const std::string unseen = "the image was written, but the program could not see whether the device restarted: ";
    struct Case {
        std::string name;
        std::function<void(FlashRig&)> arrange;
        std::string error;  // empty: Success
        int resets;
        bool left;       // gone from the bus at the end
        int passes;      // successful listings of the bus after the leave
        int failed = 0;  // listings after the leave that could not be had
    };
    std::vector<Case> cases = {
        {"detaches by itself", [](FlashRig&) {}, "", 0, true, kSettled},
        {"resets on the leave request", [](FlashRig& r) { r.bootloader->set_leave(Leave::VanishOnRequest); }, "", 0,
         true, kSettled},
        {"resets as manifestation starts", [](FlashRig& r) { r.bootloader->set_leave(Leave::VanishOnStatus); }, "", 0,
         true, kSettled},
        {"manifestation tolerant: back in DfuIdle, leaves on the reset",
         [](FlashRig& r) { r.bootloader->set_attributes(kTolerant); }, "", 1, true, kSettled},
        {"manifestation tolerant: stays after the reset",
         [](FlashRig& r) {
             r.bootloader->set_attributes(kTolerant);
             r.bootloader->stay_on_reset(true);
         },
         stayed, 1, false, kEveryPass},
        // Back before the first listing: no listing ever saw it gone.
        {"manifestation tolerant: comes back as the bootloader under a new address at once",
         [](FlashRig& r) {
             r.bootloader->set_attributes(kTolerant);
             r.bootloader->on_leave([&r] { r.usb.plug(r.bootloader); });
         },
         stayed, 1, false, kEveryPass},
        {"detaches by itself and comes back as the bootloader at once",
         [](FlashRig& r) { r.bootloader->on_leave([&r] { r.usb.plug(r.bootloader); }); }, stayed, 0, false, kEveryPass},
        {"leaves; another bootloader of the product at another port stays",
         [](FlashRig& r) {
             r.bootloader->set_attributes(kTolerant);
             r.usb.plug(std::make_shared<SimDfuseBootloader>(kPedalsBootloader));
         },
         "", 1, true, kSettled},
        {"leaves, but with its port unknown another bootloader of the product may be it",
         [](FlashRig& r) {
             r.bootloader->fail_port_numbers(kUsbErrorIo);
             r.usb.plug(std::make_shared<SimDfuseBootloader>(kPedalsBootloader));
         },
         stayed, 0, true, kEveryPass},
        {"leaves after two listings",
         [](FlashRig& r) {
             r.bootloader->stay_on_reset(true);
             r.bootloader->set_attributes(kTolerant);
             r.usb.on_device_list([&r](int call) {
                 if (call == 5) r.bootloader->leave();  // after the search's, the open's and two passes
             });
         },
         "", 1, true, 2 + kSettled},
        {"comes back after 300 ms, then leaves for good: the 2 s start over",
         [](FlashRig& r) {
             r.bootloader->come_back_after(300ms);
             r.usb.on_device_list([&r](int call) {
                 if (call != 7) return;  // the fifth pass, at 0.8 s: seen at 0.4 and 0.6 s
                 r.bootloader->come_back_after(std::nullopt);
                 r.bootloader->leave();
             });
         },
         "", 0, true, 4 + kSettled},
        {"two listings fail while it settles",
         [](FlashRig& r) {
             r.usb.on_device_list([&r](int call) {
                 if (call == 6) r.usb.fail_device_list(kUsbErrorIo);  // the fourth and fifth passes
                 if (call == 8) r.usb.fail_device_list(0);
             });
         },
         "", 0, true, kSettled - 2, 2},
        {"no listing after the leave can be had", [](FlashRig& r) { r.usb.fail_device_list(kUsbErrorNoMem, 2); },
         unseen + "cannot list USB devices: Insufficient memory", 0, true, 0, kEveryPass},
        {"gone at the first listing, then no listing can be had",
         [](FlashRig& r) {
             r.usb.on_device_list([&r](int call) {
                 if (call == 4) r.usb.fail_device_list(kUsbErrorIo);
             });
         },
         unseen + "cannot list USB devices: Input/Output Error", 0, true, 1, kWholeWatch - 1},
        {"waits for a reset, stalling", [](FlashRig& r) { r.bootloader->set_attributes(kNoDetach); }, "", 1, true,
         kSettled},
        {"waits for a reset, answering", [](FlashRig& r) { r.bootloader->set_leave(Leave::AnswerWaitReset); }, "", 1,
         true, kSettled},
        {"a status request times out while manifesting",
         [](FlashRig& r) {
             r.bootloader->set_attributes(kNoDetach);
             r.bootloader->inject(Fault::Timeout, status_after_leave(2));
         },
         "", 1, true, kSettled},
        {"still manifesting after the limit", [](FlashRig& r) { r.bootloader->set_leave(Leave::NeverFinish); }, "", 1,
         true, kSettled},
        {"the reset says it is gone, but the bus still lists it",
         [](FlashRig& r) {
             r.bootloader->set_attributes(kNoDetach);
             r.bootloader->fail_reset(kUsbErrorNoDevice);
         },
         stayed, 0, false, kEveryPass},
        {"the reset fails",
         [](FlashRig& r) {
             r.bootloader->set_attributes(kNoDetach);
             r.bootloader->fail_reset(kUsbErrorIo);
         },
         stayed + " (USB reset failed: Input/Output Error)", 0, false, kEveryPass},
        {"the reset brings back the bootloader",
         [](FlashRig& r) { r.bootloader->inject(Fault::Timeout, status_after_leave(1)); }, stayed, 1, false,
         kEveryPass},
        // Reset after its answer, the device comes back as the bootloader;
        // the answer is the run's text.
        {"manifestation fails", [](FlashRig& r) { r.bootloader->set_leave(Leave::ReportError); },
         "Download failed: the device reported errFIRMWARE (status 10)", 1, false, 0},
    };
    // New firmware that does not start: the bootloader enumerates again at
    // its port, 100 ms to 1 s after it left by itself or on the reset.
    for (const Clock::duration back : {Clock::duration{100ms}, Clock::duration{300ms}, Clock::duration{1s}}) {
        const std::string after = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(back).count());
        cases.push_back({"detaches by itself, back after " + after + " ms",
                         [back](FlashRig& r) { r.bootloader->come_back_after(back); }, came_back, 0, false,
                         kWholeWatch});
        cases.push_back({"leaves on the reset, back after " + after + " ms",
                         [back](FlashRig& r) {
                             r.bootloader->set_attributes(kNoDetach);
                             r.bootloader->come_back_after(back);
                         },
                         came_back, 1, false, kWholeWatch});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlashRig rig;
        rig.bootloader->set_strict(true);
        rig.bootloader->set_poll_timeout(30);
        c.arrange(rig);
        const Bytes image = pattern_image(2048);
        const FlashStatus end = rig.run_image(image);
        if (c.error.empty()) {
            EXPECT_TRUE(end.is<FlashStatus::Success>()) << text_of_status(end);
        } else {
            EXPECT_EQ(end, FlashStatus(FlashStatus::Error{c.error})) << text_of_status(end);  // Retry and Close
        }
        EXPECT_EQ(rig.bootloader->resets(), c.resets);
        EXPECT_EQ(!rig.bootloader->plugged(), c.left);
        // The search's listing and the open's, then the passes 200 ms apart.
        const auto lists = rig.usb.list_times();
        ASSERT_EQ(lists.size(), 2u + static_cast<std::size_t>(c.passes));
        EXPECT_EQ(rig.usb.list_calls(), 2 + c.passes + c.failed);
        if (c.passes > 1) {
            EXPECT_EQ(lists.back() - lists[2], (c.passes + c.failed - 1) * 200ms);
        }
        EXPECT_EQ(rig.bootloader->read_flash(0x08002000, image.size()), image);
        EXPECT_EQ(rig.bootloader->early_requests(), 0);
        EXPECT_TRUE(rig.usb.balanced());
    }
}

TEST(DfuLeave, ADeviceThatFailedManifestationIsLeftClean) {
    FlashRig rig;
    rig.bootloader->set_leave(SimDfuseBootloader::Leave::ReportError);
    EXPECT_FALSE(rig.run_image(pattern_image(100)).is<FlashStatus::Success>());
    EXPECT_EQ(rig.bootloader->state(), DfuState::DfuIdle);
}

// Strict devices from here on: the host never asks a busy device before its
// poll time is over, and the recovery leaves it where the next run can start.

TEST(DfuRecovery, TheFirstEraseOfARunTakesTheDeviceWhereverAnEarlierRunLeftIt) {
    struct Case {
        DfuState state;
        std::uint8_t status;
        Clock::duration busy_for;
        int early;  // requests that came while the device was busy
    };
    const Case cases[] = {
        {DfuState::DfuError, sim::kDfuErrStalledPkt, 0s, 0},
        {DfuState::DfuDnloadBusy, sim::kDfuStatusOk, 0s, 0},
        // Busy past the run's 2 s pause: nothing but a stall tells the run.
        {DfuState::DfuDnloadBusy, sim::kDfuStatusOk, 3s, 1},
        {DfuState::DfuDnloadSync, sim::kDfuStatusOk, 0s, 0},
        {DfuState::DfuDnloadIdle, sim::kDfuStatusOk, 0s, 0},
        {DfuState::DfuUploadIdle, sim::kDfuStatusOk, 0s, 0},
        {DfuState::DfuManifestSync, sim::kDfuStatusOk, 0s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << dfu_state_name(c.state) << " busy " << c.busy_for.count());
        FlashRig rig;
        rig.bootloader->set_strict(true);
        rig.bootloader->set_poll_timeout(200);
        rig.bootloader->put_in_state(c.state, c.status, c.busy_for);
        const Bytes image = pattern_image(3000);
        const FlashStatus end = rig.run_image(image);
        EXPECT_TRUE(end.is<FlashStatus::Success>()) << (end.error_message() ? *end.error_message() : "");
        EXPECT_EQ(rig.bootloader->read_flash(0x08002000, image.size()), image);
        EXPECT_EQ(rig.bootloader->erased_pages(), (std::vector<std::uint32_t>{0x08002000, 0x08002400, 0x08002800}));
        EXPECT_EQ(rig.bootloader->refused_writes(), 0);
        EXPECT_EQ(rig.bootloader->early_requests(), c.early);
        // The run opens with its erase, as a good run does.
        EXPECT_EQ(rig.bootloader->requests().front(), dnload(0, le_command(0x41, 0x08002000)));
        EXPECT_TRUE(rig.usb.balanced());
    }
}

TEST(DfuRecovery, ADeviceFoundWaitingForAResetIsResetFoundAgainAndFlashed) {
    // An earlier leave that no reset followed: in DfuManifestWaitReset the
    // device takes no request, so the first erase and the recovery fail, and
    // only a reset brings the bootloader back.
    struct Case {
        const char* name;
        SimDfuseBootloader::Leave leave;
        int resets;  // the one before the erase, and any the leave needs
    };
    for (const Case c : {Case{"stalls every request", SimDfuseBootloader::Leave::ByAttributes, 1},
                         Case{"answers its status requests", SimDfuseBootloader::Leave::AnswerWaitReset, 2}}) {
        SCOPED_TRACE(c.name);
        FlashRig rig;
        rig.bootloader->set_strict(true);
        rig.bootloader->set_leave(c.leave);
        rig.bootloader->put_in_state(DfuState::DfuManifestWaitReset);
        const Bytes image = pattern_image(3000);
        const FlashStatus end = rig.run_image(image);
        EXPECT_TRUE(end.is<FlashStatus::Success>()) << text_of_status(end);
        EXPECT_EQ(rig.bootloader->resets(), c.resets);
        EXPECT_EQ(rig.bootloader->opens(), 2);
        EXPECT_EQ(rig.bootloader->read_flash(0x08002000, image.size()), image);
        EXPECT_EQ(rig.bootloader->erased_pages(), (std::vector<std::uint32_t>{0x08002000, 0x08002400, 0x08002800}));
        // The search, the open, the search after the reset, the open, and
        // eleven listings over 2 s to see it gone.
        EXPECT_EQ(rig.usb.list_times().size(), 15u);
        // Opened anew, the device gets the good run's erase.
        const auto requests = rig.bootloader->requests();
        const UsbControlRequest first_erase = dnload(0, le_command(0x41, 0x08002000));
        EXPECT_EQ(requests.front(), first_erase);
        const auto again = std::find(requests.begin() + 1, requests.end(), first_erase);
        ASSERT_GT(requests.end() - again, 3);
        EXPECT_EQ(std::vector<UsbControlRequest>(again, again + 4),
                  (std::vector<UsbControlRequest>{first_erase, kGetStatus, kAbort, kGetStatus}));
        EXPECT_TRUE(rig.usb.balanced());
    }
}

TEST(DfuRecovery, ADeviceWhoseResetStartsTheFirmwareItHoldsEndsInErrorWithCloseOnly) {
    // An earlier run wrote the whole image and sent the leave request, but
    // its reset failed: the device waits in DfuManifestWaitReset. The next
    // run's reset starts that firmware, and no bootloader comes back.
    FlashRig rig;
    rig.bootloader->set_strict(true);
    rig.bootloader->set_attributes(sim::kDfuAttrCanDownload);
    rig.bootloader->fail_reset(kUsbErrorIo);
    const Bytes image = pattern_image(3000);
    const auto path = rig.write_image(image);
    ASSERT_EQ(text_of_status(rig.run(path)),
              "Download failed: the device stayed in its bootloader (USB reset failed: Input/Output Error)");
    ASSERT_EQ(rig.bootloader->state(), DfuState::DfuManifestWaitReset);
    const auto writes = rig.bootloader->flash_writes();

    rig.bootloader->fail_reset(0);
    const auto start = rig.clock.now();
    const FlashStatus end = rig.run(path);
    EXPECT_EQ(end, FlashStatus(FlashStatus::Error{"the device left its bootloader after a reset and started the "
                                                  "firmware it holds; its card shows the version it runs",
                                                  FlashStatus::Error::Offer::CloseOnly}));
    EXPECT_EQ(rig.bootloader->resets(), 1);
    EXPECT_FALSE(rig.bootloader->plugged());
    EXPECT_EQ(rig.bootloader->read_flash(0x08002000, image.size()), image);
    EXPECT_EQ(rig.bootloader->flash_writes(), writes);  // nothing written by this run
    // The 2 s pause, the recovery's status requests, then the 10 s search.
    EXPECT_GE(rig.clock.now() - start, 2s + 10s);
    EXPECT_LT(rig.clock.now() - start, 2s + 11s);
    EXPECT_TRUE(rig.usb.balanced());
}

// The bus cannot be listed after the reset that frees a device found
// waiting for one: the bootloader may still be there (here it is), so the
// run ends in the listing's error with Retry, not in the text of a device
// that left.
TEST(DfuRecovery, ABusThatCannotBeListedAfterTheResetIsNoDeviceThatLeft) {
    struct Case {
        const char* name;
        std::function<void(FlashRig&)> fail;  // from the recovery's search on
        std::string error;
    };
    const Case cases[] = {
        {"no device list", [](FlashRig& r) { r.usb.fail_device_list(kUsbErrorNoMem, 2); },
         "Download failed: cannot list USB devices: Insufficient memory"},
        {"no USB context", [](FlashRig& r) { r.usb.fail_init(kUsbErrorIo, 2); },
         "Download failed: cannot list USB devices: Input/Output Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlashRig rig;
        rig.bootloader->set_strict(true);
        rig.bootloader->put_in_state(DfuState::DfuManifestWaitReset);
        c.fail(rig);
        const auto start = rig.clock.now();
        const FlashStatus end = rig.run_image(pattern_image(3000));
        EXPECT_EQ(text_of_status(end), c.error);
        EXPECT_EQ(end, FlashStatus(FlashStatus::Error{c.error}));  // Retry and Close
        EXPECT_EQ(rig.bootloader->resets(), 1);
        EXPECT_TRUE(rig.bootloader->plugged());
        EXPECT_TRUE(rig.bootloader->flash_writes().empty());
        // The 2 s pause, the recovery's status requests, then the 10 s search.
        EXPECT_GE(rig.clock.now() - start, 2s + 10s);
        EXPECT_LT(rig.clock.now() - start, 2s + 11s);
        EXPECT_TRUE(rig.usb.balanced());
    }
}

TEST(DfuRecovery, ABusyDeviceIsAbortedOnlyOnceItsPollTimeIsOver) {
    // Block 3 keeps the device busy for three polls of 100 ms, and the second
    // status request after it times out: the run fails while the device is
    // still busy.
    FlashRig rig;
    rig.bootloader->set_strict(true);
    rig.bootloader->set_poll_timeout(100);
    rig.bootloader->set_busy_polls(3);
    rig.bootloader->inject(Fault::Timeout, nth_status_after(sim::dnload_block(3), 2), 1);
    const FlashStatus end = rig.run_image(pattern_image(5000));
    ASSERT_NE(end.error_message(), nullptr);
    EXPECT_EQ(*end.error_message(), "Download failed: Operation timed out");
    EXPECT_EQ(rig.bootloader->state(), DfuState::DfuIdle);
    EXPECT_EQ(rig.bootloader->early_requests(), 0);
    // The recovery's status found it busy; ABORT came a poll time later.
    const auto requests = rig.bootloader->timed_requests();
    const auto abort = std::find_if(requests.rbegin(), requests.rend(),
                                    [](const sim::TimedRequest& t) { return t.request == kAbort; });
    ASSERT_NE(abort, requests.rend());
    ASSERT_EQ((abort + 1)->request, kGetStatus);
    EXPECT_GE(abort->at - (abort + 1)->at, 100ms);
    EXPECT_TRUE(rig.usb.balanced());
}

TEST(DfuRecovery, ARetryAfterADeviceThatStayedBusyStartsCleanAtItsFirstErase) {
    // The device never finishes block 3 and asks for 100 ms between polls:
    // the wait gives up at its limit while the device is still busy, so the
    // recovery's first status may come before that poll time is over (the
    // run cannot know); the stall is cleared and the device ends in DfuIdle.
    FlashRig rig;
    rig.bootloader->set_strict(true);
    rig.bootloader->set_poll_timeout(100);
    rig.bootloader->inject(Fault::NeverIdle, sim::dnload_block(3), 1);
    const Bytes image = pattern_image(6000);
    const auto path = rig.write_image(image);
    EXPECT_EQ(text_of_status(rig.run(path)), "Download failed: Timeout waiting for state DfuDnloadIdle");
    EXPECT_EQ(rig.bootloader->state(), DfuState::DfuIdle);

    rig.bootloader->clear_requests();
    const int early = rig.bootloader->early_requests();
    EXPECT_TRUE(rig.run(path).is<FlashStatus::Success>());
    EXPECT_EQ(rig.bootloader->read_flash(0x08002000, image.size()), image);
    // The retry's first erase was taken as it came: the good run's opening.
    const auto requests = rig.bootloader->requests();
    ASSERT_GE(requests.size(), 4u);
    EXPECT_EQ(
        std::vector<UsbControlRequest>(requests.begin(), requests.begin() + 4),
        (std::vector<UsbControlRequest>{dnload(0, le_command(0x41, 0x08002000)), kGetStatus, kAbort, kGetStatus}));
    EXPECT_EQ(rig.bootloader->early_requests(), early);
    EXPECT_TRUE(rig.usb.balanced());
}

// The strict simulated device, as the tests above rely on it: a request
// before the poll time of a busy reply is over stalls and leaves DfuError.
TEST(StrictSimulatedDevice, StallsARequestSentWhileBusy) {
    FlashRig rig;
    rig.bootloader->set_strict(true);
    rig.bootloader->set_poll_timeout(100);
    rig.bootloader->set_busy_polls(1);
    UsbContext* context = nullptr;
    ASSERT_EQ(rig.usb.init(&context), 0);
    UsbDevice** list = nullptr;
    ASSERT_EQ(rig.usb.get_device_list(context, &list), 1);
    UsbDeviceHandle* handle = nullptr;
    ASSERT_EQ(rig.usb.open(list[0], &handle), 0);
    const OpenBootloader dfu{rig.usb, handle, 0, rig.clock};
    const Bytes erase = le_command(0x41, 0x08002000);
    ASSERT_EQ(dfu_dnload(dfu, 0, erase), 5);
    ASSERT_EQ(dfu_get_status(dfu)->state, static_cast<std::uint8_t>(DfuState::DfuDnloadBusy));
    rig.clock.advance(99ms);
    EXPECT_EQ(dfu_abort(dfu), kUsbErrorPipe);
    EXPECT_EQ(rig.bootloader->state(), DfuState::DfuError);
    EXPECT_EQ(rig.bootloader->status(), sim::kDfuErrStalledPkt);
    EXPECT_EQ(rig.bootloader->early_requests(), 1);
    EXPECT_TRUE(rig.bootloader->erased_pages().empty());

    // On time, the same steps go through.
    ASSERT_EQ(dfu_clear_status(dfu), 0);
    ASSERT_EQ(dfu_dnload(dfu, 0, erase), 5);
    ASSERT_EQ(dfu_get_status(dfu)->state, static_cast<std::uint8_t>(DfuState::DfuDnloadBusy));
    rig.clock.advance(100ms);
    EXPECT_EQ(dfu_get_status(dfu)->state, static_cast<std::uint8_t>(DfuState::DfuDnloadIdle));
    EXPECT_EQ(rig.bootloader->erased_pages(), std::vector<std::uint32_t>{0x08002000});
    EXPECT_EQ(rig.bootloader->early_requests(), 1);
    rig.usb.close(handle);
    rig.usb.free_device_list(list, true);
    rig.usb.exit(context);
}

TEST(DfuDownload, RefusesAnImageBeyondTheLastBlockNumberBeforeAnyRequest) {
    FlashRig rig;
    UsbContext* context = nullptr;
    ASSERT_EQ(rig.usb.init(&context), 0);
    UsbDevice** list = nullptr;
    ASSERT_EQ(rig.usb.get_device_list(context, &list), 1);
    UsbDeviceHandle* handle = nullptr;
    ASSERT_EQ(rig.usb.open(list[0], &handle), 0);
    const Bytes image(kMaxImageSize + 1, 0);
    const OpenBootloader dfu{rig.usb, handle, 0, rig.clock};
    const auto done = dfuse_download(dfu, image);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "the image is larger than 67106816 bytes");
    EXPECT_TRUE(rig.bootloader->requests().empty());
    rig.usb.close(handle);
    rig.usb.free_device_list(list, true);
    rig.usb.exit(context);
    EXPECT_TRUE(rig.usb.balanced());
}

TEST(UsbErrorText, LibusbTextsAndOtherError) {
    EXPECT_EQ(usb_error_text(kUsbErrorNoDevice), "No such device (it may have been disconnected)");
    EXPECT_EQ(usb_error_text(kUsbErrorPipe), "Pipe error");
    EXPECT_EQ(usb_error_text(kUsbErrorAccess), "Access denied (insufficient permissions)");
    EXPECT_EQ(usb_error_text(kUsbErrorOther), "Other error");
    EXPECT_EQ(usb_error_text(-42), "Other error");
    EXPECT_EQ(usb_error_text(7), "Other error");
}

// The real backend on this machine: a context either comes with a device
// list that is given back, or fails with one of libusb's codes.
TEST(LibusbBackend, ContextAndListRoundTrip) {
    UsbBackend& usb = libusb_backend();
    UsbContext* context = nullptr;
    const int rc = usb.init(&context);
    if (rc < 0) {
        EXPECT_NE(usb_error_text(rc), "");
        GTEST_SKIP() << "no USB here: " << usb_error_text(rc);
    }
    UsbDevice** list = nullptr;
    const auto n = usb.get_device_list(context, &list);
    if (n >= 0) {
        for (std::ptrdiff_t i = 0; i < n; ++i) {
            UsbDeviceDescriptor d;
            EXPECT_EQ(usb.get_device_descriptor(list[i], &d), kUsbSuccess);
            std::array<std::uint8_t, kMaxUsbPortDepth> ports{};
            EXPECT_GE(usb.get_port_numbers(list[i], ports.data(), static_cast<int>(ports.size())), 0);
        }
        usb.free_device_list(list, true);
    }
    usb.exit(context);
}

}  // namespace
}  // namespace trelmar
