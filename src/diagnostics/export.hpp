#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/file_ops.hpp"

namespace diagnostics {

// Writes the export through a temporary file beside it, renamed into place, so a reader
// never sees half a file; missing parent folders are created first.
std::error_code write_export_file(const std::filesystem::path& path, std::string_view text,
                                  base::FileOps& ops = base::real_file_ops());

// The files this run exported: the only ones a page may ask to have revealed.
void remember_exported_file(const std::filesystem::path& path);
bool is_exported_file(const std::filesystem::path& path);

}  // namespace diagnostics
