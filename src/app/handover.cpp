/*
 * Turns a launch's working folder and arguments into one length-framed message and back. Encoding
 * builds the body first, then puts the kind and body length in front. Decoding is split: the
 * fixed-size header is read on its own, and the body is then consumed from front to back by a
 * Reader that refuses to run past its end. Decoded text is repaired to valid UTF-8, so a round
 * trip keeps valid text and alters invalid bytes.
 */
#include "app/handover.hpp"

#include <fmt/format.h>

namespace app {
namespace {

// Lowest byte first on any host: 0x606 is written as 06 06 00 00.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t get_u32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

void put_text(std::vector<std::uint8_t>& out, std::string_view text) {
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Reads length-prefixed pieces off the front of a body.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // When fewer than four bytes remain, nothing is consumed.
    std::optional<std::uint32_t> number() {
        if (bytes_.size() < 4) return std::nullopt;
        auto value = get_u32(bytes_.data());
        bytes_ = bytes_.subspan(4);
        return value;
    }
    // The length is consumed before it is checked against what remains, so after a failure the
    // reader stands past the prefix and decoding has to stop.
    std::optional<std::string> text() {
        auto length = number();
        if (!length || *length > bytes_.size()) return std::nullopt;
        std::string out(reinterpret_cast<const char*>(bytes_.data()), *length);
        bytes_ = bytes_.subspan(*length);
        return to_valid_utf8(out);
    }
    std::size_t left() const { return bytes_.size(); }

  private:
    // A view only: the caller's bytes must outlive the reader.
    std::span<const std::uint8_t> bytes_;
};

// Length of the valid UTF-8 sequence at the front of `bytes`; 0 when it is not one.
std::size_t sequence_length(std::string_view bytes) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // Reads the first byte unchecked, so the input must not be empty.
    unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC starts at 0x2, becomes 0x82, then 0x20AC.
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // Indexed by sequence length, this is the smallest code that needs that many bytes. C0 80
    // decodes to 0, below 0x80, and is refused as overlong; surrogates and codes above 0x10FFFF
    // are refused too.
    constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        std::size_t length = sequence_length(bytes);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is dropped before trying again, so a cut-off E2 82 at the end yields
            // two replacement characters.
            bytes.remove_prefix(1);
            continue;
        }
        out.append(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return out;
}

std::vector<std::uint8_t> encode_handover(const Handover& handover) {
    std::vector<std::uint8_t> body;
    put_text(body, handover.working_dir);
    put_u32(body, static_cast<std::uint32_t>(handover.args.size()));
    for (const auto& arg : handover.args) put_text(body, arg);
    std::vector<std::uint8_t> out;
    put_u32(out, kHandoverKind);
    put_u32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The kind is returned unchecked; comparing it with kHandoverKind and limiting the length is left
// to the caller.
FrameHeader read_frame_header(std::span<const std::uint8_t, kHandoverHeader> bytes) {
    return FrameHeader{get_u32(bytes.data()), get_u32(bytes.data() + 4)};
}

tl::expected<Handover, std::string> decode_handover_body(std::span<const std::uint8_t> body) {
    Reader reader(body);
    Handover handover;
    auto folder = reader.text();
    if (!folder) return tl::unexpected(std::string("the working folder is cut short"));
    handover.working_dir = std::move(*folder);
    auto count = reader.number();
    if (!count) return tl::unexpected(std::string("the argument count is missing"));
    // Each argument takes at least its four length bytes.
    if (*count > reader.left() / 4) {
        // With 10 bytes left, at most 2 arguments pass. Dividing avoids the overflow that
        // multiplying a huge count could cause.
        return tl::unexpected(
            fmt::format("{} arguments cannot fit in {} bytes", *count, reader.left()));
    }
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto arg = reader.text();
        if (!arg) return tl::unexpected(fmt::format("argument {} is cut short", i + 1));
        handover.args.push_back(std::move(*arg));
    }
    // The body must be used up exactly, so a wrong count or length is not passed over.
    if (reader.left() != 0) {
        return tl::unexpected(fmt::format("{} bytes follow the last argument", reader.left()));
    }
    return handover;
}

}  // namespace app
