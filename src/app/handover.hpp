#pragma once

// The message a later launch sends to the running instance: its working folder and
// its arguments, each framed by its length so that no character inside one can
// split it.
//
//   u32 kind (0x606) | u32 body length | body
//   body: u32 length, working folder | u32 count | count x (u32 length, argument)
//
// Numbers are little-endian; texts are UTF-8.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace app {

inline constexpr std::uint32_t kHandoverKind = 0x606;
inline constexpr std::size_t kHandoverHeader = 8;
// Far above any real command line, low enough that a peer cannot make us hold much.
inline constexpr std::size_t kMaxHandoverBody = 1024 * 1024;

struct Handover {
    std::string working_dir;
    std::vector<std::string> args;

    bool operator==(const Handover&) const = default;
};

struct FrameHeader {
    std::uint32_t kind = 0;
    std::uint32_t body_length = 0;
};

// Invalid UTF-8 sequences become U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

std::vector<std::uint8_t> encode_handover(const Handover& handover);
FrameHeader read_frame_header(std::span<const std::uint8_t, kHandoverHeader> bytes);
// The body of a frame of kind 0x606; a reason when it does not hold together.
tl::expected<Handover, std::string> decode_handover_body(std::span<const std::uint8_t> body);

}  // namespace app
