/*
 * Passes changes of the enabled flag to Lifecycle and task calls to TaskScheduler, with the
 * behaviour itself as the tasks' owner.
 */
#include "platform/runtime/NodeBehaviour.h"

#include <string>

#include "platform/runtime/Lifecycle.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/SceneNode.h"

namespace quorin {

NodeBehaviour::~NodeBehaviour() {
    // Normally the teardown has already ended the tasks; this keeps the scheduler from ever
    // holding a freed owner.
    if (taskCount_ > 0) TaskScheduler::StopAll(*this);
}

void NodeBehaviour::SetEnabled(bool enabled) {
    enabled_ = enabled;
    Lifecycle::Refresh(*this);
}

bool NodeBehaviour::IsActiveAndEnabled() const { return enabled_ && Node() && Node()->ActiveInHierarchy(); }

TaskHandle NodeBehaviour::StartTask(FrameTask task) {
    if (destroying_ || !Node() || !Node()->ActiveInHierarchy()) {
        Log::Warning(std::string("A task cannot start on the inactive node ") +
                     (Node() ? Node()->Name() : std::string("(none)")));
        return {};
    }
    return TaskScheduler::Start(*this, std::move(task));
}

void NodeBehaviour::StopTask(TaskHandle task) { TaskScheduler::Stop(*this, task); }

void NodeBehaviour::StopAllTasks() {
    if (taskCount_ > 0) TaskScheduler::StopAll(*this);
}

// Reaching this base version shows that the class has no override, so the flag is cleared on its
// type, not on this one instance.
void NodeBehaviour::OnFrame() { Type().hasFrameHook = false; }

void NodeBehaviour::DestroyNow() {
    // Hooks run by the teardown may destroy this behaviour; the handle then reads as absent and
    // the base call on a freed object is skipped.
    Handle<NodeBehaviour> self(this);
    Lifecycle::TearDown(*this);
    if (self) Component::DestroyNow();
}

}  // namespace quorin
