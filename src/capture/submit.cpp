/*
 * Takes what the overlay page hands in during a capture, either an ink layer (base64 pixels or a
 * PNG) or a whole raw frame, checks it, and files it through publish_ui_submission with a
 * generation. Both submit functions return success without filing when state.active is false. A
 * layer is bounded by the monitor size kept in the session, and a whole frame must match the
 * length of its body. Refused input returns an error and files nothing, while an empty drawing is
 * filed as an entry without content.
 */
#include "capture/submit.hpp"

#include <limits>

#include <fmt/format.h>

#include "base/base64.hpp"
#include "capture/png.hpp"
#include "capture/session.hpp"

namespace capture {
namespace {

constexpr const char* kMalformedFrame = "Malformed capture frame";

// The captured monitor's size; without a session (a poisoned lock) the largest frame
// the bridge lets through.
struct ScreenCap {
    std::uint64_t width;
    std::uint64_t height;
    std::uint64_t pixels() const { return width * height; }
};

// Copies the size out under the session lock, which ends with the inner block, so the callers
// decode without holding it. A zero side counts as unknown and takes the fallback too.
ScreenCap screen_cap(CaptureState& state) {
    {
        auto session = state.session.lock();
        if (!session.poisoned() && *session && (*session)->monitor_width > 0 &&
            (*session)->monitor_height > 0) {
            return {(*session)->monitor_width, (*session)->monitor_height};
        }
    }
    constexpr std::uint64_t kSide = 16384;  // 16384 x 16384 x 4 is the bridge's 1 GiB bound
    return {kSide, kSide};
}

CaptureSubmission ink(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                      const InkLayerArgs& args) {
    CaptureSubmission s;
    s.rgba = std::move(rgba);
    s.width = width;
    s.height = height;
    s.offset_x = args.offset_x.value_or(0);
    s.offset_y = args.offset_y.value_or(0);
    // Taken only as a pair, since the scale needs both sides; otherwise both stay 0.
    if (args.canvas_width && args.canvas_height) {
        s.canvas_width = *args.canvas_width;
        s.canvas_height = *args.canvas_height;
    }
    return s;
}

std::string too_large(std::uint64_t width, std::uint64_t height, const ScreenCap& cap) {
    return fmt::format("Ink layer of {}x{} is larger than the captured screen ({}x{})", width,
                       height, cap.width, cap.height);
}

}  // namespace

base::Result<void> submit_capture_ink(CaptureState& state, const InkLayerArgs& args) {
    if (!state.active.load()) return {};
    // Read once before the decoding, so a layer that is slow to decode is filed under the
    // generation seen on entry, not one begun meanwhile.
    const std::uint64_t generation = state.generation.load();
    const ScreenCap cap = screen_cap(state);

    // Raw pixels are used only when data, width and height all came; otherwise the PNG field
    // decides.
    if (args.rgba_base64 && args.width && args.height) {
        const std::uint32_t width = *args.width;
        const std::uint32_t height = *args.height;
        if (width == 0 || height == 0 || args.rgba_base64->empty()) {
            publish_ui_submission(state, generation, std::nullopt);
            return {};
        }
        if (width > cap.width || height > cap.height) {
            return base::fail(base::AppError::other(too_large(width, height, cap)));
        }
        auto bytes = base::decode_base64(*args.rgba_base64);
        if (!bytes)
            return base::fail(
                base::AppError::other(fmt::format("Invalid ink RGBA: {}", bytes.error())));
        // Widened first, so the product is formed in 64 bits. A 100 x 50 layer must bring exactly
        // 20000 bytes.
        const std::uint64_t expected = std::uint64_t(width) * height * 4;
        if (bytes->size() != expected) {
            return base::fail(base::AppError::other(fmt::format(
                "Ink RGBA size mismatch: got {} bytes, expected {}", bytes->size(), expected)));
        }
        publish_ui_submission(state, generation, ink(std::move(*bytes), width, height, args));
        return {};
    }

    if (!args.png_base64 || args.png_base64->empty()) {
        publish_ui_submission(state, generation, std::nullopt);
        return {};
    }
    auto bytes = base::decode_base64(*args.png_base64);
    if (!bytes)
        return base::fail(base::AppError::other(fmt::format("Invalid ink PNG: {}", bytes.error())));
    auto image = decode_png(*bytes, cap.pixels());
    if (!image)
        return base::fail(
            base::AppError::other(fmt::format("Failed to decode ink PNG: {}", image.error())));
    if (image->width == 0 || image->height == 0) {
        publish_ui_submission(state, generation, std::nullopt);
        return {};
    }
    // A pixel count does not bound each side: a 1920 x 1080 monitor has 2073600 pixels, and a 4000
    // x 500 image has only 2000000 but is too wide.
    if (image->width > cap.width || image->height > cap.height) {
        return base::fail(base::AppError::other(too_large(image->width, image->height, cap)));
    }
    publish_ui_submission(state, generation,
                          ink(std::move(image->rgba), image->width, image->height, args));
    return {};
}

// Trims, drops one plus sign, then adds up the digits: " +1920" gives 1920, while "+", "++5" and
// "19.2" give nullopt. Zero parses, and submit_capture_frame refuses it.
std::optional<std::uint32_t> parse_frame_dimension(const std::string& value) {
    for (unsigned char c : value) {
        if (c != '\t' && (c < 0x20 || c > 0x7e)) return std::nullopt;
    }
    std::size_t begin = value.find_first_not_of(" \t\r\n\f\v");
    if (begin == std::string::npos) return std::nullopt;
    std::size_t end = value.find_last_not_of(" \t\r\n\f\v") + 1;
    std::string_view digits(value.data() + begin, end - begin);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + std::uint64_t(c - '0');
        // Checked after each digit, so number is at most 4294967295 before the next step, and ten
        // times that plus 9 still fits in 64 bits.
        if (number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(number);
}

base::Result<void> submit_capture_frame(CaptureState& state, std::vector<std::uint8_t> body,
                                        const std::map<std::string, std::string>& headers) {
    if (!state.active.load()) return {};
    auto dimension = [&](const char* name) -> std::optional<std::uint32_t> {
        auto found = headers.find(name);
        if (found == headers.end()) return std::nullopt;
        return parse_frame_dimension(found->second);
    };
    const auto width = dimension("x-frame-width");
    const auto height = dimension("x-frame-height");
    if (!width || !height || *width == 0 || *height == 0) {
        return base::fail(base::AppError::other(std::string(kMalformedFrame)));
    }
    // u32 × u32 × 4 fits in 66 bits: check before multiplying by 4.
    const std::uint64_t pixels = std::uint64_t(*width) * *height;
    // Without the first test, pixels * 4 could wrap to a small number that matches a short body. A
    // 1920 x 1080 frame needs 8294400 bytes.
    if (pixels > std::numeric_limits<std::uint64_t>::max() / 4 || pixels * 4 != body.size()) {
        return base::fail(base::AppError::other(std::string(kMalformedFrame)));
    }
    {
        // The block releases the session lock before the frame is filed. With no session there is
        // nothing to clear, and the frame is filed all the same.
        auto session = state.session.lock();
        if (!session.poisoned() && *session) (*session)->window_rects.clear();
    }
    CaptureSubmission frame;
    frame.rgba = std::move(body);
    frame.width = *width;
    frame.height = *height;
    frame.whole_frame = true;
    publish_ui_submission(state, state.generation.load(), std::move(frame));
    return {};
}

}  // namespace capture
