#include "base/json_reader.hpp"

#include <charconv>
#include <cmath>
#include <optional>

#include <fmt/format.h>

namespace base::json {
namespace {

// Keeps a view of the text, not a copy, so the text must outlive the parser; the values it returns
// own their strings. pos_ and here_ have to move together: advance() does that for one byte and
// copy_utf8() for a longer character.
class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    // Empty or blank text fails inside parse_value() with "EOF while parsing a value".
    Result<Value> document() {
        skip_ws();
        Value value = QUILLORA_TRY(parse_value(0));
        skip_ws();
        if (pos_ < text_.size()) {
            advance();
            return fail("trailing characters");
        }
        return value;
    }

  private:
    std::string_view text_;
    // Byte offset of the next unread character. The column in here_ counts characters, so the two
    // differ after a multi-byte character or a line break.
    std::size_t pos_ = 0;
    Position here_;  // position of the last character consumed

    bool at_end() const { return pos_ >= text_.size(); }
    // Has no bounds check; callers test at_end() first.
    char peek() const { return text_[pos_]; }

    // A newline sets column 0 of the next line, so the character after it gets column 1. An
    // accepted multi-byte character must not pass through here, or each of its bytes would count
    // as a column.
    void advance() {
        char c = text_[pos_++];
        if (c == '\n') {
            ++here_.line;
            here_.column = 0;
        } else {
            ++here_.column;
        }
    }

    void skip_ws() {
        while (!at_end()) {
            char c = peek();
            // Just the four characters JSON allows. std::isspace would also let form feeds and
            // vertical tabs through.
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            advance();
        }
    }

    tl::unexpected<AppError> fail(const std::string& message) const {
        return tl::unexpected(AppError::other(at(message, here_)));
    }
    // There is no character left to step onto, so the error names the last one read.
    tl::unexpected<AppError> fail_eof(const char* what) const {
        return fail(fmt::format("EOF while parsing {}", what));
    }

    // Chooses by the first character, so callers skip white space beforehand. `depth` is the
    // number of arrays and objects already open around this value; only those two kinds check it.
    Result<Value> parse_value(int depth) {
        if (at_end()) return fail_eof("a value");
        char c = peek();
        switch (c) {
            case '{':
                return parse_object(depth);
            case '[':
                return parse_array(depth);
            case '"': {
                // parse_string_body() expects the opening quotation mark to be consumed already.
                advance();
                Value value;
                value.kind = Value::Kind::String;
                value.string = QUILLORA_TRY(parse_string_body());
                value.end = here_;
                return value;
            }
            case 't':
                return parse_literal("true", Value::Kind::Bool, true);
            case 'f':
                return parse_literal("false", Value::Kind::Bool, false);
            case 'n':
                return parse_literal("null", Value::Kind::Null, false);
            default:
                // A leading "+" or "." does not start a JSON number and ends in "expected value".
                if (c == '-' || (c >= '0' && c <= '9')) return parse_number();
                advance();
                return fail("expected value");
        }
    }

    // Compares letter by letter, so the error falls on the first wrong one: "trve" fails at column
    // 3, while "tru" reports the end of the text. Letters after a complete word are left to the
    // caller: "truex" fails in document() as trailing characters.
    Result<Value> parse_literal(std::string_view word, Value::Kind kind, bool flag) {
        for (char expected : word) {
            if (at_end()) return fail_eof("a value");
            if (peek() != expected) {
                advance();
                return fail("expected ident");
            }
            advance();
        }
        Value value;
        value.kind = kind;
        value.boolean = flag;
        value.end = here_;
        return value;
    }

