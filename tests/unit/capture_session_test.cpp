/*
 * Checks the state shared around a capture: the submission slot, the frame slot and the generation
 * counters. A drawing is published under a generation number and a wait asks for one; comparing
 * the two decides whether the entry is taken, passed over or ends the wait. Waits run on a clock
 * passed in, so timing tests use FakeClock, where at() schedules a publish and elapsed() gives the
 * milliseconds waited. Two tests use real threads to show that a store reaches a waiter on another
 * thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "capture/session.hpp"
#include "unit/fake_clock.hpp"

using namespace std::chrono_literals;
using capture::CaptureState;
using capture::CaptureSubmission;

namespace {

// The width doubles as a label: tests that publish several drawings can read it back to see which
// one was kept. The buffer has the length the two sizes call for.
CaptureSubmission drawing(std::uint32_t width = 2, std::uint32_t height = 1) {
    CaptureSubmission s;
    s.width = width;
    s.height = height;
    s.rgba.assign(std::size_t(width) * height * 4, 7);
    return s;
}

// The guard is alive when the exception is thrown, so unwinding destroys it and the slot can tell
// that its holder failed. The catch keeps the exception in here, leaving only the poisoned slot
// behind.
void poison(capture::Slot<std::optional<capture::SubmissionEntry>>& slot) {
    try {
        auto guard = slot.lock();
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
}

}  // namespace

TEST(CaptureGeneration, CurrentOnlyWhileActiveAndLatest) {
    struct Case {
        bool active;
        std::uint64_t latest;
        std::uint64_t asked;
        bool current;
    };
    // Both conditions are needed. A number above the latest is not current either, and in the last
    // row 0 matches 0 but nothing is active.
    const Case cases[] = {
        {true, 3, 3, true},  {true, 4, 3, false},  {false, 3, 3, false},
        {true, 3, 4, false}, {false, 0, 0, false},
    };
    for (const auto& c : cases) {
        CaptureState state;
        state.active = c.active;
        state.generation = c.latest;
        EXPECT_EQ(capture::is_capture_generation_current(state, c.asked), c.current)
            << "active " << c.active << " latest " << c.latest << " asked " << c.asked;
    }
    // A null state counts as no capture and is not dereferenced.
    EXPECT_FALSE(capture::is_capture_generation_current(nullptr, 0));
}

TEST(SubmissionWait, AnEntryFiledUnderTheGenerationIsTakenAtOnceAndEmptiesTheSlot) {
    CaptureState state;
    FakeClock clock;
    capture::publish_ui_submission(state, 5, drawing(3, 2));
    auto got = capture::wait_ui_submission(state, clock, 5, 450ms);
    ASSERT_TRUE(got.received);
    ASSERT_TRUE(got.content);
    EXPECT_EQ(got.content->width, 3u);
    EXPECT_EQ(clock.elapsed(), 0);
    // Taking the entry moves it out of the slot, so a second wait cannot receive the same drawing.
    EXPECT_FALSE(*state.submission.lock());
}

TEST(SubmissionWait, AnEntryWithoutDrawingEndsTheWaitWithNothingToBake) {
    CaptureState state;
    FakeClock clock;
    // The two result fields answer different questions: received says that an entry came, content
    // whether it holds a drawing. A caller must not take missing content for a timeout.
    capture::publish_ui_submission(state, 5, std::nullopt);
    auto got = capture::wait_ui_submission(state, clock, 5, 450ms);
    EXPECT_TRUE(got.received);
    EXPECT_FALSE(got.content);
    EXPECT_EQ(clock.elapsed(), 0);
}

TEST(SubmissionWait, ANewerCapturesEntryEndsTheWaitAtOnceAndStays) {
    CaptureState state;
    FakeClock clock;
    // The callback runs when the fake time reaches 30 ms. Generation 6 means that 5 has been
    // overtaken, so waiting longer is pointless, and the entry must remain for the wait that asks
    // for 6.
    clock.at(30ms, [&] { capture::publish_ui_submission(state, 6, drawing()); });
    auto got = capture::wait_ui_submission(state, clock, 5, 450ms);
    EXPECT_FALSE(got.received);
    EXPECT_EQ(clock.elapsed(), 30);
    auto slot = state.submission.lock();
    ASSERT_TRUE(*slot);
    EXPECT_EQ((*slot)->generation, 6u);
}

TEST(SubmissionWait, AnOlderEntryNeitherEndsTheWaitNorLeavesTheSlot) {
    CaptureState state;
    FakeClock clock;
    capture::publish_ui_submission(state, 4, drawing());
    // The right entry may still follow an older one, so generation 4 is no reason to stop before
    // the 450 ms are over.
    auto got = capture::wait_ui_submission(state, clock, 5, 450ms);
    EXPECT_FALSE(got.received);
    EXPECT_EQ(clock.elapsed(), 450);
    auto slot = state.submission.lock();
    ASSERT_TRUE(*slot);
    EXPECT_EQ((*slot)->generation, 4u);
}

TEST(SubmissionWait, ADrawingArrivingDuringTheWaitIsTakenWhenItArrives) {
    CaptureState state;
    FakeClock clock;
    clock.at(120ms, [&] { capture::publish_ui_submission(state, 4, drawing()); });  // stale
    // This replaces the stale entry in the single slot. Width 9 and 200 ms together show that this
    // publish, and not the one at 120 ms, ended the wait.
    clock.at(200ms, [&] { capture::publish_ui_submission(state, 5, drawing(9, 1)); });
    auto got = capture::wait_ui_submission(state, clock, 5, 450ms);
    ASSERT_TRUE(got.content);
    EXPECT_EQ(got.content->width, 9u);
    EXPECT_EQ(clock.elapsed(), 200);
}

TEST(SubmissionWait, NothingFiledReturnsNothingAtTheDeadline) {
    CaptureState state;
    FakeClock clock;
    auto got = capture::wait_ui_submission(state, clock, 5, 150ms);
    EXPECT_FALSE(got.received);
    EXPECT_EQ(clock.elapsed(), 150);
}

// The real clock, telling the test when the waiter is parked on the condition.
class ParkingClock final : public capture::Clock {
  public:
    Instant now() override { return capture::system_clock().now(); }
    std::chrono::system_clock::time_point utc_now() override {
        return capture::system_clock().utc_now();
    }
    void sleep_for(std::chrono::milliseconds d) override { capture::system_clock().sleep_for(d); }
    bool wait_until(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                    Instant deadline) override {
        // Set while the caller still holds the lock. A publisher that sees the flag and needs the
        // same mutex gets in only once the wait has released it, so its notification cannot fall
        // between the flag and the sleep.
        parked.store(true);
        return capture::system_clock().wait_until(condition, lock, deadline);
    }
    std::atomic<bool> parked{false};
};

TEST(SubmissionWait, APublishFromAnotherThreadWakesAParkedWaiter) {
    CaptureState state;
    ParkingClock clock;
    std::thread page([&] {
        while (!clock.parked.load()) std::this_thread::yield();
        capture::publish_ui_submission(state, 8, drawing(4, 4));
    });
    // Without the wake-up this would sit out the whole hour.
    auto got = capture::wait_ui_submission(state, clock, 8, std::chrono::hours(1));
    // Joined before the assertions, because a failed ASSERT returns from the test and destroying a
    // joinable thread would end the process.
    page.join();
    ASSERT_TRUE(got.content);
    EXPECT_EQ(got.content->height, 4u);
}

TEST(SubmissionSlot, APoisonedSlotDropsWhatIsPublishedAndWaitsReturnNothing) {
    CaptureState state;
    FakeClock clock;
    poison(state.submission);
    capture::publish_ui_submission(state, 1, drawing());
    // An elapsed time of 0 shows that the wait gives up on a poisoned slot at once and does not
    // sit out its 450 ms.
    auto got = capture::wait_ui_submission(state, clock, 1, 450ms);
    EXPECT_FALSE(got.received);
    EXPECT_EQ(clock.elapsed(), 0);
}

TEST(SubmissionSlot, ALaterPublishReplacesTheEarlierEntryAndClearingEmptiesIt) {
    CaptureState state;
    capture::publish_ui_submission(state, 1, drawing(1, 1));
    capture::publish_ui_submission(state, 1, drawing(5, 1));
    {
        // The inner block releases this guard before clear_ui_submission() needs the same slot;
        // holding it across that call could block the thread on itself.
        auto slot = state.submission.lock();
        ASSERT_TRUE(*slot && (*slot)->content);
        EXPECT_EQ((*slot)->content->width, 5u);
    }
    capture::clear_ui_submission(state);
    EXPECT_FALSE(*state.submission.lock());
}

TEST(FrameSlot, APreviewPathIsKeptOnlyForAReadyFrame) {
    // A new slot starts as pending, and a path stored too early must leave it so.
    capture::CaptureFrameSlot pending;
    capture::store_preview_path(pending, "/tmp/p.png");
    EXPECT_TRUE(std::holds_alternative<capture::FramePending>(*pending.content.lock()));

    capture::CaptureFrameSlot failed;
    capture::store_capture_frame(failed, capture::FrameFailed{"Screen capture failed"});
    capture::store_preview_path(failed, "/tmp/p.png");
    // ASSERT and not EXPECT, since std::get below would throw if the slot held another
    // alternative.
    ASSERT_TRUE(std::holds_alternative<capture::FrameFailed>(*failed.content.lock()));
    EXPECT_EQ(std::get<capture::FrameFailed>(*failed.content.lock()).text, "Screen capture failed");

    capture::CaptureFrameSlot ready;
    auto frame = std::make_shared<capture::CaptureFrame>();
    capture::store_capture_frame(ready, capture::FrameReady{frame, std::nullopt});
    capture::store_preview_path(ready, "/tmp/a.png");
    capture::store_preview_path(ready, "/tmp/b.png");
    // The guard has to live as long as stored, which refers into the slot's content.
    auto guard = ready.content.lock();
    const auto& stored = std::get<capture::FrameReady>(*guard);
    // Comparing the shared pointers shows that the very frame passed in is kept, not a copy of it.
    EXPECT_EQ(stored.frame, frame);
    EXPECT_EQ(stored.preview_path, "/tmp/b.png");
}

TEST(FrameSlot, AStoredFrameWakesAWaiter) {
    capture::CaptureFrameSlot slot;
    std::thread grabber([&] {
        capture::store_capture_frame(
            slot, capture::FrameReady{std::make_shared<capture::CaptureFrame>(), {}});
    });
    auto guard = slot.content.lock();
    // The predicate makes either order work: if the grabber stored its frame before this thread
    // took the lock, the wait returns without sleeping and no notification is missed.
    slot.content.condition().wait(
        guard.lock(), [&] { return !std::holds_alternative<capture::FramePending>(*guard); });
    grabber.join();
    EXPECT_TRUE(std::holds_alternative<capture::FrameReady>(*guard));
}

TEST(Acknowledgement, ALateAcknowledgementNeverLowersTheHighest) {
    CaptureState state;
    // The value kept is the maximum so far: 7 is stored, 3 changes nothing and 9 raises it.
    // Acknowledgements may therefore arrive out of order.
    capture::acknowledge_generation(state, 7);
    capture::acknowledge_generation(state, 3);
    EXPECT_EQ(state.acknowledged_generation.load(), 7u);
    capture::acknowledge_generation(state, 9);
    EXPECT_EQ(state.acknowledged_generation.load(), 9u);
}

TEST(Prewarm, ClaimedOncePerGeneration) {
    CaptureState state;
    // Only the first claim of a generation gets true, so work guarded by it is started once; a
    // newer generation can be claimed again.
    EXPECT_TRUE(capture::claim_prewarm_generation(state, 2));
    EXPECT_FALSE(capture::claim_prewarm_generation(state, 2));
    EXPECT_TRUE(capture::claim_prewarm_generation(state, 3));
    EXPECT_EQ(state.prewarm_generation.load(), 3u);
}
