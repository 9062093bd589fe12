#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "shell/shell.hpp"

namespace commands {

// Reads a command's arguments from its payload object by key, with the texts
// pages see when an argument does not fit.
class Args {
  public:
    explicit Args(const shell::Invoke& invoke) : invoke_(invoke) {}

    base::Result<std::string> string(std::string_view key) const;
    base::Result<bool> boolean(std::string_view key) const;
    base::Result<std::uint64_t> u64(std::string_view key) const;
    base::Result<std::uint32_t> u32(std::string_view key) const;
    base::Result<double> f64(std::string_view key) const;
    // Present and not null: the raw value for a record decoder; required.
    base::Result<shell::Json> value(std::string_view key) const;

    base::Result<std::optional<std::string>> optional_string(std::string_view key) const;
    base::Result<std::optional<std::uint64_t>> optional_u64(std::string_view key) const;
    base::Result<std::optional<std::uint32_t>> optional_u32(std::string_view key) const;
    base::Result<std::optional<double>> optional_f64(std::string_view key) const;
    base::Result<std::optional<shell::Json>> optional_value(std::string_view key) const;

    // "invalid args `{key}` for command `{command}`: {detail}"
    std::string invalid(std::string_view key, std::string_view detail) const;

  private:
    // The value under the key; nothing when missing (or null for optional reads).
    base::Result<const shell::Json*> find(std::string_view key, bool optional) const;

    const shell::Invoke& invoke_;
};

// How the JSON reader names an unexpected value: "integer `1`", "string \"x\"", ...
std::string describe_json(const shell::Json& value);

}  // namespace commands