    // Walks the JSON grammar first and converts the token afterwards. std::from_chars alone would
    // not do, because it accepts forms JSON forbids, such as "01" and "1.".
    Result<Value> parse_number() {
        std::size_t start = pos_;
        bool negative = false;
        bool is_float = false;
        if (peek() == '-') {
            negative = true;
            advance();
        }
        if (at_end()) return fail_eof("a value");
        if (peek() == '0') {
            advance();
            // A leading zero must be the whole integral part: "0" and "0.5" pass, "01" fails at
            // its second character.
            if (!at_end() && peek() >= '0' && peek() <= '9') {
                advance();
                return fail("invalid number");
            }
        } else if (peek() >= '1' && peek() <= '9') {
            while (!at_end() && peek() >= '0' && peek() <= '9') advance();
        } else {
            advance();
            return fail("invalid number");
        }
        // A point needs a digit after it: "1." reports the end of the text and "1.x" fails at the
        // x.
        if (!at_end() && peek() == '.') {
            is_float = true;
            advance();
            if (at_end()) return fail_eof("a value");
            if (!(peek() >= '0' && peek() <= '9')) {
                advance();
                return fail("invalid number");
            }
            while (!at_end() && peek() >= '0' && peek() <= '9') advance();
        }
        // An exponent makes the number a Float even when its value is whole: 1e2 becomes Float
        // 100, not Unsigned 100.
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            is_float = true;
            advance();
            if (!at_end() && (peek() == '+' || peek() == '-')) advance();
            if (at_end()) return fail_eof("a value");
            if (!(peek() >= '0' && peek() <= '9')) {
                advance();
                return fail("invalid number");
            }
            while (!at_end() && peek() >= '0' && peek() <= '9') advance();
        }
        std::string_view literal = text_.substr(start, pos_ - start);
        Value value;
        // The loops stop before the first character that is not part of the number, so here_ is
        // still on its last one.
        value.end = here_;
        // The token is already well formed, so conversion fails only on overflow.
        // 18446744073709551615 still fits Unsigned; 18446744073709551616 falls through to Float,
        // and so does -9223372036854775809.
        if (!is_float) {
            if (negative) {
                long long parsed = 0;
                if (whole(literal, parsed)) {
                    value.kind = Value::Kind::Signed;
                    value.signed_value = parsed;
                    value.float_value = static_cast<double>(parsed);
                    if (parsed == 0) {  // "-0" is a whole number, not negative
                        value.kind = Value::Kind::Unsigned;
                        value.unsigned_value = 0;
                    }
                    return value;
                }
            } else {
                unsigned long long parsed = 0;
                if (whole(literal, parsed)) {
                    value.kind = Value::Kind::Unsigned;
                    value.unsigned_value = parsed;
                    value.float_value = static_cast<double>(parsed);
                    return value;
                }
            }
            // Whole numbers beyond 64 bits are read as floating numbers.
        }
        auto parsed = decimal(literal);
        if (!parsed) return fail("number out of range");
        value.kind = Value::Kind::Float;
        value.float_value = *parsed;
        return value;
    }

