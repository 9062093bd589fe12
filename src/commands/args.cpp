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

base::Result<const shell::Json*> Args::find(std::string_view key, bool optional) const {
    if (invoke_.has_bytes()) {
        return base::fail(base::AppError::other(fmt::format(
            "command {} expected a value for key {} but the IPC call used a bytes payload",
            invoke_.command, key)));
    }
    const auto& payload = std::get<shell::Json>(invoke_.payload);
    const shell::Json* found = nullptr;
    if (payload.is_object()) {
        auto it = payload.find(key);
        if (it != payload.end()) found = &*it;
    }
    if (found == nullptr || (optional && found->is_null())) {
        if (optional) return static_cast<const shell::Json*>(nullptr);
        return base::fail(base::AppError::other(
            fmt::format("command {} missing required key {}", invoke_.command, key)));
    }
    return found;
}

namespace {

template <class T, class Read>
base::Result<std::optional<T>> optional_of(base::Result<const shell::Json*> found, Read read) {
    const shell::Json* value = QUILLORA_TRY(std::move(found));
    if (value == nullptr) return std::optional<T>();
    return std::optional<T>(QUILLORA_TRY(read(*value)));
}

}  // namespace

namespace {

using Json = shell::Json;

base::Result<std::string> read_string(const Args& args, std::string_view key, const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    return base::fail(base::AppError::other(
        args.invalid(key, fmt::format("invalid type: {}, expected a string", describe_json(v)))));
}

base::Result<std::uint64_t> read_unsigned(const Args& args, std::string_view key, const Json& v,
                                          std::uint64_t max, std::string_view name) {
    bool non_negative =
        v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
    if (non_negative && v.get<std::uint64_t>() <= max) return v.get<std::uint64_t>();
    // Negative or too large integers are the wrong value; fractions and the rest the wrong type.
    const char* what = v.is_number_integer() || v.is_number_unsigned() ? "value" : "type";
    return base::fail(base::AppError::other(args.invalid(
        key, fmt::format("invalid {}: {}, expected {}", what, describe_json(v), name))));
}

base::Result<double> read_f64(const Args& args, std::string_view key, const Json& v) {
    if (v.is_number()) return v.get<double>();
    return base::fail(base::AppError::other(
        args.invalid(key, fmt::format("invalid type: {}, expected f64", describe_json(v)))));
}

}  // namespace

base::Result<std::string> Args::string(std::string_view key) const {
    const Json* found = QUILLORA_TRY(find(key, false));
    return read_string(*this, key, *found);
}

base::Result<bool> Args::boolean(std::string_view key) const {
    const Json* found = QUILLORA_TRY(find(key, false));
    if (!found->is_boolean()) {
        return base::fail(base::AppError::other(invalid(
            key, fmt::format("invalid type: {}, expected a boolean", describe_json(*found)))));
    }
    return found->get<bool>();
}

base::Result<std::uint64_t> Args::u64(std::string_view key) const {
    const Json* found = QUILLORA_TRY(find(key, false));
    return read_unsigned(*this, key, *found, UINT64_MAX, "u64");
}

base::Result<std::uint32_t> Args::u32(std::string_view key) const {
    const Json* found = QUILLORA_TRY(find(key, false));
    return read_unsigned(*this, key, *found, UINT32_MAX, "u32").map([](std::uint64_t v) {
        return static_cast<std::uint32_t>(v);
    });
}

base::Result<double> Args::f64(std::string_view key) const {
    const Json* found = QUILLORA_TRY(find(key, false));
    return read_f64(*this, key, *found);
}

base::Result<shell::Json> Args::value(std::string_view key) const {
    const Json* found = QUILLORA_TRY(find(key, false));
    return *found;
}

base::Result<std::optional<std::string>> Args::optional_string(std::string_view key) const {
    return optional_of<std::string>(find(key, true),
                                    [&](const Json& v) { return read_string(*this, key, v); });
}

base::Result<std::optional<std::uint64_t>> Args::optional_u64(std::string_view key) const {
    return optional_of<std::uint64_t>(find(key, true), [&](const Json& v) {
        return read_unsigned(*this, key, v, UINT64_MAX, "u64");
    });
}

base::Result<std::optional<std::uint32_t>> Args::optional_u32(std::string_view key) const {
    return optional_of<std::uint32_t>(find(key, true), [&](const Json& v) {
        return read_unsigned(*this, key, v, UINT32_MAX, "u32").map([](std::uint64_t x) {
            return static_cast<std::uint32_t>(x);
        });
    });
}

base::Result<std::optional<double>> Args::optional_f64(std::string_view key) const {
    return optional_of<double>(find(key, true),
                               [&](const Json& v) { return read_f64(*this, key, v); });
}

base::Result<std::optional<shell::Json>> Args::optional_value(std::string_view key) const {
    return optional_of<shell::Json>(find(key, true),
                                    [](const Json& v) -> base::Result<shell::Json> { return v; });
}

}  // namespace commands
