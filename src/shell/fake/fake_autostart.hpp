#pragma once

// The session's login registration for unit tests: a flag, and failures on request.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "shell/autostart.hpp"

namespace shell::fake {

class FakeAutostart final : public Autostart {
  public:
    // Each query takes the next scripted answer (none: the query fails); once they run
    // out, queries report the registration.
    Result<bool> is_enabled() const override {
        calls.push_back("is_enabled");
        if (answers.empty()) return registered;
        auto answer = answers.front();
        answers.pop_front();
        if (!answer) return tl::unexpected(base::AppError::other("query refused"));
        return *answer;
    }
    Result<void> enable() override { return change("enable", true); }
    Result<void> disable() override { return change("disable", false); }

    bool registered = false;
    bool refuse_changes = false;
    mutable std::deque<std::optional<bool>> answers;
    mutable std::vector<std::string> calls;

  private:
    Result<void> change(const char* name, bool on) {
        calls.push_back(name);
        if (refuse_changes) return tl::unexpected(base::AppError::other("change refused"));
        registered = on;
        return {};
    }
};

}  // namespace shell::fake
