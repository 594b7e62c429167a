#pragma once

#include <string>

#include "platform/runtime/NodeBehaviour.h"
#include "platform/runtime/Object.h"

namespace quorin {

class TextLabel;

// The desktop game's stats, shown and hidden with F3: frames per second, the frame time in
// milliseconds (the mean and the worst of the last quarter second, on real time) and the keys
// alive, the active nodes tagged "Key" in the loaded scenes. It sits in the top-left corner on
// a kept root of its own, takes no presses, and counts only while shown. The words are
// rewritten four times a second into storage the label keeps, so counting and writing
// allocate nothing.
class StatsOverlay : public NodeBehaviour {
public:
    static constexpr double kRefreshSeconds = 0.25;

    // Builds the overlay, hidden, on a new root kept across scene loads.
    static StatsOverlay* Create();

    void Toggle() { SetShown(!Shown()); }
    void SetShown(bool shown);
    bool Shown() const;
    const std::string& Text() const;

    // Active nodes tagged "Key" in the loaded scenes; a pool's hidden keys are not alive.
    static int CountKeysAlive();

protected:
    void OnFrame() override;

private:
    void Write(double framesPerSecond, double meanMilliseconds, double worstMilliseconds);

    Handle<TextLabel> label_;
    int frames_ = 0;
    double seconds_ = 0;
    double worstSeconds_ = 0;
};

}  // namespace quorin
