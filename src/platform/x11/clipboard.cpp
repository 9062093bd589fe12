#include "platform/x11/clipboard.hpp"

#include <memory>
#include <set>
#include <string>
#include <utility>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace platform::x11 {
namespace {

// What a target's info number says to serve.
enum : guint {
    kImageAsIs = 1,       // the offered image bytes, untouched
    kImageConverted = 2,  // another image type, converted from a decoded copy
    kPlainFirst = 16,     // offer.targets[info - kPlainFirst]
};

class GtkSelectionClipboard;

// One offer while GTK holds it; GTK hands it back to us in every request and once
// more when the selection is gone (a newer offer, or another program took it).
struct Held {
    ClipboardOffer offer;
    GtkSelectionClipboard* owner = nullptr;
    GdkPixbuf* decoded = nullptr;  // made on the first request for a converted type
    ~Held() {
        if (decoded) g_object_unref(decoded);
    }
};

GdkPixbuf* decode(const std::vector<std::uint8_t>& bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GdkPixbuf* pixbuf = nullptr;
    if (gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf) g_object_ref(pixbuf);
    } else {
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
    return pixbuf;
}

void set_bytes(GtkSelectionData* data, const SharedBytes& bytes) {
    // GTK sends anything above the server's request size in INCR pieces.
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, bytes->data(),
                           gint(bytes->size()));
}

// The pixels of a pixbuf as RGBA rows without padding.
ClipboardImage rgba_of(GdkPixbuf* pixbuf) {
    ClipboardImage image;
    image.width = guint(gdk_pixbuf_get_width(pixbuf));
    image.height = guint(gdk_pixbuf_get_height(pixbuf));
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    image.rgba.resize(std::size_t(image.width) * image.height * 4);
    std::uint8_t* out = image.rgba.data();
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const guchar* row = pixels + std::size_t(y) * std::size_t(stride);
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const guchar* p = row + std::size_t(x) * std::size_t(channels);
            *out++ = p[0];
            *out++ = p[1];
            *out++ = p[2];
            *out++ = alpha ? p[3] : 255;
        }
    }
    return image;
}

// The types asked for in turn; the first that yields a decodable image wins.
constexpr const char* kReadTypes[] = {"image/png", "image/bmp"};
// Larger than an 8K screen is not an image anyone pins.
constexpr std::uint64_t kMaxReadPixels = 7680ull * 4320ull;

struct ImageRequest {
    ImageRead done;
    std::size_t next = 0;
    std::string last_error = "the clipboard holds no image";
};

void request_next(std::unique_ptr<ImageRequest> request);

void on_contents(GtkClipboard*, GtkSelectionData* data, gpointer user_data) {
    std::unique_ptr<ImageRequest> request(static_cast<ImageRequest*>(user_data));
    const gint length = data ? gtk_selection_data_get_length(data) : -1;
    if (length > 0) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        // Refused from the header, before the pixels are allocated.
        g_signal_connect(loader, "size-prepared",
                         G_CALLBACK(+[](GdkPixbufLoader* self, gint width, gint height, gpointer) {
                             if (std::uint64_t(width) * std::uint64_t(height) > kMaxReadPixels)
                                 gdk_pixbuf_loader_set_size(self, 0, 0);
                         }),
                         nullptr);
        GError* error = nullptr;
        const bool written = gdk_pixbuf_loader_write(loader, gtk_selection_data_get_data(data),
                                                     gsize(length), &error);
        const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
        GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
        if (pixbuf && gdk_pixbuf_get_width(pixbuf) > 0 && gdk_pixbuf_get_height(pixbuf) > 0 &&
            gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 &&
            gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB) {
            ClipboardImage image = rgba_of(pixbuf);
            g_object_unref(loader);
            request->done(std::move(image));
            return;
        }
        request->last_error = error ? error->message : "the image does not decode";
        if (error) g_error_free(error);
        g_object_unref(loader);
    }
    request_next(std::move(request));
}

void request_next(std::unique_ptr<ImageRequest> request) {
    if (request->next >= std::size(kReadTypes)) {
        request->done(base::fail(base::AppError::other(request->last_error)));
        return;
    }
    GdkAtom type = gdk_atom_intern(kReadTypes[request->next++], FALSE);
    gtk_clipboard_request_contents(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), type, on_contents,
                                   request.release());
}

class GtkSelectionClipboard final : public Clipboard {
  public:
    void read_image(ImageRead done) override {
        request_next(std::make_unique<ImageRequest>(ImageRequest{std::move(done)}));
    }

