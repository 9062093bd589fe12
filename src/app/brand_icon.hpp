#pragma once

#include <span>

namespace app {

// resources/icons/quillora.png, embedded at build time.
std::span<const unsigned char> brand_icon_png();
// resources/icons/quillora-glyph-32.png: the glyph every window shows by default.
std::span<const unsigned char> window_icon_png();

}  // namespace app
