/*
 * Finds, downloads and installs a release in three steps that a page drives through plugin
 * operations. A check reads the manifest and stores a newer release as pending; a download writes
 * it to a temporary file beside the executable and keeps that only once its signature holds; an
 * install verifies the file again and renames it over the executable. The pending release and the
 * staged file are shared between steps under one mutex, which is not held while bytes travel. The
 * transport check is repeated for each redirect, and the plugin runs one step at a time.
 */
#include "shell/updater.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <glib.h>

#include "base/log.hpp"
#include "shell/worker_pool.hpp"

namespace shell {
namespace {

using base::AppError;
using base::fail;

constexpr std::string_view kTarget = "quillora_lib::updater";
constexpr std::uint64_t kMaxManifest = 1024 * 1024;
constexpr int kMaxRedirects = 5;
// Progress reaches the page in steps of this much, and once more at the end.
constexpr std::size_t kProgressStep = 256 * 1024;

AppError failure(std::string text) {
    return AppError::other(std::move(text));
}

std::string os_error() {
    return std::strerror(errno);
}

// Host names are not resolved, so "localhost" does not count as loopback; only literal addresses
// do.
bool is_loopback_host(std::string_view host) {
    if (host == "::1" || host == "[::1]") return true;
    // Any 127.0.0.0/8 address, written as four decimal parts.
    if (!host.starts_with("127.")) return false;
    int parts = 0;
    for (std::size_t begin = 0; begin <= host.size();) {
        auto end = host.find('.', begin);
        if (end == std::string_view::npos) end = host.size();
        // Starts out of range, since from_chars leaves the value alone when it finds no number.
        unsigned value = 256;
        auto piece = host.substr(begin, end - begin);
        auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // The whole piece must be digits up to 255; "127.1" passes here but is refused below for
        // having two parts.
        if (piece.empty() || ec != std::errc() || ptr != piece.data() + piece.size() ||
            value > 255) {
            return false;
        }
        ++parts;
        begin = end + 1;
        if (end == host.size()) break;
    }
    return parts == 4;
}

// core holds exactly three numbers once parsing succeeds, which compare relies on when it indexes
// 0 to 2; pre is empty for a full release.
struct Semver {
    std::vector<unsigned long long> core;
    std::vector<std::string> pre;
};

std::optional<Semver> parse_semver(std::string_view text) {
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
    // Build metadata goes first because it has no rank and may contain a dash, which would
    // otherwise be taken for the start of a pre-release: "1.2.0+a-b" is plain 1.2.0.
    if (auto plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);
    Semver version;
    std::string_view pre;
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        pre = text.substr(dash + 1);
        text = text.substr(0, dash);
        if (pre.empty()) return std::nullopt;
    }
    for (std::size_t begin = 0;;) {
        auto end = text.find('.', begin);
        auto piece = text.substr(begin, end == std::string_view::npos ? text.npos : end - begin);
        unsigned long long value = 0;
        auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // Empty pieces, signs, letters and numbers too big for the type all refuse the text, so
        // "1..2" and "1.x.0" give no version.
        if (piece.empty() || ec != std::errc() || ptr != piece.data() + piece.size()) {
            return std::nullopt;
        }
        version.core.push_back(value);
        if (end == std::string_view::npos) break;
        begin = end + 1;
    }
    if (version.core.size() != 3) return std::nullopt;
    for (std::size_t begin = 0; !pre.empty();) {
        auto end = pre.find('.', begin);
        version.pre.emplace_back(pre.substr(begin, end == pre.npos ? pre.npos : end - begin));
        if (version.pre.back().empty()) return std::nullopt;
        if (end == std::string_view::npos) break;
        begin = end + 1;
    }
    return version;
}

bool all_digits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// <0, 0, >0 in semantic-version precedence.
int compare(const Semver& a, const Semver& b) {
    for (std::size_t i = 0; i < 3; ++i) {
        if (a.core[i] != b.core[i]) return a.core[i] < b.core[i] ? -1 : 1;
    }
    // With equal cores, a full release outranks a pre-release: 1.2.0 beats 1.2.0-rc.1.
    if (a.pre.empty() || b.pre.empty()) {
        return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
    }
    for (std::size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
        const auto &x = a.pre[i], &y = b.pre[i];
        if (x == y) continue;
        bool nx = all_digits(x), ny = all_digits(y);
        if (nx && ny) {
            // Longer digit strings are larger when there are no leading zeros, so "9" ranks below
            // "10", which plain text order would reverse, and long numbers cannot overflow.
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            return x < y ? -1 : 1;
        }
        // A numeric part ranks below one with letters, so "1.2.0-1" is older than "1.2.0-beta".
        if (nx != ny) return nx ? -1 : 1;
        return x < y ? -1 : 1;
    }
    // All shared parts are equal, so the longer list wins: "rc.1" is newer than "rc".
    if (a.pre.size() == b.pre.size()) return 0;
    return a.pre.size() < b.pre.size() ? -1 : 1;
}

std::string resolve(const std::string& base, const std::string& location) {
    GError* error = nullptr;
    char* resolved =
        g_uri_resolve_relative(base.c_str(), location.c_str(), G_URI_FLAGS_NONE, &error);
    if (resolved == nullptr) {
        g_clear_error(&error);
        return {};
    }
    std::string text(resolved);
    g_free(resolved);
    return text;
}

// A missing field, one of another type and an empty string all come back as "", so callers test
// only for emptiness.
std::string text_field(const Json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

// write may take only part of the data, so pointer and size move on by what it took; a call broken
// by a signal is simply repeated.
Result<void> write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return fail(failure("Failed to write the update: " + os_error()));
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

constexpr std::string_view kStagedPrefix = ".quillora-update-";

// A download cut short by the program ending leaves its file behind; the next one clears it.
// Only regular files of exactly the staged form are touched.
void remove_leftover_downloads(const std::filesystem::path& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        auto name = entry.path().filename().string();
        // The prefix has 17 characters and mkostemp fills in six more, so only names of 23
        // characters qualify.
        if (name.size() != kStagedPrefix.size() + 6 || !name.starts_with(kStagedPrefix)) continue;
        if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
        if (std::filesystem::remove(entry.path(), error)) {
            logging::info(kTarget, "Removed an unfinished update download {}", name);
        }
    }
}

std::string size_text(std::uint64_t bytes) {
    return bytes >= 1024 * 1024 ? fmt::format("{} MiB", bytes / (1024 * 1024))
                                : fmt::format("{} bytes", bytes);
}

}  // namespace

