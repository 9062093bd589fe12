#pragma once

// The updater facility: checks the release manifest, downloads the executable it names
// into the executable's own folder, verifies its minisign signature there and replaces
// the running executable by rename. Nothing is touched before the new file is written,
// synced and verified; a failed or refused update leaves the folder as it was.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "shell/minisign.hpp"
#include "shell/shell.hpp"

namespace shell {

// One GET in flight; redirects are answered as they are (status and Location), never
// followed by the client, so that every hop passes the transport check.
class HttpStream {
  public:
    virtual ~HttpStream() = default;
    virtual unsigned status() const = 0;
    virtual std::optional<std::uint64_t> content_length() const = 0;
    virtual std::string header(std::string_view name) const = 0;
    // 0 at the end of the body.
    virtual Result<std::size_t> read(std::span<std::uint8_t> buffer) = 0;
};

class HttpClient {
  public:
    virtual ~HttpClient() = default;
    virtual Result<std::unique_ptr<HttpStream>> get(const std::string& url,
                                                    std::string_view accept) = 0;
};

// https anywhere; plain http only to a loopback address.
Result<void> check_update_transport(std::string_view url);

// Semantic-version order; false for anything unreadable.
bool is_newer_version(std::string_view candidate, std::string_view current);

inline constexpr std::uint64_t kMaxUpdateDownload = 256ull * 1024 * 1024;

struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;
    std::string current_version;
    std::filesystem::path executable;
    std::string target = "linux-x86_64";
    std::uint64_t max_download = kMaxUpdateDownload;
};

struct Release {
    std::string version;
    std::string current_version;
    std::string date;
    std::string notes;
    std::string url;
    std::string signature;
    Json raw;
};

struct DownloadProgress {
    std::function<void(std::optional<std::uint64_t> total)> started;
    std::function<void(std::size_t chunk)> chunk;
};

class Updater {
  public:
    Updater(UpdaterSettings settings, std::shared_ptr<HttpClient> http);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // A strictly newer release for this target, kept for download; none otherwise.
    Result<std::optional<Release>> check();
    // Writes the pending release beside the executable and verifies it there.
    Result<void> download(const DownloadProgress& progress);
    // Verifies the downloaded file once more and renames it over the executable.
    Result<void> install();

    const UpdaterSettings& settings() const { return settings_; }

  private:
    struct Staged;
    Result<std::unique_ptr<HttpStream>> open(std::string url, std::string_view accept);
    void discard_staged();

    UpdaterSettings settings_;
    std::shared_ptr<HttpClient> http_;
    std::mutex mutex_;
    std::optional<Release> pending_;
    std::unique_ptr<Staged> staged_;
};

Json release_to_json(const Release& release);

// "updater.check", "updater.download" (progress to the calling window as
// "updater-download-progress") and "updater.install"; the updater is made at build from
// the context's updater settings.
Plugin updater_plugin(std::function<std::shared_ptr<Updater>(App&)> make);

}  // namespace shell
