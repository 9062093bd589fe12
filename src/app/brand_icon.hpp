#pragma once

#include <span>

namespace app {

// resources/icons/quillora.png, embedded at build time.
std::span<const unsigned char> brand_icon_png();

}  // namespace app