Result<void> check_update_transport(std::string_view url) {
    GError* error = nullptr;
    GUri* uri = g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_NONE, &error);
    if (uri == nullptr) {
        g_clear_error(&error);
        return fail(failure(fmt::format("Malformed update address: {}", url)));
    }
    std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
    std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
    g_uri_unref(uri);
    for (auto& c : scheme) c = static_cast<char>(g_ascii_tolower(c));
    if (scheme == "https" && !host.empty()) return {};
    if (scheme == "http" && is_loopback_host(host)) return {};
    if (scheme == "http") {
        return fail(failure(fmt::format(
            "Refusing plain http to {}: updates travel over https (http only to loopback)", host)));
    }
    return fail(failure(fmt::format("Refusing update address with scheme {}", scheme)));
}

// A version that does not parse on either side gives false, so a malformed one does not count as
// an update; 1.10.0 over 1.9.3 gives true, as parts compare as numbers.
bool is_newer_version(std::string_view candidate, std::string_view current) {
    auto a = parse_semver(candidate);
    auto b = parse_semver(current);
    return a && b && compare(*a, *b) > 0;
}

Json release_to_json(const Release& release) {
    return Json{{"version", release.version},
                {"currentVersion", release.current_version},
                {"date", release.date.empty() ? Json(nullptr) : Json(release.date)},
                {"body", release.notes.empty() ? Json(nullptr) : Json(release.notes)},
                {"rawJson", release.raw}};
}

// The download, open in the executable's folder until it is renamed or removed.
struct Updater::Staged {
    std::filesystem::path path;
    int fd = -1;
    bool installed = false;
    // Each early return after the file is made ends here, so a failed or discarded download is
    // closed and deleted; an installed one is only closed, as its old name is gone.
    ~Staged() {
        if (fd >= 0) ::close(fd);
        if (!installed && !path.empty()) ::unlink(path.c_str());
    }
};

Updater::Updater(UpdaterSettings settings, std::shared_ptr<HttpClient> http)
    : settings_(std::move(settings)), http_(std::move(http)) {}

Updater::~Updater() = default;

