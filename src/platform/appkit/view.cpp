#include "platform/appkit/view.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/appkit/window.h"
#include "platform/sim/desktop.h"
#include "platform/sim/journal.h"

namespace platform {

namespace {

// Journals a view coming into one of our windows or leaving it, with its
// frame in the window's content and on the screen (bottom-left both).
void journalView(const NSView& view, sim::ViewChange change) {
    NSWindow* window = view.window();
    if (!window) return;
    CGRect r = view.frame();
    for (const NSView* parent = view.superview(); parent; parent = parent->superview()) {
        if (parent->isFlipped()) r.origin.y = parent->frame().size.height - (r.origin.y + r.size.height);
        if (parent->superview()) {
            r.origin.x += parent->frame().origin.x;
            r.origin.y += parent->frame().origin.y;
        }
    }
    sim::ViewEntry e;
    e.change = change;
    e.window = window->windowNumber();
    e.frame = r;
    const CGRect content = window->contentRectForFrameRect(window->frame());
    e.screenFrame = CGRect(content.origin.x + r.origin.x, content.origin.y + r.origin.y, r.size.width, r.size.height);
    e.screenBounds = e.screenFrame;
    e.screenBounds.origin.y = sim::Desktop::current().primaryHeight() - (e.screenFrame.origin.y + r.size.height);
    e.description = view.description();
    sim::Journal::current().record(std::move(e));
}

}  // namespace

NSView::NSView(const CGRect& frame) : frame_(frame) {}

NSView::~NSView() {
    for (auto& sub : subviews_) sub->superview_ = nullptr;
}

void NSView::setFrame(const CGRect& frame) {
    if (frame == frame_) return;
    const bool resized = !(frame.size == frame_.size);
    frame_ = frame;
    if (resized) needsDisplay_ = true;
}

void NSView::setFrameOrigin(const CGPoint& origin) { setFrame(CGRect(origin, frame_.size)); }

void NSView::setHearsPointerAndKeys() {
    if (hearsPointerAndKeys_) return;
    hearsPointerAndKeys_ = true;
    countListeners(1);
}

void NSView::countListeners(std::ptrdiff_t delta) {
    if (delta == 0) return;
    for (NSView* v = this; v; v = v->superview_)
        v->listenersInTree_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(v->listenersInTree_) + delta);
}

void NSView::detachFromSuperview() {
    if (!superview_) return;
    superview_->countListeners(-static_cast<std::ptrdiff_t>(listenersInTree_));
    auto& siblings = superview_->subviews_;
    NSView* self = this;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [self](const std::shared_ptr<NSView>& v) { return v.get() == self; }),
                   siblings.end());
    superview_ = nullptr;
}

void NSView::addSubview(const std::shared_ptr<NSView>& view) {
    if (!view || view.get() == this) return;
    // Keep the view alive while it moves from one superview to another.
    std::shared_ptr<NSView> keep = view;
    keep->detachFromSuperview();
    keep->superview_ = this;
    keep->needsDisplay_ = true;
    subviews_.push_back(keep);
    countListeners(static_cast<std::ptrdiff_t>(keep->listenersInTree_));
    journalView(*keep, sim::ViewChange::added);
}

void NSView::setSubviews(const std::vector<std::shared_ptr<NSView>>& views) {
    std::vector<std::shared_ptr<NSView>> old = std::move(subviews_);
    subviews_.clear();
    for (auto& v : old) {
        journalView(*v, sim::ViewChange::removed);
        countListeners(-static_cast<std::ptrdiff_t>(v->listenersInTree_));
        v->superview_ = nullptr;
    }
    for (const auto& v : views) addSubview(v);
}

void NSView::removeFromSuperview() {
    if (!superview_) return;
    // The superview may hold the last reference to us.
    std::shared_ptr<NSView> keep;
    for (auto& v : superview_->subviews_)
        if (v.get() == this) keep = v;
    journalView(*this, sim::ViewChange::removed);
    detachFromSuperview();
}

NSWindow* NSView::window() const {
    const NSView* v = this;
    while (v->superview_) v = v->superview_;
    return v->window_;
}

