/*
 * Tests that the view layer draws only where a display pass needs it, and that each draw leaves a
 * record of fill and stroke operations that the tests read back through lastDrawing. Three NSView
 * subclasses drive it: EdgeView strokes an open or closed outline with a chosen width and opacity,
 * RingView fills its dirty rectangle and strokes an inset rectangle, and CountingView only counts
 * its draws. Other tests cover moving views between superviews and painting into cairo image
 * surfaces. They also compare a replayed recording with an image of the same drawing pixel for
 * pixel, bound the memory a display of large views holds, and check colour conversion.
 */
#include <cairo.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/appkit/graphics.h"
#include "platform/appkit/view.h"
#include "platform/appkit/window.h"
#include "platform/desktop_builder.h"
#include "platform/ui/text_layout.h"

namespace platform {
namespace {

// Draws an outline along its bounds the way the area outlines do: from the
// bottom-right corner round to the top-right, and back down when `closed`.
class EdgeView : public NSView {
public:
    // allFourSides adds a fourth side back to the start point, width is the stroke width, and
    // alpha becomes the view's alpha on every draw.
    EdgeView(const CGRect& frame, bool allFourSides, double width, double alpha)
        : NSView(frame), allFourSides_(allFourSides), width_(width), alpha_(alpha) {}
    void draw(const CGRect&) override {
        auto context = NSGraphicsContext::current();
        // The alpha is set before the context check, so it takes effect even when no context is
        // current; the test without a context relies on this.
        setAlphaValue(alpha_);
        if (!context) return;
        CGContext& cg = context->cgContext();
        const CGRect b = bounds();
        cg.setLineWidth(width_);
        cg.setStrokeColor(NSColor::colorWithRed(0.96, 0.76, 0.84, 1).cgColor());
        // The outline starts at the bottom-right (max X, min Y) of the unflipped bounds, runs left
        // along the bottom, up the left side and right along the top: for 200 by 50 bounds the
        // points are (200,0), (0,0), (0,50), (200,50).
        cg.moveToPoint(CGRectGetMaxX(b), CGRectGetMinY(b));
        cg.addLineToPoint(CGRectGetMinX(b), CGRectGetMinY(b));
        cg.addLineToPoint(CGRectGetMinX(b), CGRectGetMaxY(b));
        cg.addLineToPoint(CGRectGetMaxX(b), CGRectGetMaxY(b));
        // The fourth side is a fifth point back at the start, not a closePath, so the record shows
        // five points and the subpath stays not closed.
        if (allFourSides_) cg.addLineToPoint(CGRectGetMaxX(b), CGRectGetMinY(b));
        cg.strokePath();
    }

private:
    bool allFourSides_;
    double width_, alpha_;
};

// Fills what it is asked to redraw white and strokes a ring inside it.
class RingView : public NSView {
public:
    using NSView::NSView;
    // The fill goes through NSColor and NSBezierPath and keeps the dirty rectangle; the stroke
    // goes through the CGContext and is inset by 2.5 on each side, so bounds of 100 by 40 give
    // corners (2.5,2.5) and (97.5,37.5).
    void draw(const CGRect& dirty) override {
        NSColor::whiteColor().setFill();
        NSBezierPath::bezierPathWithRect(dirty).fill();
        auto context = NSGraphicsContext::current();
        if (!context) return;
        CGContext& cg = context->cgContext();
        cg.setLineWidth(2.5);
        cg.setStrokeColor(CGColor::black());
        cg.addRect(CGRectInset(bounds(), 2.5, 2.5));
        cg.strokePath();
    }
};

// Counts draw calls so the display tests can tell which views each pass redrew.
class CountingView : public NSView {
public:
    using NSView::NSView;
    void draw(const CGRect&) override { ++draws; }
    int draws = 0;
};

class ViewDrawingTest : public ::testing::Test {
protected:
    // Each test starts from a fresh desktop so windows and state from earlier tests do not carry
    // over.
    void SetUp() override { testing::freshDesktop(); }
};

TEST_F(ViewDrawingTest, SubviewsBelongToOneSuperviewAtATime) {
    auto first = std::make_shared<NSView>(CGRect(0, 0, 100, 100));
    auto second = std::make_shared<NSView>(CGRect(0, 0, 100, 100));
    auto child = std::make_shared<NSView>(CGRect(10, 10, 20, 20));
    first->addSubview(child);
    // Adding the child to second also takes it out of first's subviews.
    second->addSubview(child);
    EXPECT_TRUE(first->subviews().empty());
    ASSERT_EQ(second->subviews().size(), 1u);
    EXPECT_EQ(second->subviews()[0], child);
    EXPECT_EQ(child->superview(), second.get());

    auto other = std::make_shared<NSView>(CGRect(0, 0, 20, 20));
    // setSubviews replaces the whole list, so the child it drops has its superview cleared.
    second->setSubviews({other});
    EXPECT_EQ(child->superview(), nullptr);
    EXPECT_EQ(other->superview(), second.get());
    other->removeFromSuperview();
    EXPECT_TRUE(second->subviews().empty());

    NSWindow window(CGRect(0, 0, 200, 200), NSWindowStyleMaskBorderless, NSBackingStoreBuffered, false);
    window.contentView()->addSubview(first);
    first->addSubview(child);
    // A view reaches its window through its superview chain: child is under first, which is under
    // the content view.
    EXPECT_EQ(child->window(), &window);
    EXPECT_EQ(second->window(), nullptr);
}

TEST_F(ViewDrawingTest, ADisplayPassDrawsTheViewsThatNeedDisplay) {
    NSWindow window(CGRect(0, 0, 300, 200), NSWindowStyleMaskBorderless, NSBackingStoreBuffered, false);
    auto one = std::make_shared<CountingView>(CGRect(0, 0, 50, 50));
    auto two = std::make_shared<CountingView>(CGRect(60, 0, 50, 50));
    window.contentView()->addSubview(one);
    window.contentView()->addSubview(two);
    // A freshly added view starts out needing display.
    EXPECT_TRUE(one->needsDisplay());

    window.orderFront();  // ordering in draws what needs it
    EXPECT_EQ(one->draws, 1);
    EXPECT_EQ(two->draws, 1);
    EXPECT_FALSE(one->needsDisplay());

    // Nothing is marked, so this pass draws no view.
    window.displayIfNeeded();
    EXPECT_EQ(one->draws, 1);

    two->setNeedsDisplay(true);
    window.displayIfNeeded();
    EXPECT_EQ(one->draws, 1);
    EXPECT_EQ(two->draws, 2);

    // display redraws every view, marked or not.
    window.display();
    EXPECT_EQ(one->draws, 2);
    EXPECT_EQ(two->draws, 3);

    // Resizing with display redraws the content view.
    const auto before = window.contentView()->drawCount();
    // The second argument asks for display, so the content view draws once more, and its frame
    // follows the window's new size.
    window.setFrame(CGRect(0, 0, 400, 300), true);
    EXPECT_EQ(window.contentView()->drawCount(), before + 1);
    EXPECT_EQ(window.contentView()->frame(), CGRect(0, 0, 400, 300));
}

TEST_F(ViewDrawingTest, TheRecordTellsThreeSidesFromFourWithWidthColourAndOpacity) {
    NSWindow window(CGRect(0, 0, 400, 300), NSWindowStyleMaskBorderless, NSBackingStoreBuffered, false);
    auto open = std::make_shared<EdgeView>(CGRect(10, 10, 200, 50), false, 10, 1.0);
    auto closed = std::make_shared<EdgeView>(CGRect(10, 100, 200, 50), true, 8, 0.5);
    window.contentView()->setSubviews({open, closed});
    window.display();

    ASSERT_EQ(open->lastDrawing().size(), 1u);
    const DrawOp& o = open->lastDrawing()[0];
    EXPECT_EQ(o.kind, DrawOp::Kind::stroke);
    ASSERT_EQ(o.subpaths.size(), 1u);
    // The points are in the view's own coordinates: the frame origin (10,10) does not appear in
    // them.
    EXPECT_EQ(o.subpaths[0].points, (std::vector<CGPoint>{{200, 0}, {0, 0}, {0, 50}, {200, 50}}));
    EXPECT_FALSE(o.subpaths[0].closed);
    EXPECT_EQ(o.lineWidth, 10);
    EXPECT_EQ(o.color, (CGColor{0.96, 0.76, 0.84, 1}));
    EXPECT_EQ(o.view, open.get());
    // viewAlpha records the alpha the view had when it drew, here set inside draw itself.
    EXPECT_EQ(o.viewAlpha, 1.0);

    ASSERT_EQ(closed->lastDrawing().size(), 1u);
    const DrawOp& c = closed->lastDrawing()[0];
    // Five points with the last back at the start, yet closed stays false, because no closePath
    // was made.
    EXPECT_EQ(c.subpaths[0].points.size(), 5u);
    EXPECT_EQ(c.subpaths[0].points.back(), (CGPoint{200, 0}));
    EXPECT_FALSE(c.subpaths[0].closed);
    EXPECT_EQ(c.lineWidth, 8);
    EXPECT_EQ(c.viewAlpha, 0.5);
}

TEST_F(ViewDrawingTest, RectanglesAreClosedSubpathsAndFillsKeepTheirRectangle) {
    auto ring = std::make_shared<RingView>(CGRect(0, 0, 100, 40));
    // The view is displayed on its own, outside any window, and still records its drawing.
    ring->display();
    const auto& ops = ring->lastDrawing();
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].kind, DrawOp::Kind::fill);
    // The dirty rectangle is the whole bounds here, so the fill keeps 0, 0, 100, 40.
    EXPECT_EQ(ops[0].rect, CGRect(0, 0, 100, 40));
    EXPECT_EQ(ops[0].color, CGColor::white());
    EXPECT_EQ(ops[1].kind, DrawOp::Kind::stroke);
    ASSERT_EQ(ops[1].subpaths.size(), 1u);
    // addRect gives one closed subpath of four corners, unlike EdgeView's explicit fifth point.
    EXPECT_TRUE(ops[1].subpaths[0].closed);
    EXPECT_EQ(ops[1].subpaths[0].points,
              (std::vector<CGPoint>{{2.5, 2.5}, {97.5, 2.5}, {97.5, 37.5}, {2.5, 37.5}}));
    EXPECT_EQ(ops[1].color, CGColor::black());
}

