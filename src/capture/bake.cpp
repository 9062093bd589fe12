/*
 * Lays the page's picture over a captured frame and can tell a black frame from a real one.
 * apply_submission first rejects an empty or short picture, then chooses between replacing the
 * frame, stretching the picture over it, and baking an ink layer with or without scaling. Whatever
 * needs another size passes through resize_rgba, and everything but a plain replacement ends in
 * bake_ink, which clips to the frame and blends pixel by pixel. No state is kept between calls,
 * and the frame is changed in place.
 */
#include "capture/bake.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace capture {
namespace {

constexpr std::uint32_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();

// The test subtracts from the maximum, so it cannot wrap itself. A sum that does not fit stays at
// the maximum: 4294967290 + 10 gives 4294967295 and not 4, which keeps a far-off layer outside the
// frame instead of at its left or top edge.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
    return a > kMaxU32 - b ? kMaxU32 : a + b;
}

struct Box {
    // Both ends are inclusive: a single visible pixel at (3, 5) gives 3, 3, 5, 5.
    std::uint32_t min_x, max_x, min_y, max_y;
};

// The box of the layer's pixels whose alpha is not 0, or false when there are none.
bool visible_box(RgbaView layer, Box& box) {
    bool any = false;
    // Starts inside out, so the first visible pixel sets all four edges. The box means nothing
    // when the result is false.
    box = {kMaxU32, 0, kMaxU32, 0};
    for (std::uint32_t y = 0; y < layer.height; ++y) {
        const std::uint8_t* row = layer.rgba.data() + std::size_t(y) * layer.width * 4;
        for (std::uint32_t x = 0; x < layer.width; ++x) {
            if (row[std::size_t(x) * 4 + 3] == 0) continue;
            any = true;
            box.min_x = std::min(box.min_x, x);
            box.max_x = std::max(box.max_x, x);
            box.min_y = std::min(box.min_y, y);
            box.max_y = std::max(box.max_y, y);
        }
    }
    return any;
}

// Source-over in integers. Red 200 at alpha 128 over an opaque red 100: k is 127 * 255 = 32385,
// the new alpha 128 + 127 = 255, and red (25600 + 12700 + 127) / 255 = 150.
void blend_pixel(std::uint8_t* out, const std::uint8_t* in) {
    const std::uint32_t a = in[3];
    if (a == 0) return;
    if (a == 255) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 255;
        return;
    }
    // The share left to the frame's pixel, still scaled by 255. The largest product below, k *
    // 255, stays under 17 million and fits 32 bits.
    const std::uint32_t k = (255 - a) * out[3];
    // At least a, which is not 0 here, so the division by it below is defined.
    const std::uint32_t out_alpha = a + (k + 127) / 255;
    for (int c = 0; c < 3; ++c) {
        out[c] =
            static_cast<std::uint8_t>((in[c] * a + (k * out[c]) / 255 + out_alpha / 2) / out_alpha);
    }
    out[3] = static_cast<std::uint8_t>(out_alpha);
}

// Weights of one output line over the input line: a triangle of radius max(1, ratio).
struct Taps {
    // Index of the first input pixel that feeds output pixel i.
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> count;
    std::vector<float> weights;  // count[i] weights per output pixel, packed
    // Where the weights of output pixel i begin in weights; needed because pixels near an edge
    // have fewer of them.
    std::vector<std::size_t> start;
};

// Shrinking 4 pixels to 2 gives ratio and spread 2. Output pixel 0 has its centre at 1 and reads
// inputs 0 to 2 with weights 0.75, 0.75 and 0.25, which become about 0.43, 0.43 and 0.14 once
// divided by their sum.
Taps make_taps(std::uint32_t in_size, std::uint32_t out_size) {
    Taps taps;
    const double ratio = double(in_size) / double(out_size);
    // Shrinking widens the triangle so no input pixel is skipped; enlarging keeps radius 1, which
    // interpolates between neighbours.
    const double spread = std::max(1.0, ratio);
    for (std::uint32_t o = 0; o < out_size; ++o) {
        // Pixels are measured at their centres, hence the halves here and in the weight; without
        // them the picture would shift when its size changes.
        const double centre = (o + 0.5) * ratio;
        const auto left = static_cast<std::int64_t>(std::max(0.0, std::floor(centre - spread)));
        const auto right =
            static_cast<std::int64_t>(std::min(double(in_size), std::ceil(centre + spread)));
        taps.first.push_back(static_cast<std::uint32_t>(left));
        taps.start.push_back(taps.weights.size());
        double sum = 0;
        std::uint32_t n = 0;
        for (std::int64_t i = left; i < right; ++i) {
            const double w = std::max(0.0, 1.0 - std::abs((double(i) + 0.5 - centre) / spread));
            taps.weights.push_back(float(w));
            sum += w;
            ++n;
        }
        // Weights cut off at the picture's edge sum to less than the rest. Dividing by the sum
        // keeps the borders from turning darker or more transparent.
        if (sum > 0) {
            for (std::uint32_t i = 0; i < n; ++i) taps.weights[taps.start.back() + i] /= float(sum);
        }
        taps.count.push_back(n);
    }
    return taps;
}

