/*
 * Checks the PNG side of Image in both directions: pixels encoded by EncodePng or WritePng must
 * decode to the same RGBA bytes, and bad input must give an empty or null result with a reason in
 * the error string. Round trips alone would reach just the PNG layouts that the encoder picks, so
 * WritePng here drives libpng directly to build files in other colour types and depths. Gradient
 * supplies the pixels for the round trips, and ArchiveBuilder the good file that gets damaged.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/assets/Image.h"
#include "support/ArchiveBuilder.h"

namespace quorin {
namespace {

// Gives pixel p the channels 29p, 29p+7, 29p+14 and 29p+21 modulo 256, so pixel 0 is 0, 7, 14, 21
// and pixel 1 is 29, 36, 43, 50. Swapped channels, flipped rows or lost alpha therefore show up in
// a comparison.
Image Gradient(int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    // The cast comes first so that the whole product is computed in size_t, not int.
    image.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<uint8_t>(i * 7 + i / 4);
    return image;
}

TEST(ImagePngTest, EncodedPixelsDecodeUnchanged) {
    // The sizes cover a single pixel, a width that is odd and smaller than the height, and a wider
    // image, so a mix-up of width and height cannot pass.
    for (auto [width, height] : {std::pair{1, 1}, std::pair{3, 5}, std::pair{64, 17}}) {
        Image image = Gradient(width, height);
        std::string error;
        Bytes png = image.EncodePng(error);
        ASSERT_FALSE(png.empty()) << error;
        // A PNG signature starts with the byte 0x89 followed by the letters PNG, so the P is at
        // index 1.
        EXPECT_EQ(png[1], 'P');
        std::shared_ptr<const Image> decoded = Image::DecodePng(png, error);
        ASSERT_NE(decoded, nullptr) << error;
        EXPECT_EQ(decoded->width, width);
        EXPECT_EQ(decoded->height, height);
        EXPECT_EQ(decoded->rgba, image.rgba) << "rows top to bottom, alpha not premultiplied";
    }
}

// A PNG as other tools write them: any colour type and depth, interlaced or not, with no
// colour-space chunks. Rows are given as stored in the file.
struct PngLayout {
    int width;
    int height;
    int colourType;
    int bitDepth;
    bool interlaced = false;
    // Left empty for the other colour types, in which case no PLTE chunk is written.
    std::vector<png_color> palette = {};
    // One alpha per palette entry, from entry 0 on; entries past the end of the list are opaque.
    std::vector<png_byte> paletteAlpha = {};
};

// Returns the encoded file, or no bytes when libpng reports an error. Needs one row per line of
// the image, each long enough for its width at the given depth, since libpng reads the rows
// without knowing their sizes.
Bytes WritePng(const PngLayout& layout, const std::vector<std::vector<png_byte>>& rows) {
    Bytes file;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(writer);
    // With no error handler of our own, libpng reports a failure by jumping back here, so this
    // must be set before the calls that can fail.
    if (setjmp(png_jmpbuf(writer))) {
        png_destroy_write_struct(&writer, &info);
        return {};
    }
    // Sends the output to memory: libpng hands back the address of file through png_get_io_ptr,
    // and the flush callback has nothing to do.
    png_set_write_fn(
        writer, &file,
        [](png_structp png, png_bytep data, size_t size) {
            auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
            out->insert(out->end(), data, data + size);
        },
        [](png_structp) {});
    png_set_IHDR(writer, info, layout.width, layout.height, layout.bitDepth, layout.colourType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!layout.palette.empty())
        png_set_PLTE(writer, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
    if (!layout.paletteAlpha.empty())
        png_set_tRNS(writer, info, layout.paletteAlpha.data(), static_cast<int>(layout.paletteAlpha.size()), nullptr);
    // Writes the header chunks, so the palette and its alpha have to be set before this call.
    png_write_info(writer, info);
    std::vector<png_bytep> rowPointers;
    // The cast is needed because libpng takes pointers to mutable rows.
    for (const auto& row : rows) rowPointers.push_back(const_cast<png_bytep>(row.data()));
    // Makes all the Adam7 passes itself when the image is interlaced, so the rows are given whole
    // in either case.
    png_write_image(writer, rowPointers.data());
    png_write_end(writer, info);
    png_destroy_write_struct(&writer, &info);
    return file;
}

TEST(ImagePngTest, EveryColourTypeAndDepthDecodesToItsRgba) {
    struct Case {
        const char* what;
        PngLayout layout;
        std::vector<std::vector<png_byte>> rows;
        Bytes rgba;
    };
    // In the 1-bit case the leftmost pixel is the highest bit, so 0x80 is one white pixel, one
    // black one and six bits of padding. In the palette case the rows hold indices: entry 0 is red
    // with alpha 0x80, and entry 1 has no alpha listed, so it comes out as 0xff. Samples of 16
    // bits are stored high byte first, and layouts without alpha decode as opaque.
    const Case cases[] = {
        {"grey, 8-bit, interlaced",
         {2, 2, PNG_COLOR_TYPE_GRAY, 8, true},
         {{0x10, 0x20}, {0x30, 0x40}},
         {0x10, 0x10, 0x10, 0xff, 0x20, 0x20, 0x20, 0xff, 0x30, 0x30, 0x30, 0xff, 0x40, 0x40, 0x40, 0xff}},
        {"grey, 1-bit", {2, 1, PNG_COLOR_TYPE_GRAY, 1}, {{0x80}}, {0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0xff}},
        {"grey and alpha, 8-bit", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8}, {{0x10, 0x80}}, {0x10, 0x10, 0x10, 0x80}},
        {"palette with transparency",
         {2, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {{0xff, 0, 0}, {0, 0xff, 0}}, {0x80}},
         {{0, 1}},
         {0xff, 0, 0, 0x80, 0, 0xff, 0, 0xff}},
        {"RGB, 8-bit", {1, 1, PNG_COLOR_TYPE_RGB, 8}, {{0x80, 0x40, 0x20}}, {0x80, 0x40, 0x20, 0xff}},
        // Image editors write 16-bit channels in the same sRGB encoding as 8-bit ones: the high
        // byte is the 8-bit value, not a linear light level to be re-encoded.
        {"grey, 16-bit",
         {2, 1, PNG_COLOR_TYPE_GRAY, 16},
         {{0x80, 0x80, 0xff, 0xff}},
         {0x80, 0x80, 0x80, 0xff, 0xff, 0xff, 0xff, 0xff}},
        {"RGBA, 16-bit",
         {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16},
         {{0x80, 0x80, 0x40, 0x40, 0x20, 0x20, 0x80, 0x80}},
         {0x80, 0x40, 0x20, 0x80}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        Bytes png = WritePng(each.layout, each.rows);
        ASSERT_FALSE(png.empty());
        std::string error;
        std::shared_ptr<const Image> decoded = Image::DecodePng(png, error);
        ASSERT_NE(decoded, nullptr) << error;
        EXPECT_EQ(decoded->width, each.layout.width);
        EXPECT_EQ(decoded->height, each.layout.height);
        EXPECT_EQ(decoded->rgba, each.rgba);
    }
}

TEST(ImagePngTest, WritesFiles) {
    Image image = Gradient(5, 4);
    // The process id keeps test processes that run at the same time from sharing a file.
    auto file = std::filesystem::temp_directory_path() / ("quorin_png_" + std::to_string(::getpid()) + ".png");
    std::string error;
    ASSERT_TRUE(image.WritePng(file, error)) << error;
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Removed before the checks, because a failing ASSERT returns at once and would leave the file
    // behind.
    std::filesystem::remove(file);
    auto decoded = Image::DecodePng(bytes, error);
    ASSERT_NE(decoded, nullptr) << error;
    EXPECT_EQ(decoded->rgba, image.rgba);

    // The folder does not exist, so the write must fail and the error must name the path.
    EXPECT_FALSE(image.WritePng("/nonexistent-folder/x.png", error));
    EXPECT_NE(error.find("/nonexistent-folder/x.png"), std::string::npos) << error;
}

TEST(ImagePngTest, RefusesWhatIsNotAGoodPng) {
    Bytes good = testing::ArchiveBuilder::Png(16, 16);
    Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    Bytes corrupted = good;
    // The first 40 bytes stay as they are, which covers the 8-byte signature and the 25-byte IHDR
    // chunk, and so do the last 12, the size of the closing IEND chunk. The file still starts like
    // a PNG, so the refusal has to come from reading further in.
    for (size_t i = 40; i < corrupted.size() - 12; ++i) corrupted[i] ^= 0x5a;
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    // The first two fail on the signature and must say so; the damaged ones pass it, and their
    // message need only mention PNG.
    const Case cases[] = {
        {"no bytes", {}, "not a PNG file"},
        {"text", testing::ArchiveBuilder::BytesOf("GIF89a and so on"), "not a PNG file"},
        {"cut in half", truncated, "PNG"},
        {"scrambled pixels", corrupted, "PNG"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        std::string error;
        EXPECT_EQ(Image::DecodePng(each.bytes, error), nullptr);
        EXPECT_NE(error.find(each.reason), std::string::npos) << error;
    }
}

TEST(ImagePngTest, RefusesToEncodeImagesWithoutPixels) {
    Image empty;
    std::string error;
    EXPECT_TRUE(empty.EncodePng(error).empty());
    EXPECT_NE(error.find("0x0"), std::string::npos) << error;
    // A 4 by 4 image needs 64 bytes, so 10 do not match its size and the encoder must refuse
    // before it reads past the end.
    Image short_ = Gradient(4, 4);
    short_.rgba.resize(10);
    EXPECT_TRUE(short_.EncodePng(error).empty());
    EXPECT_NE(error.find("width * height * 4"), std::string::npos) << error;
}

}  // namespace
}  // namespace quorin
