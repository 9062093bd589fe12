#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace platform {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// One more type the selection serves byte for byte beside the image (a file list).
struct ClipboardTarget {
    std::string type;  // "text/uri-list", "x-special/gnome-copied-files"
    SharedBytes bytes;
};

// What we put on the clipboard, all of it at once: an encoded image served as it is
// under its own type (other image types are converted from it when asked for), and
// the plain targets beside it.
struct ClipboardOffer {
    std::uint64_t id = 0;    // names the write; a later re-offer must name the same
    std::string image_type;  // "image/png" or "image/bmp"
    SharedBytes image;
    std::vector<ClipboardTarget> targets;
};

// How a re-offer went.
enum class Reoffer {
    Done,
    Superseded,  // we offered something newer since
    Lost,        // another program owns the selection now
    Failed,      // the selection could not be taken again
};

// An image read from the clipboard: RGBA, rows top to bottom.
struct ClipboardImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};
using ImageRead = std::function<void(base::Result<ClipboardImage>)>;

// The CLIPBOARD selection. Every call runs on the main thread, where the selection is
// served for as long as we own it, whatever window opened or closed meanwhile.
class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // Takes the selection with this content, replacing whatever was there.
    virtual base::Result<void> offer(ClipboardOffer offer) = 0;
    // Offers this content in place of offer `offer.id`, only while that offer still holds
    // the selection: neither a newer offer of ours nor another program took it since.
    virtual Reoffer reoffer(ClipboardOffer offer) = 0;
    // Asks the selection's owner for its image as "image/png", else "image/bmp", without
    // blocking the main loop; `done` runs later on the main thread with the pixels, or
    // with why there are none (no owner, no image, an image that does not decode).
    virtual void read_image(ImageRead done) = 0;
};

}  // namespace platform