    // Number text is converted without the C locale, which under a comma-decimal locale
    // would stop at the "."; the whole token must be used.
    template <class T>
    static bool whole(std::string_view literal, T& out) {
        // from_chars reports success even when it stops early, so the end pointer has to be
        // compared as well.
        auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), out);
        return error == std::errc() && end == literal.data() + literal.size();
    }

    // None when the value is too large for a double; too small a one reads as zero.
    static std::optional<double> decimal(std::string_view literal) {
        double out = 0;
        auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), out);
        if (error == std::errc() && end == literal.data() + literal.size()) return out;
        if (error != std::errc::result_out_of_range) return std::nullopt;
        // from_chars gives the same error for too large and too small, so the magnitude decides.
        // 1e-400 has exponent -400 and reads as zero with its sign kept; 1e400 has exponent 400
        // and gives none.
        return decimal_exponent(literal) < 0 ? (literal.front() == '-' ? -0.0 : 0.0)
                                             : std::optional<double>();
    }

    // The power of ten of the first significant digit of a JSON number with one.
    static long decimal_exponent(std::string_view literal) {
        // Adds the place of the first non-zero digit to the written exponent. "123e400" gives 400
        // + (3 - 0) - 1 = 402. "0.001e-400" has two zeros after the point, so it gives -400 - 2 -
        // 1 = -403.
        auto e = literal.find_first_of("eE");
        long exponent = 0;
        if (e != std::string_view::npos) {
            std::string_view power = literal.substr(e + 1);
            // from_chars accepts a leading "-" but not a "+".
            if (!power.empty() && power.front() == '+') power.remove_prefix(1);
            auto [end, error] =
                std::from_chars(power.data(), power.data() + power.size(), exponent);
            // An exponent that does not fit a long is replaced by a large one of the same sign,
            // since decimal() looks only at the sign of the result.
            if (error != std::errc()) exponent = power.front() == '-' ? -1000000 : 1000000;
            literal = literal.substr(0, e);
        }
        if (!literal.empty() && literal.front() == '-') literal.remove_prefix(1);
        auto point = literal.find('.');
        std::string_view integral = literal.substr(0, point);
        // When the integral part is just "0" it has no significant digit, and the fraction decides
        // instead.
        auto first = integral.find_first_not_of('0');
        if (first != std::string_view::npos) {
            return exponent + static_cast<long>(integral.size() - first) - 1;
        }
        std::string_view fraction =
            point == std::string_view::npos ? std::string_view() : literal.substr(point + 1);
        auto digit = fraction.find_first_not_of('0');
        return exponent - static_cast<long>(digit == std::string_view::npos ? 0 : digit) - 1;
    }

    // The lead byte carries the length and the top bits, each later byte six more. U+20AC splits
    // into 0x2, 0x02 and 0x2C and becomes E2 82 AC. The range is not checked here:
    // parse_string_body() passes no surrogates and nothing above 0x10FFFF.
    static void append_utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    // Takes exactly four digits in either case, each shifting the earlier ones up by four bits:
    // "00e9" gives 0xE9. A digit is consumed before it is tested, so an error names the bad one.
    Result<std::uint32_t> parse_hex4() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_end()) return fail_eof("a string");
            char c = peek();
            advance();
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return fail("invalid escape");
            }
        }
        return value;
    }

    // Checks one UTF-8 sequence starting at the current byte and copies it.
    bool copy_utf8(std::string& out) {
        // Nothing moves on failure, so the caller can step one byte on and report the column of
        // the bad character.
        auto lead = static_cast<unsigned char>(peek());
        std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // Leads below 0xC2 are continuation bytes or start an overlong two-byte form, and leads
        // above 0xF4 would pass U+10FFFF. The length test keeps the loop below from reading past
        // the text.
        if (lead < 0xC2 || lead > 0xF4 || pos_ + length > text_.size()) return false;
        // Keeps the payload bits of the lead: mask 0x1F, 0x0F or 0x07 for two, three or four
        // bytes.
        std::uint32_t cp = lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
            auto next = static_cast<unsigned char>(text_[pos_ + i]);
            if ((next & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Refuses characters written longer than needed, such as E0 80 80 for U+0000, values above
        // U+10FFFF, and surrogates, which have no place in UTF-8.
        if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        out.append(text_.substr(pos_, length));
        // Moves the cursor by hand rather than through advance(), so that the whole sequence
        // counts as one column.
        pos_ += length;
        ++here_.column;
        return true;
    }

    // After the opening quotation mark.
    Result<std::string> parse_string_body() {
        // Collects the decoded text, with escapes resolved. On success the closing quotation mark
        // is consumed and here_ is on it, which gives callers the end position of the string or
        // key.
        std::string out;
        while (true) {
            if (at_end()) return fail_eof("a string");
            char c = peek();
            if (c == '"') {
                advance();
                return out;
            }
            // The cast matters where char is signed: bytes from 0x80 up would be negative and
            // count as control characters. Raw tabs and newlines inside a string are refused; they
            // must be escaped.
            if (static_cast<unsigned char>(c) < 0x20) {
                advance();
                return fail("control character (\\u0000-\\u001F) found while parsing a string");
            }
            if (static_cast<unsigned char>(c) >= 0x80) {
                if (!copy_utf8(out)) {
                    advance();
                    return fail("invalid unicode code point");
                }
                continue;
            }
            advance();
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (at_end()) return fail_eof("a string");
            char escape = peek();
            advance();
            switch (escape) {
                case '"':
                    out.push_back('"');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case '/':
                    out.push_back('/');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    std::uint32_t cp = QUILLORA_TRY(parse_hex4());
                    // The low half of a surrogate pair cannot come first; on its own it stands for
                    // no character.
                    if (cp >= 0xDC00 && cp <= 0xDFFF)
                        return fail("lone leading surrogate in hex escape");
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        // Testing pos_ + 1 covers both characters read here. Nothing is consumed
                        // yet, so the error stays on the last hex digit of the first escape.
                        if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' ||
                            text_[pos_ + 1] != 'u') {
                            return fail("unexpected end of hex escape");
                        }
                        advance();
                        advance();
                        std::uint32_t second = QUILLORA_TRY(parse_hex4());
                        if (second < 0xDC00 || second > 0xDFFF) {
                            return fail("lone leading surrogate in hex escape");
                        }
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (second - 0xDC00);
                    }
                    append_utf8(out, cp);
                    break;
                }
                default:
                    return fail("invalid escape");
            }
        }
    }

    // Called with the cursor on the opening bracket. Depths 0 to 127 pass, so 128 containers may
    // nest; the next one is refused at its bracket, before recursion can exhaust the stack.
    Result<Value> parse_array(int depth) {
        if (depth >= kMaxDepth) {
            advance();
            return fail("recursion limit exceeded");
        }
        advance();  // [
        Value value;
        value.kind = Value::Kind::Array;
        skip_ws();
        if (at_end()) return fail_eof("a list");
        // An empty array has to be caught before the loop, which demands a value on every round.
        if (peek() == ']') {
            advance();
            value.end = here_;
            return value;
        }
        while (true) {
            // parse_value() does not skip white space itself; the skip_ws() before the loop and
            // the one after each comma do it.
            value.items.push_back(QUILLORA_TRY(parse_value(depth + 1)));
            skip_ws();
            if (at_end()) return fail_eof("a list");
            char c = peek();
            advance();
            if (c == ']') break;
            if (c != ',') return fail("expected `,` or `]`");
            skip_ws();
            if (at_end()) return fail_eof("a value");
            // Without this test "[1,]" would still fail, but with the vaguer "expected value".
            if (peek() == ']') {
                advance();
                return fail("trailing comma");
            }
        }
        value.end = here_;
        return value;
    }

    // Follows the pattern of parse_array() and counts towards the same depth limit, so an object
    // inside an array uses two levels. Keys are not compared: a repeated key simply becomes
    // another member, in document order.
    Result<Value> parse_object(int depth) {
        if (depth >= kMaxDepth) {
            advance();
            return fail("recursion limit exceeded");
        }
        advance();  // {
        Value value;
        value.kind = Value::Kind::Object;
        skip_ws();
        if (at_end()) return fail_eof("an object");
        if (peek() == '}') {
            advance();
            value.end = here_;
            return value;
        }
        while (true) {
            if (at_end()) return fail_eof("an object");
            if (peek() != '"') {
                advance();
                return fail("key must be a string");
            }
            advance();
            Member member;
            member.key = QUILLORA_TRY(parse_string_body());
            // Taken now, while here_ is on the key's closing quotation mark; parsing the value
            // moves it on.
            member.key_end = here_;
            skip_ws();
            if (at_end()) return fail_eof("an object");
            if (peek() != ':') {
                advance();
                return fail("expected `:`");
            }
            advance();
            skip_ws();
            member.value = QUILLORA_TRY(parse_value(depth + 1));
            value.members.push_back(std::move(member));
            skip_ws();
            if (at_end()) return fail_eof("an object");
            char c = peek();
            advance();
            if (c == '}') break;
            if (c != ',') return fail("expected `,` or `}`");
            skip_ws();
            if (at_end()) return fail_eof("an object");
            // Without this test the next round would report the brace as a key that is not a
            // string.
            if (peek() == '}') {
                advance();
                return fail("trailing comma");
            }
        }
        value.end = here_;
        return value;
    }
};

}  // namespace

