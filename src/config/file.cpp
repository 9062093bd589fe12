/*
 * Finds, loads, repairs and saves the configuration file. At start-up the primary file is tried
 * first, then its backup, then older locations from newest to oldest, and at last the built-in
 * defaults. A file passes through the same reading, migration and normalisation in
 * load_config_file wherever it comes from. A broken primary is renamed before a recovered
 * configuration is saved in its place, and left alone if it can't be renamed. Disk access for
 * loading and saving goes through FileOps, which callers can replace.
 */
#include "config/file.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/text.hpp"
#include "config/normalize.hpp"
#include "config/reader.hpp"
#include "config/writer.hpp"
#include "platform/paths.hpp"
#include "platform/portable.hpp"
#include "shell/shell.hpp"

namespace fs = std::filesystem;

namespace config {

using base::EntryKind;
using base::FileOps;

namespace {

using logging::kConfig;

// Copies the text, since getenv's storage may be changed by later environment calls. A variable
// that is set but empty gives an empty string, not nullopt.
std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

void add_unique(std::vector<fs::path>& list, fs::path path) {
    // The first occurrence keeps its place. Paths are compared as written, so two spellings of one
    // folder both stay.
    if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(std::move(path));
}

std::uint64_t now_seconds() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A clock set before the epoch gives 0 instead of wrapping to a huge unsigned number.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// Moves a broken file out of the way under a name that no earlier set-aside holds.
std::optional<fs::path> set_aside(FileOps& ops, const fs::path& primary, std::uint64_t seconds) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path target = set_aside_path(primary, seconds, attempt);
        std::error_code error = ops.rename_noreplace(primary, target);
        if (!error) return target;
        // Only a name already in use is worth another attempt; any other error would meet the next
        // name too, so it ends the search at once.
        if (error != std::errc::file_exists) return std::nullopt;
    }
    return std::nullopt;
}

// Saves a recovered configuration, unless the broken file is still at the path: the
// user's own text is never replaced by a recovery.
void save_recovered(FileOps& ops, const fs::path& primary, const AppConfig& config,
                    bool broken_file_kept) {
    if (broken_file_kept) {
        logging::warn(kConfig, "Config file {} could not be set aside; leaving it unchanged",
                      primary.string());
        return;
    }
    if (auto saved = save_config(primary, config, ops); !saved) log_save_failure(saved.error());
}

}  // namespace

std::optional<fs::path> config_dir(const std::optional<fs::path>& portable_root,
                                   const std::optional<fs::path>& config_home,
                                   std::string_view identifier) {
    if (portable_root) return *portable_root / "data";
    if (!config_home) return std::nullopt;
    return *config_home / std::string(identifier);
}

fs::path config_path(const shell::App& app) {
    std::string identifier = app.context().identity.identifier;
    // With an empty identifier the path would collapse to the configuration home itself, and
    // config.json would land in a folder shared with other programs.
    if (identifier.empty()) identifier = std::string(kAppIdentifier);
    auto dir = config_dir(platform::portable_root(), platform::config_home(), identifier);
    if (!dir) shell::fatal("failed to get config dir");
    std::error_code ignored;
    fs::create_directories(*dir, ignored);
    return *dir / std::string(kConfigFileName);
}

fs::path backup_path(const fs::path& config_file) {
    fs::path path = config_file;
    // Appends to the whole name, giving config.json.bak; replacing the extension would give
    // config.bak.
    path += ".bak";
    return path;
}

// For config.json and 50 seconds, attempt 0 gives config.corrupt-50.json and attempt 2 gives
// config.corrupt-50-2.json, both beside the original.
fs::path set_aside_path(const fs::path& config_file, std::uint64_t seconds, int attempt) {
    std::string name = config_file.stem().string() + ".corrupt-" + std::to_string(seconds);
    if (attempt > 0) name += "-" + std::to_string(attempt);
    name += ".json";
    return config_file.parent_path() / name;
}

AppConfig default_app_config() {
    return startup_config();
}

