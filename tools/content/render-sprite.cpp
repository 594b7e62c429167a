// render-sprite <recipe.svg> <out.png|out.svg> --palette <palette.json> [--part <file.svg>]... [--size N]
//               [name=value]...
// Renders one SVG recipe to a PNG at the size the recipe declares, or N pixels wide (the height
// in proportion), as the icon sizes of a desktop need. An out file ending in ".svg" gets the
// expanded recipe itself, a plain SVG document for whatever draws it at its own size.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/AtomicFile.h"
#include "platform/storage/FileContents.h"
#include "tools/content/RecipeText.h"

namespace {

int Fail(const std::string& what) {
    std::fprintf(stderr, "render-sprite: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using quorin::content::RecipeText;
    // Five is the program, the two paths, and "--palette" with its file.
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: render-sprite <recipe.svg> <out.png|out.svg> --palette <file> [--part <file>]... "
                     "[--size N] [k=v]...\n");
        return 2;
    }
    std::string recipePath = argv[1];
    std::string outPath = argv[2];
    RecipeText recipe;
    std::string error;
    int wantedWidth = 0;  // 0: the recipe's own size
    for (int i = 3; i < argc; ++i) {
        std::string arg = argv[i];
        // An option given last, without its value, fails this test and the next and ends up as an
        // unknown argument.
        if (arg == "--size" && i + 1 < argc) {
            std::string_view size = argv[++i];
            auto [end, fault] = std::from_chars(size.data(), size.data() + size.size(), wantedWidth);
            // Parsing stops at the first character that is not a digit, so the end must be checked
            // too: "64px" would otherwise pass as 64.
            if (fault != std::errc() || end != size.data() + size.size() || wantedWidth < 1 || wantedWidth > 4096)
                return Fail("--size wants a width of 1 to 4096 pixels, not \"" + std::string(size) + "\"");
        } else if ((arg == "--palette" || arg == "--part") && i + 1 < argc) {
            std::string file = argv[++i];
            if (arg == "--palette") {
                if (!quorin::content::ReadStringMap(file, recipe.palette, error)) return Fail(error);
            } else {
                std::string text;
                if (!quorin::FileContents::ReadText(file, text, error)) return Fail(error);
                // Keyed by bare file name, so a recipe names a part without its folder. Two parts
                // with the same file name share one entry, and the later replaces the earlier.
                recipe.parts[std::filesystem::path(file).filename().string()] = text;
            }
        } else if (size_t eq = arg.find('='); eq != std::string::npos) {
            // Only the first "=" separates, so a value may itself contain one.
            recipe.params[arg.substr(0, eq)] = arg.substr(eq + 1);
        } else {
            return Fail("unknown argument " + arg);
        }
    }
    std::string text;
    if (!quorin::FileContents::ReadText(recipePath, text, error)) return Fail(error);
    std::string svg;
    if (!recipe.Expand(text, svg, error)) return Fail(recipePath + ": " + error);
    // The expanded text is written without passing through the SVG library, so "--size" has no
    // effect on this path.
    if (std::filesystem::path(outPath).extension() == ".svg") {
        if (!quorin::WriteFileAtomically(outPath, svg, error)) return Fail(error);
        return 0;
    }

    GError* gerror = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &gerror);
    if (!handle) {
        std::string message = recipePath + ": " + (gerror ? gerror->message : "not SVG");
        if (gerror) g_error_free(gerror);
        return Fail(message);
    }
    double width = 0;
    double height = 0;
    // The size is needed for the image and as the divisor below, so a recipe without a usable one
    // is refused.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) || width < 1 || height < 1) {
        g_object_unref(handle);
        return Fail(recipePath + ": the recipe needs a width and a height in pixels");
    }
    if (wantedWidth > 0) {
        // Height first, while `width` still holds the recipe's own value: 200x100 at a wanted
        // width of 64 becomes 64x32.
        height *= wantedWidth / width;
        width = wantedWidth;
    }
    int pixelsWide = static_cast<int>(std::lround(width));
    // A very flat recipe could round to no rows: 1000x5 at a width of 64 is 0.32 high and is kept
    // at 1.
    int pixelsHigh = std::max(1, static_cast<int>(std::lround(height)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelsWide, pixelsHigh);
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle viewport{0, 0, static_cast<double>(pixelsWide), static_cast<double>(pixelsHigh)};
    bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &gerror);
    // The message is copied because the GError is freed at once, while the report waits until the
    // drawing objects are released.
    std::string renderError = gerror ? gerror->message : "";
    if (gerror) g_error_free(gerror);
    cairo_destroy(cr);
    g_object_unref(handle);
    // After a failed drawing nothing is written, and the success status is only a filler: the
    // `drawn` test below returns first with the drawing error.
    cairo_status_t written = drawn ? cairo_surface_write_to_png(surface, outPath.c_str()) : CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!drawn) return Fail(recipePath + ": " + renderError);
    if (written != CAIRO_STATUS_SUCCESS) return Fail(outPath + ": " + cairo_status_to_string(written));
    return 0;
}
