#include "platform/appkit/graphics.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/appkit/view.h"

namespace platform {
namespace {

double unit(double v) {
    if (std::isnan(v)) return 0;
    return std::clamp(v, 0.0, 1.0);
}

// Cairo keeps device coordinates in 24.8 fixed point, so a point more than
// about eight million pixels out comes back as garbage, and geometry from
// other applications can be anywhere. A path is therefore cut to a band just
// around what can be drawn before Cairo sees it. The band reaches past the
// clip by more than a stroke spreads, so the edges made by the cut never show.
struct Band {
    long double minX, minY, maxX, maxY;
};

constexpr double kFarthestDevicePixel = 4e6;

// Sutherland-Hodgman against one side of the band: keeps what lies inside,
// with the crossing points. An open path stays open; where it leaves the
// band and comes back it runs along the side, out of sight.
template <class Inside, class Cross>
std::vector<CGPoint> clipSide(const std::vector<CGPoint>& in, bool closed, Inside inside, Cross cross) {
    std::vector<CGPoint> out;
    if (in.empty()) return out;
    out.reserve(in.size() + 2);
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n; ++i) {
        const CGPoint& p = in[i];
        if (i == 0 && !closed) {
            if (inside(p)) out.push_back(p);
            continue;
        }
        const CGPoint& prev = in[(i + n - 1) % n];
        if (inside(p)) {
            if (!inside(prev)) out.push_back(cross(prev, p));
            out.push_back(p);
        } else if (inside(prev)) {
            out.push_back(cross(prev, p));
        }
    }
    return out;
}

std::vector<CGPoint> clipToBand(std::vector<CGPoint> points, bool closed, const Band& b) {
    // Long double: the difference of two far points may not fit a double.
    using Long = long double;
    auto atX = [](Long x) {
        return [x](const CGPoint& a, const CGPoint& c) {
            const Long t = (x - a.x) / (Long(c.x) - a.x);
            return CGPoint{double(x), double(a.y + t * (Long(c.y) - a.y))};
        };
    };
    auto atY = [](Long y) {
        return [y](const CGPoint& a, const CGPoint& c) {
            const Long t = (y - a.y) / (Long(c.y) - a.y);
            return CGPoint{double(a.x + t * (Long(c.x) - a.x)), double(y)};
        };
    };
    points = clipSide(points, closed, [&](const CGPoint& p) { return p.x >= b.minX; }, atX(b.minX));
    points = clipSide(points, closed, [&](const CGPoint& p) { return p.x <= b.maxX; }, atX(b.maxX));
    points = clipSide(points, closed, [&](const CGPoint& p) { return p.y >= b.minY; }, atY(b.minY));
    points = clipSide(points, closed, [&](const CGPoint& p) { return p.y <= b.maxY; }, atY(b.maxY));
    return points;
}

// The band around the context's clip, in device space. Read with the user
// space set aside: a far translation would leave no precision in it.
Band deviceBand(cairo_t* cr, double lineWidth) {
    double width = std::isfinite(lineWidth) ? std::fabs(lineWidth) : 0, across = width;
    cairo_user_to_device_distance(cr, &width, &across);
    cairo_matrix_t user;
    cairo_get_matrix(cr, &user);
    cairo_identity_matrix(cr);
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    cairo_set_matrix(cr, &user);
    // A mitred join reaches five line widths out at most.
    const double spread = std::max(std::fabs(width), std::fabs(across));
    const double margin = std::isfinite(spread) ? std::min(64 + 6 * spread, 1e6) : 1e6;
    auto bound = [](double v) { return std::clamp(v, -kFarthestDevicePixel, kFarthestDevicePixel); };
    return Band{bound(x1 - margin), bound(y1 - margin), bound(x2 + margin), bound(y2 + margin)};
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
    const Band band = deviceBand(cr_, lineWidth_);
    // The path goes to Cairo in device space, cut to the band; the user
    // space comes back before the stroke, which draws the pen in it.
    cairo_matrix_t user;
    cairo_get_matrix(cr_, &user);
    cairo_identity_matrix(cr_);
    std::vector<CGPoint> device;
    for (const auto& sp : path_) {
        device.clear();
        bool finite = true;
        for (const CGPoint& p : sp.points) {
            double x = p.x, y = p.y;
            cairo_matrix_transform_point(&user, &x, &y);
            finite = finite && std::isfinite(x) && std::isfinite(y);
            device.push_back(CGPoint{x, y});
        }
        // A subpath through a point that is not a number has no shape.
        if (!finite) continue;
        device = clipToBand(std::move(device), sp.closed, band);
        if (device.empty()) continue;
        cairo_move_to(cr_, device.front().x, device.front().y);
        for (std::size_t i = 1; i < device.size(); ++i) cairo_line_to(cr_, device[i].x, device[i].y);
        if (sp.closed) cairo_close_path(cr_);
    }
    cairo_set_matrix(cr_, &user);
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

namespace {

double wholePixels(double v) { return std::isfinite(v) && v > 0 ? std::ceil(v) : 0.0; }

}  // namespace

std::shared_ptr<NSGraphicsContext> NSGraphicsContext::imageContext(CGSize size, bool flipped) {
    return imageContext(size, flipped, CGRect(0, 0, wholePixels(size.width), wholePixels(size.height)));
}

std::shared_ptr<NSGraphicsContext> NSGraphicsContext::imageContext(CGSize size, bool flipped, const CGRect& part) {
    return partContext(size, flipped, part, false);
}

std::shared_ptr<NSGraphicsContext> NSGraphicsContext::recordingContext(CGSize size, bool flipped, const CGRect& part) {
    return partContext(size, flipped, part, true);
}

std::shared_ptr<NSGraphicsContext> NSGraphicsContext::partContext(CGSize size, bool flipped, const CGRect& part,
                                                                  bool record) {
    CGRect p = CGRectStandardize(part);
    if (!isFiniteRect(p)) p = CGRect();
    // Whole pixels from the part's top-left corner; the fraction is measured
    // before it is added, as the corner may be too far out to add to.
    const double x0 = std::floor(p.origin.x), y0 = std::floor(p.origin.y);
    const int w = static_cast<int>(std::min(wholePixels(p.size.width + (p.origin.x - x0)), double(kMaxImageSide)));
    int h = static_cast<int>(std::min(wholePixels(p.size.height + (p.origin.y - y0)), double(kMaxImageSide)));
    if (w > 0) h = static_cast<int>(std::min<long>(h, kMaxImagePixels / w));
    cairo_surface_t* surface = nullptr;
    if (record) {
        // Bounded like the image would be: what falls outside it is lost
        // the same way.
        const cairo_rectangle_t extents{0, 0, double(w), double(h)};
        surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    } else {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    }
    cairo_t* cr = cairo_create(surface);
    if (flipped) {
        cairo_translate(cr, -x0, -y0);
    } else {
        // The window system's y grows upwards; the image's rows go down from
        // the part's top edge.
        cairo_translate(cr, -x0, wholePixels(size.height) - y0);
        cairo_scale(cr, 1, -1);
    }
    auto context = std::shared_ptr<NSGraphicsContext>(
        new NSGraphicsContext(cr, true, surface, CGSize{double(w), double(h)}, flipped));
    context->part_ = part;
    context->imageOrigin_ = CGPoint{x0, y0};
    context->recording_ = record;
    return context;
}

void paintRecording(cairo_t* cr, const NSGraphicsContext& recording, CGPoint origin) {
    cairo_surface_t* source = recording.surface();
    if (!source || !recording.isRecording()) return;
    const double w = recording.size().width, h = recording.size().height;
    // The image's pixels the clip can reach. A placement between pixels
    // blends each pixel with its neighbour, so two more on every side.
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    const double left = std::max(0.0, std::floor(x1 - origin.x) - 2);
    const double right = std::min(w, std::ceil(x2 - origin.x) + 2);
    const double top = std::max(0.0, std::floor(y1 - origin.y) - 2);
    const double bottom = std::min(h, std::ceil(y2 - origin.y) + 2);
    if (!(left < right && top < bottom)) return;
    // Those pixels, made as the whole image would have made them (whole
    // pixels apart, so no pixel is cut differently), then painted where
    // they belong.
    cairo_surface_t* part =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(right - left), static_cast<int>(bottom - top));
    cairo_t* pc = cairo_create(part);
    cairo_set_source_surface(pc, source, -left, -top);
    cairo_paint(pc);
    cairo_destroy(pc);
    cairo_set_source_surface(cr, part, origin.x + left, origin.y + top);
    cairo_paint(cr);
    cairo_surface_destroy(part);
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
