/*
 * Decodes base64 in groups of four symbols, each packed into 24 bits and split into up to three
 * bytes, using a lookup table built at compile time. decode_base64 checks the length first and
 * stops at the first bad symbol, so a caller gets all the bytes or an error, not partial output.
 */
#include "base/base64.hpp"

#include <array>

#include <fmt/format.h>

namespace base {
namespace {

constexpr std::uint8_t kInvalid = 0xff;

constexpr std::array<std::uint8_t, 256> make_table() {
    std::array<std::uint8_t, 256> table{};
    // Zero is the value of 'A', so unset entries need a marker outside 0 to 63.
    for (auto& entry : table) entry = kInvalid;
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}

constexpr auto kTable = make_table();

std::string symbol_error(const char* what, unsigned char symbol, std::size_t offset) {
    return fmt::format("{} {}, offset {}.", what, int(symbol), offset);
}

}  // namespace

// Counts three bytes per quad less one for each trailing '=', so "TQ==" gives 3 - 2 = 1. Expects a
// length that is a multiple of four, which decode_base64 checks before calling.
std::size_t base64_decoded_size(std::string_view text) {
    std::size_t size = text.size() / 4 * 3;
    if (!text.empty() && text.back() == '=') --size;
    if (text.size() > 1 && text[text.size() - 2] == '=') --size;
    return size;
}

tl::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0) return tl::unexpected(std::string("Invalid input length."));
    std::vector<std::uint8_t> out;
    out.reserve(base64_decoded_size(text));
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::uint32_t quad = 0;
        int symbols = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            // Unsigned, because a byte above 127 in a signed char would index before the table.
            const auto c = static_cast<unsigned char>(text[i + j]);
            if (c == '=') {
                // Padding: only in the last quad, only its last one or two places.
                if (!last || j < 2) return tl::unexpected(symbol_error("Invalid symbol", c, i + j));
                for (std::size_t k = j; k < 4; ++k) {
                    if (text[i + k] != '=') {
                        return tl::unexpected(symbol_error(
                            "Invalid symbol", static_cast<unsigned char>(text[i + k]), i + k));
                    }
                }
                break;
            }
            const std::uint8_t value = kTable[c];
            if (value == kInvalid) return tl::unexpected(symbol_error("Invalid symbol", c, i + j));
            // The first symbol lands in bits 18 to 23, the fourth in bits 0 to 5. "TWE=" gives 19,
            // 22 and 4, so quad is 0x4D6100 and the bytes are 0x4D 0x61.
            quad |= std::uint32_t(value) << (18 - 6 * j);
            ++symbols;
        }
        out.push_back(static_cast<std::uint8_t>(quad >> 16));
        if (symbols >= 3) out.push_back(static_cast<std::uint8_t>(quad >> 8));
        if (symbols == 4) out.push_back(static_cast<std::uint8_t>(quad));
        // Bits the padded form leaves unused must be zero, so every text has one reading.
        const std::uint32_t unused = symbols == 2 ? 0xffffu : symbols == 3 ? 0xffu : 0u;
        // In "TR==" the second symbol is 17, making quad 0x4D1000; a bit under the mask 0xffff is
        // set, so the text is rejected at offset 1.
        if (quad & unused) {
            const std::size_t at = i + std::size_t(symbols) - 1;
            return tl::unexpected(
                symbol_error("Invalid last symbol", static_cast<unsigned char>(text[at]), at));
        }
    }
    return out;
}

}  // namespace base
