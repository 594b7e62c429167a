// A URI, as the HTTP client and the local location reader take it.
#include "fuzz/FuzzInput.h"
#include "platform/net/Uri.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    if (auto uri = quorin::Uri::Parse(quorin::fuzz::TextOf(data, size), error)) {
        std::string again;
        quorin::Uri::Parse(uri->ToString(), again);
    }
    return 0;
}
