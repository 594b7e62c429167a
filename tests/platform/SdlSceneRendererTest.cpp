#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/assets/SpriteAsset.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/SceneNode.h"
#include "platform/sdl/SdlOffscreen.h"
#include "platform/sdl/SdlSceneRenderer.h"
#include "platform/sdl/SdlTextCache.h"
#include "platform/ui/ClipRect.h"
#include "platform/ui/FadeGroup.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/TextLabel.h"
#include "platform/ui/UIDrawList.h"
#include "support/AllocationCounter.h"
#include "support/PaintedSprite.h"
#include "support/TemporaryFolder.h"
#include "support/TestCanvas.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::AllocationCounter;
using testing::WorldTest;

// Channels from 0 to 255, held as int so that the difference of two of them can be negative before
// std::abs.
struct Rgba {
    int r, g, b, a;
};

// A sprite whose image is one colour, or two: its left half and its right half.
SpriteAsset* MakeSprite(const std::string& name, Rgba left, Rgba right, int width = 8, int height = 8) {
    // The painter is called with the column, the row (unused here) and the pixel to fill. The
    // split is at width / 2: at the default width of 8, columns 0 to 3 take the left colour and 4
    // to 7 the right.
    return testing::PaintedSprite(name, width, height, [&](int x, int, uint8_t* pixel) {
        const Rgba& c = x < width / 2 ? left : right;
        pixel[0] = static_cast<uint8_t>(c.r);
        pixel[1] = static_cast<uint8_t>(c.g);
        pixel[2] = static_cast<uint8_t>(c.b);
        pixel[3] = static_cast<uint8_t>(c.a);
    });
}

constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kBlack{0, 0, 0, 255};

// The canvas (1080 x 1920) drawn offscreen at a tenth of its size: a canvas point (x, y) is
// the pixel (x / 10, (1920 - y) / 10).
class SdlSceneRendererTest : public WorldTest {
public:
    // The world comes first because the canvas is made in it. Tests that need another output size
    // replace the offscreen target and the renderer afterwards and keep this canvas.
    void SetUp() override {
        WorldTest::SetUp();
        std::string error;
        offscreen = SdlOffscreen::Create(108, 192, error);
        ASSERT_NE(offscreen, nullptr) << error;
        renderer = std::make_unique<SdlSceneRenderer>(offscreen->Renderer(), testing::kGameFont);
        canvas = testing::CreateStretchedCanvas();
    }
    void TearDown() override {
        // The scene renderer draws through the offscreen target's SDL renderer, so it goes while
        // that still exists.
        renderer.reset();
        offscreen.reset();
        WorldTest::TearDown();
    }

    // A node centred at a canvas point.
    SceneNode* Place(const std::string& name, Vec2 centre, Vec2 size, SceneNode* parent = nullptr) {
        SceneNode* node = SceneNode::Create(name, parent ? parent : canvas);
        auto* layout = node->AddComponent<RectLayout>();
        layout->SetSizeDelta(size);
        // Under a parent the centre is already an offset from the parent's middle and is used as
        // it is. On the canvas it is a canvas point, and the canvas's own middle (540, 960) is
        // taken off: (540, 1500) becomes an offset of (0, 540), upwards.
        layout->SetAnchoredPosition(parent ? centre : Vec2{centre.x - 540, centre.y - 960});
        return node;
    }
    ImageView* PlaceImage(const std::string& name, Vec2 centre, Vec2 size, SpriteAsset* sprite,
                          SceneNode* parent = nullptr) {
        auto* image = Place(name, centre, size, parent)->AddComponent<ImageView>();
        // A null sprite is allowed: such an image draws as a plain rectangle of its colour.
        image->sprite = sprite;
        return image;
    }

