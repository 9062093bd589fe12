/*
 * Copies a rectangle of the root window into RGBA bytes and can first unmap the tooltips of other
 * programs. A grab goes through read_into, which checks the size, notices a replaced connection,
 * works out the pixel order and then tries shared memory before a plain read. The connection, the
 * segment and what is known about shared memory live from one grab to the next under one mutex. A
 * caller that wants tooltips gone calls hide_popup_windows before the grab.
 */
#include "platform/x11/screen_grab.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include "platform/pixels.hpp"
#include "platform/x11/xcb_connection.hpp"

namespace platform::x11 {
namespace {

tl::unexpected<std::string> failure(const char* what) {
    return tl::unexpected(std::string(what));
}

// One shared memory segment the server writes the screen into, kept for the next grab.
struct ShmSegment {
    // The kernel's id for the segment; -1 while there is none.
    int id = -1;
    // Null means that no segment is held, and the other fields are then without meaning.
    void* address = nullptr;
    std::size_t size = 0;
    // The server's own name for the segment, made by this client and valid on one connection only.
    xcb_shm_seg_t seg = 0;

    // Unmaps the segment here and asks the server to let go of its side. With a null connection
    // only the local mapping is undone. Calling it on an empty segment just resets the fields.
    void release(xcb_connection_t* c) {
        if (address) {
            if (c) xcb_shm_detach(c, seg);
            ::shmdt(address);
        }
        address = nullptr;
        size = 0;
        id = -1;
    }
};

class X11ScreenGrab final : public ScreenGrab {
  public:
    ~X11ScreenGrab() override {
        // Closing the connection detaches the segment on the server's side.
        if (segment_.address) ::shmdt(segment_.address);
    }

    // The plain case of read_into, with no bytes in front of the pixels.
    tl::expected<RgbaImage, std::string> grab(PixelRect rect) override {
        std::vector<std::uint8_t> pixels;
        if (auto read = read_into(rect, pixels, 0); !read) return tl::unexpected(read.error());
        return RgbaImage{rect.width, rect.height, std::move(pixels)};
    }

    // Leaves room for a header that the caller fills in: with leading 16 and a 10 by 10 rectangle
    // the result has 416 bytes, the first 16 of them zero.
    tl::expected<std::vector<std::uint8_t>, std::string> grab_after(PixelRect rect,
                                                                    std::size_t leading) override {
        std::vector<std::uint8_t> out;
        if (auto read = read_into(rect, out, leading); !read) return tl::unexpected(read.error());
        return out;
    }

    void hide_popup_windows() override;

  private:
    // Sizes `out` to `leading` bytes and then the RGBA pixels of the rectangle.
    tl::expected<void, std::string> read_into(PixelRect rect, std::vector<std::uint8_t>& out,
                                              std::size_t leading) {
        if (rect.width == 0 || rect.height == 0) return failure("empty rectangle");
        // The protocol carries sizes in 16 bits, so the casts further down rely on this limit of
        // 32767.
        if (rect.width > 0x7fff || rect.height > 0x7fff) return failure("rectangle too large");
        // Held for the whole read, since the segment is overwritten by the next grab.
        std::lock_guard lock(mutex_);
        xcb_connection_t* c = connection_.get();
        if (!c) {
            segment_ = {};
            return failure("no display connection");
        }
        // The serial rises with each successful reconnect, so a difference means that the segment
        // and the shared memory answer belong to an earlier connection. Both are dropped and
        // worked out anew.
        if (connection_.serial() != connection_serial_) {
            // A new connection: the old segment belonged to the broken one.
            if (segment_.address) ::shmdt(segment_.address);
            segment_ = {};
            shm_checked_ = false;
            connection_serial_ = connection_.serial();
        }
        auto order = pixel_order();
        if (!order) return failure("unsupported screen pixel format");
        // The round trip makes the server finish everything asked of it before the read.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        // When the shared read fails, the plain read runs in the same call, so the caller sees an
        // error only if that fails too. The failed attempt leaves the output untouched.
        if (use_shm(c) && grab_shm(c, rect, *order, out, leading)) return {};
        return grab_plain(c, rect, *order, out, leading);
    }

