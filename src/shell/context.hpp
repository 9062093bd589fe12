#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

// Pixels of an icon, four bytes (R, G, B, A) per pixel, rows top to bottom.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

struct WindowOptions {
    std::string label;
    std::string url;  // page path with optional fragment, e.g. "index.html#toolbar"
    std::string title;
    double width = 800;
    double height = 600;
    bool visible = true;
    bool transparent = false;
    bool decorations = true;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool shadow = true;
    bool resizable = true;
    bool focus = true;
    // The smallest inner size a resizable window may be given; 0 leaves it free.
    double min_width = 0;
    double min_height = 0;
    // Placed in the middle of the screen rather than where the window manager likes.
    bool centered = false;
    // A still picture may be painted natively beneath the (transparent) page.
    bool backdrop = false;
};

// One file of the page build, Brotli-compressed.
struct PackedPage {
    std::string_view path;
    const unsigned char* data;
    std::size_t size;
};

// A granted shell operation: execution context "local", window pattern "*" by default.
struct Permission {
    std::string operation;
    std::string window_pattern = "*";
};

struct Identity {
    std::string product_name;
    std::string version;
    std::string identifier;
};

struct Context {
    Identity identity;
    std::vector<WindowOptions> windows;
    // Directives in order, each with its sources; rendered into the policy header.
    std::vector<std::pair<std::string, std::vector<std::string>>> csp;
    nlohmann::json updater;  // {"endpoints": [...], "pubkey": "..."}
    std::vector<Permission> permissions;
    std::span<const PackedPage> pages;
    std::vector<std::string> script_hashes;
    // The icon of every window that has none of its own; empty: the toolkit's.
    Image default_icon;
};

}  // namespace shell

namespace shell {
// The table the page build produced; defined by the generated source.
std::span<const PackedPage> packed_pages();
}  // namespace shell
