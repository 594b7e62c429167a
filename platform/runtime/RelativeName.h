#pragma once

#include <string_view>

namespace quorin {

// True when `name` is a relative path that cannot leave the folder it is joined to: not
// empty, not absolute, no ".." part and no NUL. Names that come from data (scene names in
// button bindings, files in archives) are checked with it before they meet the file system.
bool IsSafeRelativeName(std::string_view name);

// The text after the last "/" of a path ("Sounds/click" -> "click"): the whole path when it
// holds none, empty when it ends with one. A backslash is no separator here.
constexpr std::string_view LastPathPiece(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace quorin
