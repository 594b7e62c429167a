#pragma once

#include <string_view>

namespace quorin {

// The simple name of a class ("SoundManager" for quorin::SoundManager), taken from the
// compiler's function signature so that a class never has to repeat its own name.
template <class T>
constexpr std::string_view TypeName() {
    std::string_view signature = __PRETTY_FUNCTION__;
    // GCC and Clang both write "... T = quorin::SoundManager]" (GCC may add "; ..." after).
    std::string_view::size_type start = signature.find("T = ") + 4;
    std::string_view::size_type end = signature.find_first_of(";]", start);
    std::string_view full = signature.substr(start, end - start);
    // Only the qualifiers of the class itself go, not those inside its template arguments.
    std::string_view::size_type lastColon = full.substr(0, full.find('<')).rfind("::");
    return lastColon == std::string_view::npos ? full : full.substr(lastColon + 2);
}

}  // namespace quorin
