/*
 * Serves rectangles cut from one RGBA buffer that is filled at construction. A grab runs the
 * test's hook, records the request, and then either refuses it or copies it out row by row. The
 * mutex is held from the recording to the end of the copy, while the popup counter is atomic and
 * needs no lock.
 */
#pragma once

// A screen that holds one fixed picture, for unit tests of the capture course.

#include <array>
#include <atomic>
#include <functional>
#include <mutex>

#include "platform/screen_grab.hpp"

namespace platform::fake {

class FakeScreenGrab final : public ScreenGrab {
  public:
    // A screen of width × height filled with one colour.
    FakeScreenGrab(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 3> rgb)
        : width_(width), height_(height) {
        screen_.resize(std::size_t(width) * height * 4);
        for (std::size_t i = 0; i < screen_.size(); i += 4) {
            screen_[i] = rgb[0];
            screen_[i + 1] = rgb[1];
            screen_[i + 2] = rgb[2];
            screen_[i + 3] = 255;
        }
    }

    tl::expected<RgbaImage, std::string> grab(PixelRect rect) override {
        // Runs before the lock is taken, so a hook that waits for another thread's grab does not
        // deadlock on the mutex.
        if (on_grab) on_grab();
        std::lock_guard lock(mutex_);
        grabs.push_back(rect);
        // The sums are made in 64 bits so that a large x plus width cannot wrap and pass. On a
        // screen 1920 wide, x 1900 with width 20 is accepted and width 21 is refused.
        if (fail || rect.width == 0 || rect.height == 0 || rect.x < 0 || rect.y < 0 ||
            rect.x + std::int64_t(rect.width) > width_ ||
            rect.y + std::int64_t(rect.height) > height_) {
            return tl::unexpected(std::string("refused"));
        }
        RgbaImage image{rect.width, rect.height, {}};
        image.rgba.reserve(std::size_t(rect.width) * rect.height * 4);
        for (std::uint32_t y = 0; y < rect.height; ++y) {
            // Four bytes a pixel: at width 1920, x 10 and y 2 start at byte (2 * 1920 + 10) * 4 =
            // 15400.
            auto* row = screen_.data() + (std::size_t(rect.y + y) * width_ + rect.x) * 4;
            image.rgba.insert(image.rgba.end(), row, row + std::size_t(rect.width) * 4);
        }
        return image;
    }
    void hide_popup_windows() override { ++popups_hidden; }

    std::vector<PixelRect> grabs;
    std::atomic<int> popups_hidden{0};
    bool fail = false;
    std::function<void()> on_grab;  // called as each read begins, to see the windows then

  private:
    std::mutex mutex_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::vector<std::uint8_t> screen_;
};

}  // namespace platform::fake
