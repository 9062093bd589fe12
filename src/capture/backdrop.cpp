#include "capture/backdrop.hpp"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "capture/handshake.hpp"
#include "capture/session.hpp"

namespace capture {

namespace {

void to_bgrx(const std::uint8_t* in, std::uint8_t* out, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; i += 4) {
        out[i] = in[i + 2];
        out[i + 1] = in[i + 1];
        out[i + 2] = in[i];
        out[i + 3] = 0xff;
    }
}

}  // namespace

std::shared_ptr<const shell::Backdrop> backdrop_of(std::span<const std::uint8_t> rgba,
                                                   std::uint32_t width, std::uint32_t height) {
    const std::size_t size = std::size_t(width) * height * 4;
    if (width == 0 || height == 0 || rgba.size() != size) return nullptr;
    auto picture = std::make_shared<shell::Backdrop>();
    picture->width = width;
    picture->height = height;
    // Left unwritten: each band's thread is the first to touch its pages, so that taking
    // fresh memory from the system (a 4K frame is 33 MB) is shared out as well.
    picture->bgrx.resize(size);
    // In bands on a few threads it is ready before the overlay's first paint. A band whose
    // thread cannot start is done here.
    const std::size_t row = std::size_t(width) * 4;
    const std::size_t bands = height >= 2048 ? 8 : height >= 1024 ? 4 : 1;
    const std::size_t rows = (height + bands - 1) / bands;
    std::vector<std::thread> helpers;
    for (std::size_t band = 0; band < bands; ++band) {
        const std::size_t first = std::min<std::size_t>(band * rows, height) * row;
        const std::size_t last = std::min<std::size_t>((band + 1) * rows, height) * row;
        const std::uint8_t* in = rgba.data() + first;
        std::uint8_t* out = picture->bgrx.data() + first;
        if (band + 1 < bands) {
            try {
                helpers.emplace_back(to_bgrx, in, out, last - first);
                continue;
            } catch (const std::system_error&) {
            }
        }
        to_bgrx(in, out, last - first);
    }
    for (auto& helper : helpers) helper.join();
    return picture;
}

bool show_capture_backdrop(shell::App& app, std::uint64_t g,
                           std::shared_ptr<const shell::Backdrop> picture, bool announce) {
    if (!picture || !is_capture_generation_current(*app.state<CaptureState>(), g)) return false;
    auto overlay = app.get_window(kOverlayLabel);
    const std::uint32_t width = picture->width;
    const std::uint32_t height = picture->height;
    if (!overlay || !overlay->set_backdrop(std::move(picture))) return false;
    logging::debug(logging::kCapture, "capture gen={} frame beneath the page", g);
    if (announce) {
        // Its size is the overlay's: a page whose viewport already has it need not wait for
        // its layout to settle.
        shell::Json payload = shell::Json::object();
        payload["generation"] = g;
        payload["width"] = width;
        payload["height"] = height;
        (void)app.emit_to(kOverlayLabel, "capture-frame-shown", payload);
    }
    return true;
}

bool clear_capture_backdrop(shell::App& app) {
    auto overlay = app.get_window(kOverlayLabel);
    return overlay && overlay->set_backdrop(nullptr);
}

}  // namespace capture
