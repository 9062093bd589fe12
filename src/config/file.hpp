#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_ops.hpp"
#include "base/result.hpp"
#include "config/model.hpp"

namespace shell {
class App;
}

namespace config {

inline constexpr std::string_view kAppIdentifier = "com.quillora.app";
// The identifier of earlier versions, searched for an old configuration.
inline constexpr std::string_view kLegacyIdentifier = "com.quillon.app";
inline constexpr std::string_view kConfigFileName = "config.json";
// Prefix of packaged installations' data folders besides the bare "Quillora_".
inline constexpr std::string_view kPackagePublisher = "Qlra";
// A configuration this large is not ours; it is refused before it is read.
inline constexpr std::size_t kMaxConfigFileBytes = 16u * 1024u * 1024u;

// The configuration folder: `data` in the portable root, else the identifier's folder
// under the XDG configuration home; none when neither can be found.
std::optional<std::filesystem::path> config_dir(
    const std::optional<std::filesystem::path>& portable_root,
    const std::optional<std::filesystem::path>& config_home, std::string_view identifier);

// The configuration file of this process; creates its folder (a failure shows at the
// next save). Ends the process when no configuration folder can be found.
std::filesystem::path config_path(const shell::App& app);

std::filesystem::path backup_path(const std::filesystem::path& config_file);
std::filesystem::path set_aside_path(const std::filesystem::path& config_file,
                                     std::uint64_t seconds, int attempt = 0);

// Reads, migrates and normalises one file; nothing when it cannot be used.
std::optional<AppConfig> load_config_file(const std::filesystem::path& path,
                                          base::FileOps& ops = base::real_file_ops());

struct LegacySources {
    std::optional<std::filesystem::path> executable;
    std::optional<std::string> appdata;
    std::optional<std::string> localappdata;
    std::optional<std::filesystem::path> config_home;
};
LegacySources legacy_sources_from_environment();
std::vector<std::filesystem::path> legacy_config_candidates(const LegacySources& sources);

struct StartupPaths {
    std::filesystem::path primary;
    std::vector<std::filesystem::path> candidates;
    std::uint64_t now_seconds = 0;
};
AppConfig load_startup_config(const StartupPaths& paths,
                              base::FileOps& ops = base::real_file_ops());
AppConfig load_startup_config(const shell::App& app);

// Atomic save with backup. The error's display text is the line to log.
base::Result<void> save_config(const std::filesystem::path& path, const AppConfig& config,
                               base::FileOps& ops = base::real_file_ops());
// Logs a failed save at WARN; for callers that go on with their in-memory value.
void log_save_failure(const base::AppError& error);

AppConfig default_app_config();

}  // namespace config
