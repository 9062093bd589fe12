/*
 * Turns a command's payload into typed arguments, or into the error text for the one that does not
 * fit. The constructor reads the payload once and keeps either the value tree or the parse error.
 * Each getter then goes through find, which locates the key, and passes the result to required or
 * optional, which run a type reader on it. Nothing throws for a bad argument: errors travel back
 * as the unexpected side of Decoded.
 */
#include "commands/args.hpp"

#include <fmt/format.h>

namespace commands {
namespace {

using Kind = Value::Kind;

// Argument texts name no place in the body: the pages build the body themselves.
void forget_positions(Value& value) {
    // Recurses through array items and object members, so nested values handed to record decoders
    // carry no position either.
    value.end = base::json::Position{0, 0};
    for (Value& item : value.items) forget_positions(item);
    for (base::json::Member& member : value.members) {
        member.key_end = base::json::Position{0, 0};
        forget_positions(member.value);
    }
}

Decoded<Value> read_payload(const shell::Invoke& invoke) {
    // A bytes payload gives an empty value rather than an error here; find reports it with the key
    // that was asked for.
    if (invoke.has_bytes()) return Value{};
    if (invoke.json_text.empty()) {
        // An nlohmann object holds a key once, so find can meet duplicates only in a payload
        // parsed from json_text below.
        return base::json::from_nlohmann(std::get<shell::Json>(invoke.payload));
    }
    auto parsed = base::json::parse(invoke.json_text);
    if (!parsed) {
        return Args::fail(
            fmt::format("command {} sent a payload that is not valid JSON", invoke.command));
    }
    forget_positions(*parsed);
    return std::move(*parsed);
}

Decoded<std::string> read_string(const Args& args, std::string_view key, const Value& v) {
    if (v.kind == Kind::String) return v.string;
    return Args::fail(args.invalid(
        key, fmt::format("invalid type: {}, expected a string", base::json::describe(v))));
}

// Shared by the u32 and u64 getters, which differ in max and name. An Unsigned 4294967296 passes
// for u64 but fails for u32 as "invalid value", while a string fails as "invalid type".
Decoded<std::uint64_t> read_unsigned(const Args& args, std::string_view key, const Value& v,
                                     std::uint64_t max, std::string_view name) {
    if (v.kind == Kind::Unsigned && v.unsigned_value <= max) return v.unsigned_value;
    // Negative or too large integers are the wrong value; fractions and the rest the wrong type.
    const char* what = v.kind == Kind::Unsigned || v.kind == Kind::Signed ? "value" : "type";
    return Args::fail(args.invalid(
        key, fmt::format("invalid {}: {}, expected {}", what, base::json::describe(v), name)));
}

Decoded<double> read_f64(const Args& args, std::string_view key, const Value& v) {
    if (v.is_number()) return v.as_f64();
    return Args::fail(
        args.invalid(key, fmt::format("invalid type: {}, expected f64", base::json::describe(v))));
}

Decoded<bool> read_bool(const Args& args, std::string_view key, const Value& v) {
    if (v.kind == Kind::Bool) return v.boolean;
    return Args::fail(args.invalid(
        key, fmt::format("invalid type: {}, expected a boolean", base::json::describe(v))));
}

// Dereferences without a null check, which holds because find with optional set to false returns
// an error instead of nullptr.
template <class T, class Read>
Decoded<T> required(Decoded<const Value*> found, Read read) {
    if (!found) return tl::unexpected(found.error());
    return read(**found);
}

// Keeps three outcomes apart: an error from find or the reader, an empty optional for a missing or
// null argument, and a read value. A present argument of the wrong type is thus an error, not an
// absence.
template <class T, class Read>
Decoded<std::optional<T>> optional(Decoded<const Value*> found, Read read) {
    if (!found) return tl::unexpected(found.error());
    if (*found == nullptr) return std::optional<T>();
    auto value = read(**found);
    if (!value) return tl::unexpected(value.error());
    return std::optional<T>(std::move(*value));
}

}  // namespace

// Only a reference to the invoke is kept, so it must outlive this object. A payload that fails to
// parse does not surface here but at the first getter call.
Args::Args(const shell::Invoke& invoke) : invoke_(invoke), payload_(read_payload(invoke)) {}

std::string Args::invalid(std::string_view key, std::string_view detail) const {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, invoke_.command, detail);
}