    // Drawing comes first, as ReadPixels only returns what the target holds by then. The returned
    // image allocates, so tests that count allocations call Draw directly.
    Image Frame() {
        renderer->Draw();
        return offscreen->ReadPixels();
    }
    static Rgba PixelAt(const Image& image, int x, int y) {
        // Pixels lie row by row from the top, four bytes each: in an image 108 wide, (54, 96)
        // starts at byte (96 * 108 + 54) * 4 = 41688. There is no bounds check, so the point must
        // lie inside the image.
        const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // Compares each channel on its own within the tolerance, which leaves room for rounding in
    // blending. Alpha is not compared, so the alpha in an expected colour has no effect.
    static ::testing::AssertionResult Near(const Image& image, int x, int y, Rgba expected, int tolerance = 3) {
        Rgba got = PixelAt(image, x, y);
        if (std::abs(got.r - expected.r) <= tolerance && std::abs(got.g - expected.g) <= tolerance &&
            std::abs(got.b - expected.b) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << got.r << " " << got.g << " "
                                             << got.b << ", expected " << expected.r << " " << expected.g << " "
                                             << expected.b;
    }

    // Declared before the renderer so that, members being destroyed in reverse order, the renderer
    // goes first even if TearDown has not run.
    std::unique_ptr<SdlOffscreen> offscreen;
    std::unique_ptr<SdlSceneRenderer> renderer;
    // Not owned by the fixture; every SetUp points it at the new world's canvas.
    SceneNode* canvas = nullptr;
};

TEST_F(SdlSceneRendererTest, DrawsImagesWhereTheirNodesAreWithTheirColourFillMirrorRotationAndFade) {
    struct Probe {
        int x, y;
        Rgba expected;
    };
    // One scene and the pixels that prove it. The build function gets the fixture as an argument,
    // so the table can be written once and run against a world that is set up anew for each case.
    struct Case {
        const char* what;
        std::function<void(SdlSceneRendererTest&)> build;
        std::vector<Probe> probes;
    };
    // Every case draws a 400 x 400 square centred at canvas (540, 960): pixels 34..74 across
    // and 76..116 down.
    const Vec2 centre{540, 960};
    const Vec2 size{400, 400};
    const std::vector<Case> cases = {
        {"a white sprite tinted by the image's colour, black around it",
         [&](SdlSceneRendererTest& t) {
             // Tinting multiplies the channels, so white times (0, 1, 0) is pure green. The probes
             // at column 30 and row 120 lie just outside the square and show that nothing spills
             // over.
             t.PlaceImage("tinted", centre, size, MakeSprite("white", kWhite, kWhite))->colour = {0, 1, 0, 1};
         },
         {{54, 96, {0, 255, 0, 255}}, {36, 78, {0, 255, 0, 255}}, {30, 96, kBlack}, {54, 120, kBlack}}},
        {"an image filled to one half shows its left half only",
         [&](SdlSceneRendererTest& t) {
             // Half of 40 pixels is 20, so columns 34 to 53 are lit: 50 is still white and 58
             // already black.
             t.PlaceImage("bar", centre, size, MakeSprite("white", kWhite, kWhite))->fillFraction = 0.5f;
         },
         {{40, 96, kWhite}, {50, 96, kWhite}, {58, 96, kBlack}, {70, 96, kBlack}}},
        {"a filled part shows the sprite's own left part, not the whole sprite squeezed",
         [&](SdlSceneRendererTest& t) {
             // Three quarters of 40 pixels end at column 64, while the sprite's seam stays at 54.
             // The probe at 51 tells the two readings apart: a whole sprite squeezed into 30
             // pixels would have its seam at 49 and show blue there.
             t.PlaceImage("bar", centre, size, MakeSprite("halves", kRed, kBlue))->fillFraction = 0.75f;
         },
         {{40, 96, kRed}, {51, 96, kRed}, {60, 96, kBlue}, {70, 96, kBlack}}},
        {"a negative x scale mirrors the sprite",
         [&](SdlSceneRendererTest& t) {
             t.PlaceImage("mirrored", centre, size, MakeSprite("halves", kRed, kBlue))
                 ->Node()
                 ->SetLocalScale({-1, 1, 1});
         },
         {{40, 96, kBlue}, {68, 96, kRed}}},
        {"unmirrored, the same sprite has red on the left",
         [&](SdlSceneRendererTest& t) { t.PlaceImage("plain", centre, size, MakeSprite("halves", kRed, kBlue)); },
         {{40, 96, kRed}, {68, 96, kBlue}}},
        {"a quarter turn to the left puts the sprite's left side at the bottom",
         [&](SdlSceneRendererTest& t) {
             // Positive degrees turn counter-clockwise. Row 112 is near the bottom of the square
             // because pixel rows count downwards while canvas y counts upwards.
             t.PlaceImage("turned", centre, size, MakeSprite("halves", kRed, kBlue))->Node()->SetLocalRotation(90);
         },
         {{54, 112, kRed}, {54, 80, kBlue}}},
        {"a half turn puts it on its head: red on the right",
         [&](SdlSceneRendererTest& t) {
             t.PlaceImage("upside_down", centre, size, MakeSprite("halves", kRed, kBlue))
                 ->Node()
                 ->SetLocalRotation(180);
         },
         {{40, 96, kBlue}, {68, 96, kRed}}},
        {"a slight turn keeps the colours on their sides",
         [&](SdlSceneRendererTest& t) {
             // At 10 degrees the top edge above the centre rises only to about row 75.7 (20 / cos
             // 10 = 20.3 pixels over row 96), so row 72 stays black.
             t.PlaceImage("tilted", centre, size, MakeSprite("halves", kRed, kBlue))->Node()->SetLocalRotation(10);
         },
         {{42, 96, kRed}, {66, 96, kBlue}, {54, 72, kBlack}}},
        {"a fade group halves the alpha of what is below it, nested groups multiply",
         [&](SdlSceneRendererTest& t) {
             // The group's left child covers columns 34 to 53 at alpha 0.5, giving white 128. The
             // right child sits under a second group, 0.5 * 0.5 = 0.25, giving 64. Its position is
             // (0, 0) because the inner node is already moved 100 to the right.
             SceneNode* group = t.Place("group", centre, size);
             group->AddComponent<FadeGroup>()->alpha = 0.5f;
             t.PlaceImage("left", {-100, 0}, {200, 400}, MakeSprite("white", kWhite, kWhite), group);
             SceneNode* inner = t.Place("inner", {100, 0}, {200, 400}, group);
             inner->AddComponent<FadeGroup>()->alpha = 0.5f;
             t.PlaceImage("right", {0, 0}, {200, 400}, MakeSprite("white2", kWhite, kWhite), inner);
         },
         {{44, 96, {128, 128, 128, 255}}, {64, 96, {64, 64, 64, 255}}}},
        {"the image's own alpha blends it over what is drawn before it",
         [&](SdlSceneRendererTest& t) {
             t.PlaceImage("under", centre, size, MakeSprite("red", kRed, kRed));
             // Blue at alpha 0.25 over red leaves 255 * 0.75 = 191 of red and adds 255 * 0.25 = 64
             // of blue.
             t.PlaceImage("over", centre, size, MakeSprite("blue", kBlue, kBlue))->colour.a = 0.25f;
         },
         {{54, 96, {191, 0, 64, 255}}}},
        {"an image without a sprite draws its colour alone",
         [&](SdlSceneRendererTest& t) { t.PlaceImage("plain", centre, size, nullptr)->colour = {1, 0, 1, 1}; },
         {{54, 96, {255, 0, 255, 255}}}},
        {"later siblings are drawn on top",
         [&](SdlSceneRendererTest& t) {
             t.PlaceImage("first", centre, size, MakeSprite("red", kRed, kRed));
             t.PlaceImage("second", centre, size, MakeSprite("blue", kBlue, kBlue));
         },
         {{54, 96, kBlue}}},
    };
    // Both ways of drawing quads: the screenshot's copies and the window's triangles.
    for (const auto path : {SdlSceneRenderer::QuadPath::UprightCopies, SdlSceneRenderer::QuadPath::Geometry}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) +
                         (path == SdlSceneRenderer::QuadPath::Geometry ? ", as triangles" : ", as copies"));
            // Every case needs an empty world, or the earlier squares would still be drawn. The
            // calls stay balanced with the test framework's own: the first TearDown here undoes
            // its SetUp, and its closing TearDown undoes the last SetUp here.
            TearDown();
            SetUp();
            // Replaces the renderer that SetUp made, which was given no path, by one that draws
            // quads the way under test.
            renderer = std::make_unique<SdlSceneRenderer>(offscreen->Renderer(), testing::kGameFont, path);
            c.build(*this);
            Image frame = Frame();
            for (const Probe& probe : c.probes) EXPECT_TRUE(Near(frame, probe.x, probe.y, probe.expected, 4));
        }
    }
}

