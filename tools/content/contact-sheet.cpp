// contact-sheet <out.png> [--cell=N] [--columns=N] <name>=<file.png>... : every picture in one,
// on a labelled grid, each scaled down to fit its cell (240 pixels, 8 a row unless given) over
// a checkerboard so that transparency shows. A name ending in "~" is drawn mirrored, as the
// game shows the down move for a step to the right.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Cell side in pixels. main may change this and columnCount, but only before the sheet is sized,
// since every position is worked out from both.
int cellSize = 240;
constexpr int kLabel = 30;
int columnCount = 8;

// Squares in the last row and column are cut to the area's edge: a size of 224 takes 19 squares a
// side, the last 8 pixels wide.
void Checkerboard(cairo_t* cr, double x, double y, double size) {
    const double square = 12;
    for (int row = 0; row * square < size; ++row) {
        for (int col = 0; col * square < size; ++col) {
            double shade = (row + col) % 2 ? 0.80 : 0.90;
            cairo_set_source_rgb(cr, shade, shade, shade);
            cairo_rectangle(cr, x + col * square, y + row * square, std::min(square, size - col * square),
                            std::min(square, size - row * square));
            cairo_fill(cr);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: contact-sheet <out.png> <name>=<file.png>...\n");
        return 2;
    }
    // Options are read only ahead of the pictures; the first argument that is not one ends the
    // loop and starts the list.
    int first = 2;
    for (; first < argc; ++first) {
        const std::string option = argv[first];
        if (option.rfind("--cell=", 0) == 0) {
            // atoi gives 0 for text that is not a number, which becomes 64 here; that floor leaves
            // a 48-pixel box inside the inset.
            cellSize = std::max(64, std::atoi(option.c_str() + 7));
        } else if (option.rfind("--columns=", 0) == 0) {
            columnCount = std::max(1, std::atoi(option.c_str() + 10));
        } else {
            break;
        }
    }
    const int count = argc - first;
    // Rounds up so a part-filled last row gets its space: 9 pictures in 8 columns make (9 + 7) / 8
    // = 2 rows.
    const int rows = (count + columnCount - 1) / columnCount;
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, columnCount * cellSize, rows * (cellSize + kLabel));
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.17, 0.14, 0.31);
    cairo_paint(cr);
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        std::string arg = argv[i + first];
        // Split at the first "=", so a path may hold more of them but a name may not. Without one,
        // the argument serves as both.
        size_t eq = arg.find('=');
        std::string name = eq == std::string::npos ? arg : arg.substr(0, eq);
        std::string file = eq == std::string::npos ? arg : arg.substr(eq + 1);
        bool mirrored = !name.empty() && name.back() == '~';
        const double x = (i % columnCount) * cellSize;
        const double y = (i / columnCount) * (cellSize + kLabel);
        const double inset = 8;
        Checkerboard(cr, x + inset, y + inset, cellSize - 2 * inset);
        // Cairo returns a surface even on failure, with the error in its status, so the destroy
        // below serves both branches.
        cairo_surface_t* sprite = cairo_image_surface_create_from_png(file.c_str());
        if (cairo_surface_status(sprite) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "contact-sheet: cannot read %s\n", file.c_str());
            ++failures;
        } else {
            const int w = cairo_image_surface_get_width(sprite);
            const int h = cairo_image_surface_get_height(sprite);
            const double box = cellSize - 2 * inset;
            // The smaller ratio keeps the proportions: 448x224 in a box of 224 gives min(0.5, 1) =
            // 0.5.
            const double scale = std::min(box / w, box / h);
            cairo_save(cr);
            // The origin moves to the cell's centre first, so the negative x scale flips the
            // picture in place.
            cairo_translate(cr, x + cellSize / 2.0, y + cellSize / 2.0);
            cairo_scale(cr, mirrored ? -scale : scale, scale);
            cairo_set_source_surface(cr, sprite, -w / 2.0, -h / 2.0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_paint(cr);
            cairo_restore(cr);
            name += " " + std::to_string(w) + "x" + std::to_string(h);
        }
        cairo_surface_destroy(sprite);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, 15);
        cairo_move_to(cr, x + inset, y + cellSize + kLabel * 0.55);
        cairo_show_text(cr, name.c_str());
    }
    cairo_destroy(cr);
    // A sheet that could not be created also reports its error here, as cairo surfaces carry their
    // status along.
    cairo_status_t written = cairo_surface_write_to_png(sheet, argv[1]);
    cairo_surface_destroy(sheet);
    if (written != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "contact-sheet: %s: %s\n", argv[1], cairo_status_to_string(written));
        return 1;
    }
    std::printf("contact-sheet: %d sprites in %s\n", count, argv[1]);
    // An unreadable picture leaves a labelled empty cell; the sheet is still written, but the exit
    // code is 1.
    return failures == 0 ? 0 : 1;
}