void NSView::setAlphaValue(double alpha) {
    alpha_ = std::isnan(alpha) ? 0 : std::clamp(alpha, 0.0, 1.0);
}

void NSView::setWantsLayer(bool wants) {
    if (wants && !layer_) layer_ = std::make_unique<CALayer>();
    if (!wants) layer_.reset();
}

void NSView::draw(const CGRect&) {}

const std::vector<DrawOp>& NSView::lastDrawing() const {
    static const std::vector<DrawOp> none;
    return backing_ ? backing_->cgContext().operations() : none;
}

CGRect NSView::backingPart() const {
    const double w = frame_.size.width, h = frame_.size.height;
    const CGRect whole(0, 0, w, h);
    if (!(w * h <= kMaxImagePixels && w <= kMaxImageSide && h <= kMaxImageSide)) {
        // Too large for an image: the part within the window, where it can
        // show. The view's top-left corner in the window, y down:
        double x = 0, y = 0;
        CGSize window;
        for (const NSView* v = this; v; v = v->superview_) {
            if (!v->superview_ && !v->window_) return whole;
            if (!v->superview_) window = v->window_->frame().size;
            const double above = v->superview_ ? v->superview_->frame_.size.height : window.height;
            x += v->frame_.origin.x;
            y += above - (v->frame_.origin.y + v->frame_.size.height);
        }
        const double left = std::max(x, 0.0), right = std::min(x + w, window.width);
        const double top = std::max(y, 0.0), bottom = std::min(y + h, window.height);
        if (!(left < right && top < bottom)) return CGRect();
        return CGRect(left - x, top - y, right - left, bottom - top);
    }
    return whole;
}

void NSView::drawSelf() {
    // A fresh recording each pass: what the view draws replaces what it
    // drew. Kept as drawing, not pixels, so that a view costs what it draws
    // and a picture pays only for the pixels that show.
    backing_ = NSGraphicsContext::recordingContext(frame_.size, isFlipped(), backingPart());
    backing_->setDrawingView(this);
    needsDisplay_ = false;
    ++drawCount_;
    NSGraphicsContext::Scope scope(backing_);
    draw(bounds());
}

void NSView::displayIfNeeded() {
    // The drawing may change the tree (a view removing itself), so walk a
    // copy.
    auto self = weak_from_this().lock();  // null for a view not held by a shared_ptr
    // A view too large for an image is drawn again when the part of it that
    // can show has changed.
    if (needsDisplay_ || (backing_ && !(backing_->part() == backingPart()))) drawSelf();
    const auto subviews = subviews_;
    for (const auto& sub : subviews) sub->displayIfNeeded();
}

void NSView::display() {
    needsDisplay_ = true;
    for (const auto& sub : subviews_) sub->needsDisplay_ = true;
    auto self = weak_from_this().lock();  // null for a view not held by a shared_ptr
    drawSelf();
    const auto subviews = subviews_;
    for (const auto& sub : subviews) sub->display();
}

