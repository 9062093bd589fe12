/*
 * Tests how a page's image address becomes a file response, and what is refused on the way. The
 * address is decoded to a path, the path's text is checked against the private folder and the
 * permitted names, and only then is the file read. A path that fails the text check gets 403,
 * while one that passes but does not lead to a readable regular file gets 404. The fixture builds
 * a private folder next to an outside folder holding files that must not be served. The later
 * tests swap a file for a link while requests run, and go through the handler that finds the
 * folder itself.
 */
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/image_scheme.hpp"
#include "capture/served_path.hpp"
#include "log_capture.hpp"
#include "platform/private_folder.hpp"
#include "scoped_env.hpp"
#include "shell/fake/fake_app.hpp"

namespace fs = std::filesystem;

namespace {

// The stream is a temporary, so the file is closed and complete when the call returns. The parent
// folder must already exist, since a failed open is not reported.
void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string body(const shell::UriResponse& response) {
    return std::string(response.body.begin(), response.body.end());
}

// The address a page builds for a file: the whole path as one encoded segment.
std::string address(const std::string& path) {
    // This prefix is 21 characters long; tests that call substr(21) strip it to get the encoded
    // path alone.
    std::string out = "quillora://localhost/";
    const char* hex = "0123456789ABCDEF";
    // Unsigned, because a negative char would be invalid for isalnum and would give a wrong index
    // into the hex digits.
    for (unsigned char c : path) {
        if (std::isalnum(c) ||
            std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
            out.push_back(static_cast<char>(c));
        } else {
            // The slash is not in the unescaped set, so "/tmp" becomes "%2Ftmp" and the path stays
            // one segment. Dots are left as they are.
            out += {'%', hex[c >> 4], hex[c & 15]};
        }
    }
    return out;
}

TEST(ServedImagePath, OnlyPinAndPreviewImagesInsideTheFolder) {
    const fs::path folder = "/run/user/1000/Quillora";
    struct Case {
        const char* path;
        bool served;
    };
    // The decision concerns the path's text, and the files need not exist. Folders are compared
    // component by component, so doubled slashes and "." make no difference, while any ".." is
    // refused even where it leads back inside.
    const Case cases[] = {
        {"/run/user/1000/Quillora/pin-1.png", true},
        {"/run/user/1000/Quillora/pin-12.bmp", true},
        {"/run/user/1000/Quillora/capture-preview-3.png", true},
        {"/run/user/1000/Quillora/capture-preview-3.bmp", true},
        {"/run/user/1000/Quillora/sub/pin-1.png", true},  // inside, one level down
        {"/run/user/1000//Quillora/./pin-1.png", true},   // the same components
        {"/run/user/1000/Quillora/pin-1.PNG", false},
        {"/run/user/1000/Quillora/Pin-1.png", false},
        {"/run/user/1000/Quillora/pin-1.jpg", false},
        {"/run/user/1000/Quillora/pin-1.png.txt", false},
        {"/run/user/1000/Quillora/config.json", false},
        {"/run/user/1000/Quillora/preview-1.png", false},
        {"/run/user/1000/Quillora/../Quillora/pin-1.png", false},
        {"/run/user/1000/Quillora/sub/../pin-1.png", false},
        {"/run/user/1000/Quillora/..", false},
        {"/run/user/1000/QuilloraX/pin-1.png", false},  // a sibling sharing the prefix
        {"/run/user/1000/quillora/pin-1.png", false},   // letter case matters here
        {"/tmp/pin-1.png", false},
        {"run/user/1000/Quillora/pin-1.png", false},  // relative
        {"//run/user/1000/Quillora/pin-1.png", true},
        {"\\run\\user\\1000\\Quillora\\pin-1.png", false},  // no backslash form here
        {"/run/user/1000/Quillora/pin-\xff.png", false},    // name not UTF-8
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(capture::is_served_image_path(c.path, folder), c.served) << c.path;
    }
}

TEST(ImageScheme, RequestedPathIsDecodedAfterTheLeadingSlashesGo) {
    struct Case {
        const char* uri;
        const char* path;
    };
    // Query and fragment are cut off before decoding, a plus sign stays a plus, and an incomplete
    // or non-hex escape is kept literally. Decoding happens once: in "%252e" the "%25" becomes
    // "%", and the "2e" after it is ordinary text.
    const Case cases[] = {
        {"quillora://localhost/%2Ftmp%2Fpin-1.png", "/tmp/pin-1.png"},
        {"quillora://localhost///%2Ftmp%2Fpin-1.png", "/tmp/pin-1.png"},
        // An encoded slash at the start survives the removal of the real ones.
        {"quillora://localhost/%2F%2Ftmp/pin-1.png", "//tmp/pin-1.png"},
        {"quillora://localhost/%2ftmp%2fpin-1.png?x=%2F..#frag", "/tmp/pin-1.png"},
        {"quillora://localhost/%2Fa+b%20c%", "/a+b c%"},
        {"quillora://localhost/%2Fa%zz%4", "/a%zz%4"},
        {"quillora://localhost/%2Fa%2e%2E", "/a.."},
        {"quillora://localhost/%2Fa%252e", "/a%2e"},  // decoded once only
        {"quillora://localhost/%2F%E4%BD%A0.png", "/\xe4\xbd\xa0.png"},
        {"quillora://localhost/%2F%FFx%C3", "/\xef\xbf\xbdx\xef\xbf\xbd"},
        {"quillora://localhost/%2F%E4%BDx", "/\xef\xbf\xbdx"},  // one U+FFFD per broken run
        {"quillora://localhost", ""},
        {"quillora:%2Fx", "/x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::requested_image_path(c.uri), c.path) << c.uri;
    }
}

// Gives each test its own temporary root with a private folder and a sibling outside it. One
// outside file has a name that would be served from within the folder, so only its location can be
// the reason for refusing it.
class ImageFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        auto made = platform::ensure_private_folder(root / "Quillora");
        ASSERT_TRUE(made) << made.error().display();
        // Uses the path the call returns, which is the one later handed to the image code.
        folder = *made;
        fs::create_directories(root / "outside");
        write(root / "outside/pin-1.png", "SECRET");
        write(root / "outside/secret.png", "SECRET");
    }
    shell::UriResponse get(const std::string& path) {
        return app::image_response(address(path), folder);
    }

