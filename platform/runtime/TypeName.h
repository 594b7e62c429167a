#pragma once

#include <string>
#include <string_view>
#include <typeinfo>

// Outside every namespace on purpose: GCC writes T relative to the namespace of the function
// whose signature names it, so only here does it write every qualifier.
template <class T>
constexpr std::string_view QuorinQualifiedSignature() {
    return __PRETTY_FUNCTION__;
}

namespace quorin {

namespace detail {
// The type in a signature of the compilers' form "... T = quorin::SoundManager]" (GCC may add
// "; ..." after).
constexpr std::string_view TypeInSignature(std::string_view signature) {
    std::string_view::size_type start = signature.find("T = ") + 4;
    std::string_view::size_type end = signature.find_first_of(";]", start);
    return signature.substr(start, end - start);
}
}  // namespace detail

// The full name of a class ("quorin::SoundManager"), for messages that must tell apart two
// classes of the same simple name.
template <class T>
constexpr std::string_view QualifiedTypeName() {
    return detail::TypeInSignature(QuorinQualifiedSignature<T>());
}

// The simple name of a class ("SoundManager" for quorin::SoundManager), taken from the
// compiler's function signature so that a class never has to repeat its own name.
template <class T>
constexpr std::string_view TypeName() {
    std::string_view full = detail::TypeInSignature(__PRETTY_FUNCTION__);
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

// The type's name as the code spells it ("std::vector<int>"), for messages about values
// whose type is known only at run time; the compiler's own name when it cannot be read.
std::string ReadableTypeName(const std::type_info& type);

}  // namespace quorin
