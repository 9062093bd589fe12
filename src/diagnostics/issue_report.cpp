/*
 * Turns a diagnostics snapshot into a Markdown issue text and packs it, with a title, into the
 * query of a new-issue address. issue_report_address drives this: it builds the body and the
 * address, checks that the address lies inside the repository, and builds both again from a copy
 * without events if the result is too long. Texts are cut by character before they are
 * percent-encoded byte by byte, so a cut cannot split an escape. The functions share no state and
 * work from their arguments alone.
 */
#include "diagnostics/issue_report.hpp"

#include <vector>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/text.hpp"

namespace diagnostics {
namespace {

// Added after the kept characters, so a text cut to 80 ends up 81 characters long.
constexpr std::string_view kEllipsis = "\u2026";

// Explicit ASCII ranges do not depend on the locale as isalnum does. Bytes from 0x80 up match none
// of them, so every byte of a multi-byte character gets escaped.
bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// The view points into the caller's optional, which must outlive its use. A present but empty
// string stays empty and does not become "unknown".
std::string_view or_unknown(const std::optional<std::string>& text) {
    return text ? std::string_view(*text) : std::string_view("unknown");
}

// A primary monitor DP-1 of 1920 by 1080 at scale 1.25 in the corner gives "DP-1 primary 1920x1080
// @1.25x (0,0)".
std::string monitor_item(const MonitorSnapshot& m) {
    // fmt writes a double in its shortest form: 1, 1.25, 1.5.
    return fmt::format("{}{} {}x{} @{}x ({},{})", m.name ? *m.name : "display",
                       m.is_primary ? " primary" : "", m.width, m.height, m.scale_factor, m.x, m.y);
}

// Warnings and errors the user may not have seen elsewhere: the page's own console and
// runtime errors are left out. The newest few, oldest first.
std::vector<const DiagnosticEvent*> reportable_events(const std::vector<DiagnosticEvent>& events) {
    // Pointers into the caller's vector, valid only while that vector is neither changed nor
    // destroyed.
    std::vector<const DiagnosticEvent*> taken;
    // The limit counts events taken, not events looked at, so skipped ones do not use up a place.
    // Nothing here compares timestamps: the newest event is simply the last one in the list.
    for (auto it = events.rbegin(); it != events.rend() && taken.size() < kIssueEventLines; ++it) {
        if (it->level != "warn" && it->level != "error") continue;
        if (it->category == "console" || it->category == "runtime") continue;
        taken.push_back(&*it);
    }
    // With seven matching events e1 to e7, taken holds e7 down to e3. Reading it backwards returns
    // e3 to e7.
    return {taken.rbegin(), taken.rend()};
}

std::string event_line(const DiagnosticEvent& event) {
    std::string line = fmt::format("- [{}] {}: {}", event.level, event.category,
                                   cut_chars(event.message, kIssueLineChars));
    // Message and detail are cut separately, so a long message cannot crowd out the detail.
    if (event.detail) {
        // Compact output on one line. The replace handler puts U+FFFD for malformed UTF-8, where
        // the default one would throw.
        std::string detail =
            event.detail->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        if (detail != "{}" && detail != "null") {
            line += " \u2014 " + cut_chars(detail, kIssueLineChars);
        }
    }
    return line;
}

}  // namespace

// "é a" is the bytes C3 A9 20 61 and becomes "%C3%A9+a".
std::string form_url_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Three output bytes for one input byte is the worst case, so the loop never has to
    // reallocate.
    out.reserve(text.size() * 3);
    for (char c : text) {
        // Where char is signed, a byte from 0x80 up would be negative and the shift below would
        // index before kHex.
        auto byte = static_cast<unsigned char>(c);
        if (is_unreserved(byte)) {
            out += c;
        } else if (byte == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0f];
        }
    }
    return out;
}

// Returns a view into the text without copying. With "aé" and n = 2, i moves to 1 for "a", then to
// 2 and past the continuation byte to 3. An n beyond the length gives the whole text, and n = 0
// gives an empty view.
std::string_view take_chars(std::string_view text, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t count = 0; i < text.size() && count < n; ++count) {
        ++i;
        // Continuation bytes belong to the character they follow.
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xc0) == 0x80) ++i;
    }
    return text.substr(0, i);
}

std::string cut_chars(std::string_view text, std::size_t n) {
    std::string_view kept = take_chars(text, n);
    std::string out(kept);
    // Comparing byte sizes shows whether something was dropped: a text of exactly n characters
    // gets no ellipsis.
    if (kept.size() < text.size()) out += kEllipsis;
    return out;
}

std::string issue_title(std::string_view title, const std::optional<std::string>& description) {
    // Trimming first means that leading blank lines cannot yield an empty title.
    std::string_view text = description ? base::trim_ascii(*description) : std::string_view();
    if (text.empty()) return std::string(title);
    // Without a line break find returns npos, and substr then takes the whole text.
    std::string_view first = text.substr(0, text.find('\n'));
    if (first.ends_with('\r')) first.remove_suffix(1);
    return cut_chars(base::trim_ascii(first), kIssueTitleChars);
}

