#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/assets/Image.h"
#include "support/ArchiveBuilder.h"

namespace quorin {
namespace {

Image Gradient(int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<uint8_t>(i * 7 + i / 4);
    return image;
}

TEST(ImagePngTest, EncodedPixelsDecodeUnchanged) {
    for (auto [width, height] : {std::pair{1, 1}, std::pair{3, 5}, std::pair{64, 17}}) {
        Image image = Gradient(width, height);
        std::string error;
        Bytes png = image.EncodePng(error);
        ASSERT_FALSE(png.empty()) << error;
        EXPECT_EQ(png[1], 'P');
        std::shared_ptr<const Image> decoded = Image::DecodePng(png, error);
        ASSERT_NE(decoded, nullptr) << error;
        EXPECT_EQ(decoded->width, width);
        EXPECT_EQ(decoded->height, height);
        EXPECT_EQ(decoded->rgba, image.rgba) << "rows top to bottom, alpha not premultiplied";
    }
}

TEST(ImagePngTest, WritesFiles) {
    Image image = Gradient(5, 4);
    auto file = std::filesystem::temp_directory_path() / ("quorin_png_" + std::to_string(::getpid()) + ".png");
    std::string error;
    ASSERT_TRUE(image.WritePng(file, error)) << error;
    std::ifstream in(file, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    auto decoded = Image::DecodePng(bytes, error);
    ASSERT_NE(decoded, nullptr) << error;
    EXPECT_EQ(decoded->rgba, image.rgba);

    EXPECT_FALSE(image.WritePng("/nonexistent-folder/x.png", error));
    EXPECT_NE(error.find("/nonexistent-folder/x.png"), std::string::npos) << error;
}

TEST(ImagePngTest, RefusesWhatIsNotAGoodPng) {
    Bytes good = testing::ArchiveBuilder::Png(16, 16);
    Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    Bytes corrupted = good;
    for (size_t i = 40; i < corrupted.size() - 12; ++i) corrupted[i] ^= 0x5a;
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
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
    Image short_ = Gradient(4, 4);
    short_.rgba.resize(10);
    EXPECT_TRUE(short_.EncodePng(error).empty());
    EXPECT_NE(error.find("width * height * 4"), std::string::npos) << error;
}

}  // namespace
}  // namespace quorin
