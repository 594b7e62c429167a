#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quorin {

// A class of the host platform as this build stands it in: it answers the static methods
// that the game calls on it by name. The desktop build registers one for the Android ad
// class; tests register their own.
class JavaClassProvider {
public:
    virtual ~JavaClassProvider() = default;
    // Runs the static method `method`; false when the class has no method of that name.
    virtual bool CallStatic(std::string_view method, std::span<const std::string> arguments) = 0;
};

}  // namespace quorin
