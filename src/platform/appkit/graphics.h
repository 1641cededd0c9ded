#pragma once
// Colours and drawing. A drawing context paints into a Cairo surface and, at
// the same time, keeps a list of what was drawn (each stroke with its path,
// width and colour, each fill with its rectangle and colour), so that tests
// can check exactly what a view drew and pictures can show it.
//
// Drawing coordinates are the window system's: y grows upwards unless a
// context is made flipped.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/geometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class NSView;

// Bounds on every image drawn into (view backings, pictures of the desktop):
// geometry from other applications can be any size, memory cannot.
inline constexpr int kMaxImageSide = 16384;
inline constexpr long kMaxImagePixels = 1L << 25;   // 128 MiB of pixels

// An RGBA colour with components from 0 to 1.
struct CGColor {
    double red = 0, green = 0, blue = 0, alpha = 1;

    static CGColor black() { return {0, 0, 0, 1}; }
    static CGColor white() { return {1, 1, 1, 1}; }
    static CGColor clear() { return {0, 0, 0, 0}; }

    friend bool operator==(const CGColor&, const CGColor&) = default;
};

class NSColor {
public:
    // Components are clamped to 0...1.
    static NSColor colorWithRed(double red, double green, double blue, double alpha);
    // Hue 1 is the same as hue 0 (red).
    static NSColor colorWithHue(double hue, double saturation, double brightness, double alpha);
    static NSColor colorWithWhite(double white, double alpha);

    static NSColor blackColor();
    static NSColor whiteColor();
    static NSColor clearColor();
    // System colours. Ours follow no appearance or user choice, so they are
    // fixed: find highlight a warm yellow (1, 0.92, 0.16), control accent
    // the default blue (0, 0.48, 1), selected control a pale blue
    // (0.70, 0.84, 1).
    static NSColor findHighlightColor();
    static NSColor controlAccentColor();
    static NSColor selectedControlColor();

    CGColor cgColor() const { return color_; }
    double redComponent() const { return color_.red; }
    double greenComponent() const { return color_.green; }
    double blueComponent() const { return color_.blue; }
    double alphaComponent() const { return color_.alpha; }
    double hueComponent() const;
    double saturationComponent() const;
    double brightnessComponent() const;

    // Make this the fill or stroke colour of the current context; nothing
    // happens when there is none.
    void setFill() const;
    void setStroke() const;
    void set() const;  // both

    friend bool operator==(const NSColor&, const NSColor&) = default;

private:
    explicit NSColor(CGColor c) : color_(c) {}
    CGColor color_;
};

// One subpath as it was built: its points in user space and whether it was
// closed.
struct DrawnSubpath {
    std::vector<CGPoint> points;
    bool closed = false;
    friend bool operator==(const DrawnSubpath&, const DrawnSubpath&) = default;
};

// One drawing operation of a context.
struct DrawOp {
    enum class Kind : std::uint8_t { stroke, fill };
    Kind kind = Kind::stroke;
    std::vector<DrawnSubpath> subpaths;
    std::optional<CGRect> rect;   // for a fill of a rectangle
    double lineWidth = 1;         // strokes only
    CGColor color;                // the stroke or fill colour
    const NSView* view = nullptr; // the view being drawn by a display pass
    double viewAlpha = 1;         // that view's opacity when the operation ran
};

// The Core Graphics side of a context: a path under construction, the
// graphics state and the Cairo target.
class CGContext {
public:
    CGContext(const CGContext&) = delete;
    CGContext& operator=(const CGContext&) = delete;
    ~CGContext();

    void setLineWidth(double width);
    double lineWidth() const { return lineWidth_; }
    void setStrokeColor(const CGColor& color);
    void setFillColor(const CGColor& color);
    CGColor strokeColor() const { return strokeColor_; }
    CGColor fillColor() const { return fillColor_; }

    void beginPath();
    void moveToPoint(double x, double y);
    // Starts a subpath at (x, y) first when there is no current point.
    void addLineToPoint(double x, double y);
    void addRect(const CGRect& rect);
    void closePath();
    bool isPathEmpty() const { return path_.empty(); }

    // Stroke or fill the current path, which is used up.
    void strokePath();
    void fillPath();
    void fillRect(const CGRect& rect);
    void strokeRect(const CGRect& rect);

    const std::vector<DrawOp>& operations() const { return ops_; }
    void clearOperations() { ops_.clear(); }

    // The Cairo target, for text and pictures. Its user space is this
    // context's.
    cairo_t* cairo() const { return cr_; }

private:
    friend class NSGraphicsContext;
    CGContext(cairo_t* cr, bool ownsCairo);
    void record(DrawOp op);
    void replayPath();

    cairo_t* cr_;
    bool ownsCairo_;
    double lineWidth_ = 1;
    CGColor strokeColor_ = CGColor::black();
    CGColor fillColor_ = CGColor::black();
    std::vector<DrawnSubpath> path_;
    std::vector<DrawOp> ops_;
    const NSView* view_ = nullptr;
};

