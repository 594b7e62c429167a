// A node template, parsed and instantiated.
#include "fuzz/FuzzInput.h"
#include "platform/scene/NodeTemplate.h"
#include "platform/runtime/Runtime.h"

// Reset runs whether or not the text parsed, so each later input starts from a runtime just reset.
// The error text is dropped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorin::fuzz::SilenceLog();
    std::string error;
    if (auto made = quorin::NodeTemplate::Parse(quorin::fuzz::TextOf(data, size), "fuzz", nullptr, error))
        made->Instantiate();
    quorin::Runtime::Reset();
    return 0;
}
