/*
 * Builds Screen values from a platform screen or from four numbers, compares them field by field,
 * and prints screens and windows for diagnostics.
 */
#include "display/geometry_values.h"

using namespace platform;

// Each of the four numbers asks the platform for the frame again, while frame_ keeps the
// unstandardised rectangle.
Screen::Screen(const NSScreen& screen)
    : minX_(CGRectGetMinX(screen.frame())),
      minY_(CGRectGetMinY(screen.frame())),
      width_(CGRectGetWidth(screen.frame())),
      height_(CGRectGetHeight(screen.frame())),
      frame_(screen.frame()) {}

Screen::Screen(double minX, double minY, double width, double height)
    : minX_(minX), minY_(minY), width_(width), height_(height), frame_(minX, minY, width, height) {}

bool operator==(const Screen& a, const Screen& b) {
    return a.minX_ == b.minX_ && a.minY_ == b.minY_ && a.width_ == b.width_ && a.height_ == b.height_ &&
           CGRectEqualToRect(a.frame_, b.frame_);
}

std::ostream& operator<<(std::ostream& os, const Screen& screen) { return os << "Screen" << screen.frame(); }

std::ostream& operator<<(std::ostream& os, const FocusedWindow& window) {
    os << "FocusedWindow #" << window.number() << " " << window.frame() << " fullScreen ";
    // An unknown full-screen state prints as "absent", not "false".
    if (window.isInFullScreenMode()) return os << (*window.isInFullScreenMode() ? "true" : "false");
    return os << "absent";
}