class NSGraphicsContext {
public:
    // The context drawing goes to now; none outside a display pass unless
    // someone made one current.
    static std::shared_ptr<NSGraphicsContext> current();
    static void setCurrent(std::shared_ptr<NSGraphicsContext> context);

    // A context on a fresh transparent image of `size` (whole pixels,
    // rounded up), with y growing upwards unless `flipped`. The image is at
    // most kMaxImageSide pixels a side and kMaxImagePixels in all; a larger
    // size keeps its top-left part, as it shows on the screen (the top rows,
    // the largest y, when not flipped), and drawing outside it is lost.
    static std::shared_ptr<NSGraphicsContext> imageContext(CGSize size, bool flipped = false);
    // The same for the part `part` of such a drawing only, given with y
    // down from the drawing's top edge: the image holds that part (its
    // top-left part when it is too large) while the context's coordinates
    // stay those of the whole drawing.
    static std::shared_ptr<NSGraphicsContext> imageContext(CGSize size, bool flipped, const CGRect& part);
    // Like imageContext(size, flipped, part), with the same coordinates and
    // the same bounds, but keeping what is drawn instead of its pixels: it
    // costs what the drawing says, not what its size covers. paintRecording
    // turns it into pixels where they show.
    static std::shared_ptr<NSGraphicsContext> recordingContext(CGSize size, bool flipped, const CGRect& part);
    // A context drawing into someone else's Cairo target in its present
    // user space.
    static std::shared_ptr<NSGraphicsContext> wrapping(cairo_t* cr);

    CGContext& cgContext() { return cg_; }
    // The image of an image context, the recording of a recording context,
    // null for a wrapping one.
    cairo_surface_t* surface() const { return surface_; }
    bool isRecording() const { return recording_; }
    // The image's size in pixels (for a recording, the size an image of it
    // would have).
    CGSize size() const { return size_; }
    // The part of the drawing asked for and the part the image holds, both
    // with y down from the drawing's top edge.
    CGRect part() const { return part_; }
    CGRect imageRect() const { return CGRect(imageOrigin_, size_); }
    bool isFlipped() const { return flipped_; }

    // Operations drawn while a view is set are marked with it.
    void setDrawingView(const NSView* view) { cg_.view_ = view; }

    // Makes a context current for a scope and puts the previous one back.
    class Scope {
    public:
        explicit Scope(std::shared_ptr<NSGraphicsContext> context);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::shared_ptr<NSGraphicsContext> previous_;
    };

    NSGraphicsContext(const NSGraphicsContext&) = delete;
    NSGraphicsContext& operator=(const NSGraphicsContext&) = delete;
    ~NSGraphicsContext();

private:
    NSGraphicsContext(cairo_t* cr, bool ownsCairo, cairo_surface_t* surface, CGSize size, bool flipped);
    static std::shared_ptr<NSGraphicsContext> partContext(CGSize size, bool flipped, const CGRect& part, bool record);

    CGContext cg_;
    cairo_surface_t* surface_;
    CGSize size_;
    bool flipped_;
    bool recording_ = false;
    CGRect part_;
    CGPoint imageOrigin_;
};

// Paints a recording context's drawing into `cr` with the top-left corner
// of its image rect at `origin` (in `cr`'s user space), as an image made from
// it would be painted there, but making only the pixels within `cr`'s clip.
// Pixel for pixel the same where `cr` is not scaled, as pictures are made;
// scaled, a blended pixel may differ in its last bit.
void paintRecording(cairo_t* cr, const NSGraphicsContext& recording, CGPoint origin);

// A path of rectangles, filled or stroked with the current context's fill
// or stroke colour.
class NSBezierPath {
public:
    static NSBezierPath bezierPathWithRect(const CGRect& rect);
    static void fillRect(const CGRect& rect);
    static void strokeRect(const CGRect& rect);

    CGRect bounds() const { return rect_; }
    void setLineWidth(double width) { lineWidth_ = width; }
    double lineWidth() const { return lineWidth_; }
    // Nothing happens without a current context.
    void fill() const;
    void stroke() const;

private:
    explicit NSBezierPath(const CGRect& rect) : rect_(rect) {}
    CGRect rect_;
    double lineWidth_ = 1;
};

// Shorthands for the context calls under their Core Graphics names.
inline void CGContextSetLineWidth(CGContext& c, double width) { c.setLineWidth(width); }
inline void CGContextSetStrokeColorWithColor(CGContext& c, const CGColor& color) { c.setStrokeColor(color); }
inline void CGContextSetFillColorWithColor(CGContext& c, const CGColor& color) { c.setFillColor(color); }
inline void CGContextMoveToPoint(CGContext& c, double x, double y) { c.moveToPoint(x, y); }
inline void CGContextAddLineToPoint(CGContext& c, double x, double y) { c.addLineToPoint(x, y); }
inline void CGContextAddRect(CGContext& c, const CGRect& rect) { c.addRect(rect); }
inline void CGContextStrokePath(CGContext& c) { c.strokePath(); }
inline void CGContextFillRect(CGContext& c, const CGRect& rect) { c.fillRect(rect); }

}  // namespace platform
