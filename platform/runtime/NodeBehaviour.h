#pragma once

#include <cstdint>

#include "platform/runtime/Component.h"
#include "platform/runtime/FrameTask.h"

namespace quorin {

// A script on a node. The runtime calls its hooks at fixed moments, and only the runtime:
//   OnCreated          once, when the behaviour is added (or its scene or clone is built)
//   OnEnabled          each time it becomes enabled on a node active in the hierarchy
//   OnStart            once, before its first frame hook, in the frame after it was first enabled
//   OnFrame            every frame while enabled (classes that do not override it cost
//                      nothing; an override must not call this base version)
//   OnDisabled         each time it stops being enabled and active
//   OnDestroyed        once, when it or its node is destroyed
//   OnApplicationQuit  once, when the application quits, before the world is taken down
// A behaviour owns the FrameTasks it starts.
class NodeBehaviour : public Component {
public:
    ~NodeBehaviour() override;

    bool Enabled() const { return enabled_; }
    // Runs the enabled or disabled hook when the change makes a difference.
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;

    // Runs the task's first step now. On an inactive node the task is not started: a warning
    // is logged and the handle reads as not running.
    TaskHandle StartTask(FrameTask task);
    // Stops one task of this behaviour; otherwise does nothing.
    void StopTask(TaskHandle task);
    void StopAllTasks();
    size_t RunningTaskCount() const { return taskCount_; }

protected:
    NodeBehaviour() = default;
    // A copy (in a clone) keeps the settings, not the runtime state: no tasks, not created.
    NodeBehaviour(const NodeBehaviour& other) : Component(other), enabled_(other.enabled_) {}

    virtual void OnCreated() {}
    virtual void OnEnabled() {}
    virtual void OnStart() {}
    virtual void OnFrame();
    virtual void OnDisabled() {}
    virtual void OnDestroyed() {}
    virtual void OnApplicationQuit() {}

    void DestroyNow() override;

private:
    friend class Lifecycle;
    friend class TaskScheduler;

    bool enabled_ = true;
    bool created_ = false;
    bool notifiedEnabled_ = false;  // the last hook run was OnEnabled
    bool started_ = false;
    bool startQueued_ = false;
    bool destroying_ = false;  // never enabled again
    bool destroyHookDone_ = false;
    uint32_t frameListIndex_ = UINT32_MAX;
    uint32_t firstTask_ = UINT32_MAX;  // the behaviour's tasks form a list through the scheduler's slots
    uint32_t taskCount_ = 0;
};

}  // namespace quorin
