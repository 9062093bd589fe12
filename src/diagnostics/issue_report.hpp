#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "diagnostics/snapshot.hpp"

namespace diagnostics {

inline constexpr std::size_t kIssueTitleChars = 80;
inline constexpr std::size_t kIssueLineChars = 120;
inline constexpr std::size_t kIssueEventLines = 5;
inline constexpr std::size_t kIssueAddressLimit = 7'000;

// Where reports go: the tracker's new-issue page, which must lie inside the repository.
struct IssueTracker {
    std::string new_issue_address;
    std::string repository_address;  // ends with "/"
};

// Byte by byte over UTF-8: unreserved characters kept, a space as "+", the rest "%XX".
std::string form_url_encode(std::string_view text);
// The first n characters (Unicode scalar values) of a UTF-8 text.
std::string_view take_chars(std::string_view text, std::size_t n);
// At most n characters, with "…" after a text that was cut.
std::string cut_chars(std::string_view text, std::size_t n);

// The first line of a non-blank description, else the given title unchanged.
std::string issue_title(std::string_view title, const std::optional<std::string>& description);
std::string build_issue_body(const DiagnosticsSnapshot& snapshot);
std::string build_issue_url(std::string_view new_issue_address, std::string_view title,
                            std::string_view body);

// The address to open: built again without the recent events when it grows past the
// limit; "URL not allowed" when the tracker lies outside the repository.
base::Result<std::string> issue_report_address(const DiagnosticsSnapshot& snapshot,
                                               std::string_view title, const IssueTracker& tracker);

}  // namespace diagnostics
