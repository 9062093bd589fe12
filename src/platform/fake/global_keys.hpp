#pragma once

// Global shortcuts without an X server: combinations "held by another program" are
// refused, the rest are kept with their handlers so a test can press them.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/global_keys.hpp"

namespace platform::fake {

class FakeGlobalKeys final : public GlobalKeys {
  public:
    bool is_registered(const Accelerator& accelerator) const override {
        return registered.contains(to_string(accelerator));
    }
    base::Result<void> register_key(const Accelerator& accelerator, KeyHandler handler) override {
        std::string name = to_string(accelerator);
        calls.push_back("register " + name);
        if (held_elsewhere.contains(name) || registered.contains(name)) {
            return base::fail(base::AppError::shortcut("the combination " + name +
                                                       " is held by another program"));
        }
        registered[name] = std::move(handler);
        return {};
    }
    base::Result<void> unregister_key(const Accelerator& accelerator) override {
        std::string name = to_string(accelerator);
        calls.push_back("unregister " + name);
        if (registered.erase(name) == 0)
            return base::fail(base::AppError::shortcut(name + " is not registered"));
        return {};
    }
    base::Result<void> unregister_all() override {
        calls.push_back("unregister all");
        registered.clear();
        return {};
    }
    // Delivers a key event to the registered handler, as the desktop would.
    bool press(const std::string& name, KeyState state = KeyState::Pressed) {
        auto found = registered.find(name);
        if (found == registered.end()) return false;
        auto handler = found->second;
        if (handler) handler(state);
        return true;
    }

    std::set<std::string> held_elsewhere;  // canonical texts
    std::map<std::string, KeyHandler> registered;
    std::vector<std::string> calls;
};

}  // namespace platform::fake
