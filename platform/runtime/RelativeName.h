#pragma once

#include <string_view>

namespace quorin {

// True when `name` is a relative path that cannot leave the folder it is joined to: not
// empty, not absolute, no ".." part and no NUL. Names that come from data (scene names in
// button bindings, files in archives) are checked with it before they meet the file system.
bool IsSafeRelativeName(std::string_view name);

}  // namespace quorin