    TempDir root;
    fs::path folder;
};

TEST_F(ImageFolder, ServedImagesComeWholeWithTheirTypeAndNoStore) {
    // The explicit length of 10 keeps the NUL and the byte after it, so a body cut at a NUL would
    // be noticed.
    std::string png("\x89PNG\r\n\x1a\n\0\x01", 10);
    write(folder / "pin-7.png", png);
    write(folder / "capture-preview-2.bmp", "BM-bytes");
    fs::create_directories(folder / "sub");
    write(folder / "sub/pin-3.png", "nested");

    auto served = get((folder / "pin-7.png").string());
    EXPECT_EQ(served.status, 200);
    const std::vector<std::pair<std::string, std::string>> png_headers{
        {"Content-Type", "image/png"}, {"Cache-Control", "no-store"}};
    // Compares the whole list, so an extra header or a different order fails as well.
    EXPECT_EQ(served.headers, png_headers);
    EXPECT_EQ(body(served), png);

    auto preview = get((folder / "capture-preview-2.bmp").string());
    EXPECT_EQ(preview.status, 200);
    const std::vector<std::pair<std::string, std::string>> bmp_headers{
        {"Content-Type", "image/bmp"}, {"Cache-Control", "no-store"}};
    EXPECT_EQ(preview.headers, bmp_headers);
    EXPECT_EQ(body(preview), "BM-bytes");

    EXPECT_EQ(body(get((folder / "sub/pin-3.png").string())), "nested");

    // Extra leading slashes and a query change nothing.
    auto again = app::image_response(
        "quillora://localhost///" + address((folder / "pin-7.png").string()).substr(21) + "?v=2",
        folder);
    // The address asks for the same file with more slashes in front and a query behind.
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(body(again), png);
}

