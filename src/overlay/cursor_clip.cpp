/*
 * Holds the pointer inside one monitor's rectangle and remembers that rectangle in the cursor_clip
 * record. confine_cursor_to_overlay_monitor writes the record and reapply_cursor_clip acts on it,
 * so the confinement can be lifted for a while and set again without choosing the monitor anew.
 * Only release_cursor_clip ends it for good by marking the record inactive.
 */
#include "overlay/cursor_clip.hpp"

#include "base/log.hpp"
#include "overlay/cover.hpp"
#include "overlay/window_ops.hpp"

namespace overlay {
namespace {

// The monitor of the overlay's centre, halves truncated toward zero. The
// toolkit learns a window's new place only once the window manager has moved
// it, so a cover just made is taken as the overlay's place.
std::optional<platform::Rect> overlay_centre_monitor(shell::App& app) {
    auto overlay = overlay_window(app);
    if (!overlay) return std::nullopt;
    std::optional<platform::Rect> placed;
    if (auto& cover = records(app).cover_rect; !cover.is_poisoned()) {
        if (auto guard = base::lock_or_recover(cover); guard->valid) placed = guard->rect;
    }
    // Without a valid cover the window's own position and size are used, and both must be
    // readable.
    if (!placed) {
        auto position = overlay->outer_position();
        auto size = overlay->inner_size();
        if (!position || !size) return std::nullopt;
        placed = platform::Rect{
            static_cast<std::int32_t>(position->x), static_cast<std::int32_t>(position->y),
            static_cast<std::int32_t>(size->width), static_cast<std::int32_t>(size->height)};
    }
    auto monitors = services(app).monitors->list();
    if (!monitors) return std::nullopt;
    // A cover at left 1920 with width 1920 has its centre at x = 2880.
    platform::Point centre{placed->left + placed->width / 2, placed->top + placed->height / 2};
    auto monitor =
        platform::monitor_from_point(*monitors, centre, platform::MonitorFallback::Nearest);
    if (!monitor) return std::nullopt;
    return monitor->bounds;
}

}  // namespace

void confine_cursor_to_overlay_monitor(shell::App& app) {
    auto area = overlay_centre_monitor(app);
    if (!area) area = monitor_under_cursor(app);
    if (!area) return;
    auto& clip = records(app).cursor_clip;
    // The guard lasts only for this statement, so reapply_cursor_clip can lock the same record
    // next. A poisoned record is left alone, and the call below then confines nothing.
    if (!clip.is_poisoned()) *base::lock_or_recover(clip) = {true, *area};
    reapply_cursor_clip(app);
}

void reapply_cursor_clip(shell::App& app) {
    auto& record = records(app).cursor_clip;
    if (record.is_poisoned()) return;
    // Works on a copy, so the record is not locked during the platform call or the logging.
    CursorClip clip = *base::lock_or_recover(record);
    if (!clip.active) return;
    if (auto confined = services(app).cursor_confinement->confine(clip.rect); !confined) {
        const auto& r = clip.rect;
        logging::warn(logging::kOverlay, "ClipCursor failed for monitor {},{}, {}x{}", r.left,
                      r.top, r.width, r.height);
    }
}

void release_cursor_clip(shell::App& app) {
    services(app).cursor_confinement->release();
    auto& record = records(app).cursor_clip;
    if (!record.is_poisoned()) base::lock_or_recover(record)->active = false;
}

void free_cursor_keep_clip(shell::App& app) {
    // The record stays active, so a later reapply_cursor_clip confines the pointer to the same
    // rectangle.
    services(app).cursor_confinement->release();
}

void on_overlay_page_gone(shell::App& app) {
    logging::warn(logging::kOverlay, "Overlay page ended; the pointer is released");
    release_cursor_clip(app);
}

}  // namespace overlay