// Reads the field that belongs to the kind. Whole numbers beyond 2^53 may be rounded. A kind that
// is not a number yields float_value, which is 0.0 unless something set it.
double Value::as_f64() const {
    switch (kind) {
        case Kind::Unsigned:
            return static_cast<double>(unsigned_value);
        case Kind::Signed:
            return static_cast<double>(signed_value);
        default:
            return float_value;
    }
}

Result<Value> parse(std::string_view text) {
    return Parser(text).document();
}

std::string at(const std::string& message, Position position) {
    if (position.line == 0) return message;
    return fmt::format("{} at line {} column {}", message, position.line, position.column);
}

// Members arrive in the order nlohmann iterates them, by default sorted by key, not in document
// order. Unlike the parser, this recursion has no depth limit of its own.
Value from_nlohmann(const nlohmann::json& value) {
    Value out;
    out.end = Position{0, 0};
    switch (value.type()) {
        case nlohmann::json::value_t::boolean:
            out.kind = Value::Kind::Bool;
            out.boolean = value.get<bool>();
            break;
        case nlohmann::json::value_t::number_unsigned:
            out.kind = Value::Kind::Unsigned;
            out.unsigned_value = value.get<std::uint64_t>();
            out.float_value = static_cast<double>(out.unsigned_value);
            break;
        case nlohmann::json::value_t::number_integer: {
            auto number = value.get<std::int64_t>();
            // nlohmann can hold a non-negative number as signed, for instance one built from an
            // int. Storing it as Unsigned gives 5 the same kind as when it is read from text.
            if (number >= 0) {
                out.kind = Value::Kind::Unsigned;
                out.unsigned_value = static_cast<std::uint64_t>(number);
            } else {
                out.kind = Value::Kind::Signed;
                out.signed_value = number;
            }
            out.float_value = static_cast<double>(number);
            break;
        }
        case nlohmann::json::value_t::number_float:
            out.kind = Value::Kind::Float;
            out.float_value = value.get<double>();
            break;
        case nlohmann::json::value_t::string:
            out.kind = Value::Kind::String;
            out.string = value.get<std::string>();
            break;
        case nlohmann::json::value_t::array:
            out.kind = Value::Kind::Array;
            for (const auto& item : value) out.items.push_back(from_nlohmann(item));
            break;
        case nlohmann::json::value_t::object:
            out.kind = Value::Kind::Object;
            for (const auto& [key, item] : value.items()) {
                out.members.push_back(Member{key, Position{0, 0}, from_nlohmann(item)});
            }
            break;
        // Takes null and also what JSON text cannot express, such as nlohmann's binary type.
        default:
            out.kind = Value::Kind::Null;
            break;
    }
    return out;
}

