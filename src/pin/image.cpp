/*
 * Prepares a pin's picture for use: an average colour for the background, PNG bytes to hand out, a
 * file name to propose and a copy written to disk. Reading and saving report failure through
 * base::Result with a readable text, while an unusable file name just falls back to a default. The
 * functions share no mutable state and need no order between them.
 */
#include "pin/image.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include <fmt/format.h>

#include "base/text.hpp"
#include "capture/bitmap.hpp"
#include "capture/png.hpp"
#include "platform/private_folder.hpp"

namespace pin {
namespace {

constexpr std::string_view kDefaultSaveName = "Quillora-pin.png";
// A pin image is at most a whole 8K screen.
constexpr std::uint64_t kMaxPixels = 7680ull * 4320ull;

tl::unexpected<base::AppError> failure(std::string text) {
    return base::fail(base::AppError::other(std::move(text)));
}

// Code points of valid UTF-8, or none.
std::optional<std::vector<char32_t>> code_points(std::string_view text) {
    // The loop below relies on well-formed lead bytes: in broken text a stray 0x85 would pass for
    // a two-byte lead, and text[i + k] could run past the end.
    if (!base::is_valid_utf8(text)) return std::nullopt;
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        char32_t point = length == 1   ? byte
                         : length == 2 ? byte & 0x1F
                         : length == 3 ? byte & 0x0F
                                       : byte & 0x07;
        // Each further byte adds six bits: é is C3 A9, so 0x03 shifted by six is 0xC0, and with
        // 0x29 that makes U+00E9.
        for (int k = 1; k < length; ++k) point = (point << 6) | (text[i + k] & 0x3F);
        out.push_back(point);
        i += std::size_t(length);
    }
    return out;
}

// Tests code points, not bytes: 0x80 to 0x9F are control characters as code points, but they also
// occur as the second byte of ordinary letters such as À (C3 80).
bool forbidden_in_name(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) ||
           std::u32string_view(U"\"*/:<>?\\|").find(c) != std::u32string_view::npos;
}

std::string os_error(int error) {
    return std::strerror(error);
}

}  // namespace

Rgba average_color(std::span<const std::uint8_t> rgba) {
    const std::size_t n = rgba.size();
    // Also keeps n / 4 - 1 below from wrapping round when there is no whole pixel.
    if (n < 4) return {0x11, 0x11, 0x11, 255};
    // The step counts pixels. For 1920 by 1080, n is 8294400, the step 253 and the count 2073599 /
    // 253 + 1 = 8197; the last sample, pixel 8196 * 253 = 2073588, still lies inside the 2073600.
    const std::size_t step = n < 32768 ? 1 : n / 32768;
    const std::size_t count = (n / 4 - 1) / step + 1;
    std::uint64_t r = 0, g = 0, b = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = i * step * 4;
        r += rgba[at];
        g += rgba[at + 1];
        b += rgba[at + 2];
    }
    return {std::uint8_t(r / count), std::uint8_t(g / count), std::uint8_t(b / count), 255};
}

base::Result<std::vector<std::uint8_t>> load_pin_png(const std::string& path) {
    const std::filesystem::path file(path);
    auto bytes = platform::read_private_file(file.parent_path(), file);
    if (!bytes) return failure(fmt::format("Failed to read pinned image: {}", bytes.error()));
    if (path.ends_with(".png")) return std::move(*bytes);
    // The only other kind in use is a BMP file.
    auto bitmap = capture::bitmap_of_bmp_file(*bytes);
    if (!bitmap) return failure(fmt::format("Failed to read pinned image: {}", bitmap.error()));
    auto image = capture::bitmap_to_rgba(*bitmap);
    if (!image) return failure(fmt::format("Failed to read pinned image: {}", image.error()));
    // Widened before multiplying, since in 32 bits 65536 by 65536 would wrap to 0 and pass.
    if (std::uint64_t(image->width) * image->height > kMaxPixels) {
        return failure("Failed to read pinned image: the image is too large");
    }
    auto png = capture::encode_png(image->rgba, image->width, image->height);
    if (!png) return failure(fmt::format("Failed to encode PNG: {}", png.error()));
    return std::move(*png);
}

// A name that fails a test is replaced as a whole, not repaired: "a/b.png" and "shot.PNG" both
// give the default, while " shot.png " gives "shot.png".
std::string pin_save_file_name(const std::optional<std::string>& requested) {
    if (!requested) return std::string(kDefaultSaveName);
    const std::string_view name = base::trim_ascii(*requested);
    auto points = code_points(name);
    if (!points || points->size() < 4 || !name.ends_with(".png")) {
        return std::string(kDefaultSaveName);
    }
    for (char32_t c : *points) {
        if (forbidden_in_name(c)) return std::string(kDefaultSaveName);
    }
    return std::string(name);
}

base::Result<void> save_file_replacing(const std::filesystem::path& target,
                                       std::span<const std::uint8_t> bytes) {
    std::random_device random;
    // In the target's own folder, because rename replaces a file in one step only within a single
    // file system.
    const auto temporary =
        target.parent_path() / fmt::format(".{}.{:08x}.tmp", target.filename().string(), random());
    // O_EXCL makes the open fail if the name is already there, so no existing file is overwritten
    // or followed as a link.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return failure(fmt::format("Failed to save image: {}", os_error(errno)));
    // Takes the error by value, because close and unlink may change errno before the text is made.
    auto fail_and_clean = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return failure(fmt::format("Failed to save image: {}", os_error(error)));
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A write may take only part of the bytes; the next round goes on from there.
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_and_clean(errno);
        }
        written += std::size_t(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (::fsync(fd) != 0) return fail_and_clean(errno);
    // Does not go through fail_and_clean, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return failure(fmt::format("Failed to save image: {}", os_error(error)));
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return failure(fmt::format("Failed to save image: {}", os_error(error)));
    }
    return {};
}

}  // namespace pin
