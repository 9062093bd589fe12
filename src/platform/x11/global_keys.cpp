#include "platform/x11/global_keys.hpp"

#include <atomic>
#include <mutex>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <glib-unix.h>
#include <glib.h>

#include <fmt/format.h>

#include "base/log.hpp"

namespace platform::x11 {
namespace {

using KeyResult = base::Result<void>;

constexpr std::string_view kTarget = "quillora_lib::shortcuts";

// Canonical key names and the X keysym names they grab.
constexpr std::pair<std::string_view, const char*> kKeysymNames[] = {
    {"Escape", "Escape"},
    {"Enter", "Return"},
    {"Tab", "Tab"},
    {"Space", "space"},
    {"Backspace", "BackSpace"},
    {"Delete", "Delete"},
    {"Insert", "Insert"},
    {"Home", "Home"},
    {"End", "End"},
    {"PageUp", "Prior"},
    {"PageDown", "Next"},
    {"Up", "Up"},
    {"Down", "Down"},
    {"Left", "Left"},
    {"Right", "Right"},
    {"PrintScreen", "Print"},
    {"Pause", "Pause"},
    {"Plus", "plus"},
    {"Minus", "minus"},
    {"Equal", "equal"},
    {"Comma", "comma"},
    {"Period", "period"},
    {"Slash", "slash"},
    {"Backslash", "backslash"},
    {"Semicolon", "semicolon"},
    {"Quote", "apostrophe"},
    {"BracketLeft", "bracketleft"},
    {"BracketRight", "bracketright"},
    {"Backquote", "grave"},
    {"ScrollLock", "Scroll_Lock"},
    {"NumLock", "Num_Lock"},
    {"CapsLock", "Caps_Lock"},
    {"ContextMenu", "Menu"},
    {"VolumeUp", "XF86AudioRaiseVolume"},
    {"VolumeDown", "XF86AudioLowerVolume"},
    {"VolumeMute", "XF86AudioMute"},
    {"MediaPlayPause", "XF86AudioPlay"},
    {"MediaStop", "XF86AudioStop"},
    {"MediaNextTrack", "XF86AudioNext"},
    {"MediaPreviousTrack", "XF86AudioPrev"},
};

// Tries the table, then function keys, then single letters and digits. "F12" is passed to Xlib as
// it is, while a lone "F" is too short for that branch and becomes the letter. Letters map to the
// lowercase keysym, so "C" gives XK_a + 2, which is XK_c. Anything else, a lowercase "c" included,
// gives NoSymbol.
KeySym keysym_for(const std::string& key) {
    for (const auto& [name, keysym] : kKeysymNames) {
        if (name == key) return XStringToKeysym(keysym);
    }
    if (key.size() >= 2 && key[0] == 'F' && key[1] >= '1' && key[1] <= '9') {
        return XStringToKeysym(key.c_str());
    }
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') return XK_a + (key[0] - 'A');
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return XK_0 + (key[0] - '0');
    return NoSymbol;
}

// X errors of our own requests are caught while a trap is set; everything else
// goes to the handler that was there before (GDK's).
std::mutex g_trap_mutex;
std::atomic<Display*> g_trap_display{nullptr};
std::atomic<int> g_trap_error{0};
XErrorHandler g_previous_handler = nullptr;

int trap_handler(Display* display, XErrorEvent* event) {
    if (display == g_trap_display.load()) {
        if (g_trap_error.load() == 0) g_trap_error.store(event->error_code);
        return 0;
    }
    return g_previous_handler ? g_previous_handler(display, event) : 0;
}

// Xlib has one error handler for the whole process, so g_trap_mutex allows one trap at a time. The
// mutex is not recursive: a thread that holds a trap must not create another, for instance by
// calling release. Call sync before the trap ends, or errors still on their way reach the previous
// handler.
class ErrorTrap {
  public:
    explicit ErrorTrap(Display* display) : lock_(g_trap_mutex), display_(display) {
        g_trap_error.store(0);
        g_trap_display.store(display);
        g_previous_handler = XSetErrorHandler(trap_handler);
    }
    ~ErrorTrap() {
        XSetErrorHandler(g_previous_handler);
        g_trap_display.store(nullptr);
    }
    // Waits for the server's answer to everything sent so far; the first error code.
    int sync() {
        XSync(display_, False);
        return g_trap_error.exchange(0);
    }

