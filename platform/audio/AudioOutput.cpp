/*
 * Keeps each live output hooked into the Audio stage. The constructor lists the output and adds
 * its hook; after a world reset the attached callback walks that list and hooks each one again.
 */
#include "platform/audio/AudioOutput.h"

#include <algorithm>
#include <vector>

#include "platform/audio/Mixer.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/World.h"

namespace quorin {
namespace {

// A reset clears every stage hook; the outputs alive then take theirs again.
std::vector<AudioOutput*>& LiveOutputs() {
    // Never deleted, so the list is still there for an output destroyed late in the program's
    // exit.
    static auto* outputs = new std::vector<AudioOutput*>;
    return *outputs;
}

}  // namespace

void AudioOutput::RejoinFreshWorld() {
    for (AudioOutput* output : LiveOutputs()) {
        // This overwrites hookId_, so the old hook must already be gone.
        output->AddHook();
        output->OnWorldReset();
    }
}

namespace {
[[maybe_unused]] const bool rejoinsEveryWorld =
    (World::Attach(WorldPart::AudioOutputs, [] { AudioOutput::RejoinFreshWorld(); }), true);
}  // namespace

AudioOutput::AudioOutput() {
    if (!LiveOutputs().empty()) Log::Warning("A second audio output plays the same mixer: sounds will end too soon");
    LiveOutputs().push_back(this);
    AddHook();
}

AudioOutput::~AudioOutput() {
    Runtime::RemoveStageHook(hookId_);
    std::erase(LiveOutputs(), this);
}

void AudioOutput::AddHook() {
    hookId_ = Runtime::AddStageHook(FrameStage::Audio, [this] {
        // The output's work comes first, so sounds it brings to their end can be released in the
        // same frame.
        OnAudioStage();
        Mixer::Main().ReleaseFinished();
    });
}

}  // namespace quorin