TEST_F(ViewDrawingTest, WithoutAContextDrawingDoesNothingButTheViewStillRuns) {
    ASSERT_EQ(NSGraphicsContext::current(), nullptr);
    EdgeView view(CGRect(0, 0, 50, 50), false, 10, 0.3);
    // draw returns at the context check, and the direct fill below also draws nothing, yet the
    // alpha set inside draw still holds.
    view.draw(view.bounds());
    NSColor::blackColor().setStroke();
    NSBezierPath::fillRect(CGRect(0, 0, 5, 5));
    EXPECT_EQ(view.alphaValue(), 0.3);
    EXPECT_TRUE(view.lastDrawing().empty());
}

TEST_F(ViewDrawingTest, DrawingLandsUpTheRightWayInTheImage) {
    // Not flipped: the bottom half in view coordinates is the lower rows of
    // the image.
    auto context = NSGraphicsContext::imageContext(CGSize{20, 20});
    {
        // The scope makes the context current only inside the braces; once it ends, no context is
        // current again.
        NSGraphicsContext::Scope scope(context);
        NSColor::colorWithRed(1, 0, 0, 1).setFill();
        NSBezierPath::fillRect(CGRect(0, 0, 20, 10));
    }
    EXPECT_EQ(NSGraphicsContext::current(), nullptr);
    cairo_surface_flush(context->surface());
    const unsigned char* data = cairo_image_surface_get_data(context->surface());
    const int stride = cairo_image_surface_get_stride(context->surface());
    auto pixel = [&](int x, int y) {
        std::uint32_t v;
        std::memcpy(&v, data + y * stride + x * 4, 4);
        return v;
    };
    // Row 15 lies in the image's lower half and holds opaque red as an ARGB word; row 4, in the
    // upper half, is still transparent zero.
    EXPECT_EQ(pixel(5, 15), 0xffff0000u);
    EXPECT_EQ(pixel(5, 4), 0u);
}

