/*
 * Opens an address for a page through the desktop's opener, once the allow list has passed it. A
 * refused address goes to the log in escaped form, while the page gets a fixed text.
 */
#include "commands/link_commands.hpp"

#include "base/log.hpp"
#include "commands/args.hpp"
#include "commands/link_allow_list.hpp"
#include "commands/services.hpp"

namespace commands {
namespace {

// A refused address is the page's text: control characters would start forged lines.
std::string loggable(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up stay as they are, which keeps UTF-8 text whole; a newline becomes the
        // four characters "\x0a".
        if (byte < 0x20 || byte == 0x7f) {
            out += fmt::format("\\x{:02x}", byte);
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

Reply open_url(shell::App& app, const shell::Invoke& invoke) {
    Args args(invoke);
    auto url = args.string("url");
    if (!url) return tl::unexpected(url.error());
    if (!is_allowed_link(*url, allowed_link_prefixes())) {
        logging::warn(logging::kCommands, "Blocked open_url for untrusted URL: {}", loggable(*url));
        return rejection("URL not allowed");
    }
    auto services = app.state<Services>();
    // Calling an empty std::function throws, so an unset opener is answered as a rejection.
    if (!services->open_url) return tl::unexpected(not_available("the opener"));
    if (auto opened = services->open_url(*url); !opened) return tl::unexpected(opened.error());
    return nullptr;
}

}  // namespace commands
