#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/assets/Image.h"

namespace quorin {

namespace {

// Larger images than this are refused before any pixels are allocated: a damaged or hostile
// file could otherwise claim gigabytes. 4096 x 4096 (64 MiB decoded) is over twice the side of
// the largest texture the game packs, a 1080 x 1920 background.
constexpr png_uint_32 kMaxSide = 4096;

// Frees libpng's state on every path.
struct PngImage {
    png_image image{};
    PngImage() { image.version = PNG_IMAGE_VERSION; }
    ~PngImage() { png_image_free(&image); }
    std::string Message() const { return image.message[0] ? image.message : "unknown libpng failure"; }
};

bool CheckImage(const Image& image, std::string& error) {
    if (image.width <= 0 || image.height <= 0 || static_cast<png_uint_32>(image.width) > kMaxSide ||
        static_cast<png_uint_32>(image.height) > kMaxSide) {
        error = "image size " + std::to_string(image.width) + "x" + std::to_string(image.height) + " cannot be written";
        return false;
    }
    if (image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        error = "image holds " + std::to_string(image.rgba.size()) + " bytes, not width * height * 4";
        return false;
    }
    return true;
}

// Reads the header into `reader`; false and the reason when it is no PNG or too large.
bool BeginRead(ByteView png, PngImage& reader, std::string& error) {
    if (png.empty()) {
        error = "not a PNG file: no bytes";
        return false;
    }
    if (!png_image_begin_read_from_memory(&reader.image, png.data(), png.size())) {
        error = "not a PNG file: " + reader.Message();
        return false;
    }
    if (reader.image.width == 0 || reader.image.height == 0 || reader.image.width > kMaxSide ||
        reader.image.height > kMaxSide) {
        error = "PNG size " + std::to_string(reader.image.width) + "x" + std::to_string(reader.image.height) +
                " is outside 1.." + std::to_string(kMaxSide);
        return false;
    }
    return true;
}

}  // namespace

bool Image::PngSize(ByteView png, int& width, int& height, std::string& error) {
    PngImage reader;
    if (!BeginRead(png, reader, error)) return false;
    width = static_cast<int>(reader.image.width);
    height = static_cast<int>(reader.image.height);
    return true;
}

std::shared_ptr<const Image> Image::DecodePng(ByteView png, std::string& error) {
    PngImage reader;
    if (!BeginRead(png, reader, error)) return nullptr;
    reader.image.format = PNG_FORMAT_RGBA;
    // libpng takes 16-bit channels without colour-space chunks as linear light and would
    // re-encode them brighter; image editors write them in sRGB, as they do 8-bit ones.
    reader.image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    auto image = std::make_shared<Image>();
    image->width = static_cast<int>(reader.image.width);
    image->height = static_cast<int>(reader.image.height);
    image->rgba.resize(PNG_IMAGE_SIZE(reader.image));
    if (!png_image_finish_read(&reader.image, nullptr, image->rgba.data(), 0, nullptr)) {
        error = "damaged PNG file: " + reader.Message();
        return nullptr;
    }
    return image;
}

Bytes Image::EncodePng(std::string& error) const {
    if (!CheckImage(*this, error)) return {};
    PngImage writer;
    writer.image.width = static_cast<png_uint_32>(width);
    writer.image.height = static_cast<png_uint_32>(height);
    writer.image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call measures, the second writes.
    if (!png_image_write_to_memory(&writer.image, nullptr, &size, 0, rgba.data(), 0, nullptr)) {
        error = "PNG encoding failed: " + writer.Message();
        return {};
    }
    Bytes png(size);
    if (!png_image_write_to_memory(&writer.image, png.data(), &size, 0, rgba.data(), 0, nullptr)) {
        error = "PNG encoding failed: " + writer.Message();
        return {};
    }
    png.resize(size);
    return png;
}

bool Image::WritePng(const std::filesystem::path& file, std::string& error) const {
    Bytes png = EncodePng(error);
    if (png.empty()) return false;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // The last bytes reach the disk at the close; a full disk shows only there.
    if (out) out.close();
    if (!out) {
        error = "cannot write " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace quorin
