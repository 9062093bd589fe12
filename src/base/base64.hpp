#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace base {

// Standard base64 (A-Z a-z 0-9 + /) with "=" padding, strictly: the length must be a
// multiple of four, padding only at the end, and the unused bits of the last symbol
// zero. The error names the first offending symbol and its offset.
tl::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text);

// How many bytes a well-formed text decodes to, without decoding it.
std::size_t base64_decoded_size(std::string_view text);

}  // namespace base
