#include "display/display_engine.h"

using namespace platform;

namespace {

// A screen owns its left and top edges, not its right and bottom ones, so a
// point on the seam of two screens side by side belongs to the right one.
bool contains(const Screen& screen, CGPoint point) { return NSMouseInRect(point, screen.frame(), false); }

std::optional<Screen> firstContaining(const std::vector<Screen>& screens, CGPoint point) {
    for (const Screen& screen : screens)
        if (contains(screen, point)) return screen;
    return std::nullopt;
}

}  // namespace

std::optional<Screen> DisplayEngineProtocol::screen(CGPoint containing) const {
    if (const auto& cached = screenContainingPointCache()) return cached;
    const std::vector<Screen> all = screens();
    std::optional<Screen> result;
    if (all.size() < 2) {
        result = primaryScreen();
    } else {
        result = firstContaining(all, containing);
    }
    screenContainingPointCache() = result;
    return screenContainingPointCache();
}

std::optional<Screen> DisplayEngineProtocol::screen(const std::optional<FocusedWindow>& of) const {
    if (const auto& cached = screenOfWindowCache()) return cached;
    const std::vector<Screen> all = screens();
    std::optional<Screen> result;
    if (all.size() < 2 || !of) {
        result = primaryScreen();
    } else {
        const FocusedWindow& window = *of;
        const double right = window.minX() + window.width();
        const double bottom = window.maxY() - window.height();
        const CGPoint topLeft{window.minX(), window.maxY()};
        const CGPoint topRight{right, window.maxY()};
        const CGPoint bottomLeft{window.minX(), bottom};
        const CGPoint bottomRight{right, bottom};

        if (screensHaveSeparateSpaces()) {
            // A window cannot show on two Spaces at once, so only its top
            // edge, or a frame that fills a screen exactly, places it.
            for (const Screen& screen : all) {
                if ((contains(screen, topLeft) && contains(screen, topRight)) ||
                    CGRectEqualToRect(screen.frame(), window.frame())) {
                    result = screen;
                    break;
                }
            }
            if (!result) {
                if (const std::optional<Screen> leftScreen = firstContaining(all, topLeft)) {
                    // The top edge spans two screens: let the main screen decide.
                    result = firstContaining(all, topRight) ? mainScreen() : leftScreen;
                } else if (const std::optional<Screen> rightScreen = firstContaining(all, topRight)) {
                    result = rightScreen;
                } else {
                    result = mainScreen();
                }
            }
        } else {
            for (const CGPoint corner : {topLeft, topRight, bottomLeft, bottomRight}) {
                result = firstContaining(all, corner);
                if (result) break;
            }
            if (!result) result = mainScreen();
        }
    }
    screenOfWindowCache() = result;
    return screenOfWindowCache();
}

std::optional<CGPoint> appKitOrigin(const AccessibilityElement& of, const DisplayEngineProtocol& displayEngine,
                                    double minusX, double minusY) {
    const std::optional<Screen> primary = displayEngine.primaryScreen();
    if (!primary) return std::nullopt;
    const double h0 = CGRectGetHeight(primary->frame());
    const double x = of.position().x - minusX;
    const double y = (h0 - minusY) - (of.position().y + of.size().height);
    return CGPoint{x, y};
}