// Draws one world twice, into two targets of the same size, and holds the results against each
// other. Probes computed by hand come first, since two pictures that are wrong in the same way
// would still agree.
TEST_F(SdlSceneRendererTest, TheWindowsTrianglesAndTheScreenshotsCopiesDrawTheSameScene) {
    // Drawn at a fifth of the canvas: (x, y) is the pixel (x / 5, (1920 - y) / 5).
    std::string error;
    // The fixture's renderer belongs to the old target, which the next line replaces.
    renderer.reset();
    offscreen = SdlOffscreen::Create(216, 384, error);
    ASSERT_NE(offscreen, nullptr) << error;
    auto windowOutput = SdlOffscreen::Create(216, 384, error);
    ASSERT_NE(windowOutput, nullptr) << error;
    using Path = SdlSceneRenderer::QuadPath;
    // The renderer for copies below is given no path, so this pins down what is chosen for an
    // offscreen target. Otherwise the test might compare triangles with triangles.
    ASSERT_EQ(SdlSceneRenderer::PathFor(offscreen->Renderer()), Path::UprightCopies) << "what screenshots use";
    SdlSceneRenderer copies(offscreen->Renderer(), testing::kGameFont);
    SdlSceneRenderer triangles(windowOutput->Renderer(), testing::kGameFont, Path::Geometry);

    // One sprite in four colours, its quarters: red above blue, green above yellow. A texel to
    // a pixel where it is not turned: the software renderer samples triangles at the nearest
    // texel where copies blend their neighbours, which a scaled sprite shows along its seams.
    constexpr Rgba kGreen{0, 255, 0, 255};
    constexpr Rgba kYellow{255, 255, 0, 255};
    SpriteAsset* quarters = testing::PaintedSprite("quarters", 60, 60, [&](int x, int y, uint8_t* pixel) {
        // Row 0 is the top of the sprite, so y < 30 is the red and green half. The probes reach
        // that half with a positive local y, as canvas y grows upwards.
        const Rgba& c = y < 30 ? (x < 30 ? kRed : kGreen) : (x < 30 ? kBlue : kYellow);
        pixel[0] = static_cast<uint8_t>(c.r);
        pixel[1] = static_cast<uint8_t>(c.g);
        pixel[2] = static_cast<uint8_t>(c.b);
        pixel[3] = 255;
    });
    // The background's colour in bytes: 0.1, 0.3 and 0.5 times 255, rounded, are 26, 77 and 128.
    // It is placed outside the fade group and so keeps its full strength.
    constexpr Rgba kBackground{26, 77, 128, 255};
    PlaceImage("background", {540, 960}, {1080, 1920}, nullptr)->colour = {0.1f, 0.3f, 0.5f, 1};
    SceneNode* group = Place("group", {540, 960}, {1080, 1920});
    constexpr float kFade = 0.8f;
    group->AddComponent<FadeGroup>()->alpha = kFade;
    // The centre is a canvas point, and degrees turn counter-clockwise. The defaults describe an
    // upright, whole, untinted piece, so each entry names only what sets it apart.
    struct Piece {
        const char* name;
        Vec2 centre, size;
        float degrees = 0;
        bool mirrored = false;
        float fill = 1;
        Colour colour{1, 1, 1, 1};
    };
    // All one texture, so that a tint left on it by one copy would show on the next piece.
    const Piece pieces[] = {
        {"tinted", {270, 1500}, {300, 300}, 0, false, 1, {1, 0.6f, 0.2f, 0.7f}},
        {"tilted", {270, 960}, {300, 300}, 30},
        {"mirrored", {810, 1500}, {300, 300}, 0, true},
        {"quarter_turned", {810, 960}, {300, 300}, 90},
        {"half_filled", {540, 420}, {300, 300}, 0, false, 0.5f},
    };
    // The group sits on the canvas's middle and Place takes a child's centre as an offset, hence
    // the subtraction of (540, 960).
    for (const Piece& piece : pieces) {
        ImageView* image =
            PlaceImage(piece.name, {piece.centre.x - 540, piece.centre.y - 960}, piece.size, quarters, group);
        image->colour = piece.colour;
        image->fillFraction = piece.fill;
        image->Node()->SetLocalRotation(piece.degrees);
        if (piece.mirrored) image->Node()->SetLocalScale({-1, 1, 1});
    }

    copies.Draw();
    triangles.Draw();
    const Image screenshot = offscreen->ReadPixels();
    const Image window = windowOutput->ReadPixels();

    // Where each piece shows which colour: a point of the piece's own rectangle, from its
    // centre before it is turned or mirrored, and what the sprite has there.
    auto over = [&](Rgba colour, const Colour& tint) {
        // Alpha is rounded to a whole byte, as a renderer with 8-bit channels holds it. For the
        // tinted piece 0.7 * 0.8 * 255 = 142.8 becomes 143.
        const float alpha = std::lround(tint.a * kFade * 255) / 255.0f;
        // The tinted channel is rounded first and then blended. Red on the tinted piece gives 255
        // * 143/255 + 26 * 112/255 = 154, and the other channels, where the sprite has 0, keep 34
        // and 56 of the background.
        auto mix = [&](int c, float t, int under) {
            return static_cast<int>(std::lround(std::lround(c * t) * alpha + under * (1 - alpha)));
        };
        return Rgba{mix(colour.r, tint.r, kBackground.r), mix(colour.g, tint.g, kBackground.g),
                    mix(colour.b, tint.b, kBackground.b), 255};
    };
    // The local point is in canvas units with y upwards. Coordinates of 75 fall in the middle of a
    // quarter of a 300-wide piece, far from the seams. The half-filled piece covers local x from
    // -150 to 0, so its probes at 75 expect the background.
    struct Probe {
        int piece;
        Vec2 local;
        Rgba shown;
    };
    const Probe probes[] = {
        {0, {-75, 75}, over(kRed, pieces[0].colour)},      {0, {75, -75}, over(kYellow, pieces[0].colour)},
        {1, {-75, 75}, over(kRed, {1, 1, 1, 1})},          {1, {75, 75}, over(kGreen, {1, 1, 1, 1})},
        {1, {-75, -75}, over(kBlue, {1, 1, 1, 1})},        {2, {-75, 75}, over(kRed, {1, 1, 1, 1})},
        {2, {75, -75}, over(kYellow, {1, 1, 1, 1})},         {3, {-75, 75}, over(kRed, {1, 1, 1, 1})},
        {3, {75, -75}, over(kYellow, {1, 1, 1, 1})},       {4, {-75, 75}, over(kRed, {1, 1, 1, 1})},
        {4, {-75, -75}, over(kBlue, {1, 1, 1, 1})},        {4, {75, 75}, kBackground},
        {4, {75, -75}, kBackground},
    };
    for (const Probe& probe : probes) {
        const Piece& piece = pieces[probe.piece];
        const float turn = piece.degrees * 3.14159265f / 180;
        // Mirroring comes before the turn, because a node's scale acts along its own axes.
        const float x = piece.mirrored ? -probe.local.x : probe.local.x;
        // A counter-clockwise rotation about the piece's centre. For the quarter-turned piece,
        // local (-75, 75) lands on canvas (810 - 75, 960 - 75) = (735, 885), which is pixel (147,
        // 207).
        const Vec2 canvasPoint{piece.centre.x + x * std::cos(turn) - probe.local.y * std::sin(turn),
                               piece.centre.y + x * std::sin(turn) + probe.local.y * std::cos(turn)};
        const int px = static_cast<int>(canvasPoint.x / 5);
        const int py = static_cast<int>((1920 - canvasPoint.y) / 5);
        SCOPED_TRACE(std::string(piece.name) + " at its (" + std::to_string(static_cast<int>(probe.local.x)) + ", " +
                     std::to_string(static_cast<int>(probe.local.y)) + ")");
        EXPECT_TRUE(Near(screenshot, px, py, probe.shown, 4)) << "copies";
        EXPECT_TRUE(Near(window, px, py, probe.shown, 4)) << "triangles";
    }

    // Pixel by pixel the two agree but for a few edge pixels, which two rasterisers may cover
    // differently; each piece on its own, so that one gone wrong cannot hide in the whole.
    struct Difference {
        double mean = 0;  // of a channel
        int unlike = 0;   // pixels off by more than 24 in a channel
        // The largest channel difference met; it is only printed in failure messages, and the
        // limits are set on the other two.
        int worst = 0;
    };
    // Covers x0 up to but not including x1, likewise for y, clamped to the image. The mean is
    // divided by the area asked for, which equals the area visited as long as the rectangle lies
    // inside the image, as it does in every call here.
    auto compare = [&](int x0, int y0, int x1, int y1) {
        Difference d;
        double summed = 0;
        for (int y = std::max(0, y0); y < std::min(screenshot.height, y1); ++y) {
            for (int x = std::max(0, x0); x < std::min(screenshot.width, x1); ++x) {
                const Rgba a = PixelAt(screenshot, x, y);
                const Rgba b = PixelAt(window, x, y);
                // A pixel counts as unlike by its worst channel, so a strong change in one channel
                // is not thinned out by the other two. The sum takes all three, hence the 3.0 in
                // the mean.
                const int most = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
                summed += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
                d.worst = std::max(d.worst, most);
                if (most > 24) ++d.unlike;
            }
        }
        d.mean = summed / (3.0 * (x1 - x0) * (y1 - y0));
        return d;
    };
    for (const Piece& piece : pieces) {
        // A square around the piece that holds it turned any way: 2 * 43 pixels across.
        const int cx = static_cast<int>(piece.centre.x / 5);
        const int cy = static_cast<int>((1920 - piece.centre.y) / 5);
        // Half the diagonal of a 60-pixel square is 42.4, rounded up to 43. The square compared is
        // 86 by 86, the 7396 pixels named in the message.
        const Difference d = compare(cx - 43, cy - 43, cx + 43, cy + 43);
        EXPECT_LT(d.mean, 1.0) << piece.name << ": mean difference of a channel";
        EXPECT_LT(d.unlike, 150) << piece.name << ": pixels unlike out of 7396; the worst by " << d.worst;
    }
    const Difference whole = compare(0, 0, screenshot.width, screenshot.height);
    // Stricter than for one piece, as most of the 216 * 384 pixels are plain background that both
    // ways must draw alike.
    EXPECT_LT(whole.mean, 0.25) << "mean difference of a channel";
    EXPECT_LT(whole.unlike, 300) << "the worst by " << whole.worst;
}

