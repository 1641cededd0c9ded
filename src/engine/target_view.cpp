/*
 * Draws one area outline in the overlay, in a look that the areasColor setting chooses on each
 * draw: a stroked outline in the chosen colour, or VoiceOver-style rings. The primary and manual
 * flags are set at creation and changed later by the engine. They decide the stroke width, the
 * alpha and whether the right side is closed. description reports the same choices as text.
 */
#include "engine/target_view.h"

#include <charconv>

#include "platform/foundation/fatal_error.h"

using namespace platform;

namespace {

// VoiceOver-style views are grown so their ring sits around the area.
CGRect creationFrame(const CGRect& frame) {
    // Read once, at construction: in the VoiceOver look the frame grows by 3 on every side, so a
    // 100 by 40 area at (10, 10) gets a 106 by 46 view at (7, 7).
    if (EnumSetting<AreasColor>("areasColor", AreasColor::findHighlight).get() != AreasColor::voiceOver) return frame;
    return CGRect(frame.origin.x - 3, frame.origin.y - 3, frame.size.width + 6, frame.size.height + 6);
}

}  // namespace

TargetView::TargetView(const CGRect& frame, bool isPrimary, bool isManual)
    : NSView(creationFrame(frame)), isPrimary(isPrimary), isManual(isManual) {
    // The one layer-backed view of the overlay: its layer takes the corner
    // radius the drawing sets, and rounds the outline's corners off.
    setWantsLayer(true);
}

// Both alternate initialisers stop the program; views are made only through the constructor above.
void TargetView::initWithCoder() { fatalError("init(coder:) has not been implemented"); }

void TargetView::initWithFrame(const CGRect&) { fatalError("init(frame:) has not been implemented"); }

void TargetView::draw(const CGRect& dirtyRect) {
    // The setting is read on every draw, so a change shows at the next redraw.
    if (areasColor.get() == AreasColor::voiceOver) {
        drawVoiceOverLook(dirtyRect);
    } else {
        drawOutlineLook();
    }
}

NSColor TargetView::areaColor() const {
    switch (areasColor.get()) {
        case AreasColor::findHighlight: return NSColor::findHighlightColor();
        case AreasColor::accent: return NSColor::controlAccentColor();
        case AreasColor::highlight: return NSColor::selectedControlColor();
        case AreasColor::voiceOver: return NSColor::blackColor();
        case AreasColor::pellamPastelPink: return NSColor::colorWithRed(0.96, 0.76, 0.84, 1);
        case AreasColor::mimbosFavoriteBlue: return NSColor::colorWithRed(0.47, 0.91, 0.84, 1);
        case AreasColor::qsFlamboyantFuchsia: return NSColor::colorWithHue(0.84, 1, 1, 1);
        // The custom case takes its hue from the areasCustomColorHue setting, at full saturation
        // and brightness.
        case AreasColor::custom: return NSColor::colorWithHue(areasCustomColorHue.get(), 1, 1, 1);
    }
    return NSColor::findHighlightColor();
}

std::string TargetView::description() const {
    const AreasColor color = areasColor.get();
    // Example: a primary view in the accent look reads "outline primary, look accent, open right".
    std::string text = isPrimary ? "outline primary" : "outline";
    if (isManual) text += " manual";
    text += ", look ";
    text += rawValue(color);
    if (color == AreasColor::custom) {
        // The shortest text that reads back as the same hue.
        char hue[32];
        const auto end = std::to_chars(hue, hue + sizeof hue, areasCustomColorHue.get()).ptr;
        text += " hue " + std::string(hue, end);
    }
    // The outline look leaves the right side open for the primary and the
    // manual area (see drawOutlineLook); the VoiceOver ring is closed.
    if (color != AreasColor::voiceOver && (isPrimary || isManual)) text += ", open right";
    return text;
}

void TargetView::drawOutlineLook() {
    const double width = isPrimary ? 10 : 8;
    const NSColor color = areaColor();
    auto context = NSGraphicsContext::current();
    // Non-primary outlines take the opacity setting; the primary is always fully opaque.
    setAlphaValue(isPrimary ? 1.0 : nonPrimaryAreasOpacity.get());
    // The width and the corner radius are set before the context check, so they apply even when
    // nothing is stroked.
    if (context) CGContextSetLineWidth(context->cgContext(), width);
    if (CALayer* l = layer()) l->setCornerRadius(width);
    if (!context) return;
    CGContext& cg = context->cgContext();
    const CGRect b = bounds();
    const double minX = CGRectGetMinX(b), maxX = CGRectGetMaxX(b), minY = CGRectGetMinY(b), maxY = CGRectGetMaxY(b);
    CGContextSetStrokeColorWithColor(cg, color.cgColor());
    // The path runs from (maxX, minY) along the minY edge, up the minX edge and along the maxY
    // edge.
    CGContextMoveToPoint(cg, maxX, minY);
    CGContextAddLineToPoint(cg, b.origin.x, b.origin.y);
    CGContextAddLineToPoint(cg, minX, maxY);
    CGContextAddLineToPoint(cg, maxX, maxY);
    // The primary and the manual outline stay open on the right.
    if (!isPrimary && !isManual) CGContextAddLineToPoint(cg, maxX, minY);
    CGContextStrokePath(cg);
}

void TargetView::drawVoiceOverLook(const CGRect& dirtyRect) {
    auto context = NSGraphicsContext::current();
    // In this look the primary is a white fill of the dirty rect with a black 2.5-point border, at
    // 0.6 alpha and corner radius 5.
    if (isPrimary) {
        NSColor::whiteColor().setFill();
        NSBezierPath::bezierPathWithRect(dirtyRect).fill();
        if (context) {
            CGContext& cg = context->cgContext();
            CGContextSetLineWidth(cg, 2.5);
            CGContextSetStrokeColorWithColor(cg, CGColor::black());
            CGContextAddRect(cg, CGRectInset(bounds(), 2.5, 2.5));
            CGContextStrokePath(cg);
        }
        if (CALayer* l = layer()) l->setCornerRadius(5);
        setAlphaValue(0.6);
        return;
    }
    setAlphaValue(0.9);
    if (!context) return;
    CGContext& cg = context->cgContext();
    struct Ring {
        CGColor color;
        double width, inset;
    };
    // Three nested rings, white, black and white, at insets 1.5, 3.5 and 5.5. Each ring is stroked
    // on its own so that it keeps its own colour and width.
    for (const Ring& ring : {Ring{CGColor::white(), 1.5, 1.5}, Ring{CGColor::black(), 2.5, 3.5},
                             Ring{CGColor::white(), 1.5, 5.5}}) {
        CGContextSetStrokeColorWithColor(cg, ring.color);
        CGContextSetLineWidth(cg, ring.width);
        CGContextAddRect(cg, CGRectInset(bounds(), ring.inset, ring.inset));
        CGContextStrokePath(cg);
    }
}
