/*
 * Draws controls, dividers, scroll knobs and named symbols with Cairo, in point coordinates with y
 * growing downwards. Each public function brackets its work in cairo_save and cairo_restore, so it
 * leaves the caller's source, line width and fill rule as they were. A disabled control is drawn
 * into a group that is then painted at reduced alpha. Symbols are drawn in a 24-unit square scaled
 * to the frame and filled with the given colour. A name without a drawing gets a fallback mark.
 */
#include "platform/ui/control_drawing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace platform::ui::detail {

void addRoundedRect(cairo_t* cr, const CGRect& r, double radius) {
    const double x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    // The radius is clamped to half the shorter side and to at least 0: a 20 by 10 rectangle asked
    // for radius 8 gets 5, a pill; a negative size gives square corners.
    const double k = std::max(0.0, std::min({radius, r.size.width / 2, r.size.height / 2}));
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - k, y0 + k, k, -M_PI / 2, 0);
    cairo_arc(cr, x1 - k, y1 - k, k, 0, M_PI / 2);
    cairo_arc(cr, x0 + k, y1 - k, k, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + k, y0 + k, k, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

namespace {

constexpr double kAccent[3] = {0.0, 0.48, 1.0};


// A raised white face with a hairline edge, as push buttons have.
void face(cairo_t* cr, const CGRect& r, double radius) {
    // A shadow: the same shape 0.5 lower at 18% black, with the face drawn over it, so only a
    // half-point rim shows below.
    addRoundedRect(cr, CGRect(r.origin.x, r.origin.y + 0.5, r.size.width, r.size.height), radius);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.18);
    cairo_fill(cr);
    addRoundedRect(cr, r, radius);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // fill_preserve keeps the path so the hairline edge strokes the same outline.
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.15);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
}

void accent(cairo_t* cr) { cairo_set_source_rgb(cr, kAccent[0], kAccent[1], kAccent[2]); }

void drawCheckBox(cairo_t* cr, const CGRect& box, bool on) {
    if (on) {
        addRoundedRect(cr, box, 3);
        accent(cr);
        cairo_fill(cr);
        // The tick.
        const double x = box.origin.x, y = box.origin.y, s = box.size.width;
        // s is the box's width, used for both axes, so the tick fits a square box.
        cairo_move_to(cr, x + s * 0.24, y + s * 0.52);
        cairo_line_to(cr, x + s * 0.43, y + s * 0.72);
        cairo_line_to(cr, x + s * 0.77, y + s * 0.28);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_width(cr, 1.8);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    } else {
        face(cr, box, 3);
    }
}

void drawPopUp(cairo_t* cr, const CGRect& bezel) {
    face(cr, bezel, 5);
    // The arrows, on an accent square at the trailing end.
    const double side = std::min(16.0, bezel.size.height - 4);
    const CGRect square(bezel.origin.x + bezel.size.width - side - 2, bezel.origin.y + (bezel.size.height - side) / 2,
                        side, side);
    addRoundedRect(cr, square, 4);
    accent(cr);
    cairo_fill(cr);
    const double cx = square.origin.x + side / 2, cy = square.origin.y + side / 2;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1.4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Two chevrons, one pointing up above the centre and one pointing down below it, each 3 either
    // side.
    cairo_move_to(cr, cx - 3, cy - 1.5);
    cairo_line_to(cr, cx, cy - 4.5);
    cairo_line_to(cr, cx + 3, cy - 1.5);
    cairo_move_to(cr, cx - 3, cy + 1.5);
    cairo_line_to(cr, cx, cy + 4.5);
    cairo_line_to(cr, cx + 3, cy + 1.5);
    cairo_stroke(cr);
}