// The scale is the smaller of 216 / 1080 = 0.2 and 192 / 1920 = 0.1, so the height decides. That
// leaves 216 - 108 = 108 columns, 54 on each side.
TEST_F(SdlSceneRendererTest, LetterboxesTheCanvasWithBlackBarsAndCutsOffWhatLiesOutside) {
    // A square output: the canvas is 108 wide there, centred, with bars of 54 on either side.
    std::string error;
    renderer.reset();
    offscreen = SdlOffscreen::Create(216, 192, error);
    ASSERT_NE(offscreen, nullptr) << error;
    renderer = std::make_unique<SdlSceneRenderer>(offscreen->Renderer(), testing::kGameFont);
    // At this scale the image is 300 pixels wide, more than the whole output, so without clipping
    // both bars would be white.
    PlaceImage("wide", {540, 960}, {3000, 1920}, MakeSprite("white", kWhite, kWhite));
    // The frame must be drawn before LastFit is asked, as it tells of the last draw.
    Image frame = Frame();
    EXPECT_FLOAT_EQ(renderer->LastFit().scale, 0.1f);
    EXPECT_FLOAT_EQ(renderer->LastFit().offsetX, 54);
    EXPECT_TRUE(Near(frame, 54, 96, kWhite));
    // The canvas takes columns 54 to 161, so this is its last one; the probes at 52 and 164 lie in
    // the bars close to its edges.
    EXPECT_TRUE(Near(frame, 161, 96, kWhite));
    EXPECT_TRUE(Near(frame, 52, 96, kBlack)) << "the image reaches past the canvas, the bar hides it";
    EXPECT_TRUE(Near(frame, 164, 96, kBlack));
}

