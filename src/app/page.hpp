#pragma once
#include <cstddef>
#include <cstdint>

namespace trelmar {

// The page of the central panel; the sidebar switches it. No wheel-hub page.
// Adding a page: see the head of app/central_page.hpp.
enum class Page : std::uint8_t { Home = 0, Pedals = 1, Handbrake = 2, ButtonBox = 3, Settings = 4 };

// How many values Page has: one past the last.
inline constexpr std::size_t kPageCount = static_cast<std::size_t>(Page::Settings) + 1;

}  // namespace trelmar
