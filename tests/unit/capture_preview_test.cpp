/*
 * Checks PNG encoding and decoding, and the preview file written for a capture frame. Synthetic
 * frames go through the project's encoder and then a separate libspng decoder, so a mistake shared
 * by the project's own encoder and decoder would still show. The preview tests write into a
 * temporary folder, then look at the returned path, the names left behind, the pixels read back
 * and the file's permissions. Failure tests compare error text, so the wording is pinned here too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include <spng.h>

#include "capture/bitmap.hpp"
#include "capture/png.hpp"
#include "capture/preview.hpp"
#include "unit/log_capture.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Fills the pixels from a formula, so every run tests the same bytes: byte 20 gets 20 * 7 + 20 /
// 13 = 141, and larger sums wrap to eight bits. The second pass sets each fourth byte, the alpha,
// to 255.
capture::CaptureFrame gradient(std::uint32_t w, std::uint32_t h) {
    capture::CaptureFrame f{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
    for (std::size_t i = 0; i < f.rgba.size(); ++i) f.rgba[i] = std::uint8_t(i * 7 + i / 13);
    for (std::size_t i = 3; i < f.rgba.size(); i += 4) f.rgba[i] = 255;
    return f;
}

void touch(const fs::path& path) {
    std::ofstream(path) << "x";
}

}  // namespace

// A decoder that refuses any bad chunk or stream checksum, unlike the lenient one we read
// other programs' images with.
std::optional<std::vector<std::uint8_t>> strict_decode(const std::vector<std::uint8_t>& png,
                                                       std::uint32_t w, std::uint32_t h) {
    spng_ctx* ctx = spng_ctx_new(0);
    std::vector<std::uint8_t> out(std::size_t(w) * h * 4);
    spng_ihdr ihdr{};
    // The buffer is sized from the dimensions the caller expects, so the header has to match them
    // before the decode writes into it; && keeps that order.
    const bool ok = spng_set_png_buffer(ctx, png.data(), png.size()) == 0 &&
                    spng_get_ihdr(ctx, &ihdr) == 0 && ihdr.width == w && ihdr.height == h &&
                    spng_decode_image(ctx, out.data(), out.size(), SPNG_FMT_RGBA8, 0) == 0;
    spng_ctx_free(ctx);
    if (!ok) return std::nullopt;
    return out;
}

TEST(Png, EncodedFramesDecodeToTheSamePixels) {
    // One band of rows, and a frame cut into several with a short last one; noise beside
    // smooth runs so that rows take different filters.
    for (auto [w, h] : {std::pair{37u, 11u}, std::pair{700u, 901u}}) {
        auto frame = gradient(w, h);
        // The generator wraps at 32 bits, which is well defined for unsigned values. Only the
        // first third of the bytes is overwritten, alpha included, so the round trip also covers
        // pixels that are not opaque.
        std::uint32_t noise = 7;
        for (std::size_t i = 0; i < frame.rgba.size() / 3; ++i) {
            noise = noise * 1103515245 + 12345;
            frame.rgba[i] = std::uint8_t(noise >> 16);
        }
        for (bool filtering : {false, true}) {
            SCOPED_TRACE(::testing::Message() << w << "x" << h << " filtering " << filtering);
            auto png = capture::encode_png(frame.rgba, w, h, {1, filtering});
            ASSERT_TRUE(png) << png.error();
            auto pixels = strict_decode(*png, w, h);
            ASSERT_TRUE(pixels);
            EXPECT_TRUE(*pixels == frame.rgba);
        }
    }
}

TEST(Png, AnImageOverThePixelCapIsRefusedFromItsHeader) {
    const auto frame = gradient(64, 64);
    auto png = capture::encode_png(frame.rgba, 64, 64);
    ASSERT_TRUE(png);
    // The image has 64 * 64 = 4096 pixels, so 4095 is the largest cap that must refuse it.
    auto refused = capture::decode_png(*png, 64 * 64 - 1);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("64x64"), std::string::npos) << refused.error();
    // A header that claims 60000 x 60000 is refused before anything that size is made.
    auto forged = *png;
    // 60000 is 0xEA60, stored big-endian as PNG does. Eight signature bytes, the chunk length and
    // the chunk type put the width at offset 16 and the height at 20.
    const std::uint8_t big[4] = {0, 0, 0xEA, 0x60};
    std::copy(big, big + 4, forged.begin() + 16);
    std::copy(big, big + 4, forged.begin() + 20);
    EXPECT_FALSE(capture::decode_png(forged, 16384u * 16384u));
}

TEST(Png, BrokenInputAndShortBuffersFail) {
    const std::vector<std::uint8_t> junk{1, 2, 3, 4, 5};
    EXPECT_FALSE(capture::decode_png(junk, 1000));
    const std::vector<std::uint8_t> pixels(10);
    // A 4 x 4 RGBA image needs 64 bytes and gets 10; the next call fails on its zero width.
    EXPECT_FALSE(capture::encode_png(pixels, 4, 4));
    EXPECT_FALSE(capture::encode_png(pixels, 0, 4));
}

TEST(Preview, FileNameCarriesTheUnixMilliseconds) {
    EXPECT_EQ(capture::preview_file_name(std::chrono::system_clock::time_point(1234567ms)),
              "capture-preview-1234567.bmp");
    // A time before the epoch is clamped to 0, which keeps a minus sign out of the name.
    EXPECT_EQ(capture::preview_file_name(std::chrono::system_clock::time_point(-5ms)),
              "capture-preview-0.bmp");
}

TEST(Preview, ANewPreviewReplacesEveryOlderOneAndNothingElse) {
    TempDir dir;
    // Both lower-case extensions count as older previews, whichever one is written now. The
    // upper-case .PNG and the .txt have the right prefix but must survive.
    for (const char* name :
         {"capture-preview-1.png", "capture-preview-2.bmp", "pin-1.png", "capture-preview-3.PNG",
          "capture-preview.txt", "Quillora_clip_1.png"}) {
        touch(dir.path() / name);
    }
    const auto frame = gradient(8, 8);
    auto path = capture::write_capture_preview(frame, dir.path(),
                                               std::chrono::system_clock::time_point(99ms));
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, (dir.path() / "capture-preview-99.bmp").string());
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names,
              (std::set<std::string>{"capture-preview-99.bmp", "pin-1.png", "capture-preview-3.PNG",
                                     "capture-preview.txt", "Quillora_clip_1.png"}));
    // A BMP file of the frame's own pixels, rows top-down, as any image reader takes it.
    const auto bytes = slurp(*path);
    const std::span file(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // The two headers take 14 and 40 bytes and the pixels 256, 310 in all. Rows of 32-bit pixels
    // need no padding, as their length is already a multiple of four.
    ASSERT_EQ(file.size(), 14u + 40 + 8 * 8 * 4);
    auto bitmap = capture::bitmap_of_bmp_file(file);
    ASSERT_TRUE(bitmap) << bitmap.error();
    auto image = capture::bitmap_to_rgba(*bitmap);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width, 8u);
    EXPECT_EQ(image->rgba, frame.rgba);
    EXPECT_EQ(fs::status(*path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Preview, FailuresNameTheirStep) {
    const auto frame = gradient(2, 2);
    // The folder argument can itself be an error, so a caller may pass on the result of preparing
    // it; its text is then prefixed with the step that failed.
    auto no_folder = capture::write_capture_preview(
        frame, tl::unexpected(base::AppError::other("/run/Quillora is a symbolic link")), {});
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error(),
              "Failed to create capture preview dir: /run/Quillora is a symbolic link");

    TempDir dir;
    // The write does not create a missing folder, so this fails at the write step and not at the
    // folder step.
    auto missing = capture::write_capture_preview(frame, dir.path() / "gone", {});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("Failed to write preview: ")) << missing.error();

    capture::CaptureFrame empty;
    auto unencodable = capture::write_capture_preview(empty, dir.path(), {});
    ASSERT_FALSE(unencodable);
    EXPECT_EQ(unencodable.error(), "Failed to encode preview: a 0x0 frame of 0 bytes");
}
