/*
 * Judges a name by its text alone, without reading the disk.
 */
#include "platform/runtime/RelativeName.h"

#include <filesystem>

namespace quorin {

bool IsSafeRelativeName(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return false;
    std::filesystem::path path{name};
    if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) return false;
    // Whole parts are compared: "a..b" passes, "a/../b" fails though it stays inside.
    for (const std::filesystem::path& part : path) {
        if (part == "..") return false;
    }
    return true;
}

}  // namespace quorin
