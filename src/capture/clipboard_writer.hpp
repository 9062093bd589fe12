#pragma once

// Images reach the clipboard only through here, in two steps: the image at once, so any
// program can paste it, then from the worker "quillora-clipboard-file" the same image as
// a PNG file in the private image folder, offered beside it as a file copy. The
// clipboard generation makes a worker give up once a newer image has been written.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

#include "platform/clipboard.hpp"

namespace shell {
class App;
}

namespace capture {

inline constexpr std::string_view kClipboardFileThread = "quillora-clipboard-file";

// The process-wide clipboard generation, raised by every image written.
struct ClipboardWriter {
    std::atomic<std::uint64_t> generation{0};
};

// What the worker turns into the file copy: the image as it went onto the clipboard,
// and either its PNG bytes or a raw bitmap still to be encoded.
struct ClipboardPayload {
    platform::ClipboardOffer offer;  // what the clipboard serves now
    bool raw_bitmap = false;
    platform::SharedBytes bytes;  // PNG bytes, or the raw bitmap
};

// Puts encoded PNG (or BMP file) bytes on the clipboard exactly as given; the file copy
// follows. Any thread.
base::Result<void> copy_png_to_clipboard(shell::App& app, std::vector<std::uint8_t> bytes);

// Puts a raw bitmap (information header and pixels) on the clipboard as a BMP image;
// the worker encodes the PNG of its file copy. Any thread.
base::Result<void> set_clipboard_dib(shell::App& app, std::vector<std::uint8_t> bitmap);

// The worker's body: writes the file copy and offers it beside the image, unless a newer
// image was written meanwhile or another program owns the clipboard now. Logs and
// cleans up by itself.
void append_clipboard_file_drop(shell::App& app, ClipboardPayload payload,
                                std::uint64_t generation);

// "Quillora_clip_<generation>.png"
std::string clipboard_file_name(std::uint64_t generation);
// An earlier file copy a new one named `keep` replaces: "Quillora_…" with the extension
// "png" or "bmp", valid UTF-8, not `keep`.
bool is_replaced_clipboard_file(std::string_view name, std::string_view keep);

// The file copy's targets: "text/uri-list" and "x-special/gnome-copied-files" ("copy").
std::vector<platform::ClipboardTarget> file_copy_targets(const std::filesystem::path& file);

}  // namespace capture
