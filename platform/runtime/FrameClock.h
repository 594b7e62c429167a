#pragma once

#include <cstdint>

namespace quorin {

namespace detail {
struct ClockState {
    double time = 0;
    double unscaledTime = 0;
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;
    uint64_t frameCount = 0;
    bool scaledTimeHeld = false;
};
}  // namespace detail

// The game's time. Scaled time drives all motion and waits; a time scale of 0 freezes it
// while unscaled time goes on. The frame loop advances the clock once per frame with the real
// time that passed, capped so that a stall (a debugger, a slow disk) does not make the game
// jump ahead.
class FrameClock {
public:
    static float Time() { return static_cast<float>(state_.time); }
    static double TimeAsDouble() { return state_.time; }
    static float DeltaTime() { return state_.deltaTime; }
    static float TimeScale() { return state_.timeScale; }
    // Negative scales are taken as 0.
    static void SetTimeScale(float scale) { state_.timeScale = scale > 0 ? scale : 0; }
    // While held, scaled time stands still whatever the time scale, as a phone app stands
    // behind another activity (an ad): the time scale stays the game's own, read and set as
    // ever, and rules again once the hold ends. Unscaled time goes on.
    static void HoldScaledTime(bool held) { state_.scaledTimeHeld = held; }
    static bool ScaledTimeHeld() { return state_.scaledTimeHeld; }
    static float UnscaledTime() { return static_cast<float>(state_.unscaledTime); }
    static double UnscaledTimeAsDouble() { return state_.unscaledTime; }
    static float UnscaledDeltaTime() { return state_.unscaledDeltaTime; }
    static float FixedDeltaTime() { return state_.fixedDeltaTime; }
    static void SetFixedDeltaTime(float step) { state_.fixedDeltaTime = step > 0 ? step : state_.fixedDeltaTime; }
    static float MaximumDeltaTime() { return state_.maximumDeltaTime; }
    static void SetMaximumDeltaTime(float cap) { state_.maximumDeltaTime = cap > 0 ? cap : state_.maximumDeltaTime; }
    // Frames begun since start; the first frame is frame 1.
    static uint64_t FrameCount() { return state_.frameCount; }

    // Called by the frame loop at the start of each frame.
    static void BeginFrame(double realDeltaSeconds);
    static void Reset() { state_ = {}; }

private:
    static inline detail::ClockState state_;
};

inline void FrameClock::BeginFrame(double realDeltaSeconds) {
    double delta = realDeltaSeconds >= 0 ? realDeltaSeconds : 0;  // also takes NaN as 0
    if (delta > state_.maximumDeltaTime) delta = state_.maximumDeltaTime;
    ++state_.frameCount;
    state_.unscaledDeltaTime = static_cast<float>(delta);
    state_.unscaledTime += delta;
    double scaled = state_.scaledTimeHeld ? 0 : delta * state_.timeScale;
    state_.deltaTime = static_cast<float>(scaled);
    state_.time += scaled;
}

}  // namespace quorin