// Strokes at odd widths, a fill at a fractional place and a text: edges
// that fall between pixels, where a picture made another way would show.
void drawMixed(const std::shared_ptr<NSGraphicsContext>& context) {
    NSGraphicsContext::Scope scope(context);
    CGContext& cg = context->cgContext();
    cg.setLineWidth(7.5);
    cg.setStrokeColor(CGColor{0.96, 0.76, 0.84, 1});
    cg.moveToPoint(150, 3.3);
    cg.addLineToPoint(3.3, 3.3);
    cg.addLineToPoint(3.3, 96.7);
    cg.addLineToPoint(150, 96.7);
    cg.strokePath();
    cg.setFillColor(CGColor{0, 0.48, 1, 0.6});
    cg.fillRect(CGRect(20.25, 30.5, 90.3, 20.7));
    cairo_t* cr = cg.cairo();
    // The text goes straight to cairo with y turned around by hand, 100 - y for the 100 high
    // drawing; save and restore keep that transform from reaching later drawing.
    cairo_save(cr);
    cairo_translate(cr, 0, 100);
    cairo_scale(cr, 1, -1);
    ui::detail::drawText(cr, {ui::TextRun{"Scroll "}, ui::TextRun{"areas", true, false}}, ui::detail::TextFace{},
                         CGRect(12.4, 60.6, 120, 20), CGColor{0.1, 0.1, 0.1, 1});
    cairo_restore(cr);
}

