#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/runtime/Bytes.h"

namespace quorin {

// Decoded pixels: 8-bit RGBA, rows top to bottom, not premultiplied. Sprites cut from one
// sheet share one image.
struct Image {
    int width = 0;
    int height = 0;
    Bytes rgba;  // width * height * 4

    // Decodes a PNG file's bytes; nullptr and the reason on failure.
    static std::shared_ptr<const Image> DecodePng(ByteView png, std::string& error);
    // The size a PNG file's header gives, read without its pixels; false and the reason when
    // it is no PNG or larger than DecodePng takes.
    static bool PngSize(ByteView png, int& width, int& height, std::string& error);
    // Encodes the image as PNG file contents; empty and the reason on failure.
    Bytes EncodePng(std::string& error) const;
    // Writes the image as a PNG file; false and the reason on failure.
    bool WritePng(const std::filesystem::path& file, std::string& error) const;
};

}  // namespace quorin
