// The CLIPBOARD selection as other programs see it: xclip reads it while the test pumps
// our main loop, and a second X connection plays another program taking it over.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <thread>

#include "capture/png.hpp"
#include "integration.hpp"
#include "platform/x11/clipboard.hpp"

namespace {

using platform::ClipboardOffer;
using platform::Reoffer;

platform::SharedBytes bytes_of(std::string_view text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// What `xclip -o` prints for a target, read while the main loop serves it.
std::string paste(const std::string& target) {
    std::string out;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        const std::string command = "xclip -selection clipboard -t '" + target + "' -o 2>/dev/null";
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[65536];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
            ::pclose(pipe);
        }
        done = true;
    });
    integration::pump_until([&] { return done.load(); }, std::chrono::seconds(30));
    reader.join();
    return out;
}

ClipboardOffer offer_of(std::uint64_t id, std::string_view png) {
    ClipboardOffer offer;
    offer.id = id;
    offer.image_type = "image/png";
    offer.image = bytes_of(png);
    return offer;
}

std::string small_png() {
    std::vector<std::uint8_t> rgba(6 * 4 * 4, 200);
    auto png = capture::encode_png(rgba, 6, 4);
    return {png->begin(), png->end()};
}

// Another X client that owns the CLIPBOARD selection while it lives.
struct ForeignOwner {
    Display* display = XOpenDisplay(nullptr);
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    void take() {
        XSetSelectionOwner(display, clipboard, window, CurrentTime);
        XSync(display, False);
    }
    bool owns() { return XGetSelectionOwner(display, clipboard) == window; }
    ~ForeignOwner() {
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
};

}  // namespace

TEST(Clipboard, ALargeImageIsServedByteForByteBesideTheUsualTargets) {
    auto clipboard = platform::x11::make_clipboard();
    // Several megabytes, as a 4K screenshot is: far above one X request.
    std::string image(6 * 1024 * 1024, '\0');
    std::mt19937 random(7);
    for (auto& c : image) c = char(random());
    ASSERT_TRUE(clipboard->offer(offer_of(1, image)));
    const std::string targets = paste("TARGETS");
    for (const char* target : {"image/png", "TARGETS", "TIMESTAMP", "image/bmp"}) {
        EXPECT_NE(targets.find(target), std::string::npos) << target << " in " << targets;
    }
    EXPECT_EQ(targets.find("text/uri-list"), std::string::npos);
    EXPECT_TRUE(paste("image/png") == image);
}

TEST(Clipboard, AReofferAddsTheFileTargetsWhileTheSelectionIsStillOurs) {
    auto clipboard = platform::x11::make_clipboard();
    const std::string png = small_png();
    ASSERT_TRUE(clipboard->offer(offer_of(2, png)));
    auto offer = offer_of(2, png);
    offer.targets = {{"text/uri-list", bytes_of("file:///tmp/Quillora_clip_2.png\r\n")},
                     {"x-special/gnome-copied-files", bytes_of("copy\nfile:///tmp/q.png")}};
    EXPECT_EQ(clipboard->reoffer(offer), Reoffer::Done);
    EXPECT_EQ(paste("text/uri-list"), "file:///tmp/Quillora_clip_2.png\r\n");
    EXPECT_EQ(paste("x-special/gnome-copied-files"), "copy\nfile:///tmp/q.png");
    EXPECT_EQ(paste("image/png"), png);
    // Other image types come from the same picture.
    EXPECT_TRUE(paste("image/bmp").starts_with("BM"));
    EXPECT_EQ(clipboard->reoffer(offer_of(1, png)), Reoffer::Superseded);
}

// Run after pastes: GDK then knows windows of programs that have exited, whose ids the
// server hands out again.
TEST(Clipboard, AnotherProgramsSelectionIsNeverTakenBack) {
    auto clipboard = platform::x11::make_clipboard();
    ASSERT_TRUE(clipboard->offer(offer_of(3, small_png())));
    ForeignOwner other;
    other.take();
    // Before its notice reached our main loop, and after.
    EXPECT_EQ(clipboard->reoffer(offer_of(3, small_png())), Reoffer::Lost);
    EXPECT_TRUE(other.owns());
    integration::pump_until([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(clipboard->reoffer(offer_of(3, small_png())), Reoffer::Lost);
    EXPECT_TRUE(other.owns());
}