// Flushes, then copies the pixels row by row into a packed w*h vector, dropping any stride
// padding, so two surfaces compare with ==.
std::vector<std::uint32_t> pixels(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y) std::memcpy(&out[static_cast<std::size_t>(y * w)], data + y * stride, 4u * w);
    return out;
}

TEST_F(ViewDrawingTest, ARecordingPaintsWhatAnImageOfTheSameDrawingWouldWhereverItShows) {
    // The drawing is 160 by 100; its image painted at places between pixels
    // (blended with neighbours) and whole ones, into a target clipped so that
    // it cuts through the drawing, against the recording painted there.
    struct Case {
        CGPoint origin;
        CGRect clip;
        double scale;  // of the target
    };
    const Case cases[] = {
        {{10, 10}, CGRect(0, 0, 200, 140), 1},            // all of it shows
        {{10.5, 7.25}, CGRect(0, 0, 200, 140), 1},
        {{-40.75, 12.5}, CGRect(0, 0, 200, 140), 1},      // its left part off the target
        {{10.5, 7.25}, CGRect(60.5, 33, 41.25, 40), 1},   // a clip inside it, between pixels
        {{30, 30}, CGRect(0, 0, 25, 25), 1},              // nothing of it shows
        {{10.5, 7.25}, CGRect(60.5, 33, 41.25, 40), 0.4}, // made smaller, pixels blended in fours
    };
    auto image = NSGraphicsContext::imageContext(CGSize{160, 100});
    auto recording = NSGraphicsContext::recordingContext(CGSize{160, 100}, false, CGRect(0, 0, 160, 100));
    ASSERT_TRUE(recording->isRecording());
    // The recording first: nothing made for the image is at hand then.
    drawMixed(recording);
    drawMixed(image);
    // The same drawing gives the same number of operations in both contexts.
    EXPECT_EQ(recording->cgContext().operations().size(), image->cgContext().operations().size());
    for (const Case& c : cases) {
        std::vector<std::uint32_t> made[2];
        for (int way = 0; way < 2; ++way) {
            // Both ways start from the same light grey 200 by 140 target, scaled and clipped
            // alike, so only the way the drawing is painted differs.
            cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 140);
            cairo_t* cr = cairo_create(target);
            cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
            cairo_paint(cr);
            cairo_scale(cr, c.scale, c.scale);
            cairo_rectangle(cr, c.clip.origin.x, c.clip.origin.y, c.clip.size.width, c.clip.size.height);
            cairo_clip(cr);
            if (way == 0) {
                // The image is painted with its top-left at origin, in the target's scaled units.
                cairo_set_source_surface(cr, image->surface(), c.origin.x, c.origin.y);
                cairo_paint(cr);
            } else {
                // The recording is replayed into the same clipped, scaled target at the same
                // origin.
                paintRecording(cr, *recording, c.origin);
            }
            cairo_destroy(cr);
            made[way] = pixels(target);
            cairo_surface_destroy(target);
        }
        // The pixels must match exactly, with no tolerance.
        EXPECT_TRUE(made[0] == made[1]) << c.origin.x << ", " << c.origin.y << " at " << c.scale;
    }
}