    // Finds the visual of the root window among the visuals of all depths and derives the byte
    // order from its colour masks. With the low byte first, a red mask of 0xff0000 puts red in the
    // third byte and blue in the first, hence Bgrx. Other masks, such as those with ten bits a
    // colour, give nothing and the grab fails.
    std::optional<PixelOrder> pixel_order() {
        const xcb_screen_t* screen = connection_.screen();
        if (!screen) return std::nullopt;
        const xcb_setup_t* setup = xcb_get_setup(connection_.get());
        // With the high byte first the same masks would mean the reverse order in memory.
        if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return std::nullopt;
        for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem;
             xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
                 xcb_visualtype_next(&visuals)) {
                if (visuals.data->visual_id != screen->root_visual) continue;
                if (visuals.data->red_mask == 0xff0000 && visuals.data->blue_mask == 0xff) {
                    return PixelOrder::Bgrx;
                }
                if (visuals.data->red_mask == 0xff && visuals.data->blue_mask == 0xff0000) {
                    return PixelOrder::Rgbx;
                }
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // Asks the server about the extension once for each connection. Later calls return the stored
    // answer, which grab_shm may have turned to false in the meantime.
    bool use_shm(xcb_connection_t* c) {
        if (!shm_checked_) {
            shm_checked_ = true;
            auto version =
                reply_of(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
            shm_available_ = version != nullptr;
        }
        return shm_available_;
    }

    // Makes sure that a segment of at least the given size is attached on both sides. It grows but
    // does not shrink: after a 1920 by 1080 grab of 8294400 bytes, an 800 by 600 one needing
    // 1920000 uses the same segment. On failure no segment is held.
    bool ensure_segment(xcb_connection_t* c, std::size_t size) {
        if (segment_.address && segment_.size >= size) return true;
        segment_.release(c);
        const int id = ::shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id < 0) return false;
        void* address = ::shmat(id, nullptr, 0);
        // shmat reports failure with -1 and not with null.
        if (address == reinterpret_cast<void*>(-1)) {
            ::shmctl(id, IPC_RMID, nullptr);
            return false;
        }
        const xcb_shm_seg_t seg = xcb_generate_id(c);
        // The checked request waits for the server's answer, so the server has attached by the
        // time the segment is marked for removal.
        xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, seg, id, 0));
        // Marked for removal at once: the segment goes away with its last user.
        ::shmctl(id, IPC_RMID, nullptr);
        if (error) {
            std::free(error);
            ::shmdt(address);
            return false;
        }
        // Stored only once both sides are attached, so a set address means that the segment is
        // usable.
        segment_ = {id, address, size, seg};
        return true;
    }

    bool grab_shm(xcb_connection_t* c, PixelRect rect, PixelOrder order,
                  std::vector<std::uint8_t>& out, std::size_t leading) {
        // Four bytes a pixel with no padding between rows: 100 by 50 pixels take 20000 bytes.
        const std::size_t size = std::size_t(rect.width) * rect.height * 4;
        if (!ensure_segment(c, size)) {
            shm_available_ = false;  // a remote server or refused segment: plain reads from now
            return false;
        }
        // The plane mask of all ones asks for every bit of a pixel, and the image is written from
        // offset 0 of the segment.
        auto cookie = xcb_shm_get_image(c, connection_.root(), static_cast<std::int16_t>(rect.x),
                                        static_cast<std::int16_t>(rect.y),
                                        static_cast<std::uint16_t>(rect.width),
                                        static_cast<std::uint16_t>(rect.height), ~0u,
                                        XCB_IMAGE_FORMAT_Z_PIXMAP, segment_.seg, 0);
        xcb_generic_error_t* error = nullptr;
        auto reply = reply_of(xcb_shm_get_image_reply(c, cookie, &error));
        // A refused read, for instance of a rectangle that reaches outside the screen, fails only
        // this attempt; the segment stays for the next grab.
        if (!reply) {
            std::free(error);
            return false;
        }
        // Fewer bytes than four a pixel means another layout, and the rest of the segment could
        // hold an older image.
        if (reply->size < size) return false;
        out.resize(leading + size);
        screen_pixels_to_rgba(static_cast<const std::uint8_t*>(segment_.address),
                              std::size_t(rect.width) * 4, rect.width, rect.height, order,
                              out.data() + leading);
        return true;
    }

