/*
 * Checks what becomes of ink layers and whole frames handed to a capture, and how the base64
 * decoder words its refusals. Most submit tests build a CaptureState, open a 100 x 50 session on
 * it with start(), call submit_capture_ink or submit_capture_frame and read the outcome back
 * through filed(). The returned result and the filed entry are checked as a pair, because a call
 * outside a capture succeeds without filing anything, while a refused one fails without filing
 * anything. A successful call during a capture files an entry even when there is no drawing in it.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include "base/base64.hpp"
#include "capture/png.hpp"
#include "capture/submit.hpp"

using capture::CaptureState;
using capture::InkLayerArgs;

namespace {

// Encodes with GLib instead of project code, so the inputs do not depend on what is being tested.
// g_base64_encode returns memory the caller owns, so the text is copied and then released with
// g_free.
std::string b64(const std::vector<std::uint8_t>& bytes) {
    gchar* text = g_base64_encode(bytes.data(), bytes.size());
    std::string out(text);
    g_free(text);
    return out;
}

// A capture of generation 3 over a 100 x 50 monitor.
void start(CaptureState& state) {
    // The state and its session get the same generation, and the raw layer test expects this 3 on
    // the filed entry.
    state.generation = 3;
    state.active = true;
    capture::CaptureSession session;
    session.generation = 3;
    session.monitor_width = 100;
    session.monitor_height = 50;
    // One rectangle is enough for the frame test to tell a list that was emptied from one that was
    // left alone.
    session.window_rects = {{1, 2, 3, 4}};
    *state.session.lock() = std::move(session);
}

// Returns a copy taken under the lock. What lock() returns lasts only to the end of the statement,
// so callers can inspect the entry without holding it. An empty optional means nothing was filed.
std::optional<capture::SubmissionEntry> filed(CaptureState& state) {
    return *state.submission.lock();
}

}  // namespace

TEST(Base64, StrictStandardDecoding) {
    struct Case {
        const char* text;
        const char* bytes;  // nullptr: refused
        const char* error;
    };
    // Four symbols give three bytes, and each closing = takes one away. The numbers in the errors
    // are decimal character codes (33 is !, 61 is =, 82 is R, 45 is -) and offsets count from
    // zero. In TR== the R stands for 17, binary 010001, but M needs only the top two of those
    // bits. The leftover bits must be zero, so TQ== is the one accepted spelling of M.
    const Case cases[] = {
        {"", "", nullptr},
        {"TWFu", "Man", nullptr},
        {"TWE=", "Ma", nullptr},
        {"TQ==", "M", nullptr},
        {"TQ", nullptr, "Invalid input length."},
        {"TW!u", nullptr, "Invalid symbol 33, offset 2."},
        {"TQ==TWFu", nullptr, "Invalid symbol 61, offset 2."},
        {"T===", nullptr, "Invalid symbol 61, offset 1."},
        {"TR==", nullptr, "Invalid last symbol 82, offset 1."},
        {"TW-u", nullptr, "Invalid symbol 45, offset 2."},  // URL-safe alphabet refused
    };
    for (const auto& c : cases) {
        auto got = base::decode_base64(c.text);
        if (c.bytes) {
            // ASSERT leaves the test on failure, so the dereference on the next line is reached
            // only with decoded bytes in hand.
            ASSERT_TRUE(got) << c.text << ": " << got.error();
            EXPECT_EQ(std::string(got->begin(), got->end()), c.bytes) << c.text;
        } else {
            ASSERT_FALSE(got) << c.text;
            EXPECT_EQ(got.error(), c.error) << c.text;
        }
    }
}

TEST(SubmitCaptureInk, WhileNoCaptureRunsNothingIsFiled) {
    CaptureState state;
    InkLayerArgs args;
    // This text cannot be decoded, so the successful result shows that a bad layer is not reported
    // while no capture is active.
    args.png_base64 = "not even base64!";
    EXPECT_TRUE(capture::submit_capture_ink(state, args));
    EXPECT_FALSE(filed(state));
}

TEST(SubmitCaptureInk, RawLayersAreCheckedAndFiledUnderTheCurrentGeneration) {
    // Eight bytes are two RGBA pixels, which fits 2 x 1. Declared as 1 x 1 the layer should have 4
    // bytes, hence the mismatch row.
    const std::vector<std::uint8_t> two_pixels{1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* name;
        InkLayerArgs args;
        const char* error;  // nullptr: accepted
        bool has_drawing;
    };
    // Builds a raw layer with offset_x 7 and leaves offset_y unset, which lets the checks below
    // see both a given offset and the default.
    auto raw = [&](std::optional<std::uint32_t> w, std::optional<std::uint32_t> h,
                   std::string text) {
        InkLayerArgs a;
        a.rgba_base64 = std::move(text);
        a.width = w;
        a.height = h;
        a.offset_x = 7;
        return a;
    };
    // The rows also pin the order of the checks. Width 0 with 8 bytes of text counts as no
    // drawing, not as a length mismatch. The 101 x 1 layer would need 404 bytes and has 8, yet the
    // answer is about the screen, so the sides are judged before the length. In the last row each
    // side fits 32 bits, but the product is 1.6e19, and at four bytes per pixel it would pass 64
    // bits too.
    const Case cases[] = {
        {"two pixels", raw(2, 1, b64(two_pixels)), nullptr, true},
        {"width 0 is no drawing", raw(0, 1, b64(two_pixels)), nullptr, false},
        {"empty text is no drawing", raw(2, 1, ""), nullptr, false},
        {"length mismatch", raw(1, 1, b64(two_pixels)),
         "Ink RGBA size mismatch: got 8 bytes, expected 4", false},
        {"bad base64", raw(2, 1, "@@@@"), "Invalid ink RGBA: Invalid symbol 64, offset 0.", false},
        {"wider than the screen", raw(101, 1, b64(two_pixels)),
         "Ink layer of 101x1 is larger than the captured screen (100x50)", false},
        {"sizes whose product overflows 32 bits", raw(4'000'000'000u, 4'000'000'000u, "AAAA"),
         "Ink layer of 4000000000x4000000000 is larger than the captured screen (100x50)", false},
    };
    for (const auto& c : cases) {
        // A new state for each row, so an entry filed by an earlier row cannot be mistaken for
        // this one's.
        CaptureState state;
        start(state);
        auto result = capture::submit_capture_ink(state, c.args);
        auto entry = filed(state);
        if (c.error) {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().display(), c.error) << c.name;
            EXPECT_FALSE(entry) << c.name << ": nothing is filed after a refusal";
            continue;
        }
        ASSERT_TRUE(result) << c.name << ": " << result.error().display();
        ASSERT_TRUE(entry) << c.name;
        EXPECT_EQ(entry->generation, 3u) << c.name;
        // No drawing is still a submission: the entry exists and only its content is empty. That
        // differs from a refusal, where there is no entry.
        EXPECT_EQ(entry->content.has_value(), c.has_drawing) << c.name;
        if (entry->content) {
            EXPECT_EQ(entry->content->rgba, two_pixels);
            EXPECT_EQ(entry->content->offset_x, 7u);
            EXPECT_EQ(entry->content->offset_y, 0u);  // a missing offset is 0
            // Tells an ink layer from a frame sent through submit_capture_frame, whose content has
            // this flag set.
            EXPECT_FALSE(entry->content->whole_frame);
        }
    }
}

TEST(SubmitCaptureInk, ARawLayerWithoutItsHeightFallsBackToThePng) {
    CaptureState state;
    start(state);
    // 3 x 2 pixels of 4 bytes, 24 in all. Alpha is 200 like the colours, so the later comparison
    // also demands that translucent pixels come through the PNG unchanged.
    const std::vector<std::uint8_t> pixels(3 * 2 * 4, 200);
    InkLayerArgs args;
    args.rgba_base64 = b64(pixels);
    // Only the width is given. The height of 2 checked below is named nowhere in the arguments, so
    // it can only have come from the PNG.
    args.width = 3;
    args.png_base64 = b64(*capture::encode_png(pixels, 3, 2));
    args.canvas_width = 100;
    args.canvas_height = 50;
    ASSERT_TRUE(capture::submit_capture_ink(state, args));
    auto entry = filed(state);
    ASSERT_TRUE(entry && entry->content);
    EXPECT_EQ(entry->content->width, 3u);
    EXPECT_EQ(entry->content->height, 2u);
    EXPECT_EQ(entry->content->rgba, pixels);
    EXPECT_EQ(entry->content->canvas_width, 100u);
}

TEST(SubmitCaptureInk, PngLayersAreDecodedWithinThePixelCap) {
    struct Case {
        const char* name;
        std::optional<std::string> png;
        // Only the start of the message is compared, so the detail after it may vary.
        const char* error_prefix;  // nullptr: accepted
        bool has_drawing;
    };
    // The screen has 5000 pixels. This one has 101 x 50 = 5050 and is refused as a decoding
    // failure. The 200 x 1 image has only 200 pixels, so it passes that cap and is refused
    // afterwards for being wider than 100. Both checks are needed, as neither catches the other's
    // case.
    const std::vector<std::uint8_t> big(101 * 50 * 4, 1);
    const std::vector<std::uint8_t> wide(200 * 1 * 4, 1);
    const std::vector<std::uint8_t> fits(100 * 50 * 4, 1);
    // A missing text and an empty one both mean no drawing. The lone "a" fails as base64, while
    // the six encoded bytes are good base64 and fail only as an image.
    const Case cases[] = {
        {"null", std::nullopt, nullptr, false},
        {"empty", std::string(), nullptr, false},
        {"fits the screen", b64(*capture::encode_png(fits, 100, 50)), nullptr, true},
        {"bad base64", std::string("a"), "Invalid ink PNG: ", false},
        {"not a PNG", b64({1, 2, 3, 4, 5, 6}), "Failed to decode ink PNG: ", false},
        {"more pixels than the screen", b64(*capture::encode_png(big, 101, 50)),
         "Failed to decode ink PNG: ", false},
        {"fewer pixels but wider than the screen", b64(*capture::encode_png(wide, 200, 1)),
         "Ink layer of 200x1 is larger than the captured screen", false},
    };
    for (const auto& c : cases) {
        CaptureState state;
        start(state);
        InkLayerArgs args;
        args.png_base64 = c.png;
        auto result = capture::submit_capture_ink(state, args);
        auto entry = filed(state);
        if (c.error_prefix) {
            ASSERT_FALSE(result) << c.name;
            EXPECT_TRUE(result.error().display().starts_with(c.error_prefix))
                << c.name << ": " << result.error().display();
            EXPECT_FALSE(entry) << c.name;
            continue;
        }
        ASSERT_TRUE(result) << c.name << ": " << result.error().display();
        ASSERT_TRUE(entry) << c.name;
        EXPECT_EQ(entry->content.has_value(), c.has_drawing) << c.name;
    }
}

TEST(SubmitCaptureFrame, HeadersAndBodyMustAgree) {
    struct Case {
        std::map<std::string, std::string> headers;
        // Number of bytes sent, each of them 9. It has to equal width x height x 4 for the frame
        // to be accepted.
        std::size_t body;
        bool accepted;
    };
    // 100 x 50 x 4 is 20000, so 19999 is one byte short. Blanks around a number and a leading plus
    // are tolerated; a minus, an exponent or a control character inside is not. The literal with
    // \x01 is split because the hex escape would otherwise swallow the 0 after it. Width 0 with an
    // empty body has matching sizes and is refused all the same. In the last row 32-bit arithmetic
    // would wrap the product to 1 pixel, or 4 bytes, exactly the body sent.
    const Case cases[] = {
        {{{"x-frame-width", "100"}, {"x-frame-height", "50"}}, 20000, true},
        {{{"x-frame-width", "100"}, {"x-frame-height", "50"}}, 19999, false},
        {{{"x-frame-width", " +100\t"}, {"x-frame-height", "50 "}}, 20000, true},
        {{{"x-frame-width", "100"}}, 20000, false},
        {{{"x-frame-width", "0"}, {"x-frame-height", "50"}}, 0, false},
        {{{"x-frame-width", "-100"}, {"x-frame-height", "50"}}, 20000, false},
        {{{"x-frame-width", "1e2"}, {"x-frame-height", "50"}}, 20000, false},
        {{{"x-frame-width",
           "10\x01"
           "0"},
          {"x-frame-height", "50"}},
         20000,
         false},
        {{{"x-frame-width", "4294967296"}, {"x-frame-height", "1"}}, 16, false},
        // 65536 x 65536 x 4 is 2^34: no 32-bit wrap lets a 0-byte body through.
        {{{"x-frame-width", "65536"}, {"x-frame-height", "65536"}}, 0, false},
        {{{"x-frame-width", "4294967295"}, {"x-frame-height", "4294967295"}}, 4, false},
    };
    for (const auto& c : cases) {
        CaptureState state;
        start(state);
        auto result =
            capture::submit_capture_frame(state, std::vector<std::uint8_t>(c.body, 9), c.headers);
        auto entry = filed(state);
        // Locked only after the call, because the call itself has to reach this session to empty
        // its window list.
        auto session = state.session.lock();
        // The map is sorted by key, so the first value is the height where there is one. The row
        // without a height shows its width instead.
        const std::string name = c.headers.begin()->second + " / " + std::to_string(c.body);
        if (!c.accepted) {
            ASSERT_FALSE(result) << name;
            EXPECT_EQ(result.error().display(), "Malformed capture frame") << name;
            EXPECT_FALSE(entry) << name;
            // A refused frame must leave the window list as it was, so that snapping can go on.
            EXPECT_EQ((*session)->window_rects.size(), 1u) << name;
            continue;
        }
        ASSERT_TRUE(result) << name;
        ASSERT_TRUE(entry && entry->content) << name;
        EXPECT_TRUE(entry->content->whole_frame);
        EXPECT_EQ(entry->content->width, 100u);
        EXPECT_EQ(entry->content->rgba.size(), c.body);
        EXPECT_TRUE((*session)->window_rects.empty())
            << name << ": snapping ends with a whole frame";
    }
}

TEST(SubmitCaptureFrame, WhileNoCaptureRunsTheBodyIsIgnored) {
    CaptureState state;
    // Three bytes without headers would be malformed during a capture. Here start() was not
    // called, so the state is inactive and the call succeeds.
    auto result = capture::submit_capture_frame(state, {1, 2, 3}, {});
    EXPECT_TRUE(result);
    EXPECT_FALSE(filed(state));
}
