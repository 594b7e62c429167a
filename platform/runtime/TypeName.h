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
    // Only the qualifiers of the class itself go (those of an enclosing class template too),
    // not those inside its template arguments.
    std::string_view::size_type nameStart = 0;
    int depth = 0;
    for (std::string_view::size_type at = 0; at < full.size(); ++at) {
        if (full[at] == '<') ++depth;
        if (full[at] == '>') --depth;
        if (depth == 0 && full.substr(at, 2) == "::") nameStart = at + 2;
    }
    return full.substr(nameStart);
}

}  // namespace quorin
