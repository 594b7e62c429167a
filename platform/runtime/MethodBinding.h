#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace quorin {

// The kinds of argument that data can pass to a method called by name. A whole number is
// also how data writes a state of a 32-bit enum (GameState::Normal is 0).
enum class ParameterKind { Number, WholeNumber, Text };
// One argument; the alternative's index is its ParameterKind.
using MethodArgument = std::variant<float, int32_t, std::string>;

// A call written in data (a button binding): "call method `method`, with `arguments`, of the
// behaviour of type `behaviourType` on node `nodePath`". The path is relative to the node
// that holds the binding ("" is that node itself, ".." its parent, "../Game" a sibling named
// Game), or, starting with "/", runs from the roots of the loaded scenes ("/Canvas/Game"). It
// is resolved at every call, so a binding inside a template reaches the clone's nodes, not
// the template's. The arguments fit the method's parameters (scene data checks them).
struct MethodBinding {
    std::string nodePath;
    std::string behaviourType;
    std::string method;
    std::vector<MethodArgument> arguments;
};

}  // namespace quorin
