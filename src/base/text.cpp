/*
 * Checks, repairs and reshapes byte strings without consulting the locale. The two UTF-8 functions
 * walk the input one sequence at a time, judging each by its lead byte and continuation bytes; one
 * stops at the first error, the other substitutes a replacement character and goes on. The
 * remaining helpers change or compare ASCII characters only, so multi-byte sequences pass through
 * them intact.
 */
#include "base/text.hpp"

#include <fmt/format.h>

#include <cstdint>

namespace base {

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // Leads below 0xC2 are stray continuation bytes or could only begin overlong two-byte
        // forms; above 0xF4 the value would pass U+10FFFF. The length check keeps the loop below
        // inside the text.
        if (lead < 0xC2 || lead > 0xF4 || i + length > text.size()) return false;
        // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For
        // E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
        std::uint32_t cp = lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Rejects values that a shorter sequence could hold, and the surrogates.
        if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        std::size_t length = 0;
        // Bounds for the second byte only. Narrowing them for E0, ED, F0 and F4 excludes overlong
        // forms, surrogates and values past U+10FFFF without computing the code point.
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        // Starts at 1 so that even an invalid lead is consumed and the loop advances. E2 82 41
        // stops with good at 2: one U+FFFD replaces both bytes, and 41 is then read afresh as "A".
        std::size_t good = 1;
        if (length != 0) {
            while (good < length && i + good < bytes.size()) {
                auto next = static_cast<unsigned char>(bytes[i + good]);
                unsigned char lo = good == 1 ? low : 0x80;
                unsigned char hi = good == 1 ? high : 0xBF;
                if (next < lo || next > hi) break;
                ++good;
            }
        }
        if (length != 0 && good == length) {
            out.append(bytes.substr(i, length));
        } else {
            out.append("\xEF\xBF\xBD");
        }
        i += good;
    }
    return out;
}

std::string_view trim_ascii(std::string_view text) {
    const char* spaces = " \t\r\n\f\v";
    auto start = text.find_first_not_of(spaces);
    if (start == std::string_view::npos) return {};
    auto end = text.find_last_not_of(spaces);
    // The result views the caller's characters, so it must not outlive them.
    return text.substr(start, end - start + 1);
}

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    // Unsigned, so bytes from 0x80 up do not turn negative and fall into the control-character
    // branch.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += fmt::format("\\u{{{:x}}}", c);
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace base
