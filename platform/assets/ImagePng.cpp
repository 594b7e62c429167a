// Placeholder until PNG reading and writing are written.
#include "platform/assets/Image.h"

namespace quorin {

std::shared_ptr<const Image> Image::DecodePng(ByteView, std::string& error) {
    error = "PNG decoding is not available yet";
    return nullptr;
}

bool Image::WritePng(const std::filesystem::path&, std::string& error) const {
    error = "PNG writing is not available yet";
    return false;
}

}  // namespace quorin
