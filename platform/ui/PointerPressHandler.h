#pragma once

#include "platform/runtime/Math.h"

namespace quorin {

// Where and by which pointer (mouse 0, or a finger's number) a press or release happened,
// in canvas units.
struct PointerEvent {
    Vec2 position;
    int pointerId = 0;
};

// Implemented by behaviours that react to the pointer being pressed on their button's node
// and released again (a press effect). The UI event system calls them on behaviours that are
// enabled on active nodes; the release goes to the node that took the press, wherever the
// pointer is released.
class PointerPressHandler {
public:
    virtual ~PointerPressHandler() = default;
    virtual void OnPointerDown(const PointerEvent& event) = 0;
    virtual void OnPointerUp(const PointerEvent& event) = 0;
};

}  // namespace quorin