void Updater::discard_staged() {
    std::unique_ptr<Staged> staged;
    {
        // Only the swap happens under the lock; the file is closed and deleted afterwards, when
        // the local owner goes out of scope.
        std::lock_guard lock(mutex_);
        staged.swap(staged_);
    }
}

Result<std::unique_ptr<HttpStream>> Updater::open(std::string url, std::string_view accept) {
    if (!http_) return fail(failure("This build has no network client for updates"));
    for (int hop = 0;; ++hop) {
        // Checked for each hop, so an https address cannot redirect to plain http on another host.
        QUILLORA_TRY(check_update_transport(url));
        auto stream = QUILLORA_TRY(http_->get(url, accept));
        unsigned status = stream->status();
        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
            // Five redirects are followed, hence at most six requests; a redirect in the sixth
            // answer fails.
            if (hop == kMaxRedirects) return fail(failure("Too many redirects for " + url));
            std::string next = resolve(url, stream->header("Location"));
            if (next.empty()) return fail(failure("Redirect without a usable address from " + url));
            url = std::move(next);
            continue;
        }
        if (status < 200 || status > 299) {
            return fail(failure(fmt::format("Update server answered HTTP {} for {}", status, url)));
        }
        return stream;
    }
}

Result<std::optional<Release>> Updater::check() {
    if (settings_.endpoints.empty()) return fail(failure("No update address is configured"));
    std::string last_error;
    // The first endpoint to deliver a JSON object decides the result. Failures to fetch or parse
    // move on to the next one, but a manifest with bad contents ends the check without trying
    // others.
    for (const auto& endpoint : settings_.endpoints) {
        auto fetched = [&]() -> Result<Json> {
            auto stream = QUILLORA_TRY(open(endpoint, "application/json"));
            // The announced length spares reading a body that is too large; the running count
            // below covers answers that announce none or too little.
            if (stream->content_length() && *stream->content_length() > kMaxManifest) {
                return fail(failure("Release manifest is too large"));
            }
            std::string body;
            std::vector<std::uint8_t> buffer(16 * 1024);
            for (;;) {
                auto got = QUILLORA_TRY(stream->read(buffer));
                if (got == 0) break;
                body.append(reinterpret_cast<const char*>(buffer.data()), got);
                if (body.size() > kMaxManifest)
                    return fail(failure("Release manifest is too large"));
            }
            Json manifest = Json::parse(body, nullptr, false);
            if (manifest.is_discarded() || !manifest.is_object()) {
                return fail(failure("Release manifest is not a JSON object"));
            }
            return manifest;
        }();
        if (!fetched) {
            last_error = fetched.error().display();
            logging::warn(kTarget, "Failed to fetch release manifest ({}): {}", endpoint,
                          last_error);
            continue;
        }
        const Json& manifest = *fetched;
        Release release;
        release.version = text_field(manifest, "version");
        if (!release.version.empty() && (release.version[0] == 'v' || release.version[0] == 'V')) {
            release.version.erase(0, 1);
        }
        if (!parse_semver(release.version)) {
            return fail(failure("Release manifest has no valid version"));
        }
        release.current_version = settings_.current_version;
        release.date = text_field(manifest, "pub_date");
        release.notes = text_field(manifest, "notes");
        release.raw = manifest;
        if (!is_newer_version(release.version, settings_.current_version)) {
            logging::info(kTarget, "Release {} is not newer than {}", release.version,
                          settings_.current_version);
            // Forgets a release found earlier, so that a later download does not fetch it.
            std::lock_guard lock(mutex_);
            pending_.reset();
            return std::optional<Release>{};
        }
        auto platforms = manifest.find("platforms");
        const Json* entry = nullptr;
        if (platforms != manifest.end() && platforms->is_object()) {
            auto found = platforms->find(settings_.target);
            if (found != platforms->end() && found->is_object()) entry = &*found;
        }
        if (entry == nullptr) {
            return fail(failure(
                fmt::format("Release {} has no build for {}", release.version, settings_.target)));
        }
        release.url = text_field(*entry, "url");
        release.signature = text_field(*entry, "signature");
        if (release.url.empty() || release.signature.empty()) {
            return fail(failure("Release manifest lacks the download address or signature"));
        }
        QUILLORA_TRY(check_update_transport(release.url));
        std::lock_guard lock(mutex_);
        // Set only after the release has passed the tests above; an earlier failure leaves the
        // former pending release in place.
        pending_ = release;
        return std::optional<Release>(release);
    }
    return fail(failure(last_error));
}

