#pragma once
// The real HID backend: hidapi's hidraw library, shared by the device worker
// and the firmware scanner.
#include <optional>
#include <string>

#include "common/expected.hpp"
#include "usb/hid_backend.hpp"

namespace trelmar {

// The process's hidapi backend. hid_init runs once for the whole process, on
// the first call; every later call gives the same backend, or the same
// failure text ("Failed to initialize hidapi") when hid_init failed. hidapi
// is never shut down: background threads may use it until the process ends.
Expected<HidBackend*> process_hid_backend();

// A wide text from hidapi as UTF-8; nothing when it is absent or holds a
// value that is not a Unicode scalar value.
std::optional<std::string> wide_to_utf8(const wchar_t* text);

}  // namespace trelmar
