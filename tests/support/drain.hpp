#pragma once
// Reads what was sent on a command channel, as the device worker would.
#include <vector>

#include "usb/command_channel.hpp"

namespace trelmar::test {

// Every command queued so far, in order; leaves the queue empty.
std::vector<DeviceCommand> drain(CommandReceiver& receiver);

}  // namespace trelmar::test
