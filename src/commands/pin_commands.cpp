/*
 * Carries out what a pin window's page asks for its own pin: copy, save, close, show and fetch the
 * image. Each body starts from the calling window, and those that need the picture also find its
 * record by the window's label. The PNG is loaded from the record's path on each request that
 * needs its bytes. QUILLORA_TRY leaves at the first failure, so later steps can rely on earlier
 * ones.
 */
#include "commands/pin_commands.hpp"

#include <fmt/format.h>
#include <glib.h>

#include "capture/clipboard_writer.hpp"
#include "commands/args.hpp"
#include "config/language.hpp"
#include "pin/image.hpp"
#include "pin/manager.hpp"
#include "pin/reveal.hpp"

namespace commands {
namespace {

// Shared ownership keeps the window and record objects alive for the whole command, even if the
// manager drops the pin meanwhile.
struct CallingPin {
    std::shared_ptr<shell::Window> window;
    std::shared_ptr<const pin::PinRecord> record;
};

// Every pin command acts on the window that called it, never on one named by the page;
// a window that is no pin simply has no record.
base::Result<CallingPin> calling_pin(shell::App& app, const shell::Invoke& invoke) {
    auto window = QUILLORA_TRY(calling_webview_window(app, invoke));
    auto record = pin::pin_manager(app)->find_pin(window->label());
    if (!record) return rejection("Pinned image is missing");
    return CallingPin{std::move(window), std::move(record)};
}

// Gives a result without a value the form of a reply: null for success, the same error otherwise.
Reply done(base::Result<void> result) {
    if (!result) return tl::unexpected(result.error());
    return ReplyJson(nullptr);
}

}  // namespace

Reply pin_copy(shell::App& app, const shell::Invoke& invoke) {
    auto pin = QUILLORA_TRY(calling_pin(app, invoke));
    auto bytes = QUILLORA_TRY(pin::load_pin_png(pin.record->path));
    return done(capture::copy_png_to_clipboard(app, std::move(bytes)));
}

Reply pin_save(shell::App& app, const shell::Invoke& invoke) {
    Args args(invoke);
    // Decoded before anything else, so a bad "fileName" is refused without a dialog appearing.
    auto name = QUILLORA_TRY(args.optional_string("fileName"));
    auto pin = QUILLORA_TRY(calling_pin(app, invoke));
    // Read once, so the dialog's title and its filter label use the same language.
    const bool chinese = config::UI_LANGUAGE_IS_CHINESE.load();
    const shell::SaveFileDialog dialog{chinese ? "保存图片" : "Save image",
                                       chinese ? "PNG 图片" : "PNG image", "png",
                                       pin::pin_save_file_name(name)};
    // This task waits for the user's answer; the main loop goes on meanwhile.
    auto chosen = app.save_file_dialog(dialog);
    if (!chosen) return rejection(fmt::format("Invalid save path: {}", chosen.error()));
    // Choosing no file is not a failure: the page gets false, which it can tell from a rejection.
    if (!*chosen) return ReplyJson(false);
    // Loaded after the dialog, so no file is read when the user backs out.
    auto bytes = QUILLORA_TRY(pin::load_pin_png(pin.record->path));
    QUILLORA_TRY(pin::save_file_replacing(**chosen, bytes));
    return ReplyJson(true);
}

Reply pin_close(shell::App& app, const shell::Invoke& invoke) {
    // No record is looked up, so a window whose pin record is gone can still be closed.
    auto window = QUILLORA_TRY(calling_webview_window(app, invoke));
    pin::close_pin_window(app, *window);
    return ReplyJson(nullptr);
}

Reply get_pin_image(shell::App& app, const shell::Invoke& invoke) {
    auto pin = QUILLORA_TRY(calling_pin(app, invoke));
    // The payload is JSON text; parsing it makes the reply a JSON value instead of one quoted
    // string.
    return ReplyJson::parse(pin::serialize_pin_image_payload(pin.window->label(), *pin.record));
}

Reply get_pin_data_url(shell::App& app, const shell::Invoke& invoke) {
    auto pin = QUILLORA_TRY(calling_pin(app, invoke));
    auto bytes = QUILLORA_TRY(pin::load_pin_png(pin.record->path));
    // GLib allocates this text and it must go back through g_free, after fmt has copied it. Base64
    // turns 3 bytes into 4 characters, so 3000 bytes become 4000.
    gchar* encoded = g_base64_encode(bytes.data(), bytes.size());
    std::string url = fmt::format("data:image/png;base64,{}", encoded);
    g_free(encoded);
    return ReplyJson(std::move(url));
}

Reply pin_warm_ready(shell::App& app, const shell::Invoke& invoke) {
    auto window = QUILLORA_TRY(calling_webview_window(app, invoke));
    pin::pin_manager(app)->pin_warm_ready(window->label());
    return ReplyJson(nullptr);
}

Reply show_pin_window(shell::App& app, const shell::Invoke& invoke) {
    auto window = QUILLORA_TRY(calling_webview_window(app, invoke));
    return done(pin::show_pin_window(app, *window));
}

}  // namespace commands
