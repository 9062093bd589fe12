/*
 * Checks a clipboard copy that happens in two stages. The call offers the image at once and queues
 * a worker; the worker later writes a PNG file and offers the image again together with links to
 * that file. The desk holds queued workers until run_thread, so a test can change the clipboard or
 * start another copy between the stages. A generation number, raised by each copy, names the file
 * and tells a late worker that it is out of date. Further tests cover bitmap decoding, file
 * clean-up and link quoting.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "capture/bitmap.hpp"
#include "capture/clipboard_writer.hpp"
#include "capture/png.hpp"
#include "capture_fixture.hpp"

namespace fs = std::filesystem;
using capture_test::CaptureDesk;

namespace {

constexpr const char* kWorker = "quillora-clipboard-file";

// A desk whose clipboard writer starts from generation 0.
struct ClipDesk : CaptureDesk {
    std::shared_ptr<capture::ClipboardWriter> writer = std::make_shared<capture::ClipboardWriter>();
    platform::fake::FakeClipboard& clipboard = *desktop.clipboard;
    // The copy functions receive only the app, so the writer has to be registered there before the
    // first copy.
    ClipDesk() { app.manage(writer); }

    fs::path file(std::uint64_t generation) const {
        return folder.path() / capture::clipboard_file_name(generation);
    }
    // The path is not percent-encoded here, so the comparisons hold only while the folder's path
    // has no character that needs quoting.
    std::string uri(std::uint64_t generation) const {
        return "file://" + file(generation).string();
    }
};

// A w x h image whose pixels differ, with some of them half transparent.
std::vector<std::uint8_t> png_of(std::uint32_t w, std::uint32_t h, std::uint8_t alpha = 255) {
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = std::uint8_t(i * 5 + 1);
    // A step of 8 sets the alpha of every second pixel, at bytes 3, 11, 19 and so on. The pixels
    // between keep the pattern as their alpha: byte 7 holds 36. Even with the default of 255 the
    // image is therefore not fully opaque.
    for (std::size_t i = 3; i < rgba.size(); i += 8) rgba[i] = alpha;
    return *capture::encode_png(rgba, w, h);
}

std::string text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// A raw bitmap: the information header, then w x h pixels B, G, R, X; the first stored
// row is blue, every other one red.
std::vector<std::uint8_t> bitmap(std::int32_t w, std::int32_t h, std::uint16_t bits = 32,
                                 std::uint32_t compression = 0) {
    // A negative height is a valid way to say that the top row is stored first, so the size uses
    // the absolute value while the header keeps the sign.
    const std::size_t rows = std::size_t(std::abs(h)), cols = std::size_t(std::abs(w));
    // Four bytes per pixel are reserved whatever bits says, so a 24-bit bitmap made here differs
    // from a 32-bit one only in its header.
    std::vector<std::uint8_t> out(40 + cols * rows * 4);
    auto put = [&](std::size_t at, std::uint32_t value, int size) {
        // Writes the low byte first, as bitmap headers require, on a host of either byte order.
        for (int i = 0; i < size; ++i) out[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
    };
    put(0, 40, 4);
    put(4, std::uint32_t(w), 4);
    put(8, std::uint32_t(h), 4);
    put(12, 1, 2);
    put(14, bits, 2);
    put(16, compression, 4);
    for (std::size_t row = 0; row < rows; ++row) {
        for (std::size_t x = 0; x < cols; ++x) {
            std::uint8_t* p = &out[40 + (row * cols + x) * 4];
            p[row == 0 ? 0 : 2] = 200;  // blue, else red
            p[3] = 7;                   // unused byte: never becomes alpha
        }
    }
    return out;
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(ClipboardWriter, TheImageIsServedAsGivenAtOnceAndItsFileCopyFollows) {
    ClipDesk d;
    const auto png = png_of(5, 3, 128);  // transparency stays in both forms
    ASSERT_TRUE(capture::copy_png_to_clipboard(d.app, png));
    EXPECT_EQ(d.clipboard.types(), std::vector<std::string>{"image/png"});
    EXPECT_EQ(d.clipboard.read("image/png"), text(png));
    ASSERT_EQ(d.waiting(kWorker), 1u);
    // The file belongs to the second stage: until the worker runs, only the image itself may be on
    // offer.
    EXPECT_FALSE(fs::exists(d.file(1)));

    ASSERT_TRUE(d.run_thread(kWorker));
    // The second offer replaces the first, so it must carry image/png again or a program pasting
    // pixels would find only file links.
    EXPECT_EQ(d.clipboard.types(), (std::vector<std::string>{"image/png", "text/uri-list",
                                                             "x-special/gnome-copied-files"}));
    EXPECT_EQ(d.clipboard.read("image/png"), text(png));
    EXPECT_EQ(d.clipboard.read("text/uri-list"), d.uri(1) + "\r\n");
    EXPECT_EQ(d.clipboard.read("x-special/gnome-copied-files"), "copy\n" + d.uri(1));
    EXPECT_EQ(read_file(d.file(1)), png);
    // The mask drops the special bits; what is left must be exactly read and write for the owner.
    EXPECT_EQ(fs::status(d.file(1)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(ClipboardWriter, ANewerImageSupersedesTheEarlierFileCopy) {
    ClipDesk d;
    const auto first = png_of(4, 4), second = png_of(6, 2);
    ASSERT_TRUE(capture::copy_png_to_clipboard(d.app, first));
    ASSERT_TRUE(capture::copy_png_to_clipboard(d.app, second));
    ASSERT_EQ(d.waiting(kWorker), 2u);
    ASSERT_TRUE(d.run_thread(kWorker));  // the first write's worker
    // The second copy raised the generation to 2, so the first worker leaves without writing its
    // file or touching the newer offer.
    EXPECT_FALSE(fs::exists(d.file(1)));
    EXPECT_EQ(d.clipboard.types(), std::vector<std::string>{"image/png"});
    ASSERT_TRUE(d.run_thread(kWorker));
    EXPECT_EQ(d.clipboard.read("image/png"), text(second));
    EXPECT_EQ(d.clipboard.read("text/uri-list"), d.uri(2) + "\r\n");
    EXPECT_EQ(read_file(d.file(2)), second);
}

TEST(ClipboardWriter, AnotherProgramsCopyBeforeTheFileCopyIsLeftAlone) {
    TempDir logs;
    LogCapture log(logs.path(), *logging::Filter::parse("quillora=debug"));
    ClipDesk d;
    ASSERT_TRUE(capture::copy_png_to_clipboard(d.app, png_of(3, 3)));
    // The generation is still 1 after this, so the number alone can't stop the worker. It also has
    // to ask who owns the clipboard, or it would overwrite the other program's text.
    d.clipboard.taken_by_other("text/plain", "someone else's text");
    ASSERT_TRUE(d.run_thread(kWorker));
    EXPECT_EQ(d.clipboard.types(), std::vector<std::string>{"text/plain"});
    EXPECT_EQ(d.clipboard.read("text/plain"), "someone else's text");
    EXPECT_FALSE(fs::exists(d.file(1)));
    logging::flush();
    EXPECT_TRUE(
        log.contains("clipboard HDROP append skipped: another program owns the clipboard now"));
}

TEST(ClipboardWriter, ACopyWhoseFileWorkerCannotStartStillCounts) {
    TempDir logs;
    LogCapture log(logs.path());
    ClipDesk d;
    d.refuse_threads = true;
    const auto png = png_of(2, 2);
    // The image is already on offer when the thread fails to start, so the call reports success
    // and the failure is only logged.
    ASSERT_TRUE(capture::copy_png_to_clipboard(d.app, png));
    EXPECT_EQ(d.clipboard.read("image/png"), text(png));
    logging::flush();
    EXPECT_TRUE(log.contains(
        " WARN quillora_lib::clipboard::win: Failed to start clipboard file worker: Resource "
        "temporarily unavailable"))
        << log.text();
}

TEST(ClipboardWriter, ARefusedClipboardFailsAndStillStopsTheEarlierWorker) {
    ClipDesk d;
    ASSERT_TRUE(capture::copy_png_to_clipboard(d.app, png_of(3, 3)));
    d.clipboard.refuse_offer = true;
    auto refused = capture::copy_png_to_clipboard(d.app, png_of(3, 3));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "OpenClipboard failed");
    // The one waiting worker is that of the first copy; a refused copy queues none.
    EXPECT_EQ(d.waiting(kWorker), 1u);
    ASSERT_TRUE(d.run_thread(kWorker));
    EXPECT_FALSE(fs::exists(d.file(1)));
    // The refused copy counts too. Its new number is what makes the first worker give up above,
    // though no newer image was offered.
    EXPECT_EQ(d.writer->generation.load(), 2u);
}

TEST(ClipboardWriter, InputThatIsNoImageOrHasNoPixelsIsRefusedUntouched) {
    auto zero_wide = png_of(3, 3);
    // The width follows the 8-byte signature and the chunk's length and type, so it fills bytes 16
    // to 19. The chunk's checksum is left as it was, yet the size error is the one expected.
    std::fill(zero_wide.begin() + 16, zero_wide.begin() + 20, 0);  // IHDR width
    auto zero_high = bitmap(4, 0);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"zero wide PNG", zero_wide, "Invalid image size"},
        {"no image", {'h', 'e', 'l', 'l', 'o'}, "Failed to decode image for clipboard: "},
        {"empty", {}, "Failed to decode image for clipboard: "},
        {"BMP of 24 bits", capture::bmp_file_of_bitmap(bitmap(2, 2, 24)),
         "Failed to decode image for clipboard: Unsupported DIB format: 24bpp, compression 0"},
        {"BMP without rows", capture::bmp_file_of_bitmap(zero_high),
         "Failed to decode image for clipboard: Invalid DIB size"},
    };
    for (const auto& c : cases) {
        ClipDesk d;
        auto refused = capture::copy_png_to_clipboard(d.app, c.bytes);
        ASSERT_FALSE(refused) << c.name;
        // Only the start is compared, because for some inputs the decoder's own wording follows
        // the prefix.
        EXPECT_TRUE(refused.error().display().starts_with(c.error))
            << c.name << ": " << refused.error().display();
        // Refusal has to come before any effect: the clipboard keeps its content and no worker is
        // queued.
        EXPECT_TRUE(d.clipboard.offered.empty()) << c.name;
        EXPECT_EQ(d.waiting(kWorker), 0u) << c.name;
    }
    ClipDesk d;
    EXPECT_TRUE(capture::copy_png_to_clipboard(d.app, png_of(1, 1)));
}

TEST(ClipboardWriter, ABmpImageIsServedAsItIsAndItsFileCopyIsAPng) {
    ClipDesk d;
    const auto file = capture::bmp_file_of_bitmap(bitmap(3, 2));
    ASSERT_TRUE(capture::copy_png_to_clipboard(d.app, file));
    EXPECT_EQ(d.clipboard.read("image/bmp"), text(file));
    ASSERT_TRUE(d.run_thread(kWorker));
    auto image = capture::decode_png(read_file(d.file(1)), 100);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 3u);
    EXPECT_EQ(image->height, 2u);
    // Bottom-up rows: the first stored row (blue) is the image's last.
    EXPECT_EQ(image->rgba[0], 200);
    EXPECT_EQ(image->rgba[2], 0);
    // Byte 14 is the blue of the first pixel in the second row: 3 pixels of 4 bytes, plus 2.
    EXPECT_EQ(image->rgba[3 * 4 + 2], 200);
    // The fourth byte of the bitmap's pixels was 7, so 255 shows that alpha is set and not copied.
    EXPECT_EQ(image->rgba[3], 255);
}

TEST(ClipboardWriter, ARawBitmapIsOfferedAtOnceAndEncodedByTheWorker) {
    struct Case {
        std::int32_t height;
        bool blue_first;  // the PNG's first row
    };
    // With height 2 the rows are stored bottom-up, so the blue first row ends up last and the PNG
    // starts red. With -2 they are stored top-down and it starts blue.
    for (const Case c : {Case{2, false}, Case{-2, true}}) {
        ClipDesk d;
        const auto raw = bitmap(2, c.height);
        ASSERT_TRUE(capture::set_clipboard_dib(d.app, raw));
        EXPECT_EQ(d.clipboard.read("image/bmp"), text(capture::bmp_file_of_bitmap(raw)));
        ASSERT_TRUE(d.run_thread(kWorker));
        EXPECT_EQ(d.clipboard.read("text/uri-list"), d.uri(1) + "\r\n");
        auto image = capture::decode_png(read_file(d.file(1)), 100);
        ASSERT_TRUE(image);
        const std::uint8_t* first = image->rgba.data();
        EXPECT_EQ(first[c.blue_first ? 2 : 0], 200) << c.height;
        EXPECT_EQ(first[3], 255);
    }
}

TEST(ClipboardWriter, ARawBitmapThatCannotBeEncodedStaysWithoutAFileCopy) {
    TempDir logs;
    LogCapture log(logs.path(), *logging::Filter::parse("quillora=debug"));
    ClipDesk d;
    const auto raw = bitmap(2, 2, 24);
    // This succeeds although the format can't be decoded: the raw bitmap is offered without
    // decoding, and the worker is the first to find the problem.
    ASSERT_TRUE(capture::set_clipboard_dib(d.app, raw));
    ASSERT_TRUE(d.run_thread(kWorker));
    EXPECT_EQ(d.clipboard.types(), std::vector<std::string>{"image/bmp"});
    EXPECT_TRUE(fs::is_empty(d.folder.path()));
    logging::flush();
    EXPECT_TRUE(
        log.contains("clipboard PNG encode skipped: Unsupported DIB format: 24bpp, compression 0"));
}

TEST(ClipboardWriter, BrokenRawBitmapsSayWhatIsWrong) {
    auto short_pixels = bitmap(4, 4);
    // One byte short of the 40 + 4 * 4 * 4 = 104 that the header promises.
    short_pixels.resize(short_pixels.size() - 1);
    auto big_header = bitmap(2, 2);
    // The lowest byte of the header's size field: 255 runs past the 56-byte buffer, while 39 below
    // is less than the smallest header.
    big_header[0] = 0xff;
    auto small_header = bitmap(2, 2);
    small_header[0] = 39;
    const struct {
        std::vector<std::uint8_t> bytes;
        const char* error;
    } cases[] = {
        {std::vector<std::uint8_t>(39), "DIB buffer too small"},
        {big_header, "Invalid BITMAPINFOHEADER size"},
        {small_header, "Invalid BITMAPINFOHEADER size"},
        {bitmap(2, 2, 32, 3), "Unsupported DIB format: 32bpp, compression 3"},
        {bitmap(0, 2), "Invalid DIB size"},
        {bitmap(-2, 2), "Invalid DIB size"},
        {short_pixels, "DIB pixel data truncated"},
    };
    for (const auto& c : cases) {
        // Unlike a negative height, a negative width has no meaning and is refused like a zero
        // one.
        auto image = capture::bitmap_to_rgba(c.bytes);
        ASSERT_FALSE(image) << c.error;
        EXPECT_EQ(image.error(), c.error);
    }
}

TEST(ClipboardWriter, TheFileCopyReplacesEarlierCopiesOnly) {
    ClipDesk d;
    for (const char* name : {"Quillora_clip_7.png", "Quillora_old.bmp", "pin-1.png",
                             "Quillora_clip_7.jpg", "capture-preview-5.png", "Quillora_x.PNG"}) {
        std::ofstream(d.folder / name) << "x";
    }
    ASSERT_TRUE(capture::copy_png_to_clipboard(d.app, png_of(2, 2)));
    ASSERT_TRUE(d.run_thread(kWorker));
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(d.folder.path())) {
        left.insert(entry.path().filename().string());
    }
    // Two files are gone, Quillora_clip_7.png and Quillora_old.bmp. The others lack the prefix or
    // have another ending, and case matters, so .PNG stays.
    EXPECT_EQ(left,
              (std::set<std::string>{"Quillora_clip_1.png", "pin-1.png", "Quillora_clip_7.jpg",
                                     "capture-preview-5.png", "Quillora_x.PNG"}));
}

TEST(ClipboardWriter, ReplacedFileNames) {
    const struct {
        const char* name;
        bool replaced;
    } cases[] = {
        {"Quillora_clip_3.png", true},
        {"Quillora_a.b.bmp", true},
        {"Quillora_clip_9.png", false},
        {"Quillora_.png", true},
        {"Quillora_clip_3", false},
        {"Quillora_clip.PNG", false},
        {"quillora_clip_3.png", false},
        {".png", false},
        {"..", false},
        {"Quillora_\xff.png", false},
    };
    for (const auto& c : cases) {
        // The second argument is the file to keep, which is why Quillora_clip_9.png is spared
        // though it fits the pattern. A name that is not valid UTF-8 is left alone as well.
        EXPECT_EQ(capture::is_replaced_clipboard_file(c.name, "Quillora_clip_9.png"), c.replaced)
            << c.name;
    }
}

TEST(ClipboardWriter, FileCopyTargetsQuoteThePathAsAUri) {
    auto targets = capture::file_copy_targets("/tmp/Quillora 1/Quillora_clip_2.png");
    ASSERT_EQ(targets.size(), 2u);
    // The two formats differ in their line ends: the URI list closes its line with CR LF, while
    // the other puts the action on a first line and has no end after the URI.
    EXPECT_EQ(text(*targets[0].bytes), "file:///tmp/Quillora%201/Quillora_clip_2.png\r\n");
    EXPECT_EQ(text(*targets[1].bytes), "copy\nfile:///tmp/Quillora%201/Quillora_clip_2.png");
}
