/*
 * Keeps a single catalogue of named images, each a size plus a function that draws it with Cairo.
 * The constructor and reset seed it with the application icon, drawn in a 64-point design square
 * and scaled to the requested size. A lookup answers only when the bundle also lists the name, so
 * the bundle decides which images exist. setImage and removeImage let a desktop replace or remove
 * a drawing.
 */
#include "platform/ui/assets.h"

#include <cairo.h>

#include <cmath>

#include "platform/foundation/bundle.h"

namespace platform::ui {
namespace {

// Side of the design square that every coordinate in drawAppIcon refers to.
constexpr double kAppIconSide = 64;

// Unlike addRoundedRect in control drawing, this does not clamp the radius to the rectangle's
// size.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// A page of lines in a window with a scroll thumb, on a green-to-blue tile:
// scrolling by keyboard.
void drawAppIcon(cairo_t* cr, CGSize size) {
    cairo_save(cr);
    // Maps 64 design units onto the requested size; a non-square size stretches the icon.
    cairo_scale(cr, size.width / kAppIconSide, size.height / kAppIconSide);
    const double inset = 4, side = kAppIconSide - 2 * inset;
    // The tile fills the square less a 4-unit margin, so side is 56 and the corner radius is 12.6.
    roundedRect(cr, inset, inset, side, side, side * 0.225);
    cairo_pattern_t* tile = cairo_pattern_create_linear(0, inset, 0, inset + side);
    cairo_pattern_add_color_stop_rgb(tile, 0, 0.27, 0.80, 0.62);
    cairo_pattern_add_color_stop_rgb(tile, 1, 0.10, 0.42, 0.78);
    cairo_set_source(cr, tile);
    cairo_fill(cr);
    cairo_pattern_destroy(tile);

    // The page.
    roundedRect(cr, 15, 13, 34, 38, 4);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.55, 0.62, 0.70);
    for (int line = 0; line < 6; ++line) {
        // Every third line, the third and the sixth, is drawn 14 wide instead of 20, like ends of
        // paragraphs.
        const double width = line % 3 == 2 ? 14 : 20;
        cairo_rectangle(cr, 19, 18 + line * 5.2, width, 2);
    }
    cairo_fill(cr);
    // The scroll thumb along the page's right edge.
    roundedRect(cr, 43, 20, 3, 13, 1.5);
    cairo_set_source_rgb(cr, 0.10, 0.42, 0.78);
    cairo_fill(cr);
    // An arrow pointing down beneath it.
    cairo_move_to(cr, 40, 40);
    cairo_line_to(cr, 49, 40);
    cairo_line_to(cr, 44.5, 46);
    cairo_close_path(cr);
    cairo_fill(cr);
    // Undoes the scale and source so the caller's context is left as it was.
    cairo_restore(cr);
}

}  // namespace

AssetCatalog& AssetCatalog::main() {
    static AssetCatalog* const catalog = new AssetCatalog;  // never destroyed, see WindowServer::shared()
    return *catalog;
}

const ImageAsset* AssetCatalog::imageNamed(const std::string& name) const {
    // Both conditions must hold: a drawing the bundle does not list is hidden, and a name the
    // bundle lists without a drawing gives null.
    if (!NSBundle::mainBundle().hasImageNamed(name)) return nullptr;
    auto it = images_.find(name);
    return it == images_.end() ? nullptr : &it->second;
}

void AssetCatalog::reset() {
    images_.clear();
    // Drops any image added with setImage and restores only the icon.
    images_["AppIcon"] = ImageAsset{CGSize{kAppIconSide, kAppIconSide}, drawAppIcon};
}

}  // namespace platform::ui
