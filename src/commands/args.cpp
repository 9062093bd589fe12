#include "commands/args.hpp"

#include <fmt/format.h>

namespace commands {

std::string describe_json(const shell::Json& value) {
    switch (value.type()) {
        case shell::Json::value_t::null:
            return "null";
        case shell::Json::value_t::boolean:
            return fmt::format("boolean `{}`", value.get<bool>());
        case shell::Json::value_t::number_integer:
            return fmt::format("integer `{}`", value.get<std::int64_t>());
        case shell::Json::value_t::number_unsigned:
            return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case shell::Json::value_t::number_float:
            return fmt::format("floating point `{}`", value.dump());
        case shell::Json::value_t::string:
            return fmt::format("string {}", value.dump());
        case shell::Json::value_t::array:
            return "sequence";
        case shell::Json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

std::string Args::invalid(std::string_view key, std::string_view detail) const {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, invoke_.command, detail);
}

Decoded<const shell::Json*> Args::find(std::string_view key, bool optional) const {
    if (invoke_.has_bytes()) {
        return tl::unexpected(fmt::format(
            "command {} expected a value for key {} but the IPC call used a bytes payload",
            invoke_.command, key));
    }
    const auto& payload = std::get<shell::Json>(invoke_.payload);
    const shell::Json* found = nullptr;
    if (payload.is_object()) {
        auto it = payload.find(key);
        if (it != payload.end()) found = &*it;
    }
    if (found == nullptr || (optional && found->is_null())) {
        if (optional) return static_cast<const shell::Json*>(nullptr);
        return tl::unexpected(
            fmt::format("command {} missing required key {}", invoke_.command, key));
    }
    return found;
}

namespace {

template <class T, class Read>
Decoded<std::optional<T>> optional_of(Decoded<const shell::Json*> found, Read read) {
    if (!found) return tl::unexpected(found.error());
    if (*found == nullptr) return std::optional<T>();
    auto value = read(**found);
    if (!value) return tl::unexpected(value.error());
    return std::optional<T>(std::move(*value));
}

}  // namespace

namespace {

using Json = shell::Json;

Decoded<std::string> read_string(const Args& args, std::string_view key, const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    return tl::unexpected(
        args.invalid(key, fmt::format("invalid type: {}, expected a string", describe_json(v))));
}

Decoded<std::uint64_t> read_unsigned(const Args& args, std::string_view key, const Json& v,
                                     std::uint64_t max, std::string_view name) {
    bool non_negative =
        v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
    if (non_negative && v.get<std::uint64_t>() <= max) return v.get<std::uint64_t>();
    // Negative or too large integers are the wrong value; fractions and the rest the wrong type.
    const char* what = v.is_number_integer() || v.is_number_unsigned() ? "value" : "type";
    return tl::unexpected(args.invalid(
        key, fmt::format("invalid {}: {}, expected {}", what, describe_json(v), name)));
}

Decoded<double> read_f64(const Args& args, std::string_view key, const Json& v) {
    if (v.is_number()) return v.get<double>();
    return tl::unexpected(
        args.invalid(key, fmt::format("invalid type: {}, expected f64", describe_json(v))));
}

}  // namespace

Decoded<std::string> Args::string(std::string_view key) const {
    auto found = find(key, false);
    if (!found) return tl::unexpected(found.error());
    return read_string(*this, key, **found);
}

Decoded<bool> Args::boolean(std::string_view key) const {
    auto found = find(key, false);
    if (!found) return tl::unexpected(found.error());
    if (!(*found)->is_boolean()) {
        return tl::unexpected(invalid(
            key, fmt::format("invalid type: {}, expected a boolean", describe_json(**found))));
    }
    return (*found)->get<bool>();
}

Decoded<std::uint64_t> Args::u64(std::string_view key) const {
    auto found = find(key, false);
    if (!found) return tl::unexpected(found.error());
    return read_unsigned(*this, key, **found, UINT64_MAX, "u64");
}

Decoded<std::uint32_t> Args::u32(std::string_view key) const {
    auto found = find(key, false);
    if (!found) return tl::unexpected(found.error());
    return read_unsigned(*this, key, **found, UINT32_MAX, "u32").map([](std::uint64_t v) {
        return static_cast<std::uint32_t>(v);
    });
}

Decoded<double> Args::f64(std::string_view key) const {
    auto found = find(key, false);
    if (!found) return tl::unexpected(found.error());
    return read_f64(*this, key, **found);
}

Decoded<shell::Json> Args::value(std::string_view key) const {
    auto found = find(key, false);
    if (!found) return tl::unexpected(found.error());
    return **found;
}

Decoded<std::optional<std::string>> Args::optional_string(std::string_view key) const {
    return optional_of<std::string>(find(key, true),
                                    [&](const Json& v) { return read_string(*this, key, v); });
}

Decoded<std::optional<std::uint64_t>> Args::optional_u64(std::string_view key) const {
    return optional_of<std::uint64_t>(find(key, true), [&](const Json& v) {
        return read_unsigned(*this, key, v, UINT64_MAX, "u64");
    });
}

Decoded<std::optional<std::uint32_t>> Args::optional_u32(std::string_view key) const {
    return optional_of<std::uint32_t>(find(key, true), [&](const Json& v) {
        return read_unsigned(*this, key, v, UINT32_MAX, "u32").map([](std::uint64_t x) {
            return static_cast<std::uint32_t>(x);
        });
    });
}

Decoded<std::optional<double>> Args::optional_f64(std::string_view key) const {
    return optional_of<double>(find(key, true),
                               [&](const Json& v) { return read_f64(*this, key, v); });
}

Decoded<std::optional<shell::Json>> Args::optional_value(std::string_view key) const {
    return optional_of<shell::Json>(find(key, true),
                                    [](const Json& v) -> Decoded<shell::Json> { return v; });
}

}  // namespace commands