    // Receives the pixels within the reply itself, which is slower but needs no memory shared with
    // the server.
    tl::expected<void, std::string> grab_plain(xcb_connection_t* c, PixelRect rect,
                                               PixelOrder order, std::vector<std::uint8_t>& out,
                                               std::size_t leading) {
        auto cookie = xcb_get_image(
            c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_.root(), static_cast<std::int16_t>(rect.x),
            static_cast<std::int16_t>(rect.y), static_cast<std::uint16_t>(rect.width),
            static_cast<std::uint16_t>(rect.height), ~0u);
        xcb_generic_error_t* error = nullptr;
        auto reply = reply_of(xcb_get_image_reply(c, cookie, &error));
        if (!reply) {
            std::free(error);
            return failure("the server refused to read the screen");
        }
        const std::size_t length = std::size_t(xcb_get_image_data_length(reply.get()));
        // The row length is taken from the reply, as rows may be padded: 8294400 bytes over 1080
        // rows give 7680, just enough for 1920 pixels. The height is not zero here because
        // read_into has refused that.
        const std::size_t stride = length / rect.height;
        if (stride < std::size_t(rect.width) * 4) return failure("unexpected image layout");
        out.resize(leading + std::size_t(rect.width) * rect.height * 4);
        screen_pixels_to_rgba(xcb_get_image_data(reply.get()), stride, rect.width, rect.height,
                              order, out.data() + leading);
        return {};
    }

    // Guards all the fields below; grab, grab_after and hide_popup_windows may thus be called from
    // different threads.
    std::mutex mutex_;
    XcbConnection connection_;
    // The connection that the segment and the two flags below belong to.
    std::uint64_t connection_serial_ = 0;
    ShmSegment segment_;
    bool shm_checked_ = false;
    bool shm_available_ = false;
};

// Goes through the root's children and unmaps those that are visible, bypass the window manager
// and have the tooltip type. Windows of this process are spared by their pid. Without a connection
// or a window tree it does nothing, and the caller is not told.
void X11ScreenGrab::hide_popup_windows() {
    std::lock_guard lock(mutex_);
    xcb_connection_t* c = connection_.get();
    if (!c) return;
    const xcb_atom_t type_atom = connection_.atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t tooltip = connection_.atom("_NET_WM_WINDOW_TYPE_TOOLTIP");
    const xcb_atom_t pid_atom = connection_.atom("_NET_WM_PID");
    auto tree = reply_of(xcb_query_tree_reply(c, xcb_query_tree(c, connection_.root()), nullptr));
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = std::min(xcb_query_tree_children_length(tree.get()), 4096);
    const auto own_pid = static_cast<std::uint32_t>(::getpid());
    // Asked all at once: one round trip for the whole list, not one a window, right before
    // the grab.
    std::vector<xcb_get_window_attributes_cookie_t> asked(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        asked[std::size_t(i)] = xcb_get_window_attributes(c, children[i]);
    for (int i = 0; i < count; ++i) {
        const xcb_window_t window = children[i];
        auto attributes =
            reply_of(xcb_get_window_attributes_reply(c, asked[std::size_t(i)], nullptr));
        // No attributes means that the window vanished after the tree was read. These tests come
        // first because they cost nothing more, whereas each property below takes a round trip.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            !attributes->override_redirect) {
            continue;
        }
        const auto types = connection_.read_u32_list(window, type_atom);
        if (std::find(types.begin(), types.end(), tooltip) == types.end()) continue;
        const auto pid = connection_.read_u32_list(window, pid_atom);
        // A tooltip that states no pid counts as foreign and is hidden as well.
        if (!pid.empty() && pid.front() == own_pid) continue;
        xcb_unmap_window(c, window);
    }
    // Sends the unmap requests without waiting; the round trip in read_into, on the same
    // connection, has them carried out before the pixels are read.
    xcb_flush(c);
}

}  // namespace

std::unique_ptr<ScreenGrab> make_screen_grab() {
    return std::make_unique<X11ScreenGrab>();
}

}  // namespace platform::x11