  private:
    std::lock_guard<std::mutex> lock_;
    Display* display_;
};

// bind fills in keycode and mask; mask leaves out the lock modifiers. down is true from a
// delivered press until its release.
struct Grab {
    Accelerator accelerator;
    KeyHandler handler;
    KeyCode keycode = 0;
    unsigned int mask = 0;
    bool down = false;
};

class X11GlobalKeys final : public GlobalKeys {
  public:
    explicit X11GlobalKeys(Display* display)
        : display_(display), root_(DefaultRootWindow(display)) {
        Bool supported = False;
        // With detectable repeat a held key sends repeated presses and a single release, so
        // is_repeat is not needed.
        detectable_repeat_ = XkbSetDetectableAutoRepeat(display_, True, &supported) && supported;
        read_modifier_masks();
        source_ = g_unix_fd_add(ConnectionNumber(display_), G_IO_IN, on_readable, this);
    }
    ~X11GlobalKeys() override {
        // The source goes first, so the loop does not poll a descriptor that has been closed.
        if (source_ != 0) g_source_remove(source_);
        XCloseDisplay(display_);
    }

    bool is_registered(const Accelerator& accelerator) const override {
        std::lock_guard lock(mutex_);
        return find(accelerator) != grabs_.cend();
    }

    KeyResult register_key(const Accelerator& accelerator, KeyHandler handler) override {
        std::lock_guard lock(mutex_);
        if (find(accelerator) != grabs_.end()) {
            return base::fail(base::AppError::shortcut(
                fmt::format("{} is already registered", describe(accelerator))));
        }
        Grab grab{accelerator, std::move(handler)};
        // Stored only after the server accepted it, so a refused combination leaves grabs_ as it
        // was.
        if (auto bound = bind(grab); !bound) return bound;
        grabs_.push_back(std::move(grab));
        schedule_drain();
        return {};
    }

    KeyResult unregister_key(const Accelerator& accelerator) override {
        std::lock_guard lock(mutex_);
        auto found = find(accelerator);
        if (found == grabs_.end()) {
            return base::fail(base::AppError::shortcut(
                fmt::format("{} is not registered", describe(accelerator))));
        }
        // Must come before the erase, since it reads the keycode and mask from the element.
        release(*found);
        grabs_.erase(found);
        schedule_drain();
        return {};
    }

    KeyResult unregister_all() override {
        std::lock_guard lock(mutex_);
        for (auto& grab : grabs_) release(grab);
        grabs_.clear();
        schedule_drain();
        return {};
    }

  private:
    // A template, so that the const and the mutable find share one search. The caller holds
    // mutex_.
    template <class Self>
    static auto find_in(Self& self, const Accelerator& accelerator) {
        auto it = self.grabs_.begin();
        for (; it != self.grabs_.end(); ++it) {
            if (it->accelerator == accelerator) break;
        }
        return it;
    }
    std::vector<Grab>::iterator find(const Accelerator& accelerator) {
        return find_in(*this, accelerator);
    }
    std::vector<Grab>::const_iterator find(const Accelerator& accelerator) const {
        return find_in(*this, accelerator);
    }

    static std::string describe(const Accelerator& accelerator) { return to_string(accelerator); }

    // The modifier bits of Alt, Super, NumLock and ScrollLock differ between keymaps.
    void read_modifier_masks() {
        alt_mask_ = mask_of(XK_Alt_L, Mod1Mask);
        super_mask_ = mask_of(XK_Super_L, Mod4Mask);
        numlock_mask_ = mask_of(XK_Num_Lock, 0);
        scroll_mask_ = mask_of(XK_Scroll_Lock, 0);
    }

    // The map is a flat array of eight rows, one per modifier, each max_keypermod long. With 4
    // keys per row, a code found at index 17 lies in row 4, which gives 1 << 4, or Mod2Mask.
    // Unused slots hold 0, so a keysym without a key (code 0) must skip the search or it would
    // match them.
    unsigned int mask_of(KeySym keysym, unsigned int fallback) {
        KeyCode code = XKeysymToKeycode(display_, keysym);
        XModifierKeymap* map = XGetModifierMapping(display_);
        if (map == nullptr) return fallback;
        unsigned int mask = 0;
        for (int modifier = 0; modifier < 8 && code != 0; ++modifier) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                if (map->modifiermap[modifier * map->max_keypermod + k] == code)
                    mask = 1u << modifier;
            }
        }
        XFreeModifiermap(map);
        return mask != 0 ? mask : fallback;
    }

