#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_reader.hpp"
#include "base/result.hpp"
#include "shell/shell.hpp"

namespace commands {

template <class T>
using Decoded = base::Result<T>;
using base::json::Value;

// Reads a command's arguments from its payload object by key, with the texts pages
// see when an argument does not fit. The payload is read with the configuration's
// strict reader, so a key given twice is refused rather than silently replaced.
class Args {
  public:
    explicit Args(const shell::Invoke& invoke);

    Decoded<std::string> string(std::string_view key) const;
    Decoded<bool> boolean(std::string_view key) const;
    Decoded<std::uint64_t> u64(std::string_view key) const;
    Decoded<std::uint32_t> u32(std::string_view key) const;
    Decoded<double> f64(std::string_view key) const;
    // Present and not null: the raw value for a record decoder.
    Decoded<const Value*> value(std::string_view key) const;

    Decoded<std::optional<std::string>> optional_string(std::string_view key) const;
    Decoded<std::optional<std::uint64_t>> optional_u64(std::string_view key) const;
    Decoded<std::optional<std::uint32_t>> optional_u32(std::string_view key) const;
    Decoded<std::optional<double>> optional_f64(std::string_view key) const;
    // Missing or null: nullptr.
    Decoded<const Value*> optional_value(std::string_view key) const;

    // A record read by its own reader; the reader's message becomes the argument error.
    template <class T, class Read>
    Decoded<T> record(std::string_view key, Read read) const {
        auto found = value(key);
        if (!found) return tl::unexpected(found.error());
        auto decoded = read(**found);
        if (!decoded) return fail(invalid(key, decoded.error().payload_text()));
        return std::move(*decoded);
    }

    // "invalid args `{key}` for command `{command}`: {detail}"
    std::string invalid(std::string_view key, std::string_view detail) const;
    const std::string& command() const { return invoke_.command; }
    // An argument failure: the page sees the text alone.
    static tl::unexpected<base::AppError> fail(std::string text) {
        return base::fail(base::AppError::other(std::move(text)));
    }

  private:
    // The value under the key; nullptr when missing (or null for optional reads).
    Decoded<const Value*> find(std::string_view key, bool optional) const;

    const shell::Invoke& invoke_;
    Decoded<Value> payload_;
};

}  // namespace commands