// The pointer returned leads into payload_, so it is valid only while this Args lives. Bytes
// payloads and parse errors are refused before the key is looked up, for optional reads as well.
Decoded<const Value*> Args::find(std::string_view key, bool optional) const {
    if (invoke_.has_bytes()) {
        return Args::fail(fmt::format(
            "command {} expected a value for key {} but the IPC call used a bytes payload",
            invoke_.command, key));
    }
    if (!payload_) return tl::unexpected(payload_.error());
    const Value* found = nullptr;
    if (payload_->kind == Kind::Object) {
        // The loop runs on after a match, since stopping there would miss a second member with the
        // same key.
        for (const auto& member : payload_->members) {
            if (member.key != key) continue;
            if (found != nullptr) {
                return fail(invalid(key, fmt::format("duplicate field `{}`", key)));
            }
            found = &member.value;
        }
    }
    // A payload that is not an object ends here as a missing key. For required reads a null counts
    // as found, and the typed readers then refuse it as the wrong type.
    if (found == nullptr || (optional && found->kind == Kind::Null)) {
        // The cast makes this a successful result holding a null pointer, which optional tells
        // apart from an error.
        if (optional) return static_cast<const Value*>(nullptr);
        return Args::fail(fmt::format("command {} missing required key {}", invoke_.command, key));
    }
    return found;
}

Decoded<std::string> Args::string(std::string_view key) const {
    return required<std::string>(find(key, false),
                                 [&](const Value& v) { return read_string(*this, key, v); });
}

Decoded<bool> Args::boolean(std::string_view key) const {
    return required<bool>(find(key, false),
                          [&](const Value& v) { return read_bool(*this, key, v); });
}

Decoded<std::uint64_t> Args::u64(std::string_view key) const {
    return required<std::uint64_t>(find(key, false), [&](const Value& v) {
        return read_unsigned(*this, key, v, UINT64_MAX, "u64");
    });
}

Decoded<std::uint32_t> Args::u32(std::string_view key) const {
    return required<std::uint32_t>(find(key, false), [&](const Value& v) {
        // The cast loses nothing, because read_unsigned has already refused numbers above
        // UINT32_MAX.
        return read_unsigned(*this, key, v, UINT32_MAX, "u32").map([](std::uint64_t x) {
            return static_cast<std::uint32_t>(x);
        });
    });
}

Decoded<double> Args::f64(std::string_view key) const {
    return required<double>(find(key, false),
                            [&](const Value& v) { return read_f64(*this, key, v); });
}

Decoded<const Value*> Args::value(std::string_view key) const {
    return find(key, false);
}

Decoded<std::optional<std::string>> Args::optional_string(std::string_view key) const {
    return optional<std::string>(find(key, true),
                                 [&](const Value& v) { return read_string(*this, key, v); });
}

Decoded<std::optional<std::uint64_t>> Args::optional_u64(std::string_view key) const {
    return optional<std::uint64_t>(find(key, true), [&](const Value& v) {
        return read_unsigned(*this, key, v, UINT64_MAX, "u64");
    });
}

Decoded<std::optional<std::uint32_t>> Args::optional_u32(std::string_view key) const {
    return optional<std::uint32_t>(find(key, true), [&](const Value& v) {
        return read_unsigned(*this, key, v, UINT32_MAX, "u32").map([](std::uint64_t x) {
            return static_cast<std::uint32_t>(x);
        });
    });
}

Decoded<std::optional<double>> Args::optional_f64(std::string_view key) const {
    return optional<double>(find(key, true),
                            [&](const Value& v) { return read_f64(*this, key, v); });
}

Decoded<const Value*> Args::optional_value(std::string_view key) const {
    return find(key, true);
}

}  // namespace commands
