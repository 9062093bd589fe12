#include "commands/capture_commands.hpp"

#include "capture/state.hpp"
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

Reply generation_then_missing(const shell::Invoke& invoke) {
    Args args(invoke);
    if (auto generation = args.u64("generation"); !generation) {
        return tl::unexpected(generation.error());
    }
    return not_available(kRegionCapture);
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

Reply capture_cancel(shell::App&, const shell::Invoke& invoke) {
    return generation_then_missing(invoke);
}

Reply capture_is_active(shell::App& app, const shell::Invoke&) {
    return app.state<capture::CaptureState>()->active.load();
}

Reply get_capture_generation(shell::App& app, const shell::Invoke&) {
    return app.state<capture::CaptureState>()->generation.load();
}

Reply show_capture_window(shell::App&, const shell::Invoke& invoke) {
    return generation_then_missing(invoke);
}

Reply hide_capture_window(shell::App&, const shell::Invoke& invoke) {
    return generation_then_missing(invoke);
}

Reply submit_capture_ink(shell::App&, const shell::Invoke& invoke) {
    Args args(invoke);
    for (auto key : {"pngBase64", "rgbaBase64"}) {
        if (auto text = args.optional_string(key); !text) return tl::unexpected(text.error());
    }
    for (auto key : {"width", "height", "offsetX", "offsetY", "canvasWidth", "canvasHeight"}) {
        if (auto number = args.optional_u32(key); !number) return tl::unexpected(number.error());
    }
    return not_available(kRegionCapture);
}

Reply submit_capture_frame(shell::App&, const shell::Invoke& invoke) {
    if (!invoke.has_bytes()) {
        return rejection("Capture frame must be sent as raw bytes");
    }
    return not_available(kRegionCapture);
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
