/*
 * Answers both capability questions with a fixed no, without asking the display.
 */
#include "platform/capabilities.hpp"

namespace platform {

bool supports_capture_exclusion() {
    return false;
}

bool is_windows11_build() {
    return false;
}

}  // namespace platform
