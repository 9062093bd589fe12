#include "capture/backdrop.hpp"

#include "base/log.hpp"
#include "capture/handshake.hpp"
#include "capture/session.hpp"

namespace capture {

std::shared_ptr<const shell::Backdrop> backdrop_of(std::span<const std::uint8_t> rgba,
                                                   std::uint32_t width, std::uint32_t height) {
    const std::size_t size = std::size_t(width) * height * 4;
    if (width == 0 || height == 0 || rgba.size() != size) return nullptr;
    auto picture = std::make_shared<shell::Backdrop>();
    picture->width = width;
    picture->height = height;
    picture->bgrx.resize(size);
    const std::uint8_t* in = rgba.data();
    std::uint8_t* out = picture->bgrx.data();
    for (std::size_t i = 0; i < size; i += 4) {
        out[i] = in[i + 2];
        out[i + 1] = in[i + 1];
        out[i + 2] = in[i];
        out[i + 3] = 0xff;
    }
    return picture;
}

bool show_capture_backdrop(shell::App& app, std::uint64_t g,
                           std::shared_ptr<const shell::Backdrop> picture, bool announce) {
    if (!picture || !is_capture_generation_current(*app.state<CaptureState>(), g)) return false;
    auto overlay = app.get_window(kOverlayLabel);
    if (!overlay || !overlay->set_backdrop(std::move(picture))) return false;
    logging::debug(logging::kCapture, "capture gen={} frame beneath the page", g);
    if (announce) emit_generation_to_overlay(app, "capture-frame-shown", g);
    return true;
}

bool clear_capture_backdrop(shell::App& app) {
    auto overlay = app.get_window(kOverlayLabel);
    return overlay && overlay->set_backdrop(nullptr);
}

}  // namespace capture