namespace {

// What of a rectangle (in the current user space) can show: its part
// within the clip, reaching a little past it so that no cut edge shows.
// Anything further out would not survive Cairo's fixed-point coordinates.
std::optional<CGRect> showable(cairo_t* cr, const CGRect& r, double reach) {
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    const CGRect s = CGRectStandardize(r);
    const double left = std::max(s.origin.x, x1 - reach), right = std::min(s.origin.x + s.size.width, x2 + reach);
    const double top = std::max(s.origin.y, y1 - reach), bottom = std::min(s.origin.y + s.size.height, y2 + reach);
    if (!(left < right && top < bottom)) return std::nullopt;
    return CGRect(left, top, right - left, bottom - top);
}

// Narrows the clip to `r` (in user space) grown to whole device pixels, so
// that the clip's own edges cut no pixel.
void clipToWholePixels(cairo_t* cr, const CGRect& r) {
    double x1 = r.origin.x, y1 = r.origin.y, x2 = r.origin.x + r.size.width, y2 = r.origin.y + r.size.height;
    cairo_user_to_device(cr, &x1, &y1);
    cairo_user_to_device(cr, &x2, &y2);
    const double left = std::floor(std::min(x1, x2)), top = std::floor(std::min(y1, y2));
    const double right = std::ceil(std::max(x1, x2)), bottom = std::ceil(std::max(y1, y2));
    cairo_matrix_t user;
    cairo_get_matrix(cr, &user);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_clip(cr);
    cairo_set_matrix(cr, &user);
}

// Works in the superview's coordinates as far as it can: a view may reach
// so far that its own coordinates cannot tell the clip's pixels apart, while
// its edges and the part its backing holds are still placed to the pixel.
void compositeAt(cairo_t* cr, const NSView& view, double superviewHeight) {
    if (view.isHidden()) return;
    const CGRect f = view.frame();
    if (!isFiniteRect(f)) return;
    const double x = f.origin.x, w = f.size.width, h = f.size.height;
    const double yTop = superviewHeight - (f.origin.y + h);
    if (!std::isfinite(yTop)) return;
    const CALayer* layer = view.layer();
    const bool rounded = layer && layer->masksToBounds && layer->cornerRadius > 0;
    const double r = rounded ? std::min({layer->cornerRadius, w / 2, h / 2}) : 0;
    const auto shown = showable(cr, CGRect(x, yTop, w, h), 4 + (r > 0 ? r : 0));
    // A view alone paints nothing outside its frame, nor do the rounded
    // corners let anything out.
    const bool bounded = r > 0 || view.subviews().empty();
    if (bounded && !shown) return;
    cairo_save(cr);
    // Its group (made the size of the clip) needs to be no larger than what
    // shows of it; in whole pixels, this clip softens no edge.
    if (bounded) clipToWholePixels(cr, *shown);
    cairo_push_group(cr);
    if (r > 0) {
        // Rounded where a corner is within reach; a corner that was cut off
        // lies out of sight and stays square. Clipped within the group only:
        // the group is painted through the clip it was made under, so a
        // rounded clip there would soften its edges twice.
        const double left = shown->origin.x, top = shown->origin.y;
        const double right = left + shown->size.width, bottom = top + shown->size.height;
        const bool leftEdge = left == x, rightEdge = right == x + w;
        const bool topEdge = top == yTop, bottomEdge = bottom == yTop + h;
        auto corner = [&](bool whole, double cx, double cy, double px, double py, double from) {
            if (whole) {
                cairo_arc(cr, cx, cy, r, from, from + M_PI / 2);
            } else {
                cairo_line_to(cr, px, py);
            }
        };
        cairo_new_sub_path(cr);
        corner(rightEdge && topEdge, x + w - r, yTop + r, right, top, -M_PI / 2);
        corner(rightEdge && bottomEdge, x + w - r, yTop + h - r, right, bottom, 0);
        corner(leftEdge && bottomEdge, x + r, yTop + h - r, left, bottom, M_PI / 2);
        corner(leftEdge && topEdge, x + r, yTop + r, left, top, M_PI);
        cairo_close_path(cr);
        cairo_clip(cr);
    }
    if (layer && layer->backgroundColor && shown) {
        const CGColor& c = *layer->backgroundColor;
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
        cairo_rectangle(cr, shown->origin.x, shown->origin.y, shown->size.width, shown->size.height);
        cairo_fill(cr);
    }
    if (const auto& backing = view.backing(); backing && backing->surface()) {
        // The backing's place in the view is added to the view's place here,
        // before the context's own translation, so that a far view and the
        // part of it near us cancel out exactly.
        const CGRect held = backing->imageRect();
        const CGRect placed(x + held.origin.x, yTop + held.origin.y, held.size.width, held.size.height);
        if (showable(cr, placed, 4)) paintRecording(cr, *backing, placed.origin);
    }
    cairo_translate(cr, x, yTop);
    for (const auto& sub : view.subviews()) compositeAt(cr, *sub, h);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, view.alphaValue());
    cairo_restore(cr);
}

}  // namespace

void compositeViewTree(cairo_t* cr, const NSView& root, double superviewHeight) {
    compositeAt(cr, root, superviewHeight);
}

}  // namespace platform