// Collects lines and joins them at the end. An empty entry becomes the blank line between two
// sections.
std::string build_issue_body(const DiagnosticsSnapshot& s) {
    std::vector<std::string> lines;
    lines.emplace_back("## 问题描述 / Description");
    // Trimming serves the test only; the description itself goes in whole, with its own spacing.
    bool described = s.description && !base::trim_ascii(*s.description).empty();
    lines.emplace_back(described ? *s.description
                                 : "_请补充复现步骤 / Please add reproduction steps_");
    lines.emplace_back();
    lines.emplace_back("## 环境 / Environment");
    lines.push_back(fmt::format("- Quillora v{} ({})", s.app_version, s.app_identifier));
    lines.push_back(fmt::format("- OS: {} {} ({})", s.platform, or_unknown(s.os_version), s.arch));
    if (s.webview_version) {
        std::string line = "- WebKitGTK: " + *s.webview_version;
        // The GTK version appears only as an addition to the WebKitGTK line, so without a webview
        // version it is left out too.
        if (s.gtk_version) line += " (GTK " + *s.gtk_version + ")";
        lines.push_back(std::move(line));
    }
    lines.push_back(fmt::format("- Desktop: {}, window manager: {}, compositor: {}",
                                or_unknown(s.desktop.session), or_unknown(s.desktop.window_manager),
                                s.desktop.compositor));
    lines.push_back(
        fmt::format("- Overlay: {}, whiteboard: {}", s.overlay_mode, s.whiteboard_mode));
    if (!s.monitors.empty()) {
        std::string line = "- Monitors: ";
        for (std::size_t i = 0; i < s.monitors.size(); ++i) {
            if (i > 0) line += "; ";
            line += monitor_item(s.monitors[i]);
        }
        lines.push_back(std::move(line));
    }
    lines.emplace_back();
    lines.emplace_back("## 事件摘要 / Event summary");
    // The categories need not add up to the total, because the "other" count is not printed.
    lines.push_back(
        fmt::format("- total {}, errors {}, warnings {}, session {}, action {}, pointer {}",
                    s.summary.total, s.summary.errors, s.summary.warnings, s.summary.sessions,
                    s.summary.actions, s.summary.pointers));
    auto events = reportable_events(s.frontend_events);
    // The heading depends on the filtered list, so a snapshot with its events cleared loses this
    // whole section but keeps the counts above.
    if (!events.empty()) {
        lines.emplace_back();
        lines.emplace_back("## 最近错误 / Recent errors & warnings");
        for (const DiagnosticEvent* event : events) lines.push_back(event_line(*event));
    }
    lines.emplace_back();
    lines.emplace_back("## 诊断包 / Diagnostics");
    lines.emplace_back("1. 在 Quillora 中：**设置 → 应用诊断 → 导出日志**，保存 JSON 文件。");
    lines.emplace_back(
        "2. 在本 Issue 编辑框中 **拖拽该 JSON 文件**（或粘贴）作为附件，再点击 Submit。");
    lines.emplace_back();
    lines.emplace_back(
        "1. In Quillora: **Settings → Diagnostics → Export logs**, save the JSON file.");
    lines.emplace_back(
        "2. **Drag the JSON file** into this issue editor (or paste) as an attachment, then click "
        "Submit.");
    std::string body;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) body += '\n';
        body += lines[i];
    }
    return body;
}

// The address is used as it stands and must not have a query yet. Encoding keeps a "&", "#" or
// line break in the title or body from ending its parameter.
std::string build_issue_url(std::string_view new_issue_address, std::string_view title,
                            std::string_view body) {
    return std::string(new_issue_address) + "?title=" + form_url_encode(title) +
           "&body=" + form_url_encode(body);
}

base::Result<std::string> issue_report_address(const DiagnosticsSnapshot& snapshot,
                                               std::string_view title,
                                               const IssueTracker& tracker) {
    std::string url = build_issue_url(tracker.new_issue_address, title, build_issue_body(snapshot));
    // An empty repository address would be a prefix of everything, so it is refused separately.
    // Its closing "/" matters: "app/" does not match an address under "app-other/".
    if (tracker.repository_address.empty() || !url.starts_with(tracker.repository_address)) {
        return base::fail(base::AppError::other("URL not allowed"));
    }
    // The size is in bytes after encoding, where a Chinese character of three bytes takes nine.
    if (url.size() <= kIssueAddressLimit) return url;
    logging::warn(logging::kDiagnostics,
                  "GitHub issue URL is long ({} chars); retrying with a compact body", url.size());
    // The caller's snapshot is const and keeps its events; only this copy loses them.
    DiagnosticsSnapshot compact = snapshot;
    compact.frontend_events.clear();
    return build_issue_url(tracker.new_issue_address, title, build_issue_body(compact));
}

}  // namespace diagnostics
