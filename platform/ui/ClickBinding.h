#pragma once

#include <string>

namespace quorin {

// A button binding written in data: "call method `method` of the behaviour of type
// `behaviourType` on node `nodePath`". The path is relative to the button's node ("" is the
// button's node itself, ".." its parent, "../Game" a sibling named Game), or, starting with
// "/", runs from the roots of the loaded scenes ("/Canvas/Game"). It is resolved at every
// click, so a binding inside a template reaches the clone's nodes, not the template's.
struct ClickBinding {
    std::string nodePath;
    std::string behaviourType;
    std::string method;
    std::string argument;  // for methods that take one text; empty otherwise
};

}  // namespace quorin
