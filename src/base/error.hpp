#pragma once

#include <string>
#include <system_error>
#include <variant>

#include <fmt/format.h>

namespace base {

// The program's own error value. Commands reply with its display text.
class AppError {
  public:
    enum class Kind { Config, Shortcut, Clipboard, Window, Io, Other };

    static AppError config(std::string message) { return {Kind::Config, std::move(message)}; }
    static AppError shortcut(std::string message) { return {Kind::Shortcut, std::move(message)}; }
    static AppError clipboard(std::string message) { return {Kind::Clipboard, std::move(message)}; }
    static AppError window(std::string message) { return {Kind::Window, std::move(message)}; }
    static AppError io(std::error_code code) { return AppError(code); }
    static AppError other(std::string message) { return {Kind::Other, std::move(message)}; }

    Kind kind() const { return kind_; }
    // The message text, or for Io the system error's own text.
    std::string payload_text() const;
    // "Config error: {}", ..., or the message alone for Other.
    std::string display() const;
    // Config("bad"); pretty puts the payload on its own indented line.
    std::string debug(bool pretty = false) const;
    // The system I/O error for Io; none for every other variant.
    const std::error_code* source() const;

  private:
    AppError(Kind kind, std::string message) : kind_(kind), payload_(std::move(message)) {}
    explicit AppError(std::error_code code) : kind_(Kind::Io), payload_(code) {}

    Kind kind_;
    std::variant<std::string, std::error_code> payload_;
};

std::string fmt_app_error(const AppError& error);
std::string fmt_app_error_debug(const AppError& error, bool pretty = false);
const std::error_code* app_error_source(const AppError& error);

}  // namespace base

// "{}" of an error is its display text.
template <>
struct fmt::formatter<base::AppError> : fmt::formatter<std::string_view> {
    template <class FormatContext>
    auto format(const base::AppError& error, FormatContext& context) const {
        return fmt::formatter<std::string_view>::format(error.display(), context);
    }
};
