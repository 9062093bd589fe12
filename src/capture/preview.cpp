#include "capture/preview.hpp"

#include <cerrno>
#include <cstring>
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
    while (done < bytes.size()) {
        ssize_t n = ::write(fd->get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::string text = std::strerror(n < 0 ? errno : EIO);
            ::unlink(path.c_str());
            return tl::unexpected(text);
        }
        done += std::size_t(n);
    }
    if (::close(fd->release()) != 0) return tl::unexpected(std::string(std::strerror(errno)));
    return {};
}

}  // namespace

std::string preview_file_name(std::chrono::system_clock::time_point now) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    return fmt::format("capture-preview-{}.png", ms.count() < 0 ? 0 : ms.count());
}

void remove_old_previews(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (!is_preview_name(name)) continue;
        fs::remove(entry.path(), error);
    }
}

tl::expected<std::vector<std::uint8_t>, std::string> encode_capture_preview(
    const CaptureFrame& frame, PngOptions options) {
    auto png = encode_png(frame.rgba, frame.width, frame.height, options);
    if (!png) return tl::unexpected(fmt::format("Failed to encode preview PNG: {}", png.error()));
    return std::move(*png);
}

tl::expected<std::string, std::string> write_capture_preview(
    std::span<const std::uint8_t> png, const base::Result<fs::path>& folder,
    std::chrono::system_clock::time_point now) {
    if (!folder) {
        return tl::unexpected(
            fmt::format("Failed to create capture preview dir: {}", folder.error().display()));
    }
    remove_old_previews(*folder);
    const fs::path path = *folder / preview_file_name(now);
    if (auto written = write_file(path, png); !written) {
        return tl::unexpected(fmt::format("Failed to write preview: {}", written.error()));
    }
    return path.string();
}

tl::expected<std::string, std::string> write_capture_preview(
    const CaptureFrame& frame, const base::Result<fs::path>& folder,
    std::chrono::system_clock::time_point now, PngOptions options) {
    if (!folder) return write_capture_preview(std::span<const std::uint8_t>{}, folder, now);
    auto png = encode_capture_preview(frame, options);
    if (!png) return tl::unexpected(png.error());
    return write_capture_preview(*png, folder, now);
}

}  // namespace capture
