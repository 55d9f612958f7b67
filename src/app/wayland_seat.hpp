#pragma once
// Whether a Wayland display's seat has a pointer, asked of the compositor
// through the libwayland-client the Wayland GLFW library has loaded; the
// program links no Wayland library.
#include <optional>

namespace trelmar {

// For the seat GLFW takes, the display's first: whether it has a pointer;
// nothing when libwayland-client is not loaded or the display tells no seat.
// On the calling thread, GLFW's events are left queued for GLFW.
std::optional<bool> wayland_seat_has_pointer(void* display);

}  // namespace trelmar
