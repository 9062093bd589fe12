/*
 * Checks the queries that read a running capture: the window under a point or the pointer, the
 * default rectangle, the window list, the preview path and the preview as a data URL. Queries
 * builds a state with one session and shares its frame slot, so a test can store a frame through
 * slot and see the answer change through state. Points passed directly are logical, while pointer
 * positions are global pixels that must be shifted by the monitor's origin and divided by its
 * scale. The data URL test needs no session, only real files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "capture/queries.hpp"
#include "capture/session.hpp"
#include "platform/fake/desktop.hpp"
#include "unit/log_capture.hpp"

namespace fs = std::filesystem;
using capture::CaptureRect;

namespace {

// A capture at (1920, 0), scale 2, with two windows, the front one first.
struct Queries {
    capture::CaptureState state;
    std::shared_ptr<capture::CaptureFrameSlot> slot = std::make_shared<capture::CaptureFrameSlot>();
    platform::fake::FakePointer pointer;

    // The generation is the same in the state and the session, and active is set, as for a live
    // capture. The slot is a shared pointer, so the copy kept here still reaches the session's
    // frame after the session has been moved into the state.
    explicit Queries(bool bake_ink = false) {
        state.generation = 3;
        state.active = true;
        capture::CaptureSession session;
        session.generation = 3;
        session.frame_slot = slot;
        session.monitor_origin_x = 1920;
        session.scale_factor = 2.0;
        session.bake_ink = bake_ink;
        session.default_rect = {0, 0, 960, 520};
        session.window_rects = {{100, 100, 200, 100}, {50, 50, 400, 400}};
        *state.session.lock() = std::move(session);
    }
    // Ends the capture both ways, dropping the session and clearing the flag. The slot stays alive
    // through the pointer held here.
    void end() {
        state.session.lock()->reset();
        state.active = false;
    }
};

}  // namespace

TEST(CaptureQueries, TheWindowUnderAPointIsTheFrontMostHoldingIt) {
    Queries q;
    const struct {
        double x, y;
        std::optional<CaptureRect> rect;
    } cases[] = {
        {100, 100, CaptureRect{100, 100, 200, 100}},  // left and top edges belong to it
        {299.9, 150, CaptureRect{100, 100, 200, 100}},
        {300, 150, CaptureRect{50, 50, 400, 400}},  // its right edge is the one below's
        {150, 200, CaptureRect{50, 50, 400, 400}},
        {450, 450, std::nullopt},
        {10, 10, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), 150, std::nullopt},
        {std::numeric_limits<double>::infinity(), 150, std::nullopt},
    };
    // A rectangle holds its left and top edges but not its right and bottom ones. The front window
    // spans x 100 to 300, so 299.9 hits it while 300 falls through to the one behind, which spans
    // 50 to 450; (450, 450) is outside both.
    for (const auto& c : cases) {
        EXPECT_EQ(capture::capture_hover_rect(q.state, c.x, c.y), c.rect) << c.x << "," << c.y;
    }
}

TEST(CaptureQueries, TheWindowUnderThePointerIsFoundInLogicalPixels) {
    Queries q;
    // x is (2160 - 1920) / 2 = 120 and y is 240 / 2 = 120. Both windows hold that point, so the
    // front one wins.
    q.pointer.at = {1920 + 2 * 120, 2 * 120};
    EXPECT_EQ(capture::capture_hover_rect_at_cursor(q.state, q.pointer),
              (CaptureRect{100, 100, 200, 100}));
    // Now x is (2560 - 1920) / 2 = 320, past the front window's right edge at 300 but still inside
    // the one behind.
    q.pointer.at = {1920 + 2 * 320, 2 * 120};
    EXPECT_EQ(capture::capture_hover_rect_at_cursor(q.state, q.pointer),
              (CaptureRect{50, 50, 400, 400}));
    // A pointer that cannot be read gives no rectangle, not the one found last.
    q.pointer.fail = true;
    EXPECT_EQ(capture::capture_hover_rect_at_cursor(q.state, q.pointer), std::nullopt);
}

TEST(CaptureQueries, BakedDrawingsTurnHoverOffButKeepTheList) {
    Queries q(true);
    // This maps to (120, 120), and the point asked for below is (150, 150). Both lie in the front
    // window, so the empty answers come from bake_ink and not from a miss.
    q.pointer.at = {1920 + 240, 240};
    EXPECT_EQ(capture::capture_hover_rect(q.state, 150, 150), std::nullopt);
    EXPECT_EQ(capture::capture_hover_rect_at_cursor(q.state, q.pointer), std::nullopt);
    ASSERT_TRUE(capture::get_capture_window_rects(q.state));
    EXPECT_EQ(capture::get_capture_window_rects(q.state)->size(), 2u);
}

TEST(CaptureQueries, AfterTheEndEveryQueryAnswersNothing) {
    Queries q;
    // The answers are checked while the session is still there, so that the empty ones after end()
    // mean something.
    capture::store_capture_frame(*q.slot,
                                 capture::FrameReady{std::make_shared<capture::CaptureFrame>(),
                                                     std::string("/tmp/capture-preview-1.png")});
    EXPECT_EQ(capture::get_capture_preview(q.state), "/tmp/capture-preview-1.png");
    EXPECT_EQ(capture::get_capture_default_rect(q.state), (CaptureRect{0, 0, 960, 520}));
    q.end();
    q.pointer.at = {1920 + 240, 240};
    EXPECT_EQ(capture::get_capture_preview(q.state), std::nullopt);
    EXPECT_EQ(capture::get_capture_default_rect(q.state), std::nullopt);
    EXPECT_EQ(capture::get_capture_window_rects(q.state), std::nullopt);
    EXPECT_EQ(capture::capture_hover_rect(q.state, 150, 150), std::nullopt);
    EXPECT_EQ(capture::capture_hover_rect_at_cursor(q.state, q.pointer), std::nullopt);
}

TEST(CaptureQueries, APreviewIsKnownOnlyOnceTheFrameIsReadyAndWritten) {
    Queries q;
    EXPECT_EQ(capture::get_capture_preview(q.state), std::nullopt);  // pending
    capture::store_capture_frame(*q.slot, capture::FrameFailed{"Screen capture failed"});
    capture::store_preview_path(*q.slot, "/tmp/capture-preview-1.png");
    EXPECT_EQ(capture::get_capture_preview(q.state), std::nullopt);  // failed stays failed
    // A later frame replaces the failure in the same slot, but it carries no path, so the preview
    // remains unknown.
    capture::store_capture_frame(
        *q.slot, capture::FrameReady{std::make_shared<capture::CaptureFrame>(), std::nullopt});
    EXPECT_EQ(capture::get_capture_preview(q.state), std::nullopt);  // not written yet
}

TEST(CaptureQueries, APreviewDataUrlServesOnlyPreviewsOfThePrivateFolder) {
    TempDir dir;
    const fs::path folder = dir.path() / "Quillora";
    fs::create_directories(folder);
    fs::create_directories(dir.path() / "Quillora2");
    // All three files get the same five bytes, which encode to iVBORyE=. The media type in the two
    // answers below can therefore differ only because of the file extension.
    for (const char* name : {"capture-preview-12.png", "capture-preview-14.bmp", "pin-1.png"}) {
        std::ofstream(folder / name) << "\x89PNG!";
    }
    std::ofstream(dir.path() / "Quillora2" / "capture-preview-1.png") << "x";
    std::ofstream(dir.path() / "secret.png") << "secret";
    // The link has a valid preview name, so it gets past the path check and has to be stopped when
    // the file is read.
    fs::create_symlink(dir.path() / "secret.png", folder / "capture-preview-9.png");

    auto served =
        capture::capture_preview_data_url((folder / "capture-preview-12.png").string(), folder);
    ASSERT_TRUE(served) << served.error().display();
    EXPECT_EQ(*served, "data:image/png;base64,iVBORyE=");
    auto bitmap =
        capture::capture_preview_data_url((folder / "capture-preview-14.bmp").string(), folder);
    ASSERT_TRUE(bitmap) << bitmap.error().display();
    EXPECT_EQ(*bitmap, "data:image/bmp;base64,iVBORyE=");

    // Each path breaks one part of the rule. The one with .. leads to a real preview but is
    // refused as written, Quillora2 merely begins with the folder's name, and the last path is
    // relative.
    for (const fs::path& refused : {
             folder / "pin-1.png",
             folder / "capture-preview-12.PNG",
             folder / "capture-preview-12.BMP",
             folder / ".." / "Quillora" / "capture-preview-12.png",
             dir.path() / "Quillora2" / "capture-preview-1.png",
             fs::path("capture-preview-12.png"),
         }) {
        auto answer = capture::capture_preview_data_url(refused.string(), folder);
        ASSERT_FALSE(answer) << refused;
        EXPECT_EQ(answer.error().display(), "Invalid capture preview path") << refused;
    }
    // A well-formed name with no file behind it gets the read error, so the two messages tell a
    // refused path from a failed read.
    auto missing =
        capture::capture_preview_data_url((folder / "capture-preview-13.png").string(), folder);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().display().starts_with("Failed to read capture preview: "));
    // A link planted in the folder is never followed out of it.
    auto link =
        capture::capture_preview_data_url((folder / "capture-preview-9.png").string(), folder);
    ASSERT_FALSE(link);
    EXPECT_TRUE(link.error().display().starts_with("Failed to read capture preview: "));
    // When the folder is itself an error the answer is the general text, and the reason stays out
    // of it.
    auto no_folder = capture::capture_preview_data_url(
        (folder / "capture-preview-12.png").string(),
        base::fail(base::AppError::other("folder is open to others")));
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error().display(), "Invalid capture preview path");
}