std::optional<AppConfig> load_config_file(const fs::path& path, FileOps& ops) {
    auto content = ops.read_file(path, kMaxConfigFileBytes);
    // A file that is missing or can't be read returns nothing without a log line, as that is
    // normal on a first start; only an oversized one is reported here.
    if (!content) {
        if (content.error().too_large) {
            logging::warn(kConfig, "Config file {} is invalid ({}), trying backup", path.string(),
                          fmt::format("file is larger than {} bytes", kMaxConfigFileBytes));
        }
        return std::nullopt;
    }
    if (!base::is_valid_utf8(*content)) {
        logging::warn(kConfig,
                      "Config file {} is invalid (the file is not valid UTF-8), trying backup",
                      path.string());
        return std::nullopt;
    }
    auto parsed = parse_app_config(*content);
    if (!parsed) {
        logging::warn(kConfig, "Config file {} is invalid ({}), trying backup", path.string(),
                      parsed.error());
        return std::nullopt;
    }
    AppConfig config = std::move(*parsed);
    // A version 1 file with Ctrl+Shift+A gets Alt+S, while any other screenshot shortcut is kept.
    // A file already at CONFIG_VERSION skips this block, so Ctrl+Shift+A chosen later survives. A
    // higher version is neither changed nor stamped.
    if (config.config_version < CONFIG_VERSION) {
        if (config.shortcuts.screenshot == "Command+Shift+A" ||
            config.shortcuts.screenshot == "Ctrl+Shift+A") {
            config.shortcuts.screenshot = "Alt+S";
        }
        logging::info(kConfig, "Migrating config from version {} to {}", config.config_version,
                      CONFIG_VERSION);
        config.config_version = CONFIG_VERSION;
    }
    // Stands outside the version test and so applies to every file that is loaded, whatever its
    // version.
    if (config.shortcuts.toggle_penetration == "Ctrl+Shift+P") {
        config.shortcuts.toggle_penetration = "Ctrl+Shift+X";
    }
    normalize_general_config(config.general);
    if (config.ui.toolbar_position) {
        config.ui.toolbar_position = normalize_toolbar_position(*config.ui.toolbar_position);
    }
    if (config.ui.toolbar_window_position) {
        config.ui.toolbar_window_position =
            normalize_toolbar_position(*config.ui.toolbar_window_position);
    }
    return config;
}

LegacySources legacy_sources_from_environment() {
    return LegacySources{
        .executable = platform::executable_path(),
        .appdata = env_text("APPDATA"),
        .localappdata = env_text("LOCALAPPDATA"),
        .config_home = platform::config_home(),
    };
}

// The order of insertion matters: load_startup_config sorts by time but keeps this order for ties
// and for files without a time.
std::vector<fs::path> legacy_config_candidates(const LegacySources& sources) {
    std::vector<fs::path> list;
    const std::string config_name(kConfigFileName);
    const std::string current(kAppIdentifier);
    const std::string legacy(kLegacyIdentifier);
    if (sources.executable) {
        fs::path folder = sources.executable->parent_path();
        // An executable path without a folder would turn this into a relative path, searched in
        // the current directory.
        if (!folder.empty()) add_unique(list, folder / "data" / config_name);
    }
    for (const auto& variable : {sources.appdata, sources.localappdata}) {
        if (!variable) continue;
        add_unique(list, fs::path(*variable) / current / config_name);
        add_unique(list, fs::path(*variable) / legacy / config_name);
    }
    // The installed copy's folder too, so that a portable copy takes its settings over.
    if (sources.config_home) {
        add_unique(list, *sources.config_home / current / config_name);
        add_unique(list, *sources.config_home / legacy / config_name);
    }
    if (sources.localappdata) {
        std::error_code error;
        // With the error argument a missing Packages folder gives an end iterator instead of an
        // exception. A failure in the middle of the scan ends the loop and keeps the candidates
        // found so far.
        fs::directory_iterator it(fs::path(*sources.localappdata) / "Packages", error);
        const std::string bare = "Quillora_";
        const std::string published = std::string(kPackagePublisher) + ".Quillora_";
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            std::string name = it->path().filename().string();
            // rfind with position 0 tests only the start of the name: Quillora_x and
            // Qlra.Quillora_x pass, MyQuillora_x doesn't.
            if (name.rfind(bare, 0) != 0 && name.rfind(published, 0) != 0) continue;
            for (const char* base : {"Roaming", "Local"}) {
                fs::path root = it->path() / "LocalCache" / base;
                add_unique(list, root / current / config_name);
                add_unique(list, root / legacy / config_name);
            }
        }
    }
    return list;
}

