// A PNG image.
#include "fuzz/FuzzInput.h"
#include "platform/assets/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    int width = 0, height = 0;
    // Both calls take the same bytes, and DecodePng runs even when PngSize refuses them.
    quorin::Image::PngSize(quorin::fuzz::BytesOf(data, size), width, height, error);
    quorin::Image::DecodePng(quorin::fuzz::BytesOf(data, size), error);
    return 0;
}
