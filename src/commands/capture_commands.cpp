#include "commands/capture_commands.hpp"

#include "capture/end.hpp"
#include "capture/handshake.hpp"
#include "capture/state.hpp"
#include "capture/submit.hpp"
#include "commands/args.hpp"
#include "commands/records.hpp"

namespace commands {
namespace {

constexpr std::string_view kRegionCapture = "region capture";
constexpr std::string_view kScreenCopy = "copying the screen and the whiteboard";
constexpr std::string_view kZoom = "zoom";
constexpr std::string_view kScreenReads = "screen reads";

// Decodes the finishing commands' arguments in their order.
Decoded<void> read_finish_args(const Args& args) {
    if (auto generation = args.u64("generation"); !generation) {
        return tl::unexpected(generation.error());
    }
    if (auto selection = args.record<SelectionRect>("selection", read_selection_rect); !selection) {
        return tl::unexpected(selection.error());
    }
    for (auto key : {"viewportWidth", "viewportHeight"}) {
        if (auto size = args.f64(key); !size) return tl::unexpected(size.error());
    }
    return {};
}

}  // namespace

Reply capture_copy(shell::App&, const shell::Invoke& invoke) {
    if (auto read = read_finish_args(Args(invoke)); !read) return tl::unexpected(read.error());
    return not_available(kRegionCapture);
}

Reply capture_pin(shell::App&, const shell::Invoke& invoke) {
    if (auto read = read_finish_args(Args(invoke)); !read) return tl::unexpected(read.error());
    return not_available(kRegionCapture);
}

Reply capture_cancel(shell::App& app, const shell::Invoke& invoke) {
    auto generation = Args(invoke).u64("generation");
    if (!generation) return tl::unexpected(generation.error());
    capture::finish_capture_session(app, *generation, true);
    return nullptr;
}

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
    if (!state.active.load()) return nullptr;
    if (!invoke.has_bytes()) return rejection("Capture frame must be sent as raw bytes");
    auto body = std::get<shell::Bytes>(invoke.payload);
    if (auto filed = capture::submit_capture_frame(state, std::move(body), invoke.headers);
        !filed) {
        return tl::unexpected(filed.error());
    }
    return nullptr;
}

Reply capture_hover_rect(shell::App&, const shell::Invoke& invoke) {
    Args args(invoke);
    for (auto key : {"x", "y"}) {
        if (auto value = args.f64(key); !value) return tl::unexpected(value.error());
    }
    return not_available(kRegionCapture);
}

Reply capture_hover_rect_at_cursor(shell::App&, const shell::Invoke&) {
    return not_available(kRegionCapture);
}

Reply get_capture_preview(shell::App&, const shell::Invoke&) {
    return not_available(kRegionCapture);
}

Reply get_capture_default_rect(shell::App&, const shell::Invoke&) {
    return not_available(kRegionCapture);
}

Reply get_capture_window_rects(shell::App&, const shell::Invoke&) {
    return not_available(kRegionCapture);
}

Reply capture_preview_data_url(shell::App&, const shell::Invoke& invoke) {
    Args args(invoke);
    if (auto path = args.string("path"); !path) return tl::unexpected(path.error());
    return not_available(kRegionCapture);
}

Reply copy_screen(shell::App&, const shell::Invoke&) {
    return not_available(kScreenCopy);
}

Reply copy_whiteboard(shell::App&, const shell::Invoke& invoke) {
    Args args(invoke);
    if (auto data = args.string("dataUrl"); !data) return tl::unexpected(data.error());
    return not_available(kScreenCopy);
}

Reply zoom_capture(shell::App&, const shell::Invoke&) {
    return not_available(kZoom);
}

Reply sample_region(shell::App&, const shell::Invoke& invoke) {
    Args args(invoke);
    if (auto request = args.record<SampleRegionRequest>("request", read_sample_region_request);
        !request) {
        return tl::unexpected(request.error());
    }
    return not_available(kScreenReads);
}

}  // namespace commands
