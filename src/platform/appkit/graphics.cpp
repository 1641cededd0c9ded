#include "platform/appkit/graphics.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/appkit/view.h"

namespace platform {
namespace {

double unit(double v) {
    if (std::isnan(v)) return 0;
    return std::clamp(v, 0.0, 1.0);
}

std::shared_ptr<NSGraphicsContext>& currentContext() {
    static auto* const context = new std::shared_ptr<NSGraphicsContext>;  // never destroyed, see WindowServer::shared()
    return *context;
}

}  // namespace

// --- NSColor ------------------------------------------------------------------

NSColor NSColor::colorWithRed(double red, double green, double blue, double alpha) {
    return NSColor(CGColor{unit(red), unit(green), unit(blue), unit(alpha)});
}

NSColor NSColor::colorWithHue(double hue, double saturation, double brightness, double alpha) {
    double h = unit(hue) * 6;
    if (h >= 6) h = 0;
    const double s = unit(saturation), v = unit(brightness);
    const int sector = static_cast<int>(std::floor(h));
    const double f = h - sector;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r = 0, g = 0, b = 0;
    switch (sector) {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        default: r = v, g = p, b = q; break;
    }
    return NSColor(CGColor{r, g, b, unit(alpha)});
}

NSColor NSColor::colorWithWhite(double white, double alpha) {
    const double w = unit(white);
    return NSColor(CGColor{w, w, w, unit(alpha)});
}

NSColor NSColor::blackColor() { return NSColor(CGColor::black()); }
NSColor NSColor::whiteColor() { return NSColor(CGColor::white()); }
NSColor NSColor::clearColor() { return NSColor(CGColor::clear()); }
NSColor NSColor::findHighlightColor() { return NSColor(CGColor{1, 0.92, 0.16, 1}); }
NSColor NSColor::controlAccentColor() { return NSColor(CGColor{0, 0.48, 1, 1}); }
NSColor NSColor::selectedControlColor() { return NSColor(CGColor{0.70, 0.84, 1, 1}); }

double NSColor::hueComponent() const {
    const double r = color_.red, g = color_.green, b = color_.blue;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double d = mx - mn;
    if (d == 0) return 0;
    double h;
    if (mx == r) {
        h = (g - b) / d;
        if (h < 0) h += 6;
    } else if (mx == g) {
        h = (b - r) / d + 2;
    } else {
        h = (r - g) / d + 4;
    }
    return h / 6;
}

double NSColor::saturationComponent() const {
    const double mx = std::max({color_.red, color_.green, color_.blue});
    const double mn = std::min({color_.red, color_.green, color_.blue});
    return mx == 0 ? 0 : (mx - mn) / mx;
}

double NSColor::brightnessComponent() const { return std::max({color_.red, color_.green, color_.blue}); }

void NSColor::setFill() const {
    if (auto c = NSGraphicsContext::current()) c->cgContext().setFillColor(color_);
}

void NSColor::setStroke() const {
    if (auto c = NSGraphicsContext::current()) c->cgContext().setStrokeColor(color_);
}

void NSColor::set() const {
    setFill();
    setStroke();
}

// --- CGContext ----------------------------------------------------------------

CGContext::CGContext(cairo_t* cr, bool ownsCairo) : cr_(cr), ownsCairo_(ownsCairo) {}

CGContext::~CGContext() {
    if (ownsCairo_ && cr_) cairo_destroy(cr_);
}

void CGContext::setLineWidth(double width) { lineWidth_ = width; }
void CGContext::setStrokeColor(const CGColor& color) { strokeColor_ = color; }
void CGContext::setFillColor(const CGColor& color) { fillColor_ = color; }

void CGContext::beginPath() { path_.clear(); }

void CGContext::moveToPoint(double x, double y) { path_.push_back(DrawnSubpath{{CGPoint{x, y}}, false}); }

void CGContext::addLineToPoint(double x, double y) {
    if (path_.empty() || path_.back().closed) {
        // A line after a closed subpath starts from where that one began.
        CGPoint start = path_.empty() ? CGPoint{x, y} : path_.back().points.front();
        path_.push_back(DrawnSubpath{{start}, false});
    }
    path_.back().points.push_back(CGPoint{x, y});
}

void CGContext::addRect(const CGRect& rect) {
    const CGRect r = CGRectStandardize(rect);
    const double x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    path_.push_back(DrawnSubpath{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true});
}

void CGContext::closePath() {
    if (!path_.empty()) path_.back().closed = true;
}

void CGContext::replayPath() {
    cairo_new_path(cr_);
    for (const auto& sp : path_) {
        if (sp.points.empty()) continue;
        cairo_move_to(cr_, sp.points.front().x, sp.points.front().y);
        for (std::size_t i = 1; i < sp.points.size(); ++i) cairo_line_to(cr_, sp.points[i].x, sp.points[i].y);
        if (sp.closed) cairo_close_path(cr_);
    }
}

void CGContext::record(DrawOp op) {
    op.view = view_;
    op.viewAlpha = view_ ? view_->alphaValue() : 1;
    ops_.push_back(std::move(op));
}

void CGContext::strokePath() {
    replayPath();
    cairo_set_line_width(cr_, lineWidth_);
    // Mitred joins, as the platform draws them by default.
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_source_rgba(cr_, strokeColor_.red, strokeColor_.green, strokeColor_.blue, strokeColor_.alpha);
    cairo_stroke(cr_);
    DrawOp op;
    op.kind = DrawOp::Kind::stroke;
    op.subpaths = std::move(path_);
    op.lineWidth = lineWidth_;
    op.color = strokeColor_;
    path_.clear();
    record(std::move(op));
}

void CGContext::fillPath() {
    replayPath();
    cairo_set_source_rgba(cr_, fillColor_.red, fillColor_.green, fillColor_.blue, fillColor_.alpha);
    cairo_fill(cr_);
    DrawOp op;
    op.kind = DrawOp::Kind::fill;
    if (path_.size() == 1 && path_[0].closed && path_[0].points.size() == 4) {
        const auto& p = path_[0].points;
        if (p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x) {
            op.rect = CGRect(p[0].x, p[0].y, p[2].x - p[0].x, p[2].y - p[0].y);
        }
    }
    op.subpaths = std::move(path_);
    op.color = fillColor_;
    path_.clear();
    record(std::move(op));
}

void CGContext::fillRect(const CGRect& rect) {
    // Filling a rectangle leaves the path being built alone.
    auto saved = std::move(path_);
    path_.clear();
    addRect(rect);
    fillPath();
    path_ = std::move(saved);
}

void CGContext::strokeRect(const CGRect& rect) {
    auto saved = std::move(path_);
    path_.clear();
    addRect(rect);
    strokePath();
    path_ = std::move(saved);
}

// --- NSGraphicsContext ----------------------------------------------------------

NSGraphicsContext::NSGraphicsContext(cairo_t* cr, bool ownsCairo, cairo_surface_t* surface, CGSize size,
                                     bool flipped)
    : cg_(cr, ownsCairo), surface_(surface), size_(size), flipped_(flipped) {}

NSGraphicsContext::~NSGraphicsContext() {
    if (surface_) cairo_surface_destroy(surface_);
}

std::shared_ptr<NSGraphicsContext> NSGraphicsContext::current() { return currentContext(); }

void NSGraphicsContext::setCurrent(std::shared_ptr<NSGraphicsContext> context) {
    currentContext() = std::move(context);
}

std::shared_ptr<NSGraphicsContext> NSGraphicsContext::imageContext(CGSize size, bool flipped) {
    auto dim = [](double v) {
        if (!std::isfinite(v) || v <= 0) return 0;
        return static_cast<int>(std::min(std::ceil(v), 32768.0));
    };
    const int w = dim(size.width), h = dim(size.height);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    if (!flipped) {
        // The window system's y grows upwards; the image's rows go down.
        cairo_translate(cr, 0, h);
        cairo_scale(cr, 1, -1);
    }
    return std::shared_ptr<NSGraphicsContext>(
        new NSGraphicsContext(cr, true, surface, CGSize{double(w), double(h)}, flipped));
}

std::shared_ptr<NSGraphicsContext> NSGraphicsContext::wrapping(cairo_t* cr) {
    return std::shared_ptr<NSGraphicsContext>(new NSGraphicsContext(cr, false, nullptr, CGSize{}, false));
}

NSGraphicsContext::Scope::Scope(std::shared_ptr<NSGraphicsContext> context) : previous_(current()) {
    setCurrent(std::move(context));
}

NSGraphicsContext::Scope::~Scope() { setCurrent(std::move(previous_)); }

// --- NSBezierPath -------------------------------------------------------------

NSBezierPath NSBezierPath::bezierPathWithRect(const CGRect& rect) { return NSBezierPath(rect); }

void NSBezierPath::fillRect(const CGRect& rect) { bezierPathWithRect(rect).fill(); }

void NSBezierPath::strokeRect(const CGRect& rect) { bezierPathWithRect(rect).stroke(); }

void NSBezierPath::fill() const {
    auto c = NSGraphicsContext::current();
    if (!c) return;
    c->cgContext().fillRect(rect_);
}

void NSBezierPath::stroke() const {
    auto c = NSGraphicsContext::current();
    if (!c) return;
    CGContext& cg = c->cgContext();
    // The path's own width applies to this stroke only.
    const double saved = cg.lineWidth();
    cg.setLineWidth(lineWidth_);
    cg.strokeRect(rect_);
    cg.setLineWidth(saved);
}

}  // namespace platform
