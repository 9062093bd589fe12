/*
 * Declares the classes that implement the platform's monitor, pointer, confinement and window
 * interfaces over Xlib. They share ownership of one connection, and their methods open a session
 * on it for the length of a call.
 */
#pragma once

// The X11 services, each over the shared connection.

#include <memory>
#include <vector>

#include "platform/services.hpp"
#include "platform/x11/connection.hpp"

namespace platform::x11 {

// Keeps no list: monitors are asked for on each call, so a changed layout shows up in the next
// one.
class X11Monitors final : public platform::Monitors {
  public:
    explicit X11Monitors(std::shared_ptr<Connection> connection)
        : connection_(std::move(connection)) {}
    base::Result<std::vector<Monitor>> list() override;

  private:
    // May be null, which list reports as a missing display.
    std::shared_ptr<Connection> connection_;
};

// Positions are in root window coordinates, for reading and for warping alike.
class X11Pointer final : public platform::Pointer {
  public:
    explicit X11Pointer(std::shared_ptr<Connection> connection)
        : connection_(std::move(connection)) {}
    base::Result<Point> position() override;
    base::Result<void> warp(Point to) override;

  private:
    std::shared_ptr<Connection> connection_;
};

// Unlike its neighbours it carries state between calls, in barriers_, and so declares a
// destructor.
class X11Confinement final : public platform::CursorConfinement {
  public:
    explicit X11Confinement(std::shared_ptr<Connection> connection)
        : connection_(std::move(connection)) {}
    ~X11Confinement() override;
    base::Result<void> confine(const Rect& area) override;
    void release() override;

  private:
    std::shared_ptr<Connection> connection_;
    std::vector<unsigned long> barriers_;  // guarded by the connection's session
};

// Stores nothing about windows. An id can go stale between two calls, so callers must expect
// failure even for a window just listed.
class X11Windows final : public platform::Windows {
  public:
    explicit X11Windows(std::shared_ptr<Connection> connection)
        : connection_(std::move(connection)) {}
    std::optional<WindowId> active_window() override;
    WindowResult activate(WindowId window) override;
    base::Result<std::vector<WindowId>> stacking_order() override;
    base::Result<WindowFacts> describe(WindowId window) override;
    WindowResult raise(WindowId window) override;
    WindowResult move(WindowId window, Point to) override;
    WindowResult suppress_focus_on_map(WindowId window) override;
    std::optional<std::string> window_manager_name() override;
    bool compositor_running() override;

  private:
    std::shared_ptr<Connection> connection_;
};

}  // namespace platform::x11
