#pragma once

#include "platform/runtime/Component.h"
#include "platform/ui/ClickEvent.h"

namespace quorin {

class SceneNode;

// A control that the player clicks: the UI event system runs its click event when a press
// and release land on it, or when input names it. A button that is not interactable (or
// sits in a FadeGroup that is not) is passed over: the pointer goes through it.
class Button final : public Component {
public:
    Button();
    Button(const Button& other);
    ~Button() override;
    Button& operator=(const Button&) = delete;

    bool interactable = true;
    ClickEvent onClick;

    // Interactable itself and under every FadeGroup above it.
    bool IsInteractable() const;
    // Runs the click event now (the UI event system selects the node first).
    void Click();
};

}  // namespace quorin