// A clip rectangle shows its children only inside it, by either path a quad takes (the
// window's triangles, the screenshot's copies), turned or not; a cut inside a cut keeps what
// both let through, and what comes after the cut subtree is drawn whole again.
TEST_F(SdlSceneRendererTest, AClipRectangleShowsItsChildrenOnlyInsideIt) {
    using Path = SdlSceneRenderer::QuadPath;
    for (const Path path : {Path::Geometry, Path::UprightCopies}) {
        SCOPED_TRACE(path == Path::Geometry ? "triangles" : "copies");
        renderer = std::make_unique<SdlSceneRenderer>(offscreen->Renderer(), testing::kGameFont, path);
        SpriteAsset* white = MakeSprite("white", kWhite, kWhite);
        SpriteAsset* red = MakeSprite("red", kRed, kRed);
        // The strip: 400 x 600 around (540, 960), canvas x 340..740, y 660..1260.
        SceneNode* strip = Place("strip", {540, 960}, {400, 600});
        strip->AddComponent<ClipRect>();
        // A key straddling the strip's top edge, and one turned across its right edge.
        PlaceImage("key", {-100, 300}, {200, 200}, white, strip);
        PlaceImage("turned", {200, -100}, {200, 200}, white, strip)->Node()->SetLocalRotation(45);
        // A cut inside the cut: the inner box reaches past the strip's left edge.
        SceneNode* inner = Place("inner", {-200, -200}, {200, 100}, strip);
        inner->AddComponent<ClipRect>();
        PlaceImage("inside_inner", {0, 0}, {400, 400}, red, inner);
        // After the strip, unclipped again.
        PlaceImage("after", {540, 1600}, {300, 100}, white);

        const Image frame = Frame();
        EXPECT_TRUE(Near(frame, 44, 68, kWhite)) << "the key's part inside the strip";
        EXPECT_TRUE(Near(frame, 44, 74, kWhite));
        EXPECT_TRUE(Near(frame, 44, 62, kBlack)) << "the key's part above the strip is cut";
        EXPECT_TRUE(Near(frame, 72, 96, kWhite)) << "the turned key inside";
        EXPECT_TRUE(Near(frame, 76, 96, kBlack)) << "the turned key outside the right edge";
        EXPECT_TRUE(Near(frame, 35, 116, kRed)) << "inside both cuts";
        EXPECT_TRUE(Near(frame, 32, 116, kBlack)) << "left of the strip, though inside the inner box";
        EXPECT_TRUE(Near(frame, 45, 116, kBlack)) << "in the strip, right of the inner box";
        EXPECT_TRUE(Near(frame, 66, 32, kWhite)) << "drawn after the strip, whole";
        EXPECT_TRUE(Near(frame, 40, 32, kWhite));
        DestroyImmediate(strip);
        DestroyImmediate(canvas->Find("after"));
    }
}

// The draw list carries each item's cut, and leaves out what its cut hides whole.
TEST_F(SdlSceneRendererTest, TheDrawListCarriesTheCutsAndLeavesOutWhatTheyHideWhole) {
    SceneNode* strip = Place("strip", {540, 960}, {400, 600});
    strip->AddComponent<ClipRect>();
    ImageView* wide = PlaceImage("wide", {0, 0}, {1000, 100}, MakeSprite("white", kWhite, kWhite), strip);
    ImageView* gone = PlaceImage("gone", {0, 600}, {100, 100}, MakeSprite("red", kRed, kRed), strip);
    UIDrawList list;
    list.Build();
    ASSERT_EQ(list.Items().size(), 1u) << "an image wholly outside its cut is left out";
    const UIDrawList::Item& item = list.Items()[0];
    EXPECT_EQ(item.node, wide->Node());
    EXPECT_TRUE(item.clipped);
    EXPECT_EQ(item.clip, (UIRect{340, 660, 400, 600}));
    gone->Node()->GetComponent<RectLayout>()->SetAnchoredPosition({0, 320});  // overlapping the top edge
    list.Build();
    EXPECT_EQ(list.Items().size(), 2u);
}

