/*
 * Tracks the pointer across the hosting views and shows a help tag once the pointer has rested
 * over a control that has help text. pointerMovedOnScreen gathers every hosting view, finds the
 * frontmost window under the screen point and gives each view either its local point or none.
 * NSHostingView::pointerMoved picks the control under the point, records its tree path and the
 * start of the rest, and keeps one timer that re-arms itself until the rest is long enough.
 * showHelpTag then measures and places the box, and drawHelpTag paints it through shownHelpTag,
 * which first drops a tag whose window moved or went away.
 */
#include "platform/ui/tooltip.h"

#include <cairo.h>

#include <algorithm>
#include <vector>

#include "platform/appkit/window.h"
#include "platform/sim/desktop.h"
#include "platform/sim/events.h"
#include "platform/ui/accessibility_export.h"
#include "platform/ui/control_drawing.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/text_layout.h"

namespace platform::ui {
namespace {

// The box: small text, a little room around it, just below the pointer's
// arrow (or above the pointer where there is no room below).
constexpr double kFontSize = 11;
// Help text wraps at this width; the insets are added around the measured text.
constexpr double kMaxTextWidth = 300;
constexpr double kInsetH = 5, kInsetV = 3;
constexpr double kBelowPointer = 20, kAbovePointer = 4;
constexpr double kCornerRadius = 3;

// Measuring and drawing both take this face, so the drawn text breaks its lines where the measured
// box expects.
detail::TextFace face() { return detail::TextFace{kFontSize, false, false, TextAlignment::leading}; }

// Half-open: a point on the right or bottom edge lies outside, so two controls that touch never
// both hold it.
bool holds(const CGRect& r, CGPoint p) {
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y < r.origin.y + r.size.height;
}

// Where the window's frame sits on the desktop's screen (top-left
// convention), while it is on screen.
std::optional<CGPoint> windowTopLeft(const NSWindow& window) {
    // The window's number is looked up in the current desktop; a hidden, unlisted or off-screen
    // window has no position.
    if (!window.isVisible()) return std::nullopt;
    const sim::Desktop& d = sim::Desktop::current();
    const std::uint32_t number = window.windowNumber();
    for (const sim::Window& w : d.windows)
        if (w.number == number) return w.onScreen ? std::optional<CGPoint>(w.bounds.origin) : std::nullopt;
    return std::nullopt;
}

// Windows whose content tree reports no listeners are skipped; the others' hosting views are
// gathered in window order.
std::vector<NSHostingView*> allHostingViews() {
    std::vector<NSHostingView*> out;
    // A copy: a view may change the window list while it hears of the pointer.
    const std::vector<NSWindow*> windows = WindowServer::shared().windows();
    for (NSWindow* window : windows)
        if (window->contentView() && window->contentView()->listenersInTree() > 0)
            for (NSHostingView* view : hostingViewsInTree(*window->contentView())) out.push_back(view);
    return out;
}

}  // namespace

// The window's corner on screen plus the view's origin in the window plus the point: corner (100,
// 50), origin (10, 30), point (5, 5) gives (115, 85).
std::optional<CGPoint> screenPointOf(const NSHostingView& view, CGPoint point) {
    NSWindow* window = view.window();
    if (!window) return std::nullopt;
    const auto corner = windowTopLeft(*window);
    const auto origin = originInWindow(view, *window);
    if (!corner || !origin) return std::nullopt;
    return CGPoint{corner->x + origin->x + point.x, corner->y + origin->y + point.y};
}

// The inverse of screenPointOf: subtracts where the view's own origin lies on screen.
std::optional<CGPoint> viewPointOf(const NSHostingView& view, CGPoint screenPoint) {
    const auto zero = screenPointOf(view, CGPoint{});
    if (!zero) return std::nullopt;
    return CGPoint{screenPoint.x - zero->x, screenPoint.y - zero->y};
}

// Only views in the frontmost window under the point get a local point. With no window there,
// front stays null and every view hears that the pointer left.
void pointerMovedOnScreen(CGPoint point) {
    const std::vector<NSHostingView*> views = allHostingViews();
    if (views.empty()) return;
    const sim::Desktop& d = sim::Desktop::current();
    NSWindow* front = nullptr;
    if (const auto index = sim::windowAt(d, point)) front = WindowServer::shared().windowWithNumber(d.windows[*index].number);
    for (NSHostingView* view : views) {
        std::optional<CGPoint> local;
        if (front && view->window() == front) local = viewPointOf(*view, point);
        view->pointerMoved(local);
    }
}

void hideHelpTags() {
    for (NSHostingView* view : allHostingViews()) view->hideHelpTag();
}

// Leaving the view forgets the control as well, so coming back starts a fresh delay.
void NSHostingView::pointerMoved(std::optional<CGPoint> point) {
    if (!point || !window() || !window()->isVisible()) {
        hideHelpTag();
        helpPath_.reset();
        return;
    }
    pointer_ = *point;
    layoutIfNeeded();
    const detail::LaidOutControl* over = nullptr;
    // Scans from the last laid-out control back, so where controls overlap the last one wins;
    // controls without help text are passed over.
    if (layout_)
        for (auto it = layout_->controls.rbegin(); it != layout_->controls.rend() && !over; ++it)
            if (!it->info.help.empty() && holds(it->info.frame, *point)) over = &*it;
    // Same control with no timer means the tag already shows or a key hid it; either way nothing
    // restarts until the pointer leaves the control.
    if (over && helpPath_ == over->treePath) {
        // Still on its way to rest: the delay starts again. A tag that
        // shows stays.
        if (!helpTimer_) return;
    } else if (!over) {
        hideHelpTag();
        helpPath_.reset();
        return;
    } else {
        // Onto another control: its delay starts, on the timer under way.
        if (helpTag_) {
            helpTag_.reset();
            setNeedsDisplay(true);
        }
        helpPath_ = over->treePath;
    }
    // Every move resets the start, so the rest counts from the last move.
    helpRestStart_ = RunLoop::main().now();
    // One timer at a time, however often the pointer moves: it looks again
    // when it fires.
    if (!helpTimer_) armHelpTimer(kHelpTagDelay);
}

// The timer checks the rest when it fires. Armed for 1.0 at t=0 with the last move at t=0.6, it
// fires at t=1.0, finds 0.4 rested and re-arms for 0.6, showing the tag at t=1.6.
void NSHostingView::armHelpTimer(double delay) {
    helpTimer_ = RunLoop::main().scheduledTimer(delay, false, [this](Timer&) {
        helpTimer_.reset();
        const double rested = nanosecondsToSeconds(RunLoop::main().now() - helpRestStart_);
        if (rested < kHelpTagDelay) {
            armHelpTimer(kHelpTagDelay - rested);
            return;
        }
        showHelpTag();
    });
}

void NSHostingView::showHelpTag() {
    if (!helpPath_ || !window() || !window()->isVisible()) return;
    layoutIfNeeded();
    if (!layout_) return;
    // The control is found again by tree path, since the layout may have been rebuilt while the
    // timer ran.
    auto control = std::find_if(layout_->controls.begin(), layout_->controls.end(),
                                [&](const detail::LaidOutControl& c) { return c.treePath == *helpPath_; });
    if (control == layout_->controls.end() || control->info.help.empty()) return;
    const std::string text = control->info.help;
    const detail::TextMetrics m = detail::measureText({TextRun{text}}, face(), kMaxTextWidth, std::nullopt);
    const CGSize box{m.size.width + 2 * kInsetH, m.size.height + 2 * kInsetV};
    const CGSize room = bounds().size;
    // Placement: room 400×300, pointer (380, 290), box 120×20 gives (380, 310); x moves to 280, y
    // goes above the pointer to 290−4−20=266. The clamps keep a box larger than the view at its
    // left or top edge.
    CGPoint at{pointer_.x, pointer_.y + kBelowPointer};
    if (at.x + box.width > room.width) at.x = room.width - box.width;
    if (at.y + box.height > room.height) at.y = pointer_.y - kAbovePointer - box.height;
    at.x = std::max(0.0, at.x);
    at.y = std::max(0.0, at.y);
    helpTag_ = HelpTag{text, CGRect(at, box)};
    // Kept so shownHelpTag can tell that the window has moved since.
    helpTagWindowFrame_ = window()->frame();
    setNeedsDisplay(true);
}

std::optional<NSHostingView::HelpTag> NSHostingView::shownHelpTag() {
    // A window that went away or moved takes its tag with it.
    if (helpTag_ && (!window() || !window()->isVisible() || !(window()->frame() == helpTagWindowFrame_)))
        hideHelpTag();
    return helpTag_;
}

void NSHostingView::hideHelpTag() {
    if (helpTimer_) {
        helpTimer_->invalidate();
        helpTimer_.reset();
    }
    if (helpTag_) {
        helpTag_.reset();
        setNeedsDisplay(true);
    }
}

void NSHostingView::drawHelpTag(cairo_t* cr) {
    const auto tag = shownHelpTag();
    if (!tag) return;
    const CGRect f = tag->frame;
    // The half-point offset centres the 1-point border on pixels, and shrinking by 1 keeps the
    // stroke within the frame.
    const double x0 = f.origin.x + 0.5, y0 = f.origin.y + 0.5, x1 = x0 + f.size.width - 1,
                 y1 = y0 + f.size.height - 1, r = kCornerRadius;
    cairo_save(cr);
    cairo_new_path(cr);
    detail::addRoundedRect(cr, CGRect(x0, y0, x1 - x0, y1 - y0), r);
    cairo_set_source_rgba(cr, 0.97, 0.97, 0.97, 0.98);
    // The path is preserved so the same rounded rectangle is stroked as the border.
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.22);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_restore(cr);
    const CGRect text(f.origin.x + kInsetH, f.origin.y + kInsetV, f.size.width - 2 * kInsetH,
                      f.size.height - 2 * kInsetV);
    detail::drawText(cr, {TextRun{tag->text}}, face(), text, Color::primary().value);
}

}  // namespace platform::ui
