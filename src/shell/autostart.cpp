/*
 * Turns start at login on and off through one desktop entry in the user's autostart folder, and
 * tells whether a session would run the program. The user's entry is looked at first and the
 * system-wide ones only when it is absent, which is why disabling sometimes writes a hidden entry
 * instead of removing the file. No result is kept between calls, so each answer reflects the files
 * as they are then. The plugin at the end forwards shell operations to the Autostart interface and
 * settles each responder with the outcome.
 */
#include "shell/autostart.hpp"

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "base/file_ops.hpp"
#include "base/text.hpp"
#include "platform/paths.hpp"
#include "shell/desktop_entry.hpp"

namespace fs = std::filesystem;

namespace shell {
namespace {

// Larger than any entry we would write or read.
constexpr std::size_t kMaxEntryBytes = 64 * 1024;

base::AppError failure(std::string text) {
    return base::AppError::other(std::move(text));
}

std::string os_text(std::error_code error) {
    return error.message();
}

enum class Read { Missing, Found };

// The entry's text; Missing when nothing is there.
Result<std::pair<Read, std::string>> read_entry(const fs::path& path) {
    auto text = base::real_file_ops().read_file(path, kMaxEntryBytes);
    if (text) return std::pair{Read::Found, std::move(*text)};
    // A missing file is an ordinary outcome, while a file that is too large or cannot be read is
    // an error. Keeping them apart stops is_enabled() from passing over an unreadable user entry
    // to a system-wide one.
    if (!text.error().too_large && text.error().error == std::errc::no_such_file_or_directory) {
        return std::pair{Read::Missing, std::string()};
    }
    std::string why =
        text.error().too_large ? std::string("too large") : os_text(text.error().error);
    return tl::unexpected(failure(fmt::format("cannot read {}: {}", path.string(), why)));
}

// Whether a session would run `executable` from this entry.
bool starts(const std::string& text, const fs::path& executable) {
    auto keys = desktop_entry::read_main_group(text);
    auto value = [&](const char* key) {
        // An absent key reads as empty text, so an entry with neither key checked below counts as
        // shown and turned on.
        auto found = keys.find(key);
        return found == keys.end() ? std::string() : desktop_entry::unescape_string(found->second);
    };
    // Only the exact lower-case words count; "True" does not hide an entry.
    if (value("Hidden") == "true" || value("X-GNOME-Autostart-enabled") == "false") return false;
    auto arguments = desktop_entry::split_exec(value("Exec"));
    // Only the program is compared, so extra arguments in Exec do not matter. The paths are
    // compared by their text: a symbolic link to the executable, or its bare name, does not match.
    return arguments && !arguments->empty() && fs::path(arguments->front()) == executable;
}

std::vector<fs::path> system_autostart_dirs() {
    std::vector<fs::path> dirs;
    const char* value = std::getenv("XDG_CONFIG_DIRS");
    // An empty variable is treated like an unset one.
    std::string_view list = value != nullptr && *value != '\0' ? value : "/etc/xdg";
    while (!list.empty()) {
        // The order of the list is kept because system_entry() takes the first match. "/a:/b"
        // gives /a/autostart, then /b/autostart; without a colon the rest of the list is the last
        // item.
        auto colon = list.find(':');
        fs::path dir(std::string(list.substr(0, colon)));
        // Skips relative items and the empty ones that doubled colons leave.
        if (dir.is_absolute()) dirs.push_back(dir / "autostart");
        list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
    }
    return dirs;
}

void reply(ResponderPtr& responder, const Result<void>& done) {
    if (done) {
        responder->resolve(nullptr);
    } else {
        responder->reject(done.error().display());
    }
}

}  // namespace

AutostartOptions autostart_options(std::string identifier, std::string name, fs::path executable) {
    AutostartOptions options{
        std::move(identifier), std::move(name), std::move(executable), {}, system_autostart_dirs()};
    // Without a configuration folder user_dir stays empty, and the three operations report that as
    // an error instead of using a relative path.
    if (auto config = platform::config_home()) options.user_dir = *config / "autostart";
    return options;
}

fs::path XdgAutostart::entry_path() const {
    return options_.user_dir / (options_.identifier + ".desktop");
}

std::optional<std::string> XdgAutostart::entry_text() const {
    const std::string& program = options_.executable.native();
    // The entry is UTF-8 text, so a path in other bytes has no faithful form in it.
    if (program.empty() || !base::is_valid_utf8(program)) return std::nullopt;
    // Quoting comes first and string escaping second, the reverse of the order starts() reads in.
    // The path /opt/a$b becomes "/opt/a\$b" with its quotes, then "/opt/a\\$b" in the file.
    auto exec = desktop_entry::escape_string(desktop_entry::quote_exec_argument(program));
    auto name = desktop_entry::escape_string(options_.name);
    if (!exec || !name) return std::nullopt;
    // The text must end in a newline, because disable() appends another key to it.
    return fmt::format(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name={}\n"
        "Exec={}\n"
        "Icon={}\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n",
        *name, *exec, options_.identifier);
}

std::optional<fs::path> XdgAutostart::system_entry() const {
    for (const auto& dir : options_.system_dirs) {
        fs::path path = dir / (options_.identifier + ".desktop");
        std::error_code error;
        // With the error code a folder that cannot be examined counts as having no entry instead
        // of throwing.
        if (fs::is_regular_file(path, error)) return path;
    }
    return std::nullopt;
}

Result<void> XdgAutostart::write_user_entry(const std::string& text) const {
    auto& ops = base::real_file_ops();
    if (auto error = ops.create_directories(options_.user_dir)) {
        return tl::unexpected(failure(
            fmt::format("cannot create {}: {}", options_.user_dir.string(), os_text(error))));
    }
    if (auto error = base::write_file_atomic(ops, entry_path(), text)) {
        return tl::unexpected(
            failure(fmt::format("cannot write {}: {}", entry_path().string(), os_text(error))));
    }
    return {};
}

Result<bool> XdgAutostart::is_enabled() const {
    if (options_.user_dir.empty()) return tl::unexpected(failure("no configuration folder"));
    auto user = QUILLORA_TRY(read_entry(entry_path()));
    // The user's entry settles the answer even when it says no, so a hidden one masks whatever the
    // system folders hold.
    if (user.first == Read::Found) return starts(user.second, options_.executable);
    // The first system-wide entry of the name is the one a session would run.
    if (auto path = system_entry()) {
        auto system = QUILLORA_TRY(read_entry(*path));
        // The file can vanish between the search and the read; that counts as not enabled.
        return system.first == Read::Found && starts(system.second, options_.executable);
    }
    return false;
}

Result<void> XdgAutostart::enable() {
    if (options_.user_dir.empty()) return tl::unexpected(failure("no configuration folder"));
    auto text = entry_text();
    if (!text) {
        return tl::unexpected(
            failure(fmt::format("the program's path {} cannot be written in an "
                                "autostart entry",
                                options_.executable.string())));
    }
    return write_user_entry(*text);
}

Result<void> XdgAutostart::disable() {
    if (options_.user_dir.empty()) return tl::unexpected(failure("no configuration folder"));
    if (system_entry()) {
        // Removing ours would let the system-wide entry start the program again.
        auto text = entry_text().value_or("[Desktop Entry]\nType=Application\n");
        // Either text ends in a newline, so Hidden becomes a key of its own. The short fallback
        // lets a program be turned off even when its path cannot be written, since a hidden entry
        // needs no Exec.
        return write_user_entry(text + "Hidden=true\n");
    }
    auto error = base::real_file_ops().remove(entry_path());
    // No file to remove means the program is already off, so disabling twice succeeds.
    if (error && error != std::errc::no_such_file_or_directory) {
        return tl::unexpected(
            failure(fmt::format("cannot remove {}: {}", entry_path().string(), os_text(error))));
    }
    return {};
}

// Each operation holds a share of the object, which therefore lives as long as any of them does.
Plugin autostart_plugin(std::shared_ptr<Autostart> autostart) {
    Plugin plugin;
    plugin.name = "autostart";
    plugin.operations["autostart.enable"] = [autostart](App&, Invoke&, ResponderPtr responder) {
        reply(responder, autostart->enable());
    };
    plugin.operations["autostart.disable"] = [autostart](App&, Invoke&, ResponderPtr responder) {
        reply(responder, autostart->disable());
    };
    plugin.operations["autostart.is_enabled"] = [autostart](App&, Invoke&, ResponderPtr responder) {
        auto enabled = autostart->is_enabled();
        if (enabled) {
            responder->resolve(*enabled);
        } else {
            responder->reject(enabled.error().display());
        }
    };
    return plugin;
}

}  // namespace shell
