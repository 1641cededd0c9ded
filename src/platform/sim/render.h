#pragma once
// Pictures of the simulated desktop: the screens, every on-screen window
// from back to front, and the pointer, drawn with Cairo (text with Pango),
// written as PNG with libpng, row by row.
//
// Other applications' windows are a title bar and a body; their scroll areas
// (from the accessibility tree) are panels of numbered, striped rows shifted
// by the area's content offset, with scroll bars showing the position, so a
// scroll shows. Our own windows are drawn from their views, each view's last
// drawing at the view's opacity, over the window's background colour, all at
// the window's opacity: the overlay with its outlines, the dimming panel as
// black at its opacity.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform::sim {

struct Pixel {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    // Plain mean of the three channels, enough to tell darker from lighter.
    double brightness() const { return (red + green + blue) / 3.0; }
};

class Picture {
public:
    int width() const { return width_; }
    int height() const { return height_; }
    // The desktop point (top-left convention) at the picture's top-left pixel.
    CGPoint origin() const { return origin_; }
    // The pixel at a desktop point (top-left convention); transparent black
    // outside the picture.
    Pixel at(double x, double y) const;
    // False, with the reason in `why`, when the file cannot be written (see
    // writePNGFile).
    bool writePNG(const std::filesystem::path& path, std::string* why = nullptr) const;

private:
    friend struct PictureMaker;
    std::shared_ptr<cairo_surface_t> surface_;
    int width_ = 0, height_ = 0;
    CGPoint origin_;
};

// What a screenshot holds: one pixel per point of the smallest box of whole
// points that holds every screen (every on-screen window when there is no
// screen), its top-left corner at the box's top-left corner. Outside every
// screen it is transparent. Windows are drawn back to front, those of
// applications not running at the time left out, then the pointer. Our own
// windows' views that need display are drawn first.
//
// A screenshot is at most kMaxScreenshotSide pixels a side: a box larger
// than that is not drawn at all. It is drawn and written in bands of rows
// of at most kScreenshotBandPixels, so memory stays bounded however large
// it is.
inline constexpr int kMaxScreenshotSide = 32767;
inline constexpr long kScreenshotBandPixels = 1L << 22;

// Writes the screenshot as a PNG file at `path`, replacing it whole; false,
// with the reason in `why` (in one line, naming the limit for a box too
// large), when it is not written.
bool renderDesktopPNG(const std::filesystem::path& path, std::string* why = nullptr);

// The screenshot in memory, for looking at its pixels: the same picture
// where it is at most kMaxImageSide pixels a side and kMaxImagePixels in all
// (graphics.h). A larger box is cut to those, rows giving way first; along a
// side the box does not fit, the picture keeps the primary screen's top-left
// corner as near its middle as the box allows. Only what lies in the picture
// is drawn, so the time taken follows the picture, however large the
// geometry.
Picture renderDesktop();

// One of our windows alone, as the desktop shows it (title bar, buttons,
// frame and content, at its opacity), with nothing in front of or behind
// it: transparent around its corners. It is drawn in the window's own
// coordinates, so it looks the same wherever the window sits, even where
// the desktop's coordinates could not tell its pixels apart or are not
// numbers; its origin is the window's top-left corner on the desktop. The
// picture is the window's size in whole points, cut to the limits of
// renderDesktop. None when no window of ours has that number or its size
// is not finite.
std::optional<Picture> renderOwnWindow(std::uint32_t number);

// Writes the surface as a PNG file at `path`, replacing it whole (see
// replaceFile). A link at `path` is refused rather than replaced or
// followed: a picture lands only where it is named. Answers why it could
// not be written, in the system's words where the system refused, or
// nothing when it was.
std::optional<std::string> writePNGFile(cairo_surface_t* surface, const std::filesystem::path& path);

}  // namespace platform::sim
