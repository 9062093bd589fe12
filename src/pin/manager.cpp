/*
 * Keeps the shared state of all pins in separately locked slots and answers questions about them
 * by label. Each method takes a lock, gives up if the slot is poisoned, and hands out copies or
 * shared pointers, so callers never work under a lock; no method holds two locks at once. The
 * pre-created window passes through fill_warm_slot, pin_warm_ready and take_ready_warm, in that
 * order. The free functions at the end join these records with the app's open windows and format a
 * record for its page.
 */
#include "pin/manager.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "overlay/stacking.hpp"
#include "shell/shell.hpp"

namespace pin {

// fetch_add returns the old value, so the first label is "pin-1"; being atomic, it gives
// concurrent callers different numbers.
std::string PinManager::new_label() {
    return fmt::format("pin-{}", next_pin_number_.fetch_add(1) + 1);
}

// The shared pointer keeps the record alive for the caller even if the pin is removed or
// registered anew meanwhile.
std::shared_ptr<const PinRecord> PinManager::find_pin(std::string_view label) {
    auto guard = pins_.lock();
    if (guard.poisoned()) return nullptr;
    auto found = guard->find(label);
    return found == guard->end() ? nullptr : found->second;
}

void PinManager::register_pin(const std::string& label, PinRecord record) {
    auto guard = pins_.lock();
    if (guard.poisoned()) return;
    (*guard)[label] = std::make_shared<const PinRecord>(std::move(record));
}

void PinManager::remove_pin_by_label(std::string_view label) {
    auto guard = pins_.lock();
    if (guard.poisoned()) return;
    // Erases by iterator: the map can be searched with a string_view thanks to std::less<>, but
    // erasing by such a key needs C++23.
    if (auto found = guard->find(label); found != guard->end()) guard->erase(found);
}

std::vector<std::string> PinManager::record_labels() {
    auto guard = pins_.lock();
    std::vector<std::string> labels;
    if (guard.poisoned()) return labels;
    for (const auto& [label, _] : *guard) labels.push_back(label);
    return labels;
}

std::optional<std::string> PinManager::warm_pin_label() {
    auto guard = warm_pin_.lock();
    if (guard.poisoned() || !*guard) return std::nullopt;
    return (*guard)->label;
}

// Compares the label so that a late call for pin-3 does not empty a slot that by now holds pin-5.
void PinManager::clear_warm_pin(std::string_view label) {
    auto guard = warm_pin_.lock();
    if (guard.poisoned() || !*guard || (*guard)->label != label) return;
    guard->reset();
}

// Test and fill happen under one lock, so of two callers racing for the empty slot only one gets
// true and the other still has its window on its hands.
bool PinManager::fill_warm_slot(const std::string& label) {
    auto guard = warm_pin_.lock();
    if (guard.poisoned() || *guard) return false;
    *guard = WarmPin{label, false};
    return true;
}

void PinManager::pin_warm_ready(std::string_view label) {
    {
        auto guard = warm_pin_.lock();
        if (!guard.poisoned() && *guard && (*guard)->label == label) (*guard)->ready = true;
    }
    // Notifies after the block has released the lock, so a woken waiter can take it at once.
    warm_pin_.notify_all();
}

std::optional<std::string> PinManager::take_ready_warm(capture::Clock& clock) {
    auto guard = warm_pin_.lock();
    if (guard.poisoned()) return std::nullopt;
    // One fixed deadline for the whole wait; wake-ups that bring nothing do not extend it.
    const auto deadline = clock.now() + kWarmWait;
    auto take = [&]() -> std::optional<std::string> {
        if (!*guard || !(*guard)->ready) return std::nullopt;
        // Copied out first, since reset destroys the slot's string.
        std::string label = (*guard)->label;
        guard->reset();
        return label;
    };
    // An empty slot ends the wait at once, as there is nothing to become ready.
    while (*guard && !(*guard)->ready && clock.now() < deadline) {
        // A wake-up for another window's readiness just looks again.
        clock.wait_until(warm_pin_.condition(), guard.lock(), deadline);
        // The lock is given up during the wait, so another holder may have poisoned the slot
        // meanwhile.
        if (guard.poisoned()) return std::nullopt;
    }
    return take();
}

// The generation counts only when a list is started: adding pins with generation 5 to a list of
// generation 4 leaves it owned by 4.
void PinManager::hold_back_pin(std::uint64_t generation, const std::vector<std::string>& labels) {
    if (labels.empty()) return;
    auto guard = held_back_.lock();
    if (guard.poisoned()) return;
    if (!*guard) *guard = HeldBackPins{{}, generation};
    auto& list = (*guard)->labels;
    for (const auto& label : labels) {
        if (std::find(list.begin(), list.end(), label) == list.end()) list.push_back(label);
    }
}

std::optional<HeldBackPins> PinManager::take_held_back() {
    auto guard = held_back_.lock();
    if (guard.poisoned()) return std::nullopt;
    std::optional<HeldBackPins> taken = std::move(*guard);
    // Moving out of an optional leaves it engaged with an emptied value, so without the reset the
    // slot would still seem to hold a list.
    guard->reset();
    return taken;
}

// The owner check keeps a capture that ends late from taking the list of a newer one.
std::optional<HeldBackPins> PinManager::take_held_back_of(std::uint64_t generation) {
    auto guard = held_back_.lock();
    if (guard.poisoned() || !*guard || (*guard)->generation != generation) return std::nullopt;
    std::optional<HeldBackPins> taken = std::move(*guard);
    guard->reset();
    return taken;
}

// Overwrites whatever is there, owner included, so the caller must supply a list already free of
// duplicates.
void PinManager::replace_held_back(HeldBackPins list) {
    auto guard = held_back_.lock();
    if (guard.poisoned()) return;
    *guard = std::move(list);
}

std::optional<HeldBackPins> PinManager::held_back() {
    auto guard = held_back_.lock();
    if (guard.poisoned()) return std::nullopt;
    return *guard;
}

void PinManager::remember_built(const std::string& label, std::optional<std::string> path) {
    auto guard = built_.lock();
    if (guard.poisoned()) return;
    (*guard)[label] = std::move(path);
}

// The outer optional tells whether the label was remembered, the inner one whether it had a file.
// The revealed mark is dropped in either case, and its lock is released before the next is taken.
std::optional<std::optional<std::string>> PinManager::forget_built(std::string_view label) {
    {
        auto revealed = revealed_.lock();
        if (!revealed.poisoned()) {
            if (auto at = revealed->find(label); at != revealed->end()) revealed->erase(at);
        }
    }
    auto guard = built_.lock();
    if (guard.poisoned()) return std::nullopt;
    auto found = guard->find(label);
    if (found == guard->end()) return std::nullopt;
    auto path = std::move(found->second);
    guard->erase(found);
    return path;
}

void PinManager::mark_revealed(const std::string& label) {
    auto guard = revealed_.lock();
    if (!guard.poisoned()) guard->insert(label);
}

// A poisoned slot answers false, so a held-back pin that is hidden then stays hidden.
bool PinManager::was_revealed(std::string_view label) {
    auto guard = revealed_.lock();
    return !guard.poisoned() && guard->find(label) != guard->end();
}

std::shared_ptr<PinManager> pin_manager(shell::App& app) {
    return app.state<PinManager>();
}

bool is_pin_label(std::string_view label) {
    return label.size() >= 4 && label.starts_with("pin-");
}

// The set merges a pin that has both window and record, and sorts labels as text: "pin-10" comes
// before "pin-2".
std::set<std::string> collect_pin_labels(shell::App& app) {
    std::set<std::string> labels;
    for (const auto& window : app.windows()) {
        if (is_pin_label(window->label())) labels.insert(window->label());
    }
    for (auto& label : pin_manager(app)->record_labels()) labels.insert(std::move(label));
    return labels;
}

std::vector<std::shared_ptr<shell::Window>> list_pin_windows(shell::App& app) {
    const auto warm = pin_manager(app)->warm_pin_label();
    std::vector<std::shared_ptr<shell::Window>> out;
    for (const auto& label : collect_pin_labels(app)) {
        if (warm && label == *warm) continue;
        // Records whose window is already gone drop out here.
        if (auto window = app.get_window(label); window && overlay::is_window_visible(app, *window))
            out.push_back(std::move(window));
    }
    return out;
}

std::string background_hex(Rgba colour) {
    return fmt::format("#{:02x}{:02x}{:02x}", colour.r, colour.g, colour.b);
}

// ordered_json keeps the order of insertion, where plain json would sort the keys. dump throws on
// text that is not valid UTF-8, so label and path must be that.
std::string serialize_pin_image_payload(const std::string& label, const PinRecord& record) {
    nlohmann::ordered_json payload;
    payload["label"] = label;
    payload["path"] = record.path;
    payload["width"] = record.width;
    payload["height"] = record.height;
    payload["background"] = background_hex(record.background);
    payload["pad"] = record.pad;
    return payload.dump();
}

}  // namespace pin
