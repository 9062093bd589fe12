#pragma once

#include <atomic>

namespace config {

// Chinese or English for every native text (tray menu, message boxes, dialogs, window
// titles); decided at start-up and changed afterwards only when the user saves a locale.
inline std::atomic<bool> UI_LANGUAGE_IS_CHINESE{false};

}  // namespace config