Result<void> Updater::download(const DownloadProgress& progress) {
    Release release;
    {
        std::lock_guard lock(mutex_);
        if (!pending_) return fail(failure("No update to download"));
        // Works on a copy, so the lock is not held during the transfer and a check meanwhile
        // cannot change what is fetched.
        release = *pending_;
    }
    if (!is_newer_version(release.version, settings_.current_version)) {
        return fail(failure(fmt::format("Release {} is not newer than {}", release.version,
                                        settings_.current_version)));
    }
    // From here on the former download is gone, even if this one fails.
    discard_staged();
    if (!settings_.executable.is_absolute()) {
        return fail(failure("Cannot tell where the running executable is"));
    }
    // Parsed before the transfer, so a bad key or signature costs no download.
    auto key = QUILLORA_TRY(minisign::parse_public_key(settings_.pubkey));
    auto signature = QUILLORA_TRY(minisign::parse_signature(release.signature));

    // Beside the executable, so that the final rename stays on one file system.
    auto staged = std::make_unique<Staged>();
    auto folder = settings_.executable.parent_path();
    // Must come before mkostemp, since the new file's name would match the leftover form too.
    remove_leftover_downloads(folder);
    std::string name = (folder / (std::string(kStagedPrefix) + "XXXXXX")).string();
    staged->fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (staged->fd < 0) {
        return fail(failure(fmt::format(
            "Cannot install updates into {}: {} (an install made by a package manager updates "
            "through it; the release page has the new version)",
            folder.string(), os_error())));
    }
    // mkostemp has replaced the six X characters by now; until this line the path stays empty and
    // the destructor deletes nothing.
    staged->path = name;

    auto stream = QUILLORA_TRY(open(release.url, "application/octet-stream"));
    auto total = stream->content_length();
    auto too_large = [&] {
        return fail(failure(fmt::format("Update download is larger than the {} allowed",
                                        size_text(settings_.max_download))));
    };
    if (total && *total > settings_.max_download) return too_large();
    if (progress.started) progress.started(total);
    std::vector<std::uint8_t> buffer(64 * 1024);
    std::uint64_t received = 0;
    std::size_t unreported = 0;
    for (;;) {
        auto got = QUILLORA_TRY(stream->read(buffer));
        if (got == 0) break;
        received += got;
        // Counted before writing, so the file does not grow past the limit even when the length
        // was missing or false.
        if (received > settings_.max_download) return too_large();
        QUILLORA_TRY(write_all(staged->fd, buffer.data(), got));
        unreported += got;
        // With full 64 KiB reads, a 700 KiB download reports 256 KiB twice here and the remaining
        // 188 KiB after the loop.
        if (unreported >= kProgressStep && progress.chunk) {
            progress.chunk(unreported);
            unreported = 0;
        }
    }
    if (unreported > 0 && progress.chunk) progress.chunk(unreported);
    // Catches a connection that closed early with a plain message; when no length was announced,
    // the signature check has to notice.
    if (total && received != *total) {
        return fail(
            failure(fmt::format("Update download ended after {} of {} bytes", received, *total)));
    }
    if (::fsync(staged->fd) != 0) return fail(failure("Failed to sync the update: " + os_error()));
    QUILLORA_TRY(minisign::verify_fd(key, signature, staged->fd));
    logging::info(kTarget, "Downloaded and verified update {} ({} bytes)", release.version,
                  received);
    std::lock_guard lock(mutex_);
    // Published only now, so install() finds no file that has not passed verification.
    staged_ = std::move(staged);
    return {};
}