void drawSlider(cairo_t* cr, const LaidOutControl& c) {
    constexpr double kKnob = 18, kTrack = 4;
    const CGRect& r = c.box;
    // The distance the knob's centre can travel: for a box 200 wide it is 182, from x + 9 to x +
    // 191.
    const double knobRoom = std::max(0.0, r.size.width - kKnob);
    const double cy = r.origin.y + kKnob / 2 + 1;
    const double left = r.origin.x + kKnob / 2;
    // fraction places the knob along that travel, 0 at the left end and 1 at the right.
    const double at = left + knobRoom * c.fraction;
    // The track, filled up to the knob.
    addRoundedRect(cr, CGRect(left, cy - kTrack / 2, knobRoom, kTrack), kTrack / 2);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.12);
    cairo_fill(cr);
    addRoundedRect(cr, CGRect(left, cy - kTrack / 2, at - left, kTrack), kTrack / 2);
    accent(cr);
    cairo_fill(cr);
    // Tick marks, one per step, when there are few enough to tell apart.
    if (c.info.step && c.info.maximum > c.info.minimum) {
        // Counts whole steps in the range; the small epsilon keeps a range of 1 with a step of 0.1
        // at 10 rather than 9. Ticks are drawn at steps + 1 places, only when they fall at least 3
        // points apart (182 points allow 60 steps).
        const double steps = std::floor((c.info.maximum - c.info.minimum) / *c.info.step + 1e-9);
        if (steps >= 1 && steps * 3 <= knobRoom) {
            cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
            cairo_set_line_width(cr, 1);
            for (double i = 0; i <= steps; ++i) {
                // Rounding and adding 0.5 puts each 1-point line on a pixel centre so it renders
                // crisp.
                const double x = std::round(left + knobRoom * (i * *c.info.step) / (c.info.maximum - c.info.minimum)) + 0.5;
                cairo_move_to(cr, x, cy + kKnob / 2 + 1);
                cairo_line_to(cr, x, cy + kKnob / 2 + 5);
            }
            cairo_stroke(cr);
        }
    }
    // The knob.
    cairo_new_path(cr);
    cairo_arc(cr, at, cy + 0.5, kKnob / 2, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.2);
    cairo_fill(cr);
    // The face is half a point smaller than the shadow circle drawn 0.5 lower, leaving a soft
    // shadow beneath.
    cairo_arc(cr, at, cy, kKnob / 2 - 0.5, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.15);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
}

void drawRecorder(cairo_t* cr, const LaidOutControl& c) {
    const CGRect& r = c.box;
    addRoundedRect(cr, r, r.size.height / 2);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    // While recording (on), the outline is a thick accent ring; otherwise it is a thin grey edge.
    if (c.on) {
        accent(cr);
        cairo_set_line_width(cr, 2);
    } else {
        cairo_set_source_rgba(cr, 0, 0, 0, 0.2);
        cairo_set_line_width(cr, 0.75);
    }
    cairo_stroke(cr);
    // The clear mark at the trailing end, when there is something to clear.
    if (!c.info.value.empty() && !c.on) {
        const double cx = r.origin.x + r.size.width - 11, cy = r.origin.y + r.size.height / 2;
        cairo_new_path(cr);
        cairo_arc(cr, cx, cy, 6, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_width(cr, 1.3);
        cairo_move_to(cr, cx - 2.5, cy - 2.5);
        cairo_line_to(cr, cx + 2.5, cy + 2.5);
        cairo_move_to(cr, cx + 2.5, cy - 2.5);
        cairo_line_to(cr, cx - 2.5, cy + 2.5);
        cairo_stroke(cr);
    }
}

void drawTabButton(cairo_t* cr, const LaidOutControl& c) {
    // An unselected tab draws nothing; a selected one gets a faint rounded backdrop.
    if (!c.on) return;
    addRoundedRect(cr, c.box, 6);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.08);
    cairo_fill(cr);
}

// --- system symbols, drawn in a 24 x 24 square --------------------------------------

void gearshape(cairo_t* cr) {
    constexpr int kTeeth = 8;
    const double c = 12, outer = 10.5, inner = 8;
    cairo_new_path(cr);
    for (int i = 0; i < kTeeth * 2; ++i) {
        // Sixteen arcs, each spanning π/8, alternate between the outer and inner radius; cairo
        // joins their ends with straight lines, which form the sides of the eight teeth.
        const double a0 = (i - 0.5) * M_PI / kTeeth, a1 = (i + 0.5) * M_PI / kTeeth;
        const double r = i % 2 == 0 ? outer : inner;
        cairo_arc(cr, c, c, r, a0, a1);
    }
    cairo_close_path(cr);
    cairo_new_sub_path(cr);
    // The hole is a full circle of radius 3.5 added as its own sub-path; the even-odd rule leaves
    // it unfilled.
    cairo_arc_negative(cr, c, c, 3.5, 2 * M_PI, 0);
    cairo_close_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
}

void pauseFill(cairo_t* cr) {
    addRoundedRect(cr, CGRect(6, 4, 4.5, 16), 1.5);
    addRoundedRect(cr, CGRect(13.5, 4, 4.5, 16), 1.5);
    cairo_fill(cr);
}

void mouth(cairo_t* cr) {
    // Upper lip with its bow, lower lip below, the parting line between.
    cairo_new_path(cr);
    cairo_move_to(cr, 2, 12);
    cairo_curve_to(cr, 5, 7, 8, 6.5, 10, 7.5);
    cairo_curve_to(cr, 11, 8, 11.5, 8.3, 12, 9);
    cairo_curve_to(cr, 12.5, 8.3, 13, 8, 14, 7.5);
    cairo_curve_to(cr, 16, 6.5, 19, 7, 22, 12);
    // The last curve is the lower lip, returning to the starting corner.
    cairo_curve_to(cr, 18, 19.5, 6, 19.5, 2, 12);
    cairo_close_path(cr);
    cairo_fill(cr);
    // The parting line is always white, whatever colour the caller passed; drawSystemSymbol's
    // restore puts the colour back afterwards.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1.2);
    cairo_move_to(cr, 4, 12);
    cairo_curve_to(cr, 9, 13.5, 15, 13.5, 20, 12);
    cairo_stroke(cr);
}