TEST_F(SdlSceneRendererTest, DrawsTextInsideItsRectangleByItsAlignment) {
    ASSERT_TRUE(renderer->Texts().HasFont()) << testing::kGameFont;
    // Counts pixels in a half-open rectangle whose red is above 128. The label is red on black, so
    // these are the pixels its digits mostly cover.
    auto countLit = [](const Image& frame, int x0, int x1, int y0, int y1) {
        int lit = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) lit += PixelAt(frame, x, y).r > 128 ? 1 : 0;
        return lit;
    };
    // A label 1000 wide and 300 high across the canvas's middle: pixels 4..104 across, 81..111 down.
    SceneNode* node = Place("text_score", {540, 960}, {1000, 300});
    auto* label = node->AddComponent<TextLabel>();
    label->text = "88";
    label->fontSize = 200;
    label->colour = {1, 0, 0, 1};
    struct Case {
        TextLabel::Alignment alignment;
        int litFrom, litTo;  // the columns the text must keep to
    };
    // At a tenth of the canvas the 200-point text is about 20 pixels high. Left and right are
    // given 36 columns from their own edge of the label, centre 20 on either side of column 54.
    const Case cases[] = {{TextLabel::Alignment::Left, 4, 40},
                          {TextLabel::Alignment::Center, 34, 74},
                          {TextLabel::Alignment::Right, 68, 104}};
    for (const Case& c : cases) {
        label->alignment = c.alignment;
        Image frame = Frame();
        SCOPED_TRACE(static_cast<int>(c.alignment));
        EXPECT_GT(countLit(frame, c.litFrom, c.litTo, 81, 111), 40) << "the digits are drawn";
        // Scans the full height on both sides, so text that strays above or below the label beside
        // its columns is caught too.
        EXPECT_EQ(countLit(frame, 0, c.litFrom, 0, 192) + countLit(frame, c.litTo, 108, 0, 192), 0)
            << "nothing is drawn beside them";
        // A low green value rules out white digits. Black would pass as well, so that something is
        // drawn rests on the count above.
        EXPECT_LT(PixelAt(frame, (c.litFrom + c.litTo) / 2, 96).g, 40) << "in the label's colour";
    }
}

// CreatedCount and RenderedCount tell how much work was ever done, Size how much is still held.
// The test needs both: the first to show that nothing is made twice, the second to show that
// unused entries go.
TEST_F(SdlSceneRendererTest, MakesEachTextureOnceAndNoneOnASteadyScreen) {
    SpriteAsset* red = MakeSprite("red", kRed, kRed);
    // Two sprites cut from one image share its texture.
    auto* sheetSprite = AssetStore::Adopt(std::make_unique<SpriteAsset>("red_part", red->texture, PixelRect{0, 0, 4, 4}));
    // Five images share one sprite, and the sixth shows a part of the same image. With the blue
    // sprite that makes seven images on screen but only two textures.
    for (int i = 0; i < 5; ++i) PlaceImage("key" + std::to_string(i), {200.0f + 150 * i, 500}, {100, 100}, red);
    PlaceImage("part", {540, 1500}, {100, 100}, sheetSprite);
    PlaceImage("other", {540, 1200}, {100, 100}, MakeSprite("blue", kBlue, kBlue));
    auto* label = Place("text", {540, 300}, {600, 200})->AddComponent<TextLabel>();
    label->text = "Score 120";
    label->fontSize = 100;

    Frame();
    EXPECT_EQ(renderer->Textures().CreatedCount(), 2u) << "one per image";
    EXPECT_EQ(renderer->Texts().RenderedCount(), 1u);
    Frame();  // the buffers have their sizes now
    {
        AllocationCounter allocations;
        // Draw rather than Frame, since reading the pixels back would allocate and spoil the
        // count.
        for (int i = 0; i < 10; ++i) renderer->Draw();
        EXPECT_EQ(allocations.Count(), 0u) << "a steady screen allocates nothing";
    }
    EXPECT_EQ(renderer->Textures().CreatedCount(), 2u) << "a steady screen makes no texture";
    EXPECT_EQ(renderer->Texts().RenderedCount(), 1u) << "an unchanged text is not rendered again";

    label->text = "Score 126";
    Frame();
    EXPECT_EQ(renderer->Texts().RenderedCount(), 2u) << "a changed text is rendered once";
    // Enough frames for the cache to let go of a text that is no longer drawn, here "Score 120".
    for (int i = 0; i < 40; ++i) renderer->Draw();
    EXPECT_EQ(renderer->Texts().Size(), 1u) << "the text no longer shown is dropped";

    // The cut-out sprite shares this sprite's image, so the texture has to stay until that sprite
    // is destroyed as well. Only the blue one remains then.
    DestroyImmediate(red);
    Frame();
    EXPECT_EQ(renderer->Textures().Size(), 2u) << "another sprite still holds the image";
    DestroyImmediate(sheetSprite);
    Frame();
    EXPECT_EQ(renderer->Textures().Size(), 1u) << "the image's assets are gone, and so is its texture";
}

