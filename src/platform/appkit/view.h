#pragma once
// Views: rectangles in a tree inside a window, each drawing itself through
// the current graphics context. Views are held by std::shared_ptr and are
// equal only to themselves. Not flipped: y grows upwards, so a frame's
// minimum y is its bottom edge.
//
// A display pass draws every view that needs display into a backing of its
// own, the way layer-backed views keep their contents: a recording of the
// drawing, bounded like an image of the view. The window's picture is put
// together from those (compositeViewTree), each made into pixels only where
// it shows.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/graphics.h"
#include "platform/geometry.h"

namespace platform {

class NSWindow;

// The layer of a layer-backed view. Only what views here need of it.
struct CALayer {
    double cornerRadius = 0;
    // Clips the view's drawing to its rounded bounds.
    bool masksToBounds = true;
    std::optional<CGColor> backgroundColor;
    void setCornerRadius(double radius) { cornerRadius = radius; }
};

class NSView : public std::enable_shared_from_this<NSView> {
public:
    explicit NSView(const CGRect& frame = CGRect());
    virtual ~NSView();
    NSView(const NSView&) = delete;
    NSView& operator=(const NSView&) = delete;

    // In the superview's coordinates. Setting it resizes the bounds and asks
    // for a redraw.
    CGRect frame() const { return frame_; }
    virtual void setFrame(const CGRect& frame);
    void setFrameOrigin(const CGPoint& origin);
    // The view's own coordinates: origin (0, 0) and the frame's size.
    CGRect bounds() const { return CGRect(CGPoint{}, frame_.size); }
    virtual bool isFlipped() const { return false; }

    // --- the tree ------------------------------------------------------------
    // Adds at the top of the subviews, taking the view out of any superview
    // it had first.
    void addSubview(const std::shared_ptr<NSView>& view);
    // Replaces every subview; those left out lose their superview.
    void setSubviews(const std::vector<std::shared_ptr<NSView>>& views);
    void removeFromSuperview();
    const std::vector<std::shared_ptr<NSView>>& subviews() const { return subviews_; }
    NSView* superview() const { return superview_; }
    // The window whose content this view is in, if any.
    NSWindow* window() const;
    // The window this view is in stopped taking the user's keys: it resigned
    // key status, or it left the screen (ordered out, closed, its
    // application hidden). Every view of the content tree hears it, the
    // content view first; a view that holds something open for the keys (a
    // shortcut being recorded) lets it go. Does nothing by default.
    virtual void windowDidLoseKeyboard() {}
    // What the desktop's journal says of the view when it comes into a
    // window or leaves one.
    virtual std::string description() const { return "view"; }

    // --- views that hear the pointer and the keys ------------------------------
    // Some views are told of the pointer's moves and of keys through the
    // window they are in (those of the declarative toolkit, for their help
    // tags and recorders); such a view says so when it is made. Every view
    // counts those in its subtree, itself included, so that whoever looks
    // for them passes by the subtrees and windows that hold none: a window
    // of ten thousand outlines costs a key nothing.
    bool hearsPointerAndKeys() const { return hearsPointerAndKeys_; }
    std::size_t listenersInTree() const { return listenersInTree_; }

    // --- look -----------------------------------------------------------------
    double alphaValue() const { return alpha_; }
    void setAlphaValue(double alpha);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    // Without a layer, `layer()` is null (and layer settings are skipped by
    // whoever draws).
    bool wantsLayer() const { return layer_ != nullptr; }
    void setWantsLayer(bool wants);
    CALayer* layer() const { return layer_.get(); }

    // --- drawing --------------------------------------------------------------
    // A new view needs display; adding it to a tree, resizing it or asking
    // for it marks it again.
    bool needsDisplay() const { return needsDisplay_; }
    void setNeedsDisplay(bool flag) { needsDisplay_ = flag; }
    // Draws the part `dirtyRect` (in bounds coordinates) through
    // NSGraphicsContext::current(). Draws nothing by default.
    virtual void draw(const CGRect& dirtyRect);

    // Draws this view and its subviews where they need display, then clears
    // their flags.
    void displayIfNeeded();
    // Draws this view and every subview.
    void display();

    // What the last display pass drew for this view, and how often it was
    // drawn.
    const std::vector<DrawOp>& lastDrawing() const;
    std::uint64_t drawCount() const { return drawCount_; }
    // The recording the view was last drawn into (null before the first
    // pass).
    const std::shared_ptr<NSGraphicsContext>& backing() const { return backing_; }

protected:
    // Marks this view as one that hears the pointer and the keys.
    void setHearsPointerAndKeys();

private:
    friend class NSWindow;
    void drawSelf();
    // Adds `delta` to the count of this view and of every view above it.
    void countListeners(std::ptrdiff_t delta);
    // The part of the view its backing is to hold, y down from its top edge.
    CGRect backingPart() const;
    void detachFromSuperview();

    CGRect frame_;
    std::vector<std::shared_ptr<NSView>> subviews_;
    NSView* superview_ = nullptr;
    NSWindow* window_ = nullptr;  // set on a window's content view only
    double alpha_ = 1;
    bool hidden_ = false;
    bool needsDisplay_ = true;
    std::unique_ptr<CALayer> layer_;
    std::shared_ptr<NSGraphicsContext> backing_;
    std::uint64_t drawCount_ = 0;
    bool hearsPointerAndKeys_ = false;
    std::size_t listenersInTree_ = 0;
};

// Paints the last drawings of `root` and its subviews into `cr`, whose user
// space has y growing downwards with the root's superview's top-left corner
// at (0, 0); `superviewHeight` is that superview's height. Each view is
// painted at its opacity (which also fades its subviews); hidden views are
// left out.
void compositeViewTree(cairo_t* cr, const NSView& root, double superviewHeight);

}  // namespace platform
