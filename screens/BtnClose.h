#pragma once

#include "platform/runtime/NodeBehaviour.h"
#include "platform/runtime/Object.h"
#include "platform/ui/Button.h"

namespace quorin {

// A close button: on a button node directly under a panel's root, a click hides that panel
// through the panel manager, which takes it to the scene root at once and has the panel pool
// take it 0.3 s of scaled time later. Which buttons carry it is template data. It listens to
// its button by itself, so a template binds nothing to it.
class BtnClose : public NodeBehaviour {
public:
    BtnClose() = default;
    // A clone takes its own node's button when created.
    BtnClose(const BtnClose& other) : NodeBehaviour(other) {}

    // The button on the behaviour's own node, taken when created; absent when the node had
    // none then (and so no click reaches this behaviour).
    Handle<Button> btnClose;

    // Hides the parent of the button's node; a button without a parent hides nothing. No
    // sound plays.
    void OnBtnClick();

protected:
    void OnCreated() override;
};

}  // namespace quorin
