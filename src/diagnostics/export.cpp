/*
 * Writes export files by atomic replacement and keeps a set of exported paths for as long as the
 * process runs. The set is guarded by a lock and compares paths by their normal form, so adding
 * and asking must both go through normal_form. Writing does not add to the set; that takes a
 * separate call to remember_exported_file.
 */
#include "diagnostics/export.hpp"

#include <mutex>
#include <set>

#include <unistd.h>

#include "base/lock.hpp"

namespace diagnostics {
namespace fs = std::filesystem;

namespace {

base::Guarded<std::set<fs::path>>& exported_files() {
    static base::Guarded<std::set<fs::path>> files;
    return files;
}

// One spelling per file, so "a/../b.json" and "b.json" meet.
fs::path normal_form(const fs::path& path) {
    // The error-code overloads make an unresolvable path fall back to a textual clean-up instead
    // of throwing.
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) return path.lexically_normal();
    fs::path canonical = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : canonical;
}

}  // namespace

std::error_code write_export_file(const fs::path& path, std::string_view text, base::FileOps& ops) {
    fs::path folder = path.parent_path();
    if (!folder.empty()) {
        if (auto error = ops.create_directories(folder)) return error;
    }
    // The process id keeps two programs exporting to one name off each other's temporary file.
    std::string suffix = ".tmp-" + std::to_string(::getpid());
    std::error_code error = base::write_file_atomic(ops, path, text, suffix);
    if (error) {
        // The temporary file is looked for beside the link's target, not beside the link.
        fs::path temp = base::resolve_link_target(ops, path);
        temp += suffix;
        ops.remove(temp);
    }
    return error;
}

void remember_exported_file(const fs::path& path) {
    auto files = base::lock_or_recover(exported_files());
    files->insert(normal_form(path));
}

bool is_exported_file(const fs::path& path) {
    fs::path wanted = normal_form(path);
    auto files = base::lock_or_recover(exported_files());
    return files->contains(wanted);
}

}  // namespace diagnostics