// On the software renderer an image whose tint holds still is drawn from a copy with the tint
// multiplied in, made on its second frame, and looks as it did tinted frame by frame (within the rounding of
// a plain blend); a tint
// that changes every frame (a fade) makes no copy, and a new steady tint replaces the copy.
TEST_F(SdlSceneRendererTest, ASteadilyTintedImageIsDrawnFromOneTintedCopyThatLooksTheSame) {
    ASSERT_EQ(renderer->Path(), SdlSceneRenderer::QuadPath::UprightCopies);
    PlaceImage("back", {540, 960}, {1080, 1920}, MakeSprite("blue", kBlue, kBlue));
    ImageView* beam = PlaceImage("beam", {540, 960}, {600, 600}, MakeSprite("red", kRed, kWhite, 16, 16));
    beam->colour = {1, 1, 1, 0.6f};
    const Image first = Frame();
    EXPECT_EQ(renderer->Textures().CreatedCount(), 2u);
    const Image second = Frame();
    EXPECT_EQ(renderer->Textures().CreatedCount(), 3u) << "the tinted copy, on the second frame";
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(renderer->Textures().CreatedCount(), 3u) << "and only then";
    for (const auto& [x, y] : {std::pair{30, 96}, std::pair{80, 96}, std::pair{54, 70}, std::pair{5, 5}}) {
        const Rgba before = PixelAt(first, x, y);
        EXPECT_TRUE(Near(second, x, y, before, 2)) << "at (" << x << ", " << y << ")";
    }
    EXPECT_TRUE(Near(second, 30, 96, {153, 0, 102, 255}, 2)) << "red at 0.6 over blue";

    for (int i = 0; i < 10; ++i) {
        beam->colour.a = 0.1f * static_cast<float>(i);
        Frame();
    }
    EXPECT_EQ(renderer->Textures().CreatedCount(), 3u) << "a fade makes no copies";
    beam->colour = {1, 0, 0, 1};
    Frame();
    const Image halfRed = Frame();
    EXPECT_EQ(renderer->Textures().CreatedCount(), 4u) << "a new steady tint, a new copy";
    EXPECT_EQ(renderer->Textures().Size(), 2u) << "in place of the old one";
    EXPECT_TRUE(Near(halfRed, 80, 96, kRed, 1)) << "white tinted red";
}

// Whatever stands where the font should be, the cache starts without it, says why in one
// line, and neither hangs (a pipe), crashes (a folder) nor reads without end (a device).
TEST(SdlTextCache, AnythingButAFontInItsPlaceLeavesTextsUndrawnWithOneLine) {
    std::string error;
    auto offscreen = SdlOffscreen::Create(64, 64, error);
    ASSERT_NE(offscreen, nullptr) << error;
    testing::TemporaryFolder folder;
    const std::filesystem::path at = folder.Path() / "Comfortaa-Bold.ttf";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string line;
    };
    const std::string prefix = "Texts cannot be drawn: the font " + at.string();
    const Case cases[] = {
        {"missing", [] {}, prefix + " is missing"},
        {"a folder", [&] { std::filesystem::create_directory(at); }, prefix + " cannot be read: cannot read " + at.string() + ": not a regular file"},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, prefix + " cannot be read: cannot read " + at.string() + ": not a regular file"},
        {"an endless device", [&] { std::filesystem::create_symlink("/dev/zero", at); }, prefix + " cannot be read: cannot read " + at.string() + ": not a regular file"},
        {"too large", [&] { folder.Write("Comfortaa-Bold.ttf", ""); std::filesystem::resize_file(at, SdlTextCache::kMaxFontBytes + 1); },
         prefix + " cannot be read: cannot read " + at.string() + ": " + std::to_string(SdlTextCache::kMaxFontBytes + 1) + " bytes is more than such a file ever holds"},
        {"empty", [&] { folder.Write("Comfortaa-Bold.ttf", ""); }, prefix + " cannot be read: the file is empty"},
        {"not a font", [&] { folder.Write("Comfortaa-Bold.ttf", "hello"); }, prefix + " does not open: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(at);
        c.make();
        LogCapture log;
        AllocationCounter counter;
        SdlTextCache texts(offscreen->Renderer(), at);
        EXPECT_LT(counter.LargestBytes(), 1u << 20);
        EXPECT_FALSE(texts.HasFont());
        EXPECT_EQ(texts.Find("Score", 20, TextLabel::Alignment::Center), nullptr);
        const std::vector<std::string> errors = log.Lines(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].substr(0, c.line.size()), c.line);
    }
    // The game's own font opens.
    SdlTextCache texts(offscreen->Renderer(), testing::kGameFont);
    EXPECT_TRUE(texts.HasFont());
}

// The game's font with its lines one pixel apart at 100 points (its OS/2 descender set just
// under its ascender, no line gap), as a damaged font found by the fuzzer had them.
Bytes FontWithFlatLines() {
    std::ifstream in(testing::kGameFont, std::ios::binary);
    Bytes font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](size_t at) { return static_cast<unsigned>(font[at] << 8 | font[at + 1]); };
    auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    auto put16 = [&](size_t at, unsigned value) {
        font[at] = static_cast<uint8_t>(value >> 8);
        font[at + 1] = static_cast<uint8_t>(value);
    };
    for (unsigned table = 0; table < u16(4); ++table) {
        const size_t entry = 12 + 16 * table;
        if (std::string(font.begin() + static_cast<std::ptrdiff_t>(entry), font.begin() + static_cast<std::ptrdiff_t>(entry) + 4) != "OS/2") continue;
        const size_t os2 = u32(entry + 8);
        const unsigned ascender = u16(os2 + 68);
        put16(os2 + 70, (ascender - 10) & 0xFFFF);  // sTypoDescender
        put16(os2 + 72, 0);                         // sTypoLineGap
    }
    return font;
}

