/*
 * Turns page calls about screen capture into calls on the capture layer, and turns the results
 * back into replies. A typical body decodes its arguments by name, stops with an error if one does
 * not decode, then calls into `capture::` and converts what comes back. Plain success is answered
 * with JSON null, and the last two bodies answer with raw bytes instead of JSON. Most bodies work
 * on the one CaptureState held by the app, and those that copy, pin, show, hide or cancel also
 * pass on the session number the page sent as `generation`.
 */
#include "commands/capture_commands.hpp"

#include "capture/copy.hpp"
#include "capture/copy_screen.hpp"
#include "capture/end.hpp"
#include "capture/handshake.hpp"
#include "capture/queries.hpp"
#include "capture/screen_read.hpp"
#include "capture/services.hpp"
#include "capture/state.hpp"
#include "capture/submit.hpp"
#include "capture/zoom.hpp"
#include "commands/args.hpp"
#include "commands/records.hpp"
#include "platform/services.hpp"

namespace commands {
namespace {

// Decodes the finishing commands' arguments in their order.
Decoded<capture::FinishRequest> read_finish_args(const Args& args) {
    capture::FinishRequest request;
    request.generation = QUILLORA_TRY(args.u64("generation"));
    auto selection = QUILLORA_TRY(args.record<SelectionRect>("selection", read_selection_rect));
    // Filled by position from the decoded record, so the order must stay x, y, width, height as in
    // the fields of the request's rectangle.
    request.selection = {selection.x, selection.y, selection.width, selection.height};
    request.viewport_width = QUILLORA_TRY(args.f64("viewportWidth"));
    request.viewport_height = QUILLORA_TRY(args.f64("viewportHeight"));
    return request;
}

// The four keys are what pages read back, for single rectangles and for the entries of the window
// list alike.
ReplyJson rect_json(const capture::CaptureRect& rect) {
    ReplyJson out = ReplyJson::object();
    out["x"] = rect.x;
    out["y"] = rect.y;
    out["width"] = rect.width;
    out["height"] = rect.height;
    return out;
}

// An absent rectangle becomes JSON null, a successful answer, so a page can tell "nothing there"
// from a failed call.
ReplyJson rect_or_null(const std::optional<capture::CaptureRect>& rect) {
    return rect ? rect_json(*rect) : ReplyJson(nullptr);
}

// Drops the empty success value and answers JSON null, while an error passes through unchanged to
// become the rejection.
Reply done_or_error(base::Result<void> result) {
    if (!result) return tl::unexpected(result.error());
    return nullptr;
}

}  // namespace

Reply capture_copy(shell::App& app, const shell::Invoke& invoke) {
    auto request = QUILLORA_TRY(read_finish_args(Args(invoke)));
    return done_or_error(capture::capture_copy(app, request));
}

Reply capture_pin(shell::App& app, const shell::Invoke& invoke) {
    auto request = QUILLORA_TRY(read_finish_args(Args(invoke)));
    return done_or_error(capture::capture_pin(app, request));
}

// Differs from hide_capture_window only in the last argument to finish_capture_session: true here,
// false there. The session's end reports no result, so after decoding the reply is null.
Reply capture_cancel(shell::App& app, const shell::Invoke& invoke) {
    auto generation = Args(invoke).u64("generation");
    if (!generation) return tl::unexpected(generation.error());
    capture::finish_capture_session(app, *generation, true);
    return nullptr;
}

// Reads one atomic flag and takes no lock, so the answer may already be out of date when the page
// receives it.
Reply capture_is_active(shell::App& app, const shell::Invoke&) {
    return app.state<capture::CaptureState>()->active.load();
}

Reply get_capture_generation(shell::App& app, const shell::Invoke&) {
    return app.state<capture::CaptureState>()->generation.load();
}

Reply show_capture_window(shell::App& app, const shell::Invoke& invoke) {
    auto generation = Args(invoke).u64("generation");
    if (!generation) return tl::unexpected(generation.error());
    if (auto shown = capture::show_capture_window(app, *generation); !shown) {
        return tl::unexpected(shown.error());
    }
    return nullptr;
}

Reply hide_capture_window(shell::App& app, const shell::Invoke& invoke) {
    auto generation = Args(invoke).u64("generation");
    if (!generation) return tl::unexpected(generation.error());
    capture::finish_capture_session(app, *generation, false);
    return nullptr;
}

Reply submit_capture_ink(shell::App& app, const shell::Invoke& invoke) {
    Args args(invoke);
    capture::InkLayerArgs ink;
    // Each row ties an argument name to the field it fills. The pointers lead into `ink`, so `ink`
    // has to be declared first and outlive the loops. An argument that was not sent leaves its
    // field empty rather than failing.
    const std::pair<const char*, std::optional<std::string>*> texts[] = {
        {"pngBase64", &ink.png_base64}, {"rgbaBase64", &ink.rgba_base64}};
    for (const auto& [key, field] : texts) {
        auto text = args.optional_string(key);
        if (!text) return tl::unexpected(text.error());
        *field = std::move(*text);
    }
    const std::pair<const char*, std::optional<std::uint32_t>*> numbers[] = {
        {"width", &ink.width},
        {"height", &ink.height},
        {"offsetX", &ink.offset_x},
        {"offsetY", &ink.offset_y},
        {"canvasWidth", &ink.canvas_width},
        {"canvasHeight", &ink.canvas_height}};
    // Runs after the texts, so when several arguments are malformed the error names the first one
    // in table order, texts before numbers.
    for (const auto& [key, field] : numbers) {
        auto number = args.optional_u32(key);
        if (!number) return tl::unexpected(number.error());
        *field = *number;
    }
    if (auto filed = capture::submit_capture_ink(*app.state<capture::CaptureState>(), ink);
        !filed) {
        return tl::unexpected(filed.error());
    }
    return nullptr;
}

Reply submit_capture_frame(shell::App& app, const shell::Invoke& invoke) {
    auto& state = *app.state<capture::CaptureState>();
    // With no capture active the frame is dropped and the call still succeeds. This comes before
    // the payload check, so a late call gets null whatever it carries.
    if (!state.active.load()) return nullptr;
    // Has to precede the std::get below, which throws when the payload holds another alternative.
    if (!invoke.has_bytes()) return rejection("Capture frame must be sent as raw bytes");
    // The invoke is const, so this copies the bytes out of it; the copy can then be moved on
    // without a second one.
    auto body = std::get<shell::Bytes>(invoke.payload);
    if (auto filed = capture::submit_capture_frame(state, std::move(body), invoke.headers);
        !filed) {
        return tl::unexpected(filed.error());
    }
    return nullptr;
}

Reply capture_hover_rect(shell::App& app, const shell::Invoke& invoke) {
    Args args(invoke);
    const double x = QUILLORA_TRY(args.f64("x"));
    const double y = QUILLORA_TRY(args.f64("y"));
    return rect_or_null(capture::capture_hover_rect(*app.state<capture::CaptureState>(), x, y));
}

// Takes no coordinates from the page: the position comes from the platform pointer service, which
// must be present when this runs.
Reply capture_hover_rect_at_cursor(shell::App& app, const shell::Invoke&) {
    return rect_or_null(capture::capture_hover_rect_at_cursor(
        *app.state<capture::CaptureState>(), *app.state<platform::Services>()->pointer));
}

Reply get_capture_preview(shell::App& app, const shell::Invoke&) {
    auto path = capture::get_capture_preview(*app.state<capture::CaptureState>());
    return path ? ReplyJson(*path) : ReplyJson(nullptr);
}

Reply get_capture_default_rect(shell::App& app, const shell::Invoke&) {
    return rect_or_null(capture::get_capture_default_rect(*app.state<capture::CaptureState>()));
}

Reply get_capture_window_rects(shell::App& app, const shell::Invoke&) {
    auto rects = capture::get_capture_window_rects(*app.state<capture::CaptureState>());
    // No list at all is answered with null, while a list without entries falls through and becomes
    // an empty array.
    if (!rects) return nullptr;
    ReplyJson out = ReplyJson::array();
    for (const auto& rect : *rects) out.push_back(rect_json(rect));
    return out;
}

Reply capture_preview_data_url(shell::App& app, const shell::Invoke& invoke) {
    auto path = QUILLORA_TRY(Args(invoke).string("path"));
    // The folder comes from the capture services and only the path comes from the page; both go to
    // the capture layer together.
    return capture::capture_preview_data_url(path, capture::capture_services(app).image_folder());
}

Reply copy_screen(shell::App& app, const shell::Invoke&) {
    return done_or_error(capture::copy_screen(app));
}

Reply copy_whiteboard(shell::App& app, const shell::Invoke& invoke) {
    auto data_url = QUILLORA_TRY(Args(invoke).string("dataUrl"));
    return done_or_error(capture::copy_whiteboard(app, data_url));
}

FrameReply zoom_capture(shell::App& app, const shell::Invoke&) {
    auto frame = capture::zoom_capture_task(app);
    if (!frame) return rejection(frame.error());
    // The explicit move hands over the pixel buffer; returning `*frame` plainly would copy it.
    return std::move(*frame);
}

FrameReply sample_region(shell::App& app, const shell::Invoke& invoke) {
    auto request = QUILLORA_TRY(
        Args(invoke).record<SampleRegionRequest>("request", read_sample_region_request));
    // Initialised by position, so these six values must follow the field order of
    // capture::SampleRegion. The viewport size travels along with the region, as it does for the
    // finishing commands.
    const capture::SampleRegion region{request.x,
                                       request.y,
                                       request.width,
                                       request.height,
                                       request.viewport_width,
                                       request.viewport_height};
    auto frame = capture::read_screen_region(app, capture::ScreenReadKind::Sample,
                                             request.allow_hide, region);
    if (!frame) return rejection(frame.error());
    return std::move(*frame);
}

}  // namespace commands