    unsigned int mask_for(std::uint8_t modifiers) const {
        unsigned int mask = 0;
        if (modifiers & kCtrl) mask |= ControlMask;
        if (modifiers & kAlt) mask |= alt_mask_;
        if (modifiers & kShift) mask |= ShiftMask;
        if (modifiers & kSuper) mask |= super_mask_;
        return mask;
    }

    // Applied to an event's state, this drops lock and mouse button bits. Ctrl with NumLock on
    // Mod2 arrives as 4 | 16 = 20 and is compared as 4.
    unsigned int relevant_mask() const { return ControlMask | ShiftMask | alt_mask_ | super_mask_; }

    // Every combination of the lock modifiers, so that CapsLock, NumLock or
    // ScrollLock being on never hides a shortcut.
    std::vector<unsigned int> lock_variants() const {
        std::vector<unsigned int> locks{0};
        for (unsigned int lock :
             {static_cast<unsigned int>(LockMask), numlock_mask_, scroll_mask_}) {
            if (lock == 0) continue;
            // The count is taken before the list grows, so each lock doubles what was there. With
            // LockMask 2, NumLock 16 and no ScrollLock modifier, {0} becomes {0, 2} and then {0,
            // 2, 16, 18}.
            std::size_t count = locks.size();
            for (std::size_t i = 0; i < count; ++i) locks.push_back(locks[i] | lock);
        }
        return locks;
    }

