/*
 * Turns a captured frame into an uncompressed BMP in memory and stores it under a timestamped name
 * in a given folder, where earlier previews are deleted first. The overload taking a frame encodes
 * it and passes the bytes to the overload taking encoded data, which cleans the folder, picks the
 * name and writes. A frame that does not fit the format, an unavailable folder and a failed write
 * come back as error text.
 */
#include "capture/preview.hpp"

#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <glib.h>

#include "platform/private_folder.hpp"

namespace fs = std::filesystem;

namespace capture {
namespace {

constexpr std::string_view kPrefix = "capture-preview-";
// 54 bytes in all, which is also the offset of the first pixel.
constexpr std::uint32_t kHeaders = 14 + 40;  // file header, information header

// Decides what gets deleted, so both prefix and ending must match: "capture-preview-17.bmp"
// passes, "capture-preview-17.bmp.tmp" does not. Names that are not valid UTF-8 are left alone.
bool is_preview_name(std::string_view name) {
    if (!g_utf8_validate(name.data(), gssize(name.size()), nullptr)) return false;
    if (!name.starts_with(kPrefix)) return false;
    return name.ends_with(".png") || name.ends_with(".bmp");
}

// Never through a link planted in the folder, never readable by others.
tl::expected<void, std::string> write_file(const fs::path& path,
                                           std::span<const std::uint8_t> bytes) {
    auto fd = platform::open_private_file(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (!fd) return tl::unexpected(fd.error().display());
    std::size_t done = 0;
    // write may take fewer bytes than offered, so each pass resumes at done; an interrupted call
    // is simply repeated.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd->get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 sets no errno and would loop forever, so it is reported as EIO. The text
        // is taken before unlink, which may overwrite errno, and the partial file is removed.
        if (n <= 0) {
            std::string text = std::strerror(n < 0 ? errno : EIO);
            ::unlink(path.c_str());
            return tl::unexpected(text);
        }
        done += std::size_t(n);
    }
    // release gives up ownership first, so the descriptor is not closed twice. The result is
    // checked because a file system may report a write error only at close.
    if (::close(fd->release()) != 0) return tl::unexpected(std::string(std::strerror(errno)));
    return {};
}

}  // namespace

std::string preview_file_name(std::chrono::system_clock::time_point now) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    // The literal must keep matching kPrefix and an ending in is_preview_name, or later captures
    // would not find the file to delete it.
    return fmt::format("capture-preview-{}.bmp", ms.count() < 0 ? 0 : ms.count());
}

void remove_old_previews(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (!is_preview_name(name)) continue;
        // The error is overwritten and not read, so one file that cannot be removed does not stop
        // the rest.
        fs::remove(entry.path(), error);
    }
}

tl::expected<std::vector<std::uint8_t>, std::string> encode_capture_preview(
    const CaptureFrame& frame) {
    // Widened before multiplying, so the row length cannot wrap at 32 bits: 3840x2160 gives rows
    // of 15360 bytes and a size of 33177600. Four-byte pixels also mean BMP rows need no padding.
    const std::uint64_t row = std::uint64_t(frame.width) * 4;
    const std::uint64_t size = row * frame.height;
    if (frame.width == 0 || frame.height == 0 || frame.rgba.size() != size ||
        size > std::numeric_limits<std::uint32_t>::max() - kHeaders ||
        frame.height > std::uint32_t(std::numeric_limits<std::int32_t>::max())) {
        return tl::unexpected(fmt::format("Failed to encode preview: a {}x{} frame of {} bytes",
                                          frame.width, frame.height, frame.rgba.size()));
    }
    // The buffer starts zeroed, so header fields not set below, such as the compression field at
    // 30, stay 0.
    std::vector<std::uint8_t> file(kHeaders + size);
    std::uint8_t* out = file.data();
    // BMP fields are little-endian: put(10, 54, 4) writes 54, 0, 0, 0.
    auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out[at + i] = std::uint8_t(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put(2, std::uint32_t(file.size()), 4);
    put(10, kHeaders, 4);
    put(14, 40, 4);  // BITMAPINFOHEADER
    put(18, frame.width, 4);
    // The height check above keeps this negation in range; 1080 becomes -1080, stored as C8 FB FF
    // FF.
    put(22, std::uint32_t(-std::int32_t(frame.height)), 4);  // negative: rows top-down
    put(26, 1, 2);
    put(28, 32, 2);  // BI_RGB, the fourth byte unused
    put(34, std::uint32_t(size), 4);
    const std::uint8_t* in = frame.rgba.data();
    std::uint8_t* pixels = out + kHeaders;
    // BMP stores blue first, so red and blue swap and the frame's alpha is dropped: 10, 20, 30, 40
    // becomes 30, 20, 10, 255.
    for (std::uint64_t i = 0; i < size; i += 4) {
        pixels[i] = in[i + 2];
        pixels[i + 1] = in[i + 1];
        pixels[i + 2] = in[i];
        pixels[i + 3] = 255;
    }
    return file;
}

tl::expected<std::string, std::string> write_capture_preview(
    std::span<const std::uint8_t> encoded, const base::Result<fs::path>& folder,
    std::chrono::system_clock::time_point now) {
    if (!folder) {
        return tl::unexpected(
            fmt::format("Failed to create capture preview dir: {}", folder.error().display()));
    }
    // Old previews go before the write, so if the write fails the folder may hold no preview at
    // all.
    remove_old_previews(*folder);
    const fs::path path = *folder / preview_file_name(now);
    if (auto written = write_file(path, encoded); !written) {
        return tl::unexpected(fmt::format("Failed to write preview: {}", written.error()));
    }
    return path.string();
}

tl::expected<std::string, std::string> write_capture_preview(
    const CaptureFrame& frame, const base::Result<fs::path>& folder,
    std::chrono::system_clock::time_point now) {
    // The other overload turns the folder error into its message before looking at the bytes, so
    // an empty span will do and the encoding is skipped.
    if (!folder) return write_capture_preview(std::span<const std::uint8_t>{}, folder, now);
    // Encoding comes before the clean-up, so a frame that cannot be encoded leaves the earlier
    // previews in place.
    auto encoded = encode_capture_preview(frame);
    if (!encoded) return tl::unexpected(encoded.error());
    return write_capture_preview(*encoded, folder, now);
}

}  // namespace capture
