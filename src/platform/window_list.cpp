/*
 * Works out, from plain rectangles and flags, what a selection can snap to and which part of a
 * monitor is free for windows. Both functions keep no state and ask no display server, so the
 * caller gathers the window facts first. Edges are computed in 64 bits and narrowed only when the
 * result is built.
 */
#include "platform/window_list.hpp"

#include <algorithm>

namespace platform {

std::optional<PixelRect> snapping_bounds(const ClientWindow& window, std::uint32_t own_pid) {
    if (!window.viewable || window.minimised) return std::nullopt;
    if (window.desktop_or_dock || window.tooltip_or_notification) return std::nullopt;
    if (window.pid && *window.pid == own_pid) return std::nullopt;
    // 64 bits because a 32-bit x plus an unsigned 32-bit width can pass the 32-bit range.
    std::int64_t left = window.client.x;
    std::int64_t top = window.client.y;
    std::int64_t right = left + window.client.width;
    std::int64_t bottom = top + window.client.height;
    // Shadows drawn by the client are not part of what the user sees as the window.
    const std::int64_t inner_left = left + window.shadow_left;
    const std::int64_t inner_top = top + window.shadow_top;
    const std::int64_t inner_right = right - window.shadow_right;
    const std::int64_t inner_bottom = bottom - window.shadow_bottom;
    // Shadows that would leave nothing are ignored on both axes: in a client 100 wide, shadows of
    // 60 on each side would put the left edge at 60 and the right at 40. With x 100, width 800 and
    // shadows of 20, the bounds run from 120 to 880.
    if (inner_right > inner_left && inner_bottom > inner_top) {
        left = inner_left;
        top = inner_top;
        right = inner_right;
        bottom = inner_bottom;
    }
    left -= window.frame_left;
    top -= window.frame_top;
    right += window.frame_right;
    bottom += window.frame_bottom;
    const std::int64_t width = right - left;
    const std::int64_t height = bottom - top;
    // Measured after shadows and frame, so a tiny client with a wide frame can still qualify.
    if (width < 2 || height < 2) return std::nullopt;
    constexpr std::int64_t kMax = 0x7fffffff;
    return PixelRect{static_cast<std::int32_t>(std::clamp(left, -kMax, kMax)),
                     static_cast<std::int32_t>(std::clamp(top, -kMax, kMax)),
                     static_cast<std::uint32_t>(std::min(width, kMax)),
                     static_cast<std::uint32_t>(std::min(height, kMax))};
}

std::optional<PixelRect> monitor_work_area(const PixelRect& monitor,
                                           const std::optional<PixelRect>& desktop) {
    if (!desktop) return monitor;
    const std::int64_t left = std::max<std::int64_t>(monitor.x, desktop->x);
    const std::int64_t top = std::max<std::int64_t>(monitor.y, desktop->y);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t(monitor.x) + monitor.width,
                                                      std::int64_t(desktop->x) + desktop->width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(monitor.y) + monitor.height,
                                                       std::int64_t(desktop->y) + desktop->height);
    // Areas that only share an edge do not meet. For a monitor at x 1920, 1920 wide, and a desktop
    // area from 0 to 3800, the result starts at 1920 and is 1880 wide.
    if (right <= left || bottom <= top) return std::nullopt;
    return PixelRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                     static_cast<std::uint32_t>(right - left),
                     static_cast<std::uint32_t>(bottom - top)};
}

}  // namespace platform