nlohmann::json to_nlohmann(const Value& value) {
    switch (value.kind) {
        case Value::Kind::Null:
            return nullptr;
        case Value::Kind::Bool:
            return value.boolean;
        case Value::Kind::Unsigned:
            return value.unsigned_value;
        case Value::Kind::Signed:
            return value.signed_value;
        case Value::Kind::Float:
            return value.float_value;
        case Value::Kind::String:
            return value.string;
        case Value::Kind::Array: {
            // Starting from array(), and from object() below, keeps an empty container from
            // turning into null.
            nlohmann::json out = nlohmann::json::array();
            for (const Value& item : value.items) out.push_back(to_nlohmann(item));
            return out;
        }
        case Value::Kind::Object: {
            nlohmann::json out = nlohmann::json::object();
            // Assigning by key lets the last of several repeated keys win: {"a":1,"a":2} becomes
            // {"a":2}.
            for (const Member& member : value.members) out[member.key] = to_nlohmann(member.value);
            return out;
        }
    }
    return nullptr;
}

std::string describe(const Value& value) {
    switch (value.kind) {
        case Value::Kind::Null:
            return "null";
        case Value::Kind::Bool:
            return fmt::format("boolean `{}`", value.boolean);
        case Value::Kind::Unsigned:
            return fmt::format("integer `{}`", value.unsigned_value);
        case Value::Kind::Signed:
            return fmt::format("integer `{}`", value.signed_value);
        case Value::Kind::Float: {
            double f = value.float_value;
            // A whole value keeps one decimal, so 3.0 is shown as `3.0` and cannot be taken for an
            // integer. From 1e16 up the shortest form is used, which spares a message the 301
            // digits of 1e300.
            if (std::isfinite(f) && f == std::floor(f) && std::fabs(f) < 1e16) {
                return fmt::format("floating point `{:.1f}`", f);
            }
            return fmt::format("floating point `{}`", f);
        }
        case Value::Kind::String:
            // The text goes in as it is, without escaping quotation marks or newlines.
            return fmt::format("string \"{}\"", value.string);
        case Value::Kind::Array:
            return "sequence";
        case Value::Kind::Object:
            return "map";
    }
    return "value";
}

}  // namespace base::json
