/*
 * Converts between plain values and the text of a desktop entry. Writing an argument goes through
 * quote_exec_argument() and then escape_string(); reading goes through read_main_group(),
 * unescape_string() and split_exec(), undoing the layers in reverse. Writing refuses what it
 * cannot represent, while reading keeps unknown escapes as they stand and skips lines it does not
 * need.
 */
#include "shell/desktop_entry.hpp"

#include <array>
#include <utility>

#include "base/text.hpp"

namespace shell::desktop_entry {
namespace {

// One of these characters puts the whole argument in quotes; the four below also need a backslash
// there. The percent sign is in neither list because it is doubled with or without quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

constexpr std::array<std::pair<char, char>, 4> kStringEscapes{{
    {'\\', '\\'},
    {'\n', 'n'},
    {'\t', 't'},
    {'\r', 'r'},
}};

// The plain character of an escape letter; "\s" (a space) is read but never written.
std::optional<char> unescaped(char letter) {
    if (letter == 's') return ' ';
    for (auto [plain, code] : kStringEscapes) {
        if (letter == code) return plain;
    }
    return std::nullopt;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// "%%" becomes "%"; any other field code goes, as a launcher without files expands it.
std::string expand_field_codes(std::string_view argument) {
    std::string out;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] != '%') {
            out.push_back(argument[i]);
        } else if (i + 1 < argument.size()) {
            // The increment also consumes the code letter: "a%fb%%" becomes "ab%". A single "%" at
            // the very end is dropped.
            if (argument[++i] == '%') out.push_back('%');
        }
    }
    return out;
}

bool is_field_code(std::string_view argument) {
    return argument.size() == 2 && argument[0] == '%' && argument[1] != '%';
}

}  // namespace

std::optional<std::string> escape_string(std::string_view value) {
    std::string out;
    for (char c : value) {
        bool escaped = false;
        for (auto [plain, letter] : kStringEscapes) {
            if (c == plain) {
                out += {'\\', letter};
                escaped = true;
                break;
            }
        }
        if (escaped) continue;
        // The cast matters where char is signed: bytes of UTF-8 letters would be negative there
        // and be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
        out.push_back(c);
    }
    return out;
}

std::string unescape_string(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the end or before an unknown letter is copied as it is, so "\q" stays two
        // characters.
        if (value[i] == '\\' && i + 1 < value.size()) {
            if (auto plain = unescaped(value[i + 1])) {
                out.push_back(*plain);
                ++i;
                continue;
            }
        }
        out.push_back(value[i]);
    }
    return out;
}

std::string quote_exec_argument(std::string_view argument) {
    // An empty argument needs quotes too, or it would disappear between the blanks around it.
    bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
    std::string out;
    if (quote) out.push_back('"');
    for (char c : argument) {
        if (quote && kEscapedInQuotes.find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
        if (c == '%') out.push_back('%');
    }
    if (quote) out.push_back('"');
    return out;
}

// The value "/opt/my app" %U --x, with its first part in quotes, gives two arguments: /opt/my app
// and --x.
std::optional<std::vector<std::string>> split_exec(std::string_view exec) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (i < exec.size()) {
        if (is_blank(exec[i])) {
            ++i;
            continue;
        }
        std::string argument;
        bool quoted_part = false;
        // Quotes may open in the middle of a word, so a"b c"d is the single argument ab cd.
        while (i < exec.size() && !is_blank(exec[i])) {
            if (exec[i] != '"') {
                argument.push_back(exec[i++]);
                continue;
            }
            quoted_part = true;
            ++i;
            bool closed = false;
            while (i < exec.size()) {
                char c = exec[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash before any other character is kept as part of the argument.
                if (c == '\\' && i < exec.size() &&
                    kEscapedInQuotes.find(exec[i]) != std::string_view::npos) {
                    c = exec[i++];
                }
                argument.push_back(c);
            }
            if (!closed) return std::nullopt;
        }
        // A bare field code leaves no argument at all, rather than an empty one. Within quotes it
        // still yields an argument.
        if (!quoted_part && is_field_code(argument)) continue;
        arguments.push_back(expand_field_codes(argument));
    }
    return arguments;
}

std::map<std::string, std::string> read_main_group(std::string_view text) {
    std::map<std::string, std::string> keys;
    bool in_main = false;
    while (!text.empty()) {
        auto newline = text.find('\n');
        std::string_view line = base::trim_ascii(text.substr(0, newline));
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Each header decides anew, so keys before the main group or in another group are
            // ignored.
            in_main = line == "[Desktop Entry]";
            continue;
        }
        auto equals = line.find('=');
        if (!in_main || equals == std::string_view::npos) continue;
        std::string key(base::trim_ascii(line.substr(0, equals)));
        if (key.find('[') != std::string::npos) continue;  // a translation
        // The first of two equal keys wins, as emplace does not overwrite. Only the first "="
        // splits the line, so a value may contain more.
        keys.emplace(std::move(key), std::string(base::trim_ascii(line.substr(equals + 1))));
    }
    return keys;
}

}  // namespace shell::desktop_entry
