#pragma once

// What this desktop can do, asked by the capture, pin and zoom code instead of guessing.
namespace platform {

// Whether a window can be kept out of a screen read. X11 has no such thing: every
// mapped window is in the root's pixels, so windows are hidden before a grab instead.
bool supports_capture_exclusion();

// Whether the behaviour of the newest desktop generation applies; never on X11.
bool is_windows11_build();

}  // namespace platform
