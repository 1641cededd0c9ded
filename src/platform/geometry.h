#pragma once
// Points, sizes and rectangles with 64-bit coordinates. Which convention a
// value is in (top-left or bottom-left) is up to whoever holds it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>

namespace platform {

struct CGPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const CGPoint& a, const CGPoint& b) { return a.x == b.x && a.y == b.y; }
};

struct CGSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const CGSize& a, const CGSize& b) {
        return a.width == b.width && a.height == b.height;
    }
};

struct CGRect {
    CGPoint origin;
    CGSize size;

    CGRect() = default;
    CGRect(CGPoint o, CGSize s) : origin(o), size(s) {}
    CGRect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

    // Same origin and same size, as stored (no standardisation).
    friend bool operator==(const CGRect& a, const CGRect& b) {
        return a.origin == b.origin && a.size == b.size;
    }
};

// The rectangle with non-negative width and height covering the same area.
inline CGRect CGRectStandardize(const CGRect& r) {
    CGRect s = r;
    if (s.size.width < 0) {
        s.origin.x += s.size.width;
        s.size.width = -s.size.width;
    }
    if (s.size.height < 0) {
        s.origin.y += s.size.height;
        s.size.height = -s.size.height;
    }
    return s;
}

inline double CGRectGetMinX(const CGRect& r) { return CGRectStandardize(r).origin.x; }
inline double CGRectGetMinY(const CGRect& r) { return CGRectStandardize(r).origin.y; }
inline double CGRectGetMaxX(const CGRect& r) {
    CGRect s = CGRectStandardize(r);
    return s.origin.x + s.size.width;
}
inline double CGRectGetMaxY(const CGRect& r) {
    CGRect s = CGRectStandardize(r);
    return s.origin.y + s.size.height;
}
inline double CGRectGetMidX(const CGRect& r) { return (CGRectGetMinX(r) + CGRectGetMaxX(r)) / 2; }
inline double CGRectGetMidY(const CGRect& r) { return (CGRectGetMinY(r) + CGRectGetMaxY(r)) / 2; }
inline double CGRectGetWidth(const CGRect& r) { return std::fabs(r.size.width); }
inline double CGRectGetHeight(const CGRect& r) { return std::fabs(r.size.height); }
inline bool CGRectEqualToRect(const CGRect& a, const CGRect& b) { return a == b; }

inline bool CGRectIsNull(const CGRect& r) {
    return std::isinf(r.origin.x) || std::isinf(r.origin.y);
}

inline bool CGRectIsEmpty(const CGRect& r) {
    return CGRectIsNull(r) || r.size.width == 0 || r.size.height == 0 ||
           std::isnan(r.size.width) || std::isnan(r.size.height);
}

// True when the two rectangles share some area. Rectangles that only touch
// at an edge or a corner share none, and an empty rectangle meets nothing.
inline bool CGRectIntersectsRect(const CGRect& a, const CGRect& b) {
    if (CGRectIsEmpty(a) || CGRectIsEmpty(b)) return false;
    const double left = std::max(CGRectGetMinX(a), CGRectGetMinX(b));
    const double right = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b));
    const double bottom = std::max(CGRectGetMinY(a), CGRectGetMinY(b));
    const double top = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    return left < right && bottom < top;
}

// Numbers from other applications may be NaN or infinite; whatever turns
// coordinates into pixels checks first.
inline bool isFinitePoint(const CGPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }
inline bool isFiniteRect(const CGRect& r) {
    return isFinitePoint(r.origin) && std::isfinite(r.size.width) && std::isfinite(r.size.height);
}

inline CGRect CGRectInset(const CGRect& r, double dx, double dy) {
    CGRect s = CGRectStandardize(r);
    return CGRect(s.origin.x + dx, s.origin.y + dy, s.size.width - 2 * dx, s.size.height - 2 * dy);
}

// Half-open in x, half-open the other way in y: the unflipped rule of the
// window system, where a rectangle owns its left and top edges.
inline bool NSMouseInRect(const CGPoint& p, const CGRect& r, bool flipped) {
    const double minX = CGRectGetMinX(r), maxX = CGRectGetMaxX(r);
    const double minY = CGRectGetMinY(r), maxY = CGRectGetMaxY(r);
    if (!(p.x >= minX && p.x < maxX)) return false;
    return flipped ? (p.y >= minY && p.y < maxY) : (p.y > minY && p.y <= maxY);
}

// The bit pattern a coordinate hashes as: both zeros alike, so that values
// that compare equal hash alike.
inline std::uint64_t hashBits(double v) {
    if (v == 0) v = 0.0;
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

inline std::ostream& operator<<(std::ostream& os, const CGPoint& p) {
    return os << "(" << p.x << ", " << p.y << ")";
}
inline std::ostream& operator<<(std::ostream& os, const CGSize& s) {
    return os << "(" << s.width << " x " << s.height << ")";
}
inline std::ostream& operator<<(std::ostream& os, const CGRect& r) {
    return os << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", "
              << r.size.height << ")";
}

}  // namespace platform
