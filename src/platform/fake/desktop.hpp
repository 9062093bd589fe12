/*
 * Each fake answers from public fields that a test fills in, and many calls are recorded for the
 * test to look at afterwards. Where a call can be refused by a switch and is also recorded, the
 * record comes first, so refused attempts show up too. FakeDesktop creates one fake of each kind,
 * and services() hands those same objects to the code under test, so a change made on either side
 * is seen by the other. The classes defined here take no locks, so calls from several threads have
 * to be ordered by the test.
 */
#pragma once

// An in-memory desktop for unit tests: monitors, a pointer, a window list with
// a stacking order, pointer confinement and a clock that moves only when told.
// It stands in for the X server, never for the core's own logic.

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake/clipboard.hpp"
#include "platform/fake/screen_grab.hpp"
#include "platform/fake/window_list.hpp"
#include "platform/services.hpp"

namespace platform::fake {

class FakeClock final : public Clock {
  public:
    std::chrono::steady_clock::time_point now() const override { return steady; }
    std::chrono::system_clock::time_point utc_now() const override { return utc; }
    void sleep_for(std::chrono::milliseconds duration) override {
        // Returns without waiting. Sleeps of 50 ms and 100 ms leave two entries in slept and both
        // clocks 150 ms further on; a direct advance leaves no entry.
        slept.push_back(duration);
        advance(duration);
    }
    // Both clocks move by the same step, so a deadline on one and a timestamp on the other stay
    // consistent.
    void advance(std::chrono::milliseconds by) {
        steady += by;
        utc += by;
    }
    // Well above zero, so code that subtracts a timeout from now() still gets a time after the
    // clock's epoch.
    std::chrono::steady_clock::time_point steady{std::chrono::hours(1000)};
    std::chrono::system_clock::time_point utc{std::chrono::hours(400000)};
    std::vector<std::chrono::milliseconds> slept;
};

class FakeMonitors final : public Monitors {
  public:
    base::Result<std::vector<Monitor>> list() override {
        // The switch wins over the list. Without it an empty list is a success that holds no
        // monitors, which is a different case for the caller.
        if (fail) return base::fail(base::AppError::other("no monitors"));
        return monitors;
    }
    std::vector<Monitor> monitors;
    bool fail = false;
};

class FakePointer final : public Pointer {
  public:
    base::Result<Point> position() override {
        if (fail) return base::fail(base::AppError::other("pointer unreadable"));
        return at;
    }
    // The fail switch governs reading only, so a warp succeeds while it is set. The target is
    // stored as given, without clamping it to a monitor or to a confinement.
    base::Result<void> warp(Point to) override {
        at = to;
        return {};
    }
    Point at{};
    bool fail = false;
};

class FakeConfinement final : public CursorConfinement {
  public:
    base::Result<void> confine(const Rect& area) override {
        // A refused area is recorded here too, but confined then keeps the area of the last
        // successful call.
        history.push_back(area);
        if (fail) return base::fail(base::AppError::other("barrier refused"));
        confined = area;
        return {};
    }
    void release() override {
        // Counts calls, not changes: releasing a free pointer raises it as well.
        ++releases;
        confined.reset();
    }
    std::optional<Rect> confined;
    std::vector<Rect> history;
    int releases = 0;
    bool fail = false;
};

class FakeWindows final : public Windows {
  public:
    std::optional<WindowId> active_window() override {
        if (active == 0) return std::nullopt;
        return active;
    }
    WindowResult activate(WindowId window) override {
        // active changes only when the activation is accepted. The stacking order stays as it is
        // either way, so a test that expects the window on top needs raise.
        activations.push_back(window);
        if (refuse_activation) return base::fail(base::AppError::other("refused"));
        active = window;
        return {};
    }
    base::Result<std::vector<WindowId>> stacking_order() override {
        if (fail_stacking) return base::fail(base::AppError::other("no stacking list"));
        return stack;
    }
    base::Result<WindowFacts> describe(WindowId window) override {
        // Only windows entered in facts can be described. stack is filled separately, so listing a
        // window there without facts lets a test play a window that vanished between the two
        // calls.
        auto found = facts.find(window);
        if (found == facts.end()) return base::fail(base::AppError::other("no such window"));
        return found->second;
    }
    WindowResult raise(WindowId window) override {
        raised.push_back(window);
        // Taking the window out before appending it keeps it listed once: raising 2 in {1, 2, 3}
        // gives {1, 3, 2}. A window that was not in the list is added on top.
        auto at = std::find(stack.begin(), stack.end(), window);
        if (at != stack.end()) stack.erase(at);
        stack.push_back(window);
        return {};
    }
    WindowResult move(WindowId window, Point to) override {
        // The move is only noted; describe goes on returning the facts the test entered.
        moves.emplace_back(window, to);
        return {};
    }
    WindowResult suppress_focus_on_map(WindowId window) override {
        no_focus_on_map.push_back(window);
        return {};
    }

    WindowId active = 0;
    std::vector<WindowId> stack;  // bottom to top
    std::map<WindowId, WindowFacts> facts;
    std::vector<WindowId> raised;
    std::vector<WindowId> activations;
    std::vector<std::pair<WindowId, Point>> moves;
    std::vector<WindowId> no_focus_on_map;
    bool refuse_activation = false;
    bool fail_stacking = false;
};

struct FakeDesktop {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeMonitors> monitors = std::make_shared<FakeMonitors>();
    std::shared_ptr<FakePointer> pointer = std::make_shared<FakePointer>();
    std::shared_ptr<FakeWindows> windows = std::make_shared<FakeWindows>();
    std::shared_ptr<FakeConfinement> confinement = std::make_shared<FakeConfinement>();
    // The screen has a size from the start, but monitors begins empty, so a test that needs a
    // monitor must add one itself.
    std::shared_ptr<FakeScreenGrab> screen_grab =
        std::make_shared<FakeScreenGrab>(1920, 1080, std::array<std::uint8_t, 3>{40, 40, 40});
    std::shared_ptr<FakeWindowList> window_list = std::make_shared<FakeWindowList>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();

    std::shared_ptr<Services> services() const {
        // Each call builds a new Services around the same fakes, so two results share one desktop
        // state.
        auto out = std::make_shared<Services>();
        out->clock = clock;
        out->monitors = monitors;
        out->pointer = pointer;
        out->windows = windows;
        out->cursor_confinement = confinement;
        out->screen_grab = screen_grab;
        out->window_list = window_list;
        out->clipboard = clipboard;
        return out;
    }
};

}  // namespace platform::fake