// A font that says its lines are one pixel apart must not have texts asked of it at
// thousands of points (a quarter of a gigabyte a text): they are drawn near the size asked.
TEST(SdlTextCache, AFontWhoseLinesSayOnePixelApartStillDrawsTextsNearTheirSize) {
    std::string error;
    auto offscreen = SdlOffscreen::Create(64, 64, error);
    ASSERT_NE(offscreen, nullptr) << error;
    testing::TemporaryFolder folder;
    const Bytes font = FontWithFlatLines();
    folder.Write("flat.ttf", std::string(font.begin(), font.end()));
    SdlTextCache texts(offscreen->Renderer(), folder.Path() / "flat.ttf");
    ASSERT_TRUE(texts.HasFont());
    SdlTextCache real(offscreen->Renderer(), testing::kGameFont);
    for (const int lineHeight : {24, 60, 1000}) {
        SCOPED_TRACE(lineHeight);
        LogCapture log;
        const SdlTextCache::Text* flat = texts.Find("Score 1280", lineHeight, TextLabel::Alignment::Center);
        const SdlTextCache::Text* normal = real.Find("Score 1280", lineHeight, TextLabel::Alignment::Center);
        ASSERT_NE(normal, nullptr);
        if (flat) {
            EXPECT_LE(flat->width, 3 * normal->width);
        } else {
            EXPECT_THAT(log.Lines(LogLevel::Warning), ::testing::Contains(::testing::HasSubstr("cannot be rendered")));
        }
    }
}

TEST(SdlTextCache, TextsAtSizesTakingTurnsEachKeepTheirOwnSizeAndTheirSizesFont) {
    std::string error;
    auto offscreen = SdlOffscreen::Create(64, 64, error);
    ASSERT_NE(offscreen, nullptr) << error;
    // Each size as a cache of its own measures it.
    constexpr int kSizes = static_cast<int>(SdlTextCache::kMostSizes) + 4;
    struct Measure {
        int lineHeight, width, height;
    };
    std::vector<Measure> expected;
    for (int i = 0; i < kSizes; ++i) {
        // A cache for one size only, so no other size's font can be picked by mistake and its
        // measures can serve as the reference.
        SdlTextCache alone(offscreen->Renderer(), testing::kGameFont);
        const int lineHeight = 12 + 7 * i;
        const SdlTextCache::Text* text = alone.Find("Score 1280", lineHeight, TextLabel::Alignment::Center);
        ASSERT_NE(text, nullptr) << lineHeight;
        // The numbers are copied because the text belongs to the cache, which is gone at the end
        // of this round.
        expected.push_back({lineHeight, text->width, text->height});
    }
    ASSERT_GT(expected.back().height, 3 * expected.front().height) << "the sizes differ plainly";

    SdlTextCache texts(offscreen->Renderer(), testing::kGameFont);
    // Asks for the same words at each size in turn. Each text must be rendered anew, otherwise a
    // remembered text would give the right measures without showing which font is in use.
    auto expectEachAtItsSize = [&](const std::vector<int>& order, int rounds) {
        for (int round = 0; round < rounds; ++round) {
            for (int i : order) {
                SCOPED_TRACE("line height " + std::to_string(expected[i].lineHeight) + ", round " +
                             std::to_string(round));
                const uint64_t before = texts.RenderedCount();
                const SdlTextCache::Text* text =
                    texts.Find("Score 1280", expected[i].lineHeight, TextLabel::Alignment::Center);
                ASSERT_NE(text, nullptr);
                EXPECT_EQ(texts.RenderedCount(), before + 1) << "rendered afresh";
                EXPECT_EQ(text->width, expected[i].width);
                EXPECT_EQ(text->height, expected[i].height);
                EXPECT_LE(texts.OpenSizes(), SdlTextCache::kMostSizes);
                // Dropped, so that it is rendered again the next time.
                for (int frame = 0; frame < 40; ++frame) texts.EndFrame();
            }
        }
    };
    // The score and the overlay taking turns: each size's font is opened once.
    expectEachAtItsSize({0, 5}, 6);
    EXPECT_EQ(texts.OpenedCount(), 2u);
    // More sizes than are kept open: the one used longest ago makes room, the others still draw
    // at their own sizes.
    std::vector<int> all;
    for (int i = 0; i < kSizes; ++i) all.push_back(i);
    // Going round more sizes than fit, with the longest unused closed first, means each size has
    // been closed again by the time its next turn comes. The second round therefore checks
    // reopened fonts.
    expectEachAtItsSize(all, 2);
    EXPECT_EQ(texts.OpenSizes(), SdlTextCache::kMostSizes);
}

TEST(SdlTextCache, WithoutItsFontFileDrawsNoTextAndSaysWhy) {
    std::string error;
    auto offscreen = SdlOffscreen::Create(8, 8, error);
    ASSERT_NE(offscreen, nullptr) << error;
    // Starts before the cache is made, so that an error logged while it opens its font is caught
    // too.
    LogCapture log;
    SdlTextCache texts(offscreen->Renderer(), "/nonexistent/font.ttf");
    EXPECT_FALSE(texts.HasFont());
    EXPECT_EQ(texts.Find("Score", 40, TextLabel::Alignment::Center), nullptr);
    // Exactly one line, although the cache was created, asked for its font and asked for a text:
    // the failure is not reported again at each use.
    ASSERT_EQ(log.Lines(LogLevel::Error).size(), 1u);
    EXPECT_NE(log.Lines(LogLevel::Error)[0].find("/nonexistent/font.ttf"), std::string::npos);
}

TEST(SdlOffscreen, DrawsWithoutAnyDisplayOrVideoDriver) {
    // The screenshot path starts no video driver: it works on a machine without a display.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    std::string error;
    auto offscreen = SdlOffscreen::Create(4, 4, error);
    ASSERT_NE(offscreen, nullptr) << error;
    SDL_SetRenderDrawColor(offscreen->Renderer(), 10, 20, 30, 255);
    SDL_RenderClear(offscreen->Renderer());
    Image image = offscreen->ReadPixels();
    // 4 * 4 pixels of four bytes. The three clear values differ, so swapped channels would show in
    // the first pixel.
    ASSERT_EQ(image.rgba.size(), 64u);
    EXPECT_EQ(image.rgba[0], 10);
    EXPECT_EQ(image.rgba[1], 20);
    EXPECT_EQ(image.rgba[2], 30);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

}  // namespace
}  // namespace quorin
