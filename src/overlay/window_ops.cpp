/*
 * Converts between physical pixels and the toolkit's logical ones, and moves, sizes and raises
 * windows with failures ignored. Moving goes through the toolkit and then the window system, while
 * raising uses the window system alone and needs a native id.
 */
#include "overlay/window_ops.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace overlay {
namespace {

template <class T>
T round_into(double value) {
    // NaN would pass through std::clamp unchanged, and converting it to an integer is undefined.
    // Out-of-range values saturate: for the unsigned type, -5 gives 0. Both limits must be exact
    // as doubles, which holds for 32-bit types but not for 64-bit ones.
    if (std::isnan(value)) return 0;
    double rounded = std::round(value);  // halves away from zero
    constexpr double low = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double high = static_cast<double>(std::numeric_limits<T>::max());
    return static_cast<T>(std::clamp(rounded, low, high));
}

}  // namespace

// With a positive finite fallback the result is one too, so callers may divide by it.
double scale_or(const shell::Window& window, double fallback) {
    auto scale = window.scale_factor();
    if (!scale || !std::isfinite(*scale) || *scale <= 0) return fallback;
    return *scale;
}

void set_physical_position(shell::Window& window, std::int64_t x, std::int64_t y) {
    // At scale 1.5, a physical x of 300 is handed over as 200.
    double scale = scale_or(window, 1.0);
    (void)window.set_position({static_cast<double>(x) / scale, static_cast<double>(y) / scale});
}

void set_physical_size(shell::Window& window, std::int64_t width, std::int64_t height) {
    double scale = scale_or(window, 1.0);
    (void)window.set_size(
        {static_cast<double>(width) / scale, static_cast<double>(height) / scale});
}

void place_at(shell::App& app, shell::Window& window, std::int64_t x, std::int64_t y) {
    set_physical_position(window, x, y);
    // The toolkit skips a move to where it last asked to be, even when the window
    // manager put the window elsewhere when it was mapped.
    if (auto id = window.native_id(); id != 0) {
        (void)services(app).windows->move(
            id, {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
    }
}

void lift(shell::App& app, const shell::Window& window) {
    if (auto id = window.native_id(); id != 0) (void)services(app).windows->raise(id);
}

std::int32_t round_to_i32(double value) {
    return round_into<std::int32_t>(value);
}
std::uint32_t round_to_u32(double value) {
    return round_into<std::uint32_t>(value);
}

}  // namespace overlay
