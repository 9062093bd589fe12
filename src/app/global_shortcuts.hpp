#pragma once

// The six global shortcuts bound to their actions through the desktop's global keys.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "config/model.hpp"
#include "platform/global_keys.hpp"
#include "shell/shell.hpp"

namespace app {

using ShortcutAction = void (*)(shell::App&, platform::KeyState);

// One action with a global shortcut, in registration order.
struct ShortcutBinding {
    std::string_view key;       // member of the Shortcuts block
    std::string_view log_name;  // as log lines name it
    std::string config::Shortcuts::*text;
    ShortcutAction action;
    bool log_registered;  // clear_drawing's success goes unlogged
};
extern const std::array<ShortcutBinding, 6> kShortcutBindings;

// Unregisters everything the program holds, registers the six bindings of the live
// configuration, logs each outcome, then re-synchronises the overlay's Esc binding.
// Never fails its caller.
void register_global_shortcuts(shell::App& app);
void unregister_all_shortcuts(shell::App& app);

}  // namespace app