AppConfig load_startup_config(const StartupPaths& paths, FileOps& ops) {
    const fs::path& primary = paths.primary;
    const fs::path backup = backup_path(primary);

    // Newest first; a file without a readable time goes last; ties keep their order.
    std::vector<std::pair<fs::path, std::optional<fs::file_time_type>>> candidates;
    // Times are read once before the sort, so the comparison works on fixed values even if a file
    // changes meanwhile.
    for (const fs::path& path : paths.candidates)
        candidates.emplace_back(path, ops.modified_time(path));
    // Times 30, none and 50 come out as 50, 30, none.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        if (a.second && b.second) return *a.second > *b.second;
        return a.second.has_value() && !b.second.has_value();
    });

    // A usable primary wins even over a newer candidate. It isn't written back, so a migration
    // made in memory reaches the disk only with the next save.
    if (auto config = load_config_file(primary, ops)) {
        logging::info(kConfig, "Loaded config from {}", primary.string());
        return *config;
    }

    bool broken_file_kept = false;
    // From here on the primary is unusable, and its kind decides whether a recovered configuration
    // may be written to its path.
    switch (ops.entry_kind(primary)) {
        case EntryKind::Missing:
            break;
        case EntryKind::Regular:
            if (auto moved = set_aside(ops, primary, paths.now_seconds)) {
                logging::warn(kConfig, "Preserved corrupted config as {}", moved->string());
            } else {
                broken_file_kept = true;
            }
            break;
        default:
            // A link, a folder or something unreadable stays where it is, untouched.
            broken_file_kept = true;
            break;
    }

    if (auto config = load_config_file(backup, ops)) {
        logging::warn(kConfig, "Recovered config from backup {}", backup.string());
        // Once the primary is missing or moved away, save_config finds no regular file there to
        // back up, so the backup just read isn't overwritten.
        save_recovered(ops, primary, *config, broken_file_kept);
        return *config;
    }

    for (const auto& [path, time] : candidates) {
        // Both were tried above, and the list may name them again because it also covers the
        // current folders.
        if (path == primary || path == backup) continue;
        if (auto config = load_config_file(path, ops)) {
            logging::info(kConfig, "Migrated config from {}", path.string());
            save_recovered(ops, primary, *config, broken_file_kept);
            return *config;
        }
    }

    // The defaults are only returned, not written; the file appears with the first save.
    logging::info(kConfig, "No config file found, using defaults");
    return default_app_config();
}

AppConfig load_startup_config(const shell::App& app) {
    StartupPaths paths;
    paths.primary = config_path(app);
    paths.candidates = legacy_config_candidates(legacy_sources_from_environment());
    paths.now_seconds = now_seconds();
    return load_startup_config(paths, base::real_file_ops());
}

base::Result<void> save_config(const fs::path& path, const AppConfig& config, FileOps& ops) {
    // Serialised before the disk is touched, so a failure here leaves both the file and its backup
    // as they were.
    auto text = app_config_to_file_text(config);
    if (!text) {
        return base::fail(base::AppError::other(
            fmt::format("Failed to serialize config: {}", text.error().payload_text())));
    }
    // A bare file name has no folder to create. A failed creation isn't reported here but shows in
    // the write below.
    if (!path.parent_path().empty()) ops.create_directories(path.parent_path());

    // The backup only ever holds content that parsed.
    if (ops.target_kind(path) == EntryKind::Regular) {
        auto old = ops.read_file(path, kMaxConfigFileBytes);
        // Must come before the atomic write, which replaces the old content. A failed backup
        // doesn't stop the save.
        if (old && parse_app_config(*old)) ops.write_file_synced(backup_path(path), *old);
    }

    if (auto error = base::write_file_atomic(ops, path, *text)) {
        return base::fail(base::AppError::other(
            fmt::format("Failed to write config to {}: {}", path.string(), error.message())));
    }
    return {};
}

void log_save_failure(const base::AppError& error) {
    logging::warn(kConfig, "{}", error.payload_text());
}

}  // namespace config
