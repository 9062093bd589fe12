#pragma once

// Start at login: an XDG autostart entry that runs one executable when the user's
// session starts. The settings page reaches it as shell operations, the core through
// the managed state.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace shell {

struct AutostartOptions {
    std::string identifier;  // the entry's file name without ".desktop"
    std::string name;        // what session managers show
    std::filesystem::path executable;
    std::filesystem::path user_dir;                  // $XDG_CONFIG_HOME/autostart
    std::vector<std::filesystem::path> system_dirs;  // $XDG_CONFIG_DIRS/*/autostart
};

// The options for this session: the XDG folders from the environment.
AutostartOptions autostart_options(std::string identifier, std::string name,
                                   std::filesystem::path executable);

// The session's registration of this program at login.
class Autostart {
  public:
    virtual ~Autostart() = default;
    virtual Result<bool> is_enabled() const = 0;
    virtual Result<void> enable() = 0;
    virtual Result<void> disable() = 0;
};

class XdgAutostart final : public Autostart {
  public:
    explicit XdgAutostart(AutostartOptions options) : options_(std::move(options)) {}

    // Whether the session will start this executable: the user's entry, or else a
    // system-wide one of the same name, runs it and is neither hidden nor turned off.
    Result<bool> is_enabled() const override;
    // Writes the user's entry (atomically), replacing whatever it said before.
    Result<void> enable() override;
    // Removes the user's entry; where a system-wide entry of that name exists, the
    // user's entry stays as a hidden one so that it masks it.
    Result<void> disable() override;

    std::filesystem::path entry_path() const;
    // The entry enable() writes.
    std::optional<std::string> entry_text() const;

  private:
    std::optional<std::filesystem::path> system_entry() const;
    Result<void> write_user_entry(const std::string& text) const;

    AutostartOptions options_;
};

// The operations "autostart.enable", "autostart.disable" and "autostart.is_enabled".
Plugin autostart_plugin(std::shared_ptr<Autostart> autostart);

}  // namespace shell
