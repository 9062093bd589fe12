#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

// A strict JSON reader that keeps what a general-purpose one throws away: members in
// document order with repeated keys, and the line and column where each value ends,
// so that block readers can name duplicate keys and the place of every fault.
namespace base::json {

// Arrays and objects nest at most this deep; deeper text is refused before it recurses.
inline constexpr int kMaxDepth = 128;

// Line 0 marks a value that did not come from text (converted from a parsed tree).
struct Position {
    std::size_t line = 1;
    std::size_t column = 0;
};

struct Value;
struct Member;

struct Value {
    enum class Kind { Null, Bool, Unsigned, Signed, Float, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::uint64_t unsigned_value = 0;  // Kind::Unsigned: a non-negative whole number
    std::int64_t signed_value = 0;     // Kind::Signed: a negative whole number
    double float_value = 0.0;          // Kind::Float (and the f64 of any number)
    std::string string;
    std::vector<Value> items;
    std::vector<Member> members;
    Position end;  // just after the last character of the value

    bool is_number() const {
        return kind == Kind::Unsigned || kind == Kind::Signed || kind == Kind::Float;
    }
    double as_f64() const;
};

struct Member {
    std::string key;
    Position key_end;
    Value value;
};

// The whole text must be one value with only white space around it. The error's
// text ends with " at line {} column {}".
Result<Value> parse(std::string_view text);

// Words for a value in "invalid type" messages: `string "x"`, `integer `5``, `map`.
std::string describe(const Value& value);
std::string at(const std::string& message, Position position);

// A value already parsed elsewhere, without positions (its repeated keys are gone).
Value from_nlohmann(const nlohmann::json& value);
nlohmann::json to_nlohmann(const Value& value);

}  // namespace base::json
