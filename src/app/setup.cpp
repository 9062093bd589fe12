/*
 * Brings the application up in a fixed order. The diagnostics folder and the log come first so
 * that later steps can report, then the configuration is loaded and copied into the shared state,
 * and then the tray, the overlay, the shortcuts and the quit triggers are set up from it. Only a
 * missing diagnostics folder or a failed tray icon stops the sequence. Along the way it clears old
 * pin images and logs what an update left on disk.
 */
#include "app/setup.hpp"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "app/language.hpp"
#include "app/setup_steps.hpp"
#include "base/file_ops.hpp"
#include "base/text.hpp"
#include "config/file.hpp"
#include "config/state.hpp"
#include "diagnostics/store.hpp"
#include "platform/paths.hpp"
#include "platform/portable.hpp"
#include "platform/private_folder.hpp"

namespace fs = std::filesystem;

namespace app {
namespace {

// The shell takes no state once the application is built, so the guard lives here
// until the event loop has returned (or the process exits).
std::mutex g_guard_mutex;
// Null until setup_app has started the log and again after release_log_guard; touched only under
// g_guard_mutex.
std::unique_ptr<logging::LogGuard> g_log_guard;

// Whole seconds, cut towards zero: 2.9 s gives 2. A file time later than `now`, as after a clock
// change, gives 0 instead of a negative age.
std::int64_t age_seconds(fs::file_time_type then, fs::file_time_type now) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - then).count();
    return seconds < 0 ? 0 : seconds;
}

// The last line that is not blank, trimmed: "a\r\nb\r\n\r\n" gives "b". A note that cannot be read
// or is not valid UTF-8 gives an empty string, so the caller's report still appears, with empty
// brackets.
std::string last_note_line(const fs::path& note) {
    auto content = base::real_file_ops().read_file(note, 1024 * 1024);
    if (!content || !base::is_valid_utf8(*content)) return {};
    std::string_view text(*content);
    std::string_view last;
    while (!text.empty()) {
        auto newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!base::trim_ascii(line).empty()) last = base::trim_ascii(line);
    }
    // The views point into `content`, so the result has to be copied before that goes out of
    // scope.
    return std::string(last);
}

// A relative TMPDIR is passed over, since its meaning would change with the working folder.
fs::path user_temp_dir() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && *tmpdir != '\0' && fs::path(tmpdir).is_absolute()) return tmpdir;
    return "/tmp";
}

// A folder that fails its checks is named once here; the image code then writes and
// serves nothing from it.
void sweep_private_image_folder() {
    auto folder = platform::private_image_folder();
    if (!folder) {
        logging::warn(logging::kLib, "Private image folder refused, no images will be shown: {}",
                      folder.error().display());
        return;
    }
    remove_stale_pin_images(*folder);
}

void clear_overlay_background(shell::App& app) {
    if (auto overlay = app.get_window("overlay")) (void)overlay->set_background_transparent();
}

}  // namespace

void release_log_guard() {
    std::lock_guard lock(g_guard_mutex);
    g_log_guard.reset();
}

// Looks at the folder's own entries only and matches case exactly: "pin-7.png" goes, "pin-7.txt"
// and "my-pin-7.png" stay. Errors are swallowed, so a folder that cannot be listed or a file that
// cannot be deleted never holds up the start.
void remove_stale_pin_images(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!base::is_valid_utf8(name) || name.size() < 4 || name.rfind("pin-", 0) != 0) continue;
        bool image = name.size() >= 4 && (name.ends_with(".png") || name.ends_with(".bmp"));
        if (!image) continue;
        std::error_code ignored;
        // symlink_status does not follow links, so a link to a folder counts as a link and is
        // itself removed, while its target stays.
        if (!fs::is_directory(it->symlink_status(ignored))) fs::remove(it->path(), ignored);
    }
}