    base::Result<void> offer(ClipboardOffer offer) override {
        last_id_ = offer.id;
        if (!take(std::move(offer))) {
            return base::fail(base::AppError::other("the CLIPBOARD selection could not be taken"));
        }
        return {};
    }

    Reoffer reoffer(ClipboardOffer offer) override {
        if (offer.id != last_id_) return Reoffer::Superseded;
        if (!current_ || current_->offer.id != offer.id) return Reoffer::Lost;
        // Another program may have taken the selection a moment ago without its notice
        // having reached us yet: the server knows; taking it again would steal it back.
        // The owner is compared by its window id, not by GDK's table of windows, which
        // also holds other programs' windows it once watched (paste requestors).
        if (owner_ == None || selection_owner() != owner_) return Reoffer::Lost;
        return take(std::move(offer)) ? Reoffer::Done : Reoffer::Failed;
    }

    static void get(GtkClipboard*, GtkSelectionData* data, guint info, gpointer user_data) {
        auto* held = static_cast<Held*>(user_data);
        const auto& offer = held->offer;
        if (info == kImageAsIs) {
            set_bytes(data, offer.image);
        } else if (info == kImageConverted) {
            if (!held->decoded) held->decoded = decode(*offer.image);
            if (held->decoded) gtk_selection_data_set_pixbuf(data, held->decoded);
        } else if (info >= kPlainFirst && info - kPlainFirst < offer.targets.size()) {
            set_bytes(data, offer.targets[info - kPlainFirst].bytes);
        }
    }

    static void clear(GtkClipboard*, gpointer user_data) {
        auto* held = static_cast<Held*>(user_data);
        GtkSelectionClipboard* self = held->owner;
        if (self->current_ == held) self->current_ = nullptr;
        self->live_.erase(held);
        delete held;
    }

  private:
    bool take(ClipboardOffer offer) {
        GtkTargetList* list = gtk_target_list_new(nullptr, 0);
        GdkAtom image_type = gdk_atom_intern(offer.image_type.c_str(), FALSE);
        gtk_target_list_add(list, image_type, 0, kImageAsIs);
        add_converted_image_types(list, image_type);
        for (std::size_t i = 0; i < offer.targets.size(); ++i) {
            gtk_target_list_add(list, gdk_atom_intern(offer.targets[i].type.c_str(), FALSE), 0,
                                guint(kPlainFirst + i));
        }
        int count = 0;
        GtkTargetEntry* entries = gtk_target_table_new_from_list(list, &count);
        gtk_target_list_unref(list);

        auto* held = new Held{std::move(offer), this, nullptr};
        live_.insert(held);
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        const bool taken =
            gtk_clipboard_set_with_data(clipboard, entries, guint(count), get, clear, held);
        gtk_target_table_free(entries, count);
        if (!taken) {
            if (live_.erase(held)) delete held;
            return false;
        }
        current_ = held;
        owner_ = selection_owner();
        return true;
    }

    static Window selection_owner() {
        GdkDisplay* display = gdk_display_get_default();
        if (!GDK_IS_X11_DISPLAY(display)) return None;
        return XGetSelectionOwner(gdk_x11_display_get_xdisplay(display),
                                  gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD"));
    }

    // Every image type GTK can write, except the one we serve as it is.
    static void add_converted_image_types(GtkTargetList* list, GdkAtom served) {
        GtkTargetList* images = gtk_target_list_new(nullptr, 0);
        gtk_target_list_add_image_targets(images, kImageConverted, TRUE);
        int count = 0;
        GtkTargetEntry* entries = gtk_target_table_new_from_list(images, &count);
        for (int i = 0; i < count; ++i) {
            GdkAtom type = gdk_atom_intern(entries[i].target, FALSE);
            if (type != served) gtk_target_list_add(list, type, 0, kImageConverted);
        }
        gtk_target_table_free(entries, count);
        gtk_target_list_unref(images);
    }

    std::uint64_t last_id_ = 0;
    Held* current_ = nullptr;
    Window owner_ = None;  // the X window that took the selection for current_
    std::set<Held*> live_;
};

}  // namespace

std::shared_ptr<Clipboard> make_clipboard() {
    // GTK keeps pointers into it for as long as it serves our selection, up to the exit.
    static auto* clipboard = new GtkSelectionClipboard;
    return std::shared_ptr<Clipboard>(clipboard, [](Clipboard*) {});
}

}  // namespace platform::x11
