/*
 * Checks how a drawn layer is combined with a grabbed frame, on raw RGBA bytes in memory. Most
 * tests build a one-colour frame and a layer, let bake_ink or apply_submission alter the frame in
 * place, then read single pixels or the box of pixels that lost the background colour. That box
 * comes from comparing colours, so the ink must differ from the background or a change goes
 * unseen. The last tests cover scaling and the recognition of a black grab.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "capture/bake.hpp"

using capture::CaptureFrame;
using capture::CaptureSubmission;

namespace {

using Rgba = std::array<std::uint8_t, 4>;

CaptureFrame solid_frame(std::uint32_t w, std::uint32_t h, Rgba colour) {
    CaptureFrame f{w, h, {}};
    f.rgba.resize(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < f.rgba.size(); i += 4)
        std::copy(colour.begin(), colour.end(), &f.rgba[i]);
    return f;
}

// Rows are packed without padding, so in a 1920-wide frame pixel (59, 59) starts at byte 453356.
// Nothing checks the bounds: x and y must lie inside the frame.
Rgba at(const CaptureFrame& f, std::uint32_t x, std::uint32_t y) {
    const auto* p = &f.rgba[(std::size_t(y) * f.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

CaptureSubmission layer(std::uint32_t w, std::uint32_t h, Rgba colour) {
    CaptureSubmission s;
    s.width = w;
    s.height = h;
    s.rgba.resize(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < s.rgba.size(); i += 4)
        std::copy(colour.begin(), colour.end(), &s.rgba[i]);
    return s;
}

void paint(CaptureSubmission& s, std::uint32_t x, std::uint32_t y, Rgba colour) {
    std::copy(colour.begin(), colour.end(), &s.rgba[(std::size_t(y) * s.width + x) * 4]);
}

// The bounding box of pixels that differ from the background.
struct Box {
    // An inverted box to start with, so the first differing pixel sets all four edges. Edges are
    // inclusive, and x1 stays -1 when nothing differs.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Box changed(const CaptureFrame& f, Rgba background) {
    Box b;
    for (std::uint32_t y = 0; y < f.height; ++y) {
        for (std::uint32_t x = 0; x < f.width; ++x) {
            if (at(f, x, y) == background) continue;
            b.x0 = std::min<int>(b.x0, x);
            b.y0 = std::min<int>(b.y0, y);
            b.x1 = std::max<int>(b.x1, x);
            b.y1 = std::max<int>(b.y1, y);
        }
    }
    return b;
}

constexpr Rgba kGrey{40, 40, 40, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kClear{0, 0, 0, 0};

}  // namespace

TEST(BakeInk, ALayerChangesOnlyItsVisiblePixelsAtItsOffset) {
    auto frame = solid_frame(1920, 1080, kGrey);
    auto ink = layer(50, 40, kClear);
    paint(ink, 0, 0, kRed);
    // The opposite corners fix the full extent: 10 + 49 = 59 and 20 + 39 = 59, so an offset or
    // size wrong by one moves the changed box.
    paint(ink, 49, 39, kRed);
    paint(ink, 20, 10, {0, 0, 255, 255});
    capture::bake_ink(frame, {ink.rgba, 50, 40}, 10, 20);
    EXPECT_EQ(at(frame, 10, 20), kRed);
    EXPECT_EQ(at(frame, 59, 59), kRed);
    EXPECT_EQ(at(frame, 30, 30), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(at(frame, 11, 20), kGrey);  // transparent layer pixel: the frame stays
    const Box box = changed(frame, kGrey);
    EXPECT_EQ(box.x0, 10);
    EXPECT_EQ(box.y0, 20);
    EXPECT_EQ(box.x1, 59);
    EXPECT_EQ(box.y1, 59);
}

// The blend is recomputed here in integers, so the bytes must match exactly and a change of
// rounding fails.
TEST(BakeInk, HalfTransparentInkBlendsWithTheStatedRounding) {
    struct Case {
        Rgba ink;
        Rgba under;
    };
    const Case cases[] = {
        {{200, 100, 0, 128}, {0, 50, 255, 255}},
        {{255, 255, 255, 1}, {0, 0, 0, 255}},
        {{10, 20, 30, 254}, {250, 240, 230, 255}},
        {{90, 90, 90, 128}, {10, 10, 10, 100}},  // frame alpha under 255
    };
    for (const auto& c : cases) {
        auto frame = solid_frame(1, 1, c.under);
        auto ink = layer(1, 1, c.ink);
        capture::bake_ink(frame, {ink.rgba, 1, 1}, 0, 0);
        const std::uint32_t a = c.ink[3];
        // The frame's share, still multiplied by 255. Ink alpha 128 over frame alpha 100 gives 127
        // * 100 = 12700, and then out_a = 128 + 12827 / 255 = 178.
        const std::uint32_t k = (255 - a) * c.under[3];
        const std::uint32_t out_a = a + (k + 127) / 255;
        Rgba expected{};
        for (int i = 0; i < 3; ++i) {
            // Half of out_a rounds the outer division to nearest, while the inner division by 255
            // truncates. In the same case 11520 + 498 + 89 = 12107, and 12107 / 178 gives 68. No
            // case has ink alpha 0, so out_a is not zero.
            expected[i] = std::uint8_t((c.ink[i] * a + (k * c.under[i]) / 255 + out_a / 2) / out_a);
        }
        expected[3] = std::uint8_t(out_a);
        EXPECT_EQ(at(frame, 0, 0), expected) << "ink alpha " << a;
    }
    // Over an opaque pixel the result is opaque whatever the ink's alpha.
    auto frame = solid_frame(1, 1, {0, 50, 255, 255});
    auto ink = layer(1, 1, {200, 100, 0, 128});
    capture::bake_ink(frame, {ink.rgba, 1, 1}, 0, 0);
    EXPECT_EQ(at(frame, 0, 0)[3], 255);
}

// At offset 95 only five of the layer's ten columns and rows fit, hence the box from 95 to 99. At
// kMax - 2 a plain 32-bit sum with the width 10 would wrap to 7 and look like an edge inside the
// frame.
TEST(BakeInk, LayersPastTheFrameAreClippedOrIgnored) {
    struct Case {
        std::uint32_t ox, oy;
        int x0, y0, x1, y1;  // changed box, x1 < 0 when nothing changes
    };
    constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
    const Case cases[] = {
        {95, 95, 95, 95, 99, 99},     // hangs over the corner: clipped
        {100, 0, 0, 0, -1, -1},       // starts past the right edge
        {0, 100, 0, 0, -1, -1},       // starts past the bottom edge
        {kMax - 2, 0, 0, 0, -1, -1},  // offset near the top of u32 saturates
        {kMax, kMax, 0, 0, -1, -1},
    };
    for (const auto& c : cases) {
        auto frame = solid_frame(100, 100, kGrey);
        auto ink = layer(10, 10, kRed);
        capture::bake_ink(frame, {ink.rgba, 10, 10}, c.ox, c.oy);
        const Box box = changed(frame, kGrey);
        EXPECT_EQ(box.x1, c.x1) << c.ox << "," << c.oy;
        // An untouched box still holds 1 << 30 in x0 and y0, not the zeros of the table, so these
        // edges are compared only after a change.
        if (c.x1 >= 0) {
            EXPECT_EQ(box.x0, c.x0);
            EXPECT_EQ(box.y0, c.y0);
            EXPECT_EQ(box.y1, c.y1);
        }
    }
}

TEST(ApplySubmission, PlacementAndScaleOfWhatThePageHandsOver) {
    // Frame 200 x 100 of grey; a 10 x 10 red square drawn in the layer's top-left corner.
    struct Case {
        const char* name;
        // The frame size over the canvas size gives the scale. For the 200 x 100 frame a 100 x 50
        // canvas means 2: offset 30, 20 becomes 60, 40 and the side of 10 becomes 20, so the box
        // ends at 79, 59. A zero canvas, or a layer reaching past its canvas (95 + 10 > 100),
        // means no scaling.
        std::uint32_t w, h, ox, oy, canvas_w, canvas_h;
        bool whole;
        Box expected;
    };
    const Case cases[] = {
        {"cropped layer at 0,0 is placed, not stretched",
         10,
         10,
         0,
         0,
         200,
         100,
         false,
         {0, 0, 9, 9}},
        {"cropped layer at 0,0 without a canvas size is placed",
         10,
         10,
         0,
         0,
         0,
         0,
         false,
         {0, 0, 9, 9}},
        {"offset layer lands at its offset", 10, 10, 30, 40, 200, 100, false, {30, 40, 39, 49}},
        {"half-size canvas doubles offset and size",
         10,
         10,
         30,
         20,
         100,
         50,
         false,
         {60, 40, 79, 59}},
        {"double-size canvas halves offset and size",
         10,
         10,
         30,
         20,
         400,
         200,
         false,
         {15, 10, 19, 14}},
        {"layer outside its canvas is placed as sent",
         10,
         10,
         95,
         0,
         100,
         50,
         false,
         {95, 0, 104, 9}},
        {"whole frame of another size is stretched over the grab",
         20,
         10,
         0,
         0,
         0,
         0,
         true,
         {0, 0, 199, 99}},
    };
    for (const auto& c : cases) {
        auto frame = solid_frame(200, 100, kGrey);
        auto sub = layer(c.w, c.h, c.whole ? kRed : kClear);
        if (!c.whole) {
            for (std::uint32_t y = 0; y < 10; ++y) {
                for (std::uint32_t x = 0; x < 10; ++x) paint(sub, x, y, kRed);
            }
        }
        sub.offset_x = c.ox;
        sub.offset_y = c.oy;
        sub.canvas_width = c.canvas_w;
        sub.canvas_height = c.canvas_h;
        sub.whole_frame = c.whole;
        capture::apply_submission(frame, sub);
        const Box box = changed(frame, kGrey);
        EXPECT_EQ(box.x0, c.expected.x0) << c.name;
        EXPECT_EQ(box.y0, c.expected.y0) << c.name;
        EXPECT_EQ(box.x1, c.expected.x1) << c.name;
        EXPECT_EQ(box.y1, c.expected.y1) << c.name;
        // Inside the square the ink is solid red, also after scaling.
        const int cx = (c.expected.x0 + c.expected.x1) / 2;
        const int cy = (c.expected.y0 + c.expected.y1) / 2;
        EXPECT_EQ(at(frame, cx, cy), kRed) << c.name;
    }
}

TEST(ApplySubmission, AWholeFrameOfTheSameSizeReplacesEvenABlackGrab) {
    auto frame = solid_frame(4, 3, {0, 0, 0, 255});
    auto sub = layer(4, 3, {1, 2, 3, 4});
    sub.whole_frame = true;
    // A copy, not a blend: alpha 4 over an opaque pixel would blend to 255, while the comparison
    // expects the 4 to survive.
    capture::apply_submission(frame, sub);
    EXPECT_EQ(frame.rgba, sub.rgba);
}

TEST(ApplySubmission, AnEmptyOrShortSubmissionChangesNothing) {
    auto frame = solid_frame(4, 4, kGrey);
    const auto before = frame.rgba;
    CaptureSubmission empty;
    capture::apply_submission(frame, empty);
    auto short_buffer = layer(4, 4, kRed);
    short_buffer.rgba.resize(10);
    capture::apply_submission(frame, short_buffer);
    EXPECT_EQ(frame.rgba, before);
}

TEST(ResizeRgba, TransparentNeighboursLendNoColourToEdges) {
    // A white dot on a transparent layer, doubled: every visible pixel stays white.
    CaptureSubmission dot = layer(4, 4, kClear);
    paint(dot, 1, 1, {255, 255, 255, 255});
    const auto big = capture::resize_rgba({dot.rgba, 4, 4}, 8, 8);
    int visible = 0;
    for (std::size_t i = 0; i < big.size(); i += 4) {
        if (big[i + 3] == 0) continue;
        ++visible;
        EXPECT_EQ(big[i], 255);
        EXPECT_EQ(big[i + 1], 255);
        EXPECT_EQ(big[i + 2], 255);
    }
    // The loop would also pass with nothing visible, so this demands at least the four pixels that
    // one doubled pixel covers.
    EXPECT_GT(visible, 3);
}

// The values 8 and 9 fix the limit: 8 in all three colours is still black, 9 in one of them is
// not.
TEST(BlackFrame, OnlyASampledGridWithoutColourCountsAsBlack) {
    EXPECT_TRUE(capture::is_uniformly_black(solid_frame(640, 480, {8, 8, 8, 255})));
    EXPECT_FALSE(capture::is_uniformly_black(solid_frame(640, 480, {0, 9, 0, 255})));
    auto frame = solid_frame(640, 480, {0, 0, 0, 255});
    frame.rgba[(std::size_t(7) * 640 + 15) * 4] = 255;  // off the 10 x 7 grid: not seen
    EXPECT_TRUE(capture::is_uniformly_black(frame));
    frame.rgba[(std::size_t(7) * 640 + 20) * 4] = 255;  // on it
    EXPECT_FALSE(capture::is_uniformly_black(frame));
    // A frame without pixels gives no sample and does not count as black.
    EXPECT_FALSE(capture::is_uniformly_black(CaptureFrame{}));
}