Result<void> Updater::install() {
    std::unique_ptr<Staged> staged;
    Release release;
    {
        std::lock_guard lock(mutex_);
        if (!staged_ || !pending_) return fail(failure("No downloaded update to install"));
        // Taken out of the shared slot, so a failure below deletes the file and a new download is
        // needed before the next try.
        staged.swap(staged_);
        // Uses the release pending now: if a check has put another one there since the download,
        // its signature does not fit the staged file and the install fails.
        release = *pending_;
    }
    auto key = QUILLORA_TRY(minisign::parse_public_key(settings_.pubkey));
    auto signature = QUILLORA_TRY(minisign::parse_signature(release.signature));
    // The very bytes that the rename puts in place.
    QUILLORA_TRY(minisign::verify_fd(key, signature, staged->fd));
    struct stat current {};
    mode_t mode = 0755;
    // mkostemp makes the file readable and writable by its owner only, so the mode is taken from
    // the current executable, or 0755 when that cannot be read.
    if (::stat(settings_.executable.c_str(), &current) == 0) mode = current.st_mode & 07777;
    // The owner can at least read and run the result: 0644 becomes 0744.
    mode |= S_IRUSR | S_IXUSR;
    // Mode and data are flushed before the rename, so a crash after it does not leave the
    // executable's name on a half-written file.
    if (::fchmod(staged->fd, mode) != 0 || ::fsync(staged->fd) != 0) {
        return fail(failure("Failed to prepare the update: " + os_error()));
    }
    // A rename on one file system swaps the name in one step; the running process keeps the old
    // file open.
    if (::rename(staged->path.c_str(), settings_.executable.c_str()) != 0) {
        return fail(failure(
            fmt::format("Failed to replace {}: {}", settings_.executable.string(), os_error())));
    }
    staged->installed = true;
    // Syncs the folder so the rename itself survives a power loss. Failure is not reported,
    // because the new executable is already in place.
    int folder =
        ::open(settings_.executable.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    logging::info(kTarget, "Installed update {} at {}", release.version,
                  settings_.executable.string());
    return {};
}

Plugin updater_plugin(std::function<std::shared_ptr<Updater>(App&)> make) {
    // The handlers are built before init runs, so they share an outer pointer that init fills in
    // later; the inner one stays null when make gives no updater.
    auto updater = std::make_shared<std::shared_ptr<Updater>>();
    auto busy = std::make_shared<std::atomic<bool>>(false);
    Plugin plugin;
    plugin.name = "updater";
    plugin.init = [updater, make](App& app) -> Result<void> {
        *updater = make(app);
        return {};
    };
    // One updater step at a time; the page drives them in order.
    auto run = [updater, busy](ResponderPtr responder, std::function<void(Updater&)> step) {
        if (!*updater) return responder->reject("The updater is not available");
        // exchange tests and sets the flag in one operation, so of two calls at once only one gets
        // through; the other is rejected rather than queued.
        if (busy->exchange(true)) return responder->reject("An update step is already running");
        spawn_blocking([updater = *updater, busy, step = std::move(step)] {
            step(*updater);
            busy->store(false);
        });
    };
    plugin.operations["updater.check"] = [run](App&, Invoke&, ResponderPtr responder) {
        run(responder, [responder](Updater& updater) {
            auto found = updater.check();
            if (!found) return responder->reject(found.error());
            // null tells the page that there is no newer release; failures are rejected instead.
            responder->resolve(*found ? release_to_json(**found) : Json(nullptr));
        });
    };
    plugin.operations["updater.download"] = [run](App& app, Invoke& invoke,
                                                  ResponderPtr responder) {
        // Copied because the step may still run after the handler has returned and invoke is gone.
        std::string label = invoke.window_label;
        run(responder, [responder, &app, label](Updater& updater) {
            DownloadProgress progress;
            progress.started = [&app, label](std::optional<std::uint64_t> total) {
                (void)app.emit_to(
                    label, "updater-download-progress",
                    Json{{"event", "Started"},
                         {"data", {{"contentLength", total ? Json(*total) : Json()}}}});
            };
            progress.chunk = [&app, label](std::size_t chunk) {
                (void)app.emit_to(label, "updater-download-progress",
                                  Json{{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
            };
            auto done = updater.download(progress);
            if (!done) {
                logging::warn(kTarget, "Failed to download update: {}", done.error().display());
                return responder->reject(done.error());
            }
            (void)app.emit_to(label, "updater-download-progress", Json{{"event", "Finished"}});
            responder->resolve(nullptr);
        });
    };
    plugin.operations["updater.install"] = [run](App&, Invoke&, ResponderPtr responder) {
        run(responder, [responder](Updater& updater) {
            auto done = updater.install();
            if (!done) {
                logging::warn(kTarget, "Failed to install update: {}", done.error().display());
                return responder->reject(done.error());
            }
            responder->resolve(nullptr);
        });
    };
    return plugin;
}

}  // namespace shell