    KeyResult bind(Grab& grab) {
        KeySym keysym = keysym_for(grab.accelerator.key);
        KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display_, keysym);
        // Keycode 0 is AnyKey to XGrabKey and would grab the whole keyboard, so it must not get
        // past here.
        if (keycode == 0) {
            return base::fail(base::AppError::shortcut(
                fmt::format("the keyboard has no key for {}", describe(grab.accelerator))));
        }
        grab.keycode = keycode;
        grab.mask = mask_for(grab.accelerator.modifiers);
        ErrorTrap trap(display_);
        for (unsigned int lock : lock_variants()) {
            XGrabKey(display_, keycode, grab.mask | lock, root_, True, GrabModeAsync,
                     GrabModeAsync);
        }
        int error = trap.sync();
        if (error == 0) return {};
        // Some variants may have been granted before one was refused, so all are given back. The
        // second sync collects any error from this while the trap is still set.
        for (unsigned int lock : lock_variants())
            XUngrabKey(display_, keycode, grab.mask | lock, root_);
        trap.sync();
        if (error == BadAccess) {
            return base::fail(base::AppError::shortcut(
                fmt::format("{} is already held by another program", describe(grab.accelerator))));
        }
        return base::fail(base::AppError::shortcut(
            fmt::format("the X server refused {} (error {})", describe(grab.accelerator), error)));
    }

    // Uses the keycode and mask stored at bind time, but takes the lock variants from the current
    // modifier masks.
    void release(Grab& grab) {
        ErrorTrap trap(display_);
        for (unsigned int lock : lock_variants()) {
            XUngrabKey(display_, grab.keycode, grab.mask | lock, root_);
        }
        trap.sync();
    }

    // Xlib may have read events into its queue while it waited for an answer; the
    // socket will not wake us for those.
    void schedule_drain() {
        // QueuedAlready looks only at Xlib's own queue and does no I/O. The drain is left to an
        // idle callback because the callers hold mutex_, which drain locks itself.
        if (XEventsQueued(display_, QueuedAlready) > 0) {
            g_idle_add(
                [](gpointer self) {
                    on_readable(0, G_IO_IN, self);
                    return G_SOURCE_REMOVE;
                },
                this);
        }
    }

    static gboolean on_readable(int, GIOCondition, gpointer self) {
        static_cast<X11GlobalKeys*>(self)->drain();
        return G_SOURCE_CONTINUE;
    }

    struct Delivery {
        KeyHandler handler;
        KeyState state;
    };

    // Handlers are copied out under the lock and called after it, so a handler may register or
    // unregister keys without deadlocking. Calls already collected are still made if an earlier
    // handler removes their key.
    void drain() {
        std::vector<Delivery> deliveries;
        {
            std::lock_guard lock(mutex_);
            // Runs until nothing is pending, because events already read into Xlib's queue no
            // longer make the socket readable.
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                handle(event, deliveries);
            }
        }
        for (auto& delivery : deliveries) {
            if (delivery.handler) delivery.handler(delivery.state);
        }
    }

    void handle(XEvent& event, std::vector<Delivery>& deliveries) {
        if (event.type == MappingNotify) {
            // Xlib caches the keyboard mapping; without this refresh regrab would look up keycodes
            // in the old one.
            XRefreshKeyboardMapping(&event.xmapping);
            regrab();
            return;
        }
        if (event.type != KeyPress && event.type != KeyRelease) return;
        const XKeyEvent& key = event.xkey;
        if (event.type == KeyRelease && !detectable_repeat_ && is_repeat(key)) return;
        for (auto& grab : grabs_) {
            if (grab.keycode != key.keycode) continue;
            if (event.type == KeyPress) {
                // An exact match: Ctrl+Shift+K does not trigger a grab for Ctrl+K.
                if ((key.state & relevant_mask()) != grab.mask) continue;
                if (grab.down) return;  // auto-repeat
                grab.down = true;
                deliveries.push_back({grab.handler, KeyState::Pressed});
                return;
            }
            // The modifiers may be let go before the key: match the release by key.
            if (!grab.down) continue;
            grab.down = false;
            deliveries.push_back({grab.handler, KeyState::Released});
            return;
        }
    }

    // Without detectable auto-repeat a held key sends release/press pairs with one
    // timestamp: the release is dropped and the press found held already.
    bool is_repeat(const XKeyEvent& release) {
        // XPeekEvent blocks on an empty queue, so this check comes first; it also reads what has
        // already reached the socket. The peeked press stays queued for drain. A release and a
        // press of one key both at time 5000 are a repeat; a press at 5030 is a new one.
        if (XEventsQueued(display_, QueuedAfterReading) == 0) return false;
        XEvent next;
        XPeekEvent(display_, &next);
        return next.type == KeyPress && next.xkey.keycode == release.keycode &&
               next.xkey.time == release.time;
    }

    void regrab() {
        // All grabs are released before the masks are read again, since release needs the old lock
        // masks to name the variants that were grabbed.
        for (auto& grab : grabs_) release(grab);
        read_modifier_masks();
        for (auto& grab : grabs_) {
            grab.down = false;
            // A combination that fails here stays in grabs_, so the next keyboard change tries it
            // again.
            if (auto bound = bind(grab); !bound) {
                logging::warn(kTarget, "Failed to grab {} again after a keyboard change: {}",
                              describe(grab.accelerator), bound.error());
            }
        }
    }

    mutable std::mutex mutex_;
    Display* display_;
    Window root_;
    guint source_ = 0;
    bool detectable_repeat_ = false;
    unsigned int alt_mask_ = Mod1Mask;
    unsigned int super_mask_ = Mod4Mask;
    // 0 means the keymap assigns no modifier to this lock, and lock_variants then skips it.
    unsigned int numlock_mask_ = 0;
    unsigned int scroll_mask_ = 0;
    std::vector<Grab> grabs_;
};

// Lets callers use the interface without a null check. unregister_all succeeds, as nothing can
// have been registered.
class NoDisplayKeys final : public GlobalKeys {
  public:
    bool is_registered(const Accelerator&) const override { return false; }
    KeyResult register_key(const Accelerator&, KeyHandler) override { return refused(); }
    KeyResult unregister_key(const Accelerator&) override { return refused(); }
    KeyResult unregister_all() override { return {}; }

  private:
    static KeyResult refused() {
        return base::fail(base::AppError::shortcut("no X display for global shortcuts"));
    }
};

}  // namespace

std::shared_ptr<GlobalKeys> open_global_keys() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::make_shared<NoDisplayKeys>();
    // The object takes over the display and closes it in its destructor.
    return std::make_shared<X11GlobalKeys>(display);
}

}  // namespace platform::x11
