#pragma once

#include <span>
#include <string_view>

#include "shell/shell.hpp"

namespace shell::gtk {

class GtkApp;

// One of the shell's own operations, called from pages as "shell.<name>" once the
// permission table grants it.
struct BuiltinOperation {
    std::string_view name;
    void (*run)(GtkApp& app, Invoke& invoke, ResponderPtr& responder);
};

// Information about the application, the event bus, the process and the calling window.
std::span<const BuiltinOperation> builtin_operations();
const BuiltinOperation* find_builtin_operation(std::string_view name);

}  // namespace shell::gtk