std::uint8_t to_byte(float value) {
    // Clamped because float rounding can carry a sum slightly past 255, which would wrap to a dark
    // value in a byte.
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

void bake_ink(CaptureFrame& frame, RgbaView layer, std::uint32_t offset_x, std::uint32_t offset_y) {
    if (layer.width == 0 || layer.height == 0) return;
    // Dividing the buffer size instead of multiplying the sides cannot overflow; the width was
    // checked for 0 just before.
    if (layer.rgba.size() / 4 / layer.width < layer.height) return;  // short buffer: nothing
    Box box;
    if (!visible_box(layer, box)) return;
    // Must come before the "- 1" below, which would wrap to the maximum for an empty frame.
    if (frame.width == 0 || frame.height == 0) return;
    const std::uint32_t left = saturating_add(box.min_x, offset_x);
    const std::uint32_t top = saturating_add(box.min_y, offset_y);
    const std::uint32_t right = std::min(saturating_add(box.max_x, offset_x), frame.width - 1);
    const std::uint32_t bottom = std::min(saturating_add(box.max_y, offset_y), frame.height - 1);
    // Only the far edges were cut to the frame. A near edge beyond it, saturated or not, means
    // nothing is visible there.
    if (left >= frame.width || top >= frame.height || right < left || bottom < top) return;
    for (std::uint32_t y = top; y <= bottom; ++y) {
        std::uint8_t* out = frame.rgba.data() + (std::size_t(y) * frame.width + left) * 4;
        // Back from frame to layer coordinates. The subtractions cannot go below 0, as left and
        // top were made by adding these offsets.
        const std::uint8_t* in =
            layer.rgba.data() + (std::size_t(y - offset_y) * layer.width + (left - offset_x)) * 4;
        for (std::uint32_t x = left; x <= right; ++x, out += 4, in += 4) blend_pixel(out, in);
    }
}

// The source must hold all its width * height * 4 bytes: nothing here checks it, so callers do. An
// empty source or target gives a zeroed picture of the requested size.
std::vector<std::uint8_t> resize_rgba(RgbaView source, std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> out(std::size_t(width) * height * 4);
    if (width == 0 || height == 0 || source.width == 0 || source.height == 0) return out;
    // Premultiplied, horizontal pass first.
    const Taps across = make_taps(source.width, width);
    // Already as wide as the target but still as tall as the source; the second pass reduces the
    // rows.
    std::vector<float> middle(std::size_t(width) * source.height * 4);
    for (std::uint32_t y = 0; y < source.height; ++y) {
        const std::uint8_t* row = source.rgba.data() + std::size_t(y) * source.width * 4;
        float* dst = middle.data() + std::size_t(y) * width * 4;
        for (std::uint32_t x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            const float* w = across.weights.data() + across.start[x];
            for (std::uint32_t i = 0; i < across.count[x]; ++i) {
                const std::uint8_t* p = row + std::size_t(across.first[x] + i) * 4;
                // Colour is weighted by alpha from 0 to 1, while the alpha sum itself keeps the 0
                // to 255 scale.
                const float alpha = p[3] / 255.0f;
                acc[0] += w[i] * p[0] * alpha;
                acc[1] += w[i] * p[1] * alpha;
                acc[2] += w[i] * p[2] * alpha;
                acc[3] += w[i] * p[3];
            }
            std::copy(acc, acc + 4, dst + std::size_t(x) * 4);
        }
    }
    const Taps down = make_taps(source.height, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const float* w = down.weights.data() + down.start[y];
        std::uint8_t* dst = out.data() + std::size_t(y) * width * 4;
        for (std::uint32_t x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (std::uint32_t i = 0; i < down.count[y]; ++i) {
                const float* p = middle.data() + (std::size_t(down.first[y] + i) * width + x) * 4;
                for (int c = 0; c < 4; ++c) acc[c] += w[i] * p[c];
            }
            const float alpha = acc[3];
            std::uint8_t* px = dst + std::size_t(x) * 4;
            px[3] = to_byte(alpha);
            // Undoes the premultiplication. An opaque red 200 averaged with a transparent pixel
            // sums to red 100 and alpha 127.5, and 100 * 255 / 127.5 restores 200. Alpha 0 has no
            // colour to restore and would divide by zero.
            for (int c = 0; c < 3; ++c) px[c] = alpha > 0 ? to_byte(acc[c] * 255.0f / alpha) : 0;
        }
    }
    return out;
}

void apply_submission(CaptureFrame& frame, const CaptureSubmission& submission) {
    const std::uint32_t w = submission.width;
    const std::uint32_t h = submission.height;
    const RgbaView layer{submission.rgba, w, h};
    if (w == 0 || h == 0 || submission.rgba.size() / 4 / w < h) return;
    if (submission.whole_frame) {
        if (w == frame.width && h == frame.height) {
            // Same size: the bytes are taken over as they are, alpha included, without blending.
            frame.rgba = submission.rgba;
            return;
        }
        const auto stretched = resize_rgba(layer, frame.width, frame.height);
        // The stretched picture is blended, so the grab still shows through where it is
        // transparent.
        bake_ink(frame, {stretched, frame.width, frame.height}, 0, 0);
        return;
    }
    const std::uint32_t cw = submission.canvas_width;
    const std::uint32_t ch = submission.canvas_height;
    // Summed in 64 bits so that a huge offset cannot wrap and seem to fit. A canvas side of 0
    // never fits, since w and h are at least 1, which also keeps the divisions below from meeting
    // 0.
    const bool fits_canvas = std::uint64_t(submission.offset_x) + w <= cw &&
                             std::uint64_t(submission.offset_y) + h <= ch;
    if (!fits_canvas || (cw == frame.width && ch == frame.height)) {
        bake_ink(frame, layer, submission.offset_x, submission.offset_y);
        return;
    }
    // The layer's edges, mapped from canvas to frame pixels, decide its place and size; a
    // layer inside its canvas never grows past the frame.
    const double sx = double(frame.width) / cw;
    const double sy = double(frame.height) / ch;
    auto scaled = [](double edge, double scale) {
        return static_cast<std::uint32_t>(std::llround(edge * scale));
    };
    // Rounding edges rather than sizes keeps neighbouring layers aligned. With a 1280 canvas on a
    // 1920 frame, offset 101 and width 51 map to edges 152 and 228, so 76 pixels; rounding the
    // width by itself would give 77.
    const std::uint32_t left = scaled(submission.offset_x, sx);
    const std::uint32_t top = scaled(submission.offset_y, sy);
    const std::uint32_t right = scaled(double(submission.offset_x) + w, sx);
    const std::uint32_t bottom = scaled(double(submission.offset_y) + h, sy);
    // Both edges of a thin layer can round to the same pixel when scaling down; one pixel is kept
    // so the stroke does not vanish.
    const std::uint32_t out_w = std::max<std::uint32_t>(1, right - left);
    const std::uint32_t out_h = std::max<std::uint32_t>(1, bottom - top);
    const auto resized = resize_rgba(layer, out_w, out_h);
    bake_ink(frame, {resized, out_w, out_h}, left, top);
}

bool is_uniformly_black(const CaptureFrame& frame) {
    return is_uniformly_black(RgbaView{frame.rgba, frame.width, frame.height});
}

bool is_uniformly_black(RgbaView frame) {
    // An empty or short frame counts as not black, as there is nothing to judge.
    if (frame.width == 0 || frame.height == 0) return false;
    if (frame.rgba.size() / 4 / frame.width < frame.height) return false;
    // Whole-number steps can give a few more than 64 samples: a 1920 × 1080 frame steps by 30 and
    // 16, which makes 64 columns and 68 rows. Frames under 128 pixels are read at each pixel along
    // that side.
    const std::uint32_t step_x = std::max<std::uint32_t>(1, frame.width / 64);
    const std::uint32_t step_y = std::max<std::uint32_t>(1, frame.height / 64);
    for (std::uint32_t y = 0; y < frame.height; y += step_y) {
        for (std::uint32_t x = 0; x < frame.width; x += step_x) {
            const std::uint8_t* p = frame.rgba.data() + (std::size_t(y) * frame.width + x) * 4;
            if (p[0] > 8 || p[1] > 8 || p[2] > 8) return false;
        }
    }
    return true;
}

}  // namespace capture
