/*
 * Empties a command receiver into a vector and stops at the first receive that yields anything but
 * a command.
 */
#include "support/drain.hpp"

#include <variant>

namespace trelmar::test {

std::vector<DeviceCommand> drain(CommandReceiver& receiver) {
    std::vector<DeviceCommand> out;
    for (;;) {
        Received r = receiver.try_receive();
        auto* c = std::get_if<DeviceCommand>(&r);
        if (c == nullptr) return out;
        out.push_back(std::move(*c));
    }
}

}  // namespace trelmar::test
