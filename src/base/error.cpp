/*
 * Renders AppError as display text and as a debug form, and exposes the system error code behind
 * it. The payload is either a message or an error code, and the private constructors store a code
 * only for Io, so payload_text, debug and source branch on the payload's type instead of the kind.
 * display builds on payload_text, while debug formats the payload itself.
 */
#include "base/error.hpp"

#include <fmt/format.h>

#include "base/text.hpp"

namespace base {
namespace {

const char* variant_name(AppError::Kind kind) {
    switch (kind) {
        case AppError::Kind::Config:
            return "Config";
        case AppError::Kind::Shortcut:
            return "Shortcut";
        case AppError::Kind::Clipboard:
            return "Clipboard";
        case AppError::Kind::Window:
            return "Window";
        case AppError::Kind::Io:
            return "Io";
        case AppError::Kind::Other:
            return "Other";
    }
    // With no default in the switch, compilers can warn when a new Kind lacks a name; this return
    // covers values outside the enumerators.
    return "Other";
}

}  // namespace

std::string AppError::payload_text() const {
    if (const auto* code = std::get_if<std::error_code>(&payload_)) {
        // Code 2 of the generic category reads "No such file or directory (os error 2)".
        return fmt::format("{} (os error {})", code->message(), code->value());
    }
    return std::get<std::string>(payload_);
}

std::string AppError::display() const {
    switch (kind_) {
        case Kind::Config:
            return "Config error: " + payload_text();
        case Kind::Shortcut:
            return "Shortcut error: " + payload_text();
        case Kind::Clipboard:
            return "Clipboard error: " + payload_text();
        case Kind::Window:
            return "Window error: " + payload_text();
        case Kind::Io:
            return "IO error: " + payload_text();
        case Kind::Other:
            return payload_text();
    }
    return payload_text();
}

std::string AppError::debug(bool pretty) const {
    std::string inner;
    if (const auto* code = std::get_if<std::error_code>(&payload_)) {
        // Doubled braces are fmt's escape for literal ones, so code 2 begins as Os { code: 2.
        inner = fmt::format("Os {{ code: {}, message: {} }}", code->value(),
                            debug_quoted(code->message()));
    } else {
        inner = debug_quoted(std::get<std::string>(payload_));
    }
    if (pretty) return fmt::format("{}(\n    {},\n)", variant_name(kind_), inner);
    return fmt::format("{}({})", variant_name(kind_), inner);
}

// The pointer refers into this object, so it must not be used after the error is gone.
const std::error_code* AppError::source() const {
    return std::get_if<std::error_code>(&payload_);
}

std::string fmt_app_error(const AppError& error) {
    return error.display();
}
std::string fmt_app_error_debug(const AppError& error, bool pretty) {
    return error.debug(pretty);
}
const std::error_code* app_error_source(const AppError& error) {
    return error.source();
}

}  // namespace base
