#pragma once
#include <cstdint>

namespace trelmar {

// A kind of device, one byte as the flashing thread passes it to the device
// worker. The profile store only ever sees Pedals to WheelHub.
enum class DeviceKind : std::uint8_t {
    Pedals = 0,
    Handbrake = 1,
    ButtonBox = 2,
    WheelHub = 3,
    Other = 4,
};

}  // namespace trelmar
