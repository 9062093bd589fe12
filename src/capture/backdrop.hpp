#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "shell/shell.hpp"

namespace capture {

// The frozen screen painted natively beneath the selection page: the page reads no frame
// to show it, and it is on screen as soon as the overlay is.

// The picture of an RGBA frame (rows top to bottom, no padding) in the desktop's order.
std::shared_ptr<const shell::Backdrop> backdrop_of(std::span<const std::uint8_t> rgba,
                                                   std::uint32_t width, std::uint32_t height);

// Main thread. Puts the picture beneath the overlay page while capture g is current, then
// tells the page it need not show the frame itself ("capture-frame-shown": the generation and
// the frame's size in physical pixels); false when the overlay cannot show it.
bool show_capture_backdrop(shell::App& app, std::uint64_t generation,
                           std::shared_ptr<const shell::Backdrop> picture, bool announce);

// Takes the picture away (any thread); false when the overlay has no backdrop to show.
bool clear_capture_backdrop(shell::App& app);

}  // namespace capture
