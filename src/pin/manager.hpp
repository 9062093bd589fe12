#pragma once

// The registry of pinned images: window labels "pin-<n>", one record per live pin, the
// one pre-created hidden window a capture can take over, and the pins a running capture
// holds back. It knows no windows; they are looked up by label when needed, so a record
// and its window may each outlive the other for a moment.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "capture/clock.hpp"
#include "capture/slot.hpp"

namespace shell {
class App;
class Window;
}  // namespace shell

namespace pin {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

// Immutable once registered.
struct PinRecord {
    std::string path;              // "<label>.png" in the private image folder
    double pad = 12;               // logical pixels of transparent margin kept for the glow
    std::uint64_t generation = 0;  // the capture it came from; 0 for the clipboard
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Rgba background;  // the image's average colour, shown while it loads
};

struct WarmPin {
    std::string label;
    bool ready = false;  // its page listens for its image
};

struct HeldBackPins {
    std::vector<std::string> labels;  // insertion order, no duplicates
    std::uint64_t generation = 0;     // the capture that owns the list
};

inline constexpr std::chrono::milliseconds kWarmWait{100};

// A poisoned part (a holder left by an exception) makes its operations do nothing:
// look-ups find none, updates are dropped.
class PinManager {
  public:
    std::string new_label();

    std::shared_ptr<const PinRecord> find_pin(std::string_view label);
    void register_pin(const std::string& label, PinRecord record);
    void remove_pin_by_label(std::string_view label);
    // The labels that have a record; only the window labels count when poisoned.
    std::vector<std::string> record_labels();

    std::optional<std::string> warm_pin_label();
    void clear_warm_pin(std::string_view label);
    // Only into an empty slot; false when it was filled meanwhile or is poisoned.
    bool fill_warm_slot(const std::string& label);
    // Marks the slot ready when it holds `label`; wakes every waiter in any case.
    void pin_warm_ready(std::string_view label);
    // Waits up to kWarmWait for a ready slot and empties it; none: not ready in time,
    // no slot, or the lock is poisoned. A slot not ready stays filled.
    std::optional<std::string> take_ready_warm(capture::Clock& clock);

    void hold_back_pin(std::uint64_t generation, const std::vector<std::string>& labels);
    // The list as it stands, emptied.
    std::optional<HeldBackPins> take_held_back();
    // The list, emptied only when capture `generation` owns it.
    std::optional<HeldBackPins> take_held_back_of(std::uint64_t generation);
    void replace_held_back(HeldBackPins list);
    std::optional<HeldBackPins> held_back();

    // The image file of a window we built as a cold or clipboard pin, deleted with the
    // window; none for a window built warm (its file goes only with its record).
    void remember_built(const std::string& label, std::optional<std::string> path);
    std::optional<std::optional<std::string>> forget_built(std::string_view label);
    // Whether the pin's window was ever revealed; a pin still loading has not been.
    void mark_revealed(const std::string& label);
    bool was_revealed(std::string_view label);

  private:
    std::atomic<std::uint64_t> next_pin_number_{0};
    capture::Slot<std::map<std::string, std::shared_ptr<const PinRecord>, std::less<>>> pins_;
    capture::Slot<std::optional<WarmPin>> warm_pin_;
    capture::Slot<std::optional<HeldBackPins>> held_back_;
    capture::Slot<std::map<std::string, std::optional<std::string>, std::less<>>> built_;
    capture::Slot<std::set<std::string, std::less<>>> revealed_;
};

std::shared_ptr<PinManager> pin_manager(shell::App& app);

// Labels of every open window named "pin-…" and of every record.
std::set<std::string> collect_pin_labels(shell::App& app);
// The pin windows visible now, without the pre-created one.
std::vector<std::shared_ptr<shell::Window>> list_pin_windows(shell::App& app);

// "#rrggbb", lower-case.
std::string background_hex(Rgba colour);
// {label, path, width, height, background, pad} as compact JSON, keys in that order.
std::string serialize_pin_image_payload(const std::string& label, const PinRecord& record);

bool is_pin_label(std::string_view label);

}  // namespace pin
