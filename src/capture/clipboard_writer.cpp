/*
 * Offers an image on the clipboard and then adds a file copy of it from a worker thread. Both
 * public writers build a payload and pass it to write_image, which makes the offer on the main
 * thread and starts append_clipboard_file_drop. The worker encodes if needed, writes the file and
 * offers the image again with file targets. The shared generation ties the steps together: it is
 * raised with each offer, and the worker compares it after its slow steps and stops when a newer
 * image has come.
 */
#include "capture/clipboard_writer.hpp"

#include <memory>
#include <system_error>

#include <fmt/format.h>
#include <glib.h>

#include "base/log.hpp"
#include "base/text.hpp"
#include "capture/bitmap.hpp"
#include "capture/png.hpp"
#include "capture/services.hpp"
#include "platform/private_folder.hpp"
#include "platform/services.hpp"
#include "shell/shell.hpp"

namespace fs = std::filesystem;

namespace capture {
namespace {

constexpr std::string_view kPng = "image/png";
constexpr std::string_view kBmp = "image/bmp";
constexpr std::string_view kSuperseded = "clipboard generation superseded";

tl::unexpected<base::AppError> failure(std::string text) {
    return base::fail(base::AppError::other(std::move(text)));
}

// The vector is moved in and constant from then on, so the clipboard offer and the worker can
// share one buffer across threads.
platform::SharedBytes share(std::vector<std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

platform::SharedBytes share(std::string_view text) {
    return share(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Off the main thread the answer can be outdated at once, since write_image may raise the
// generation right after the load.
bool superseded(shell::App& app, std::uint64_t generation) {
    return app.state<ClipboardWriter>()->generation.load() != generation;
}

// The image goes onto the clipboard under a new generation, then the worker starts.
// The generation is raised on the main thread together with the offer, so the order
// of generations is the order in which images reached the clipboard.
base::Result<void> write_image(shell::App& app, ClipboardPayload payload) {
    auto writer = app.state<ClipboardWriter>();
    auto clipboard = app.state<platform::Services>()->clipboard;
    std::uint64_t generation = 0;
    base::Result<void> offered;
    // Waiting for the main thread is what lets the lambda write to these locals by reference.
    app.run_on_main_and_wait([&] {
        // fetch_add returns the old value, so the first image gets 1. The number is used up even
        // if the offer fails, which also stops the worker of the image before.
        generation = writer->generation.fetch_add(1) + 1;
        payload.offer.id = generation;
        offered = clipboard ? clipboard->offer(payload.offer)
                            : failure("there is no clipboard on this desktop");
    });
    if (!offered) {
        logging::debug(logging::kClipboard, "clipboard offer failed: {}", offered.error());
        // The caller gets this fixed text; the actual reason goes to the log only.
        return failure("OpenClipboard failed");
    }
    // The payload is moved only now, after the offer has read it. The app is captured by reference
    // and has to outlive the worker.
    auto started = capture_services(app).spawn_thread(
        std::string(kClipboardFileThread), [&app, payload = std::move(payload), generation] {
            append_clipboard_file_drop(app, payload, generation);
        });
    // The image is on the clipboard already: the copy has happened, only its file is missing.
    if (!started) {
        logging::warn(logging::kClipboard, "Failed to start clipboard file worker: {}",
                      started.error());
    }
    return {};
}

// Gives up on the file copy: the file goes, the image stays on the clipboard.
void skip_append(const fs::path& file, std::string_view reason) {
    logging::debug(logging::kClipboard, "clipboard HDROP append skipped: {}", reason);
    std::error_code ignored;
    // A failed removal is ignored: the file is only an extra beside the image.
    fs::remove(file, ignored);
}

void remove_replaced_files(const fs::path& folder, std::string_view keep) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return;
    for (const auto& entry : it) {
        if (!is_replaced_clipboard_file(entry.path().filename().native(), keep)) continue;
        // A file that cannot be removed is left behind, and the loop goes on with the next.
        fs::remove(entry.path(), error);
    }
}

tl::expected<std::vector<std::uint8_t>, std::string> bitmap_png(
    const std::vector<std::uint8_t>& bitmap) {
    auto image = bitmap_to_rgba(bitmap);
    if (!image) return tl::unexpected(image.error());
    auto png = encode_png(image->rgba, image->width, image->height);
    if (!png) return tl::unexpected(fmt::format("Failed to encode PNG: {}", png.error()));
    return png;
}

}  // namespace

std::string clipboard_file_name(std::uint64_t generation) {
    return fmt::format("Quillora_clip_{}.png", generation);
}

// With keep "Quillora_clip_4.png", the name "Quillora_clip_3.png" is replaced, but
// "Quillora_clip_3.png.tmp" is not, as only the part after the last dot counts. The comparison is
// case-sensitive, so "PNG" does not match either.
bool is_replaced_clipboard_file(std::string_view name, std::string_view keep) {
    if (!base::is_valid_utf8(name) || name == ".." || name == keep) return false;
    if (!name.starts_with("Quillora_")) return false;
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const auto extension = name.substr(dot + 1);
    return extension == "png" || extension == "bmp";
}

std::vector<platform::ClipboardTarget> file_copy_targets(const fs::path& file) {
    // GLib makes a URI only from an absolute path and returns null otherwise, which becomes an
    // empty list here.
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    if (!uri) return {};
    const std::string text = uri;
    g_free(uri);
    // Lines of a URI list end in CR LF; the second format starts with the action on a line of its
    // own and has no closing line break.
    return {{"text/uri-list", share(text + "\r\n")},
            {"x-special/gnome-copied-files", share("copy\n" + text)}};
}

base::Result<void> copy_png_to_clipboard(shell::App& app, std::vector<std::uint8_t> bytes) {
    ClipboardPayload payload;
    // The BMP form is tried first; bytes without its signature are taken to be a PNG.
    if (auto bitmap = bitmap_of_bmp_file(bytes)) {
        // Decoded only to reject a bad image before it is offered; the pixels are dropped, and the
        // worker decodes the bitmap again for its PNG.
        auto image = bitmap_to_rgba(*bitmap);
        if (!image)
            return failure(fmt::format("Failed to decode image for clipboard: {}", image.error()));
        if (image->width == 0 || image->height == 0) return failure("Invalid image size");
        payload.raw_bitmap = true;
        // The bitmap is a view into bytes, so it has to be copied out before bytes is moved into
        // the offer below.
        payload.bytes = share(std::vector<std::uint8_t>(bitmap->begin(), bitmap->end()));
        payload.offer.image_type = kBmp;
    } else {
        auto size = read_png_size(bytes);
        if (!size)
            return failure(fmt::format("Failed to decode image for clipboard: {}", size.error()));
        if (size->first == 0 || size->second == 0) return failure("Invalid image size");
        payload.offer.image_type = kPng;
    }
    payload.offer.image = share(std::move(bytes));
    // A PNG needs no second form, so the offer and the worker share the same buffer.
    if (!payload.raw_bitmap) payload.bytes = payload.offer.image;
    return write_image(app, std::move(payload));
}

base::Result<void> set_clipboard_dib(shell::App& app, std::vector<std::uint8_t> bitmap) {
    ClipboardPayload payload;
    payload.raw_bitmap = true;
    payload.offer.image_type = kBmp;
    // Built before the bitmap is moved away on the next line. Nothing is decoded here, so a format
    // bitmap_to_rgba refuses is still offered as an image and just gets no file copy.
    payload.offer.image = share(bmp_file_of_bitmap(bitmap));
    payload.bytes = share(std::move(bitmap));
    return write_image(app, std::move(payload));
}

void append_clipboard_file_drop(shell::App& app, ClipboardPayload payload,
                                std::uint64_t generation) {
    if (superseded(app, generation)) return;
    platform::SharedBytes png = payload.bytes;
    if (payload.raw_bitmap) {
        auto encoded = bitmap_png(*payload.bytes);
        if (!encoded) {
            logging::debug(logging::kClipboard, "clipboard PNG encode skipped: {}",
                           encoded.error());
            return;
        }
        png = share(std::move(*encoded));
    }
    // Asked again because encoding a large image takes time, and a newer image makes the file
    // pointless.
    if (superseded(app, generation)) return;
    auto folder = capture_services(app).image_folder();
    if (!folder) return;
    const std::string name = clipboard_file_name(generation);
    remove_replaced_files(*folder, name);
    fs::path file = *folder / name;
    if (!platform::write_private_file(file, *png)) return;
    // The newer image's worker may have cleaned the folder before this file appeared, so the file
    // is removed here rather than left to it.
    if (superseded(app, generation)) {
        std::error_code ignored;
        fs::remove(file, ignored);
        return;
    }
    std::error_code error;
    file = fs::absolute(file, error);
    if (error) {
        // The path is rebuilt from its parts because the failed call left file empty.
        fs::remove(*folder / name, error);
        return;
    }
    // Starts from the first offer, so the image and its id stay the same and only the file targets
    // are added.
    platform::ClipboardOffer offer = payload.offer;
    offer.targets = file_copy_targets(file);
    if (offer.targets.empty()) {
        skip_append(file, "the file has no URI");
        return;
    }
    auto clipboard = app.state<platform::Services>()->clipboard;
    // Empty means success. It only ever views string literals, so it stays valid after the lambda
    // has returned.
    std::string_view reason;
    app.run_on_main_and_wait([&] {
        // The deciding check: write_image raises the generation on this same thread, so no newer
        // image can slip in between here and the reoffer.
        if (superseded(app, generation)) {
            reason = kSuperseded;
            return;
        }
        switch (clipboard->reoffer(std::move(offer))) {
            case platform::Reoffer::Done:
                break;
            case platform::Reoffer::Superseded:
                reason = kSuperseded;
                break;
            case platform::Reoffer::Lost:
                reason = "another program owns the clipboard now";
                break;
            case platform::Reoffer::Failed:
                reason = "SetClipboardData(CF_HDROP) failed";
                break;
        }
    });
    if (!reason.empty()) skip_append(file, reason);
}

}  // namespace capture
