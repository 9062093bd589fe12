/*
 * Answers the selection UI by copying values out of the session under its lock and working on the
 * copies afterwards. A missing session or a poisoned lock reads as no answer, not as an error.
 * Both hover tests take the same snapshot and share one point test; they differ in where the point
 * comes from and in its units. The data URL stands apart: it needs no session, just a path and the
 * private folder.
 */
#include "capture/queries.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glib.h>

#include "base/text.hpp"
#include "capture/served_path.hpp"
#include "platform/private_folder.hpp"

namespace fs = std::filesystem;

namespace capture {
namespace {

constexpr std::string_view kPreviewPrefix = "capture-preview-";

tl::unexpected<base::AppError> failure(std::string text) {
    return base::fail(base::AppError::other(std::move(text)));
}

bool is_preview_request(const std::string& path, const fs::path& folder) {
    const std::string name = fs::path(path).filename().native();
    if (!base::is_valid_utf8(name) || name.size() <= 15) return false;
    if (!name.starts_with(kPreviewPrefix) || !(name.ends_with(".bmp") || name.ends_with(".png")))
        return false;
    return is_served_image_path(path, folder);
}

// What a hover test needs of the session, copied out so that nothing is read with the
// lock held; none without a capture or a session, or while drawings are baked over the
// windows.
struct HoverView {
    std::vector<CaptureRect> rects;
    std::int32_t origin_x = 0;
    std::int32_t origin_y = 0;
    double scale_factor = 1.0;
};

std::optional<HoverView> hover_view(CaptureState& state) {
    if (!state.active.load()) return std::nullopt;
    auto guard = state.session.lock();
    if (guard.poisoned() || !*guard || (*guard)->bake_ink) return std::nullopt;
    const CaptureSession& session = **guard;
    return HoverView{session.window_rects, session.monitor_origin_x, session.monitor_origin_y,
                     session.scale_factor};
}

}  // namespace

// The session lock is released before the slot's lock is taken, so the two are not held together.
// The shared pointer keeps the slot alive if the session is reset in between.
std::optional<std::string> get_capture_preview(CaptureState& state) {
    std::shared_ptr<CaptureFrameSlot> slot;
    {
        auto guard = state.session.lock();
        if (guard.poisoned() || !*guard) return std::nullopt;
        slot = (*guard)->frame_slot;
    }
    if (!slot) return std::nullopt;
    auto content = slot->content.lock();
    if (content.poisoned()) return std::nullopt;
    const auto* ready = std::get_if<FrameReady>(&*content);
    if (!ready) return std::nullopt;
    return ready->preview_path;
}

base::Result<std::string> capture_preview_data_url(const std::string& path,
                                                   const base::Result<fs::path>& folder) {
    if (!folder || !is_preview_request(path, *folder)) {
        return failure("Invalid capture preview path");
    }
    auto bytes = platform::read_private_file(*folder, path);
    if (!bytes) return failure(fmt::format("Failed to read capture preview: {}", bytes.error()));
    // GLib allocates this string for the caller, so it is freed once the URL holds its own copy.
    gchar* encoded = g_base64_encode(bytes->data(), bytes->size());
    // The path check let through .bmp and .png alone, so whatever is not .bmp is a PNG.
    const char* type = path.ends_with(".bmp") ? "image/bmp" : "image/png";
    std::string url = fmt::format("data:{};base64,{}", type, encoded);
    g_free(encoded);
    return url;
}

std::optional<CaptureRect> get_capture_default_rect(CaptureState& state) {
    auto guard = state.session.lock();
    if (guard.poisoned() || !*guard) return std::nullopt;
    return (*guard)->default_rect;
}

std::optional<std::vector<CaptureRect>> get_capture_window_rects(CaptureState& state) {
    auto guard = state.session.lock();
    if (guard.poisoned() || !*guard) return std::nullopt;
    return (*guard)->window_rects;
}

std::optional<CaptureRect> window_rect_at(const std::vector<CaptureRect>& rects, double x,
                                          double y) {
    auto holds = [&](const CaptureRect& rect) {
        // Half-open edges give a shared border to one window: with one from 0 to 100 and the next
        // from 100, the point 100 belongs to the second.
        return rect.x <= x && x < rect.x + rect.width && rect.y <= y && y < rect.y + rect.height;
    };
    auto found = std::find_if(rects.begin(), rects.end(), holds);
    if (found == rects.end()) return std::nullopt;
    return *found;
}

// The point is already in page units, like the stored rectangles, so no scale is applied to it.
std::optional<CaptureRect> capture_hover_rect(CaptureState& state, double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    auto view = hover_view(state);
    if (!view) return std::nullopt;
    return window_rect_at(view->rects, x, y);
}

std::optional<CaptureRect> capture_hover_rect_at_cursor(CaptureState& state,
                                                        platform::Pointer& pointer) {
    auto view = hover_view(state);
    if (!view) return std::nullopt;
    auto cursor = pointer.position();
    if (!cursor) return std::nullopt;
    // The pointer is in physical desktop pixels and must become page units: a cursor at 2920 with
    // origin 1920 and scale 2 gives 500. The floor of 1.0 matches to_capture_rects, and the 64-bit
    // subtraction cannot overflow.
    const double scale = std::max(view->scale_factor, 1.0);
    return window_rect_at(view->rects, double(std::int64_t(cursor->x) - view->origin_x) / scale,
                          double(std::int64_t(cursor->y) - view->origin_y) / scale);
}

}  // namespace capture