TEST_F(ViewDrawingTest, DisplayingLargeViewsHoldsWhatTheyDrawNotWhatTheyCover) {
    // Forty views of 2000 by 2000 with an outline each: as images they
    // would hold 640 MB.
    NSWindow window(CGRect(0, 0, 2000, 2000), NSWindowStyleMaskBorderless, NSBackingStoreBuffered, false);
    std::vector<std::shared_ptr<EdgeView>> views;
    for (int i = 0; i < 40; ++i) {
        views.push_back(std::make_shared<EdgeView>(CGRect(i, i, 2000, 2000), true, 8, 0.5));
        window.contentView()->addSubview(views.back());
    }
    // glibc's mallinfo2 counts bytes in use: uordblks for heap allocations plus hblkhd for mmapped
    // blocks, where large buffers would go.
    const auto inUse = [] {
        const struct mallinfo2 m = mallinfo2();
        return static_cast<double>(m.uordblks + m.hblkhd);
    };
    const double before = inUse();
    window.displayIfNeeded();
    // As images, forty views of 2000 by 2000 at 4 bytes a pixel would be 40 × 16,000,000 =
    // 640,000,000 bytes.
    const double held = inUse() - before;
    for (const auto& view : views) {
        ASSERT_EQ(view->drawCount(), 1u);
        ASSERT_EQ(view->lastDrawing().size(), 1u);
    }
    // Under 4 MB in all means each of the forty records holds about 100 KB or less.
    EXPECT_LT(held, 4e6);
}

TEST_F(ViewDrawingTest, ColoursFromHueSaturationAndBrightness) {
    struct Case {
        double hue;
        CGColor rgb;
    };
    // Hue 0.84 times 6 is 5.04, in the sector from magenta to red, where red is 1, green 0 and
    // blue falls by the 0.04 past 5 to 0.96.
    const Case cases[] = {
        {0.0, {1, 0, 0, 1}},
        {1.0, {1, 0, 0, 1}},  // the circle closes
        {1.0 / 3, {0, 1, 0, 1}},
        {0.5, {0, 1, 1, 1}},
        {0.84, {1, 0, 0.96, 1}},
    };
    for (const Case& k : cases) {
        const CGColor got = NSColor::colorWithHue(k.hue, 1, 1, 1).cgColor();
        EXPECT_NEAR(got.red, k.rgb.red, 1e-9) << k.hue;
        EXPECT_NEAR(got.green, k.rgb.green, 1e-9) << k.hue;
        EXPECT_NEAR(got.blue, k.rgb.blue, 1e-9) << k.hue;
    }
    // hueComponent gives back the hue the colour was made with.
    EXPECT_NEAR(NSColor::colorWithHue(0.84, 1, 1, 1).hueComponent(), 0.84, 1e-9);
    // Components outside 0 to 1 are clamped: 1.5 to 1, -1 to 0, and alpha 2 to 1.
    EXPECT_EQ(NSColor::colorWithRed(1.5, -1, 0.5, 2).cgColor(), (CGColor{1, 0, 0.5, 1}));
    EXPECT_EQ(NSColor::clearColor().alphaComponent(), 0);
}

}  // namespace
}  // namespace platform
