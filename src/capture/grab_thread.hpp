#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "capture/services.hpp"
#include "capture/state.hpp"
#include "platform/screen_grab.hpp"

namespace shell {
class App;
}

namespace capture {

inline constexpr std::chrono::milliseconds kMinimumHideDelay{48};
inline constexpr std::chrono::milliseconds kPollStep{5};
inline constexpr std::chrono::milliseconds kHiddenWait{400};
inline constexpr std::chrono::milliseconds kFirstInkWait{450};
inline constexpr std::chrono::milliseconds kAcknowledgeWait{1000};
inline constexpr std::chrono::milliseconds kLastInkWait{150};

struct CaptureThreadParams {
    std::shared_ptr<CaptureState> state;
    std::shared_ptr<CaptureFrameSlot> frame_slot;
    platform::PixelRect monitor;  // physical pixels
    std::uint64_t delay_ms = 0;   // 32 from the shortcut, 120 from the tray
    std::uint64_t generation = 0;
    bool bake_ink = false;
    bool backdrop = false;     // the overlay shows the frozen frame natively beneath its page
    bool see_through = false;  // the overlay stays mapped, see-through, for the grab
};

// The body of "quillora-capture". The overlay cannot be left out of a grab here, so it
// is hidden (or made see-through) first: wait until it is gone, grab, let the main thread
// show the selection over the frozen frame, take the page's drawing, bake it in (and show
// the baked frame), publish the frame, then write the preview. Every step first checks
// that its capture is still current and otherwise ends quietly.
void capture_thread_main(shell::App& app, CaptureServices& services, CaptureThreadParams params);

}  // namespace capture
