#include "overlay/escape.hpp"

#include "base/log.hpp"

namespace overlay {

void spawn_escape_shortcut_sync(shell::App&) {
    logging::debug(logging::kOverlay, "Esc shortcut sync: not available yet");
}

}  // namespace overlay
