#pragma once
#include <cstdint>

namespace trelmar {

// The page of the central panel; the sidebar switches it. No wheel-hub page.
enum class Page : std::uint8_t { Home = 0, Pedals = 1, Handbrake = 2, ButtonBox = 3, Settings = 4 };

}  // namespace trelmar
