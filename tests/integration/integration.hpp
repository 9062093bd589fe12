#pragma once

// Helpers shared by the integration tests: one GTK application for the whole run,
// a main loop pumped by the test, and scripts run inside real pages.

#include <cairo.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/gtk_app.hpp"

namespace integration {

using shell::Json;

extern shell::gtk::GtkApp* g_app;
// Addresses the commands handed to the opener; the test's opener only records them.
extern std::vector<std::string> g_opened;

// The program's context as the harness serves it (without the program's plugins).
shell::Context harness_context();
// Where the pages' diagnostic events go during the run.
std::filesystem::path diagnostics_file();

// What the log wrote so far (the program's lines and the shell's warnings).
std::string log_text();
// Writes out the log; after the application is gone.
void finish();

// Builds the real shell with the packed pages and opens the window "main".
shell::Result<std::unique_ptr<shell::RunningApp>> start(const char* argv0, std::string data_dir);

bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Runs an async function body in a window's page and returns its result as JSON.
Json run_js(const std::string& label, const std::string& body,
            std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Opens a visible window and waits until its page shell has mounted.
std::shared_ptr<shell::Window> open_window(const std::string& label, const std::string& url);
// The visible part of a window's page; written to $QUILLORA_SNAPSHOTS when set.
cairo_surface_t* snapshot(const std::string& label);

}  // namespace integration
