#include "platform/appkit/view.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace platform {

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

void NSView::detachFromSuperview() {
    if (!superview_) return;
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
    subviews_.push_back(std::move(keep));
}

void NSView::setSubviews(const std::vector<std::shared_ptr<NSView>>& views) {
    std::vector<std::shared_ptr<NSView>> old = std::move(subviews_);
    subviews_.clear();
    for (auto& v : old) v->superview_ = nullptr;
    for (const auto& v : views) addSubview(v);
}

void NSView::removeFromSuperview() {
    if (!superview_) return;
    // The superview may hold the last reference to us.
    std::shared_ptr<NSView> keep;
    for (auto& v : superview_->subviews_)
        if (v.get() == this) keep = v;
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

void NSView::drawSelf() {
    // A fresh image each pass: what the view draws replaces what it drew.
    backing_ = NSGraphicsContext::imageContext(frame_.size, isFlipped());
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
    if (needsDisplay_) drawSelf();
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

void compositeAt(cairo_t* cr, const NSView& view, double superviewHeight) {
    if (view.isHidden()) return;
    const CGRect f = view.frame();
    if (!isFiniteRect(f)) return;
    const double x = f.origin.x;
    const double yTop = superviewHeight - (f.origin.y + f.size.height);
    cairo_save(cr);
    cairo_translate(cr, x, yTop);
    if (const CALayer* layer = view.layer(); layer && layer->masksToBounds && layer->cornerRadius > 0) {
        const double w = f.size.width, h = f.size.height;
        const double r = std::min({layer->cornerRadius, w / 2, h / 2});
        cairo_new_sub_path(cr);
        cairo_arc(cr, w - r, r, r, -M_PI / 2, 0);
        cairo_arc(cr, w - r, h - r, r, 0, M_PI / 2);
        cairo_arc(cr, r, h - r, r, M_PI / 2, M_PI);
        cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
        cairo_clip(cr);
    }
    cairo_push_group(cr);
    if (const CALayer* layer = view.layer(); layer && layer->backgroundColor) {
        const CGColor& c = *layer->backgroundColor;
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
        cairo_rectangle(cr, 0, 0, f.size.width, f.size.height);
        cairo_fill(cr);
    }
    if (const auto& backing = view.backing(); backing && backing->surface()) {
        cairo_set_source_surface(cr, backing->surface(), 0, 0);
        cairo_paint(cr);
    }
    for (const auto& sub : view.subviews()) compositeAt(cr, *sub, f.size.height);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, view.alphaValue());
    cairo_restore(cr);
}

}  // namespace

void compositeViewTree(cairo_t* cr, const NSView& root, double superviewHeight) {
    compositeAt(cr, root, superviewHeight);
}

}  // namespace platform
