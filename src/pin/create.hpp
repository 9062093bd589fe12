#pragma once

// Making a pin window: the pre-created hidden window a capture warms up, the pin's image
// file and record, and handing the image to a window, warm or newly built. The window
// stays hidden until its page has the image (or the show retry comes, reveal.hpp).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "pin/manager.hpp"
#include "platform/screen_grab.hpp"
#include "shell/context.hpp"

namespace shell {
class App;
class Window;
}  // namespace shell

namespace pin {

inline constexpr const char* kPinTitle = "Quillora Pin";
inline constexpr double kWarmWidth = 240;
inline constexpr double kWarmHeight = 160;
inline constexpr std::chrono::seconds kReleaseFailsafe{4};

// Where the image's top-left pixel goes on screen, physical pixels.
struct Placement {
    double scale = 1;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct CreatedPin {
    std::string label;
    std::string path;
    double scale = 1;
    std::int32_t x = 0;
    std::int32_t y = 0;
    double pad = 12;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Rgba background;
    std::int32_t pad_px = 12;
    bool from_warm = false;
};

// 12 physical pixels per logical one at scale max(scale, 1), rounded half away from zero.
std::int32_t pad_px_for(double scale);
// The window's outer position and size for an image placed at (x, y), physical pixels.
struct PinGeometry {
    std::int64_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PinGeometry&) const = default;
};
PinGeometry pin_geometry(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                         std::int32_t pad_px);

shell::WindowOptions pin_window_options(const std::string& label, bool warm,
                                        std::optional<PinGeometry> geometry);
// What every new pin window gets after it is built; `image_path` none for the warm one.
void after_pin_build(shell::App& app, const std::string& label,
                     std::optional<std::string> image_path);
// Puts the window there through the shell; the shell's error text when it refuses.
base::Result<void> place_pin_window(shell::App& app, shell::Window& window,
                                    const PinGeometry& geometry);

// Body of "quillora-pin-prewarm": one hidden pin window per capture, while it runs.
void prewarm_pin_window(shell::App& app);
// Writes "<label>.png" into the private image folder; its full path.
base::Result<std::string> write_pin_png(shell::App& app, const std::string& label,
                                        const platform::RgbaImage& image);
// Takes the warm window when its page is ready within 100 ms, else a fresh label; writes
// the image and registers the record. Blocks up to 100 ms: never on the main thread.
base::Result<CreatedPin> create_pin(shell::App& app, const platform::RgbaImage& image,
                                    Placement placement, Rgba background, std::uint64_t generation);
// Hands the image to the warm window or builds one; the window stays hidden.
base::Result<std::string> present_pin_window(shell::App& app, const CreatedPin& pin);
// Ends capture g 4 s from now unless the returned flag is cleared first.
std::shared_ptr<std::atomic<bool>> arm_pin_release_failsafe(shell::App& app,
                                                            std::uint64_t generation);

// A pin of the crop over the region for capture g: created, presented and shown by the
// show retry; false when a request of this capture already handed its pin over.
base::Result<void> pin_capture_crop(shell::App& app, std::uint64_t generation,
                                    const platform::RgbaImage& image, Placement placement);

}  // namespace pin