UpdaterTraces collect_updater_traces(const fs::path& diagnostics_dir, const fs::path& temp_dir,
                                     fs::file_time_type now) {
    UpdaterTraces traces;
    fs::path note = diagnostics_dir / "updater-timing.log";
    std::error_code error;
    auto note_time = fs::last_write_time(note, error);
    if (!error) {
        // The note's modification time stands for the installer's start. The text is read here,
        // before the note is deleted below; the deletion keeps the next launch from reporting the
        // same update again.
        traces.timing_report = fmt::format("Updater installer started {}s before this launch ({})",
                                           age_seconds(note_time, now), last_note_line(note));
        std::error_code ignored;
        fs::remove(note, ignored);
    }

    std::optional<std::pair<fs::path, fs::file_time_type>> newest;
    fs::directory_iterator it(temp_dir, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        // "Quillora-" is 9 characters long. The search for "-updater-" starts at the beginning, so
        // the two may share a hyphen: "Quillora-updater-x" matches as well as
        // "Quillora-1.0-updater-x".
        if (name.size() < 9 || name.rfind("Quillora-", 0) != 0 ||
            name.find("-updater-") == std::string::npos) {
            continue;
        }
        std::error_code inner_error;
        // An entry that is not a folder sets inner_error, and the loop is skipped for it.
        fs::directory_iterator inner(it->path(), inner_error);
        for (; !inner_error && inner != fs::directory_iterator(); inner.increment(inner_error)) {
            if (inner->path().extension() != ".exe") continue;
            std::error_code time_error;
            auto time = fs::last_write_time(inner->path(), time_error);
            if (time_error) continue;
            // On equal times the first file found is kept.
            if (!newest || time > newest->second) newest.emplace(inner->path(), time);
        }
    }
    if (newest) {
        auto time = fs::last_write_time(newest->first, error);
        if (!error) {
            auto age = age_seconds(time, now);
            // Half an hour, inclusive: an age of 1800 s is reported, 1801 s is not. This keeps an
            // old download from being tied to this launch.
            if (age <= 1800) {
                traces.installer_report =
                    fmt::format("Updater installer downloaded {}s before this launch ({})", age,
                                newest->first.string());
            }
        }
    }
    return traces;
}

void report_updater_timing(const fs::path& diagnostics_dir) {
    auto traces =
        collect_updater_traces(diagnostics_dir, user_temp_dir(), fs::file_time_type::clock::now());
    if (traces.timing_report) logging::info(logging::kDiagnostics, "{}", *traces.timing_report);
    if (traces.installer_report) {
        logging::info(logging::kDiagnostics, "{}", *traces.installer_report);
    }
}

shell::Result<void> setup_app(shell::App& app) {
    // A failure returns from the hook here, before there is a log to write to.
    const fs::path dir = QUILLORA_TRY(diagnostics::resolve_diagnostics_dir(app));
    diagnostics::set_diagnostics_file_path(dir / std::string(diagnostics::kDiagnosticsFileName));
    {
        // The log is started outside the mutex, which covers only the handing over of the guard.
        auto guard = logging::init_logging(dir);
        std::lock_guard lock(g_guard_mutex);
        g_log_guard = std::move(guard);
    }

    auto state = app.state<config::AppState>();
    (void)diagnostics::launch_time_ms();
    diagnostics::hydrate_diagnostics_store(state->diagnostics);

    if (platform::portable_root()) {
        logging::info(logging::kLib, "Starting Quillora (portable mode)");
    } else {
        logging::info(logging::kLib, "Starting Quillora");
    }
    // The folder is resolved a second time, and a failure now costs only the updater report.
    if (auto again = diagnostics::resolve_diagnostics_dir(app)) report_updater_timing(*again);

    config::AppConfig loaded = config::load_startup_config(app);
    decide_native_language(loaded.general.locale);
    {
        // The shared state gets its own copy, and the lock ends with this block. The steps below
        // read `loaded`, so none of them runs with the configuration locked.
        auto live = base::lock_or_recover(state->config);
        *live = config::clone_app_config(loaded);
    }
    setup_steps::sync_autostart(app, *state, loaded.general.auto_start);

    // On failure the hook ends here, with no handlers, shortcuts or quit triggers installed.
    if (auto tray = setup_steps::create_tray_icon(app); !tray) return tray;
    sweep_private_image_folder();
    setup_steps::install_tray_handlers(app);
    setup_steps::apply_native_theme(app, loaded.general.theme);
    setup_steps::configure_overlay_tool_window(app);
    setup_steps::cover_cursor_monitor(app);
    clear_overlay_background(app);
    setup_steps::register_global_shortcuts(app);
    setup_steps::install_console_handler(app);
    setup_steps::start_parent_watch(app);
    return {};
}

}  // namespace app