TEST_F(ImageFolder, RefusedAndUnreadableRequestsGetBareStatuses) {
    write(folder / "pin-1.png", "inside");
    write(folder / "notes.txt", "inside");
    write(folder / "pin-1.PNG", "inside");
    // The link's own name passes the name check, so it must be turned down when the file is
    // opened, hence 404 and not 403.
    fs::create_symlink(root / "outside/secret.png", folder / "pin-link.png");
    fs::create_directory_symlink(root / "outside", folder / "linked");
    fs::create_directory(folder / "pin-dir.png");
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here,
    // so a plain blocking open would hang the test.
    ASSERT_EQ(::mkfifo((folder / "pin-fifo.png").c_str(), 0600), 0);
    const std::string f = folder.string();
    const std::string outside = (root / "outside").string();

    struct Case {
        std::string uri;
        int status;
    };
    // The hand-built addresses append encoded dots and slashes to the folder's encoded path,
    // because the address helper leaves dots unescaped. With "%2e%2e" the decoded path contains
    // ".." and gets 403; with "%252e" it contains the literal text "%2e" and merely names nothing.
    const Case cases[] = {
        {address(outside + "/pin-1.png"), 403},
        {address(f + "/../outside/pin-1.png"), 403},
        {"quillora://localhost/" + address(f).substr(21) + "%2F%2e%2e%2Foutside%2Fpin-1.png", 403},
        {"quillora://localhost/" + address(f).substr(21) + "%2F%2E%2E%2Foutside%2Fpin-1.png", 403},
        // Encoded twice: decoded once, the dots stay a plain name that does not exist.
        {"quillora://localhost/" + address(f).substr(21) + "%2F%252e%252e%252Foutside%2Fpin-1.png",
         404},
        {address(f + "/notes.txt"), 403},
        {address(f + "/pin-1.PNG"), 403},
        {address(f + "/pin-1.jpg"), 403},
        {address(f + "/pin-404.png"), 404},
        {address(f + "/pin-link.png"), 404},           // a link out of the folder
        {address(f + "/linked/pin-1.png"), 404},       // a linked folder on the way
        {address(f + "/pin-dir.png"), 404},            // not a regular file
        {address(f + "/pin-fifo.png"), 404},           // a pipe answers at once, empty
        {address(f + "/pin-1.png") + "%00.png", 404},  // NUL never shortens the name
        {address(f + "/pin-1.png/"), 404},
        {address(f) + "%2Fpin-%FF.png", 404},  // not UTF-8: U+FFFD, no such file
    };
    for (const auto& c : cases) {
        auto response = app::image_response(c.uri, folder);
        EXPECT_EQ(response.status, c.status) << c.uri;
        // A refusal carries no headers or text, so the page learns nothing beyond the status.
        EXPECT_TRUE(response.headers.empty()) << c.uri;
        EXPECT_TRUE(response.body.empty()) << c.uri;
    }
}

TEST_F(ImageFolder, WithoutAPrivateFolderNothingIsServed) {
    write(folder / "pin-1.png", "inside");
    // The folder is passed as a result, so a failure to prepare it reaches the image code, which
    // must answer 403 although the requested file exists.
    base::Result<fs::path> refused = tl::unexpected(base::AppError::other("open to other users"));
    auto response = app::image_response(address((folder / "pin-1.png").string()), refused);
    EXPECT_EQ(response.status, 403);
    EXPECT_TRUE(response.body.empty());
}

TEST_F(ImageFolder, AFileSwappedForALinkDuringRequestsNeverLeaksTheTarget) {
    const fs::path served = folder / "pin-swap.png";
    write(served, "inside");
    // Written by the test thread and read by the swapper, so it has to be atomic.
    std::atomic<bool> stop{false};
    // Even rounds prepare a link to the outside file, odd rounds a regular file. Each is finished
    // under a temporary name and then renamed over the served one, so the name always exists and a
    // reader never meets a half-written file.
    std::thread swapper([&] {
        for (int i = 0; !stop; ++i) {
            fs::path next = folder / ("next-" + std::to_string(i % 2));
            // The error-code overloads are used because an exception leaving the thread would end
            // the whole process.
            std::error_code ignored;
            fs::remove(next, ignored);
            if (i % 2 == 0) {
                fs::create_symlink(root / "outside/secret.png", next, ignored);
            } else {
                write(next, "inside");
            }
            fs::rename(next, served, ignored);
        }
    });
    // The many rounds give the swap a chance to fall between checking and reading. Both outcomes
    // are valid on any round, the whole regular file or a 404 for the link, but never the link
    // target's content.
    for (int i = 0; i < 3000; ++i) {
        auto response = get(served.string());
        ASSERT_NE(body(response), "SECRET");
        if (response.status == 200) {
            ASSERT_EQ(body(response), "inside");
        } else {
            ASSERT_EQ(response.status, 404);
        }
    }
    // Must precede the join, since the swapper loops until it sees the flag.
    stop = true;
    swapper.join();
}

TEST_F(ImageFolder, TheHandlerServesFromTheRuntimeFolder) {
    // The handler gets no folder argument and finds it through this variable. It is set to the
    // root, the parent of the fixture's private folder.
    ScopedEnv runtime("XDG_RUNTIME_DIR", root.path().string());
    write(folder / "pin-2.png", "runtime");
    shell::fake::FakeApp app;
    shell::UriRequest request;
    request.uri = address((folder / "pin-2.png").string());
    std::optional<shell::UriResponse> answer;
    int answers = 0;
    // The callback captures locals by reference, which is valid here because the answer arrives
    // before the call returns.
    app::serve_image_request(app, request, [&](shell::UriResponse response) {
        answer = std::move(response);
        ++answers;
    });
    // Stops the test if no answer came, as the optional is dereferenced below.
    ASSERT_EQ(answers, 1);  // answered within the call, once
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(body(*answer), "runtime");
}

}  // namespace