void star(cairo_t* cr, double cx, double cy, double outer, double inner, int points) {
    cairo_new_sub_path(cr);
    for (int i = 0; i < points * 2; ++i) {
        const double r = i % 2 == 0 ? outer : inner;
        // The vertices alternate outer and inner radii, starting straight up: 4 points give 8
        // vertices 45 degrees apart. The first line_to after the new sub-path acts as a move.
        const double a = -M_PI / 2 + i * M_PI / points;
        cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    }
    cairo_close_path(cr);
}

void wandAndStars(cairo_t* cr) {
    // The wand, from the bottom left up to the right.
    cairo_set_line_width(cr, 2.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 4, 20);
    cairo_line_to(cr, 14, 10);
    cairo_stroke(cr);
    // The wand is stroked first, and the path is cleared so the three stars below fill on their
    // own in a single fill.
    cairo_new_path(cr);
    star(cr, 17, 7, 4.5, 1.6, 4);
    star(cr, 8, 5, 2.5, 0.9, 4);
    star(cr, 20, 16, 2.2, 0.8, 4);
    cairo_fill(cr);
}

void unknownSymbol(cairo_t* cr) {
    // Fallback for names without a drawing: a rounded square outline with a question mark inside.
    addRoundedRect(cr, CGRect(3, 3, 18, 18), 3);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_new_path(cr);
    cairo_arc(cr, 12, 9.5, 3, M_PI, 2.2 * M_PI);
    cairo_line_to(cr, 12, 14);
    cairo_stroke(cr);
    cairo_new_path(cr);
    cairo_arc(cr, 12, 17.2, 1.2, 0, 2 * M_PI);
    cairo_fill(cr);
}

using SymbolDrawing = void (*)(cairo_t*);

// Only these four names have drawings; any other name gives null.
SymbolDrawing symbolDrawing(const std::string& name) {
    if (name == "gearshape") return gearshape;
    if (name == "pause.fill") return pauseFill;
    if (name == "mouth") return mouth;
    if (name == "wand.and.stars") return wandAndStars;
    return nullptr;
}

}  // namespace

void drawControl(cairo_t* cr, const LaidOutControl& control) {
    cairo_save(cr);
    // A disabled control is drawn lighter, as a whole.
    if (!control.info.enabled) cairo_push_group(cr);
    switch (control.info.kind) {
        case ControlInfo::Kind::toggle: drawCheckBox(cr, control.box, control.on); break;
        case ControlInfo::Kind::picker: drawPopUp(cr, control.box); break;
        case ControlInfo::Kind::slider: drawSlider(cr, control); break;
        case ControlInfo::Kind::recorder: drawRecorder(cr, control); break;
        case ControlInfo::Kind::tab: drawTabButton(cr, control); break;
        // Buttons draw nothing here.
        case ControlInfo::Kind::button: break;  // drawn with its bezel
    }
    if (!control.info.enabled) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, 0.45);
    }
    cairo_restore(cr);
}

void drawDivider(cairo_t* cr, const CGRect& frame) {
    cairo_save(cr);
    // Negative sizes are clamped to 0, so an inverted frame fills nothing.
    cairo_rectangle(cr, frame.origin.x, frame.origin.y, std::max(frame.size.width, 0.0),
                    std::max(frame.size.height, 0.0));
    cairo_set_source_rgba(cr, 0, 0, 0, 0.1);
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawScrollIndicator(cairo_t* cr, const CGRect& knob) {
    cairo_save(cr);
    // A radius of half the width rounds a vertical knob's ends fully; addRoundedRect also caps it
    // at half the height.
    addRoundedRect(cr, knob, knob.size.width / 2);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_fill(cr);
    cairo_restore(cr);
}

bool hasSystemSymbol(const std::string& name) { return symbolDrawing(name) != nullptr; }

void drawSystemSymbol(cairo_t* cr, const std::string& name, const CGRect& frame, const CGColor& color) {
    // Written as !(size > 0), so a NaN size is rejected as well as a zero or negative one.
    if (!(frame.size.width > 0) || !(frame.size.height > 0)) return;
    cairo_save(cr);
    cairo_translate(cr, frame.origin.x, frame.origin.y);
    // Maps the 24-unit design square onto the frame: a 16 by 16 frame scales by 2/3.
    cairo_scale(cr, frame.size.width / 24, frame.size.height / 24);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    if (SymbolDrawing draw = symbolDrawing(name)) {
        draw(cr);
    } else {
        unknownSymbol(cr);
    }
    cairo_restore(cr);
}

}  // namespace platform::ui::detail
