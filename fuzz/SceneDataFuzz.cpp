// A scene file, parsed and built.
#include "fuzz/FuzzInput.h"
#include "platform/runtime/Runtime.h"
#include "platform/scene/SceneData.h"

// Parses the input as scene text and, if that succeeds, builds the scene, then resets the runtime
// before the next input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorin::fuzz::SilenceLog();
    std::string error;
    if (auto scene = quorin::SceneData::Parse(quorin::fuzz::TextOf(data, size), "fuzz", nullptr, error))
        scene->BuildAll();
    quorin::Runtime::Reset();
    return 0;
}
