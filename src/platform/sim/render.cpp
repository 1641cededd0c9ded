#include "platform/sim/render.h"

#include <cairo.h>
#include <sys/stat.h>
#include <pango/pangocairo.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/graphics.h"
#include "platform/appkit/view.h"
#include "platform/appkit/window.h"
#include "platform/foundation/replace_file.h"
#include "platform/sim/desktop.h"
#include "platform/sim/events.h"

namespace platform::sim {
namespace {

constexpr double kOtherTitleBarHeight = 22;
constexpr double kRowHeight = 20;
constexpr double kColumnWidth = 80;
constexpr double kScrollBarWidth = 7;
// Text is laid out no wider than this, whatever width it is given.
constexpr double kWidestText = 100000;

void setColor(cairo_t* cr, double r, double g, double b, double a = 1) { cairo_set_source_rgba(cr, r, g, b, a); }

void drawText(cairo_t* cr, const std::string& text, double x, double y, double size, double maxWidth) {
    if (text.empty() || !(maxWidth > 0)) return;
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "Sans");
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text.c_str(), -1);
    pango_layout_set_width(layout, static_cast<int>(std::min(maxWidth, kWidestText) * PANGO_SCALE));
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
}

// What a picture can show: its own rectangle (top-left convention) and a
// little past it, so that no edge cut there shows. Geometry from other
// applications can lie anywhere, but Cairo's fixed-point coordinates reach
// only some millions of pixels, so everything is cut to this before it is
// drawn, and the cost of drawing follows the picture, not the geometry.
struct Sight {
    static constexpr double kReach = 16;
    double minX, minY, maxX, maxY;

    explicit Sight(const CGRect& picture)
        : minX(picture.origin.x - kReach),
          minY(picture.origin.y - kReach),
          maxX(picture.origin.x + picture.size.width + kReach),
          maxY(picture.origin.y + picture.size.height + kReach) {}

    // The part of `r` in sight; none when that is empty. Edges that overflow
    // to infinity are cut like any other.
    std::optional<CGRect> part(const CGRect& r) const {
        if (!isFiniteRect(r)) return std::nullopt;
        const CGRect s = CGRectStandardize(r);
        const double left = std::max(s.origin.x, minX), right = std::min(s.origin.x + s.size.width, maxX);
        const double top = std::max(s.origin.y, minY), bottom = std::min(s.origin.y + s.size.height, maxY);
        if (!(left < right && top < bottom)) return std::nullopt;
        return CGRect(left, top, right - left, bottom - top);
    }
    // Whether something drawn at `p` and spreading `spread` from it can show.
    bool near(CGPoint p, double spread) const {
        return p.x >= minX - spread && p.x <= maxX + spread && p.y >= minY - spread && p.y <= maxY + spread;
    }
};

void addRectangle(cairo_t* cr, const CGRect& r) {
    cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
}

// An outline one pixel wide along the inside of `r`, as far as it is in sight.
void strokeFrame(cairo_t* cr, const Sight& sight, const CGRect& r) {
    const auto p = sight.part(r);
    if (!p) return;
    cairo_rectangle(cr, p->origin.x + 0.5, p->origin.y + 0.5, p->size.width - 1, p->size.height - 1);
    cairo_stroke(cr);
}

// A row number as text: whole numbers while they are exact.
std::string rowLabel(double number) {
    if (number < 1e15) return "row " + std::to_string(static_cast<long long>(number));
    char text[40];
    std::snprintf(text, sizeof text, "row %.6g", number);
    return text;
}

// Marks every `step` from `start` (the first at `start + step * first`,
// the last at `start + step * last`) that fall between `low` and `high`:
// the index of the first one in view and where it lies, and how many are in
// view. Counted from the view, not from the start, so that a start
// millions of steps away costs nothing and loses no precision.
struct Run {
    double index = 0;
    double position = 0;
    long count = 0;
};

Run marksInView(double start, double step, double first, double last, double low, double high) {
    Run run;
    const double into = low - start;
    if (!std::isfinite(into) || !(last >= first)) return run;
    if (into <= step * first) {
        run.index = first;
        run.position = start + step * first;
    } else {
        run.index = std::ceil(into / step);
        run.position = low + std::fmod(step - std::fmod(into, step), step);
    }
    const double inView = std::floor((high - run.position) / step) + 1;
    const double left = last - run.index + 1;
    // At most the marks of the view, so the count fits whatever `last` is.
    run.count = static_cast<long>(std::clamp(std::min(left, inView), 0.0, std::max(inView, 0.0)));
    return run;
}

struct Area {
    std::uint32_t element;
    CGRect frame;
    std::size_t depth;
};

// The scroll areas under a window element, parents before children. Each
// element's way up is walked once, however deep the tree.
std::vector<Area> scrollAreasOf(const Desktop& d, std::uint32_t root) {
    std::vector<Area> out;
    const std::size_t n = d.elements.size();
    if (root == kNoElement || root >= n) return out;
    // For each element: its depth under the root, or unknown, or not under it.
    constexpr std::size_t kUnknown = SIZE_MAX, kNotUnder = SIZE_MAX - 1;
    std::vector<std::size_t> depth(n, kUnknown);
    depth[root] = 0;
    std::vector<std::uint32_t> way;
    auto depthOf = [&](std::uint32_t id) {
        way.clear();
        std::uint32_t at = id;
        std::size_t found = kNotUnder;
        while (true) {
            if (depth[at] != kUnknown) {
                found = depth[at];
                break;
            }
            way.push_back(at);
            depth[at] = kNotUnder;  // until known; a loop ends here
            const std::uint32_t parent = d.elements[at].parent;
            if (parent == kNoElement || parent >= n) break;
            at = parent;
        }
        for (std::size_t i = way.size(); i-- > 0;) {
            if (found != kNotUnder) ++found;
            depth[way[i]] = found;
        }
        return depth[id];
    };
    for (const Element& e : d.elements) {
        if (e.role != "AXScrollArea") continue;
        const std::size_t under = depthOf(e.id);
        if (under == kNotUnder) continue;
        if (auto frame = elementFrame(d, e)) out.push_back(Area{e.id, *frame, under});
    }
    std::stable_sort(out.begin(), out.end(), [](const Area& a, const Area& b) { return a.depth < b.depth; });
    return out;
}

void drawScrollArea(cairo_t* cr, const Sight& sight, const Element& e, const Area& area) {
    // Geometry from other applications may hold NaN or infinities, which
    // cannot be counted in rows or pixels.
    if (!isFiniteRect(area.frame)) return;
    const CGRect f = CGRectStandardize(area.frame);
    const CGSize content = e.contentSize.value_or(f.size);
    const CGPoint offset = e.contentOffset;
    if (!isFinitePoint(offset) || !std::isfinite(content.width) || !std::isfinite(content.height)) return;
    const auto seen = sight.part(f);
    if (!seen) return;
    const double seenLeft = seen->origin.x, seenTop = seen->origin.y;
    const double seenRight = seenLeft + seen->size.width, seenBottom = seenTop + seen->size.height;
    cairo_save(cr);
    addRectangle(cr, *seen);
    cairo_clip(cr);
    setColor(cr, 0.98, 0.98, 0.96);
    cairo_paint(cr);
    // Rows of the content, shifted by the offset: only those in view.
    const double top = f.origin.y - offset.y;
    const double left = f.origin.x - offset.x;
    const double stripeRight = std::min(left + std::max(content.width, f.size.width), seenRight);
    const double stripeLeft = std::max(left, seenLeft);
    const bool labels = sight.near(CGPoint{left + 6, seenTop}, 1000) && left + 6 <= seenRight;
    const Run rows =
        marksInView(top, kRowHeight, 0, std::ceil(content.height / kRowHeight) - 1, seenTop - kRowHeight, seenBottom);
    for (long i = 0; i < rows.count; ++i) {
        const double row = rows.index + i;
        const double y = rows.position + i * kRowHeight;
        if (std::fmod(row, 2) == 0) {
            setColor(cr, 0.86, 0.90, 0.96);
        } else {
            setColor(cr, 0.97, 0.97, 0.99);
        }
        if (stripeLeft < stripeRight) {
            cairo_rectangle(cr, stripeLeft, y, stripeRight - stripeLeft, kRowHeight);
            cairo_fill(cr);
        }
        if (labels) {
            setColor(cr, 0.25, 0.25, 0.3);
            drawText(cr, rowLabel(row + 1), left + 6, y + 3, 11, content.width - 12);
        }
    }
    // Column marks, so a sideways scroll shows too.
    setColor(cr, 0.7, 0.72, 0.8);
    cairo_set_line_width(cr, 1);
    const Run columns =
        marksInView(left, kColumnWidth, 1, std::ceil(content.width / kColumnWidth) - 1, seenLeft - 1, seenRight);
    for (long i = 0; i < columns.count; ++i) {
        const double x = columns.position + i * kColumnWidth;
        cairo_move_to(cr, x + 0.5, seenTop);
        cairo_line_to(cr, x + 0.5, seenBottom);
    }
    cairo_stroke(cr);
    // Scroll bars where the content is larger than the area, the thumb
    // within its track however far the offset goes.
    setColor(cr, 0.35, 0.35, 0.38, 0.75);
    if (content.height > f.size.height && f.size.height > 0) {
        const double thumb = std::min(f.size.height, std::max(12.0, f.size.height * (f.size.height / content.height)));
        const double travel = f.size.height - thumb;
        const double at = std::clamp(offset.y / (content.height - f.size.height), 0.0, 1.0);
        const CGRect bar(f.origin.x + f.size.width - kScrollBarWidth - 1, f.origin.y + travel * at, kScrollBarWidth,
                         thumb);
        if (auto p = sight.part(bar)) {
            addRectangle(cr, *p);
            cairo_fill(cr);
        }
    }
    if (content.width > f.size.width && f.size.width > 0) {
        const double thumb = std::min(f.size.width, std::max(12.0, f.size.width * (f.size.width / content.width)));
        const double travel = f.size.width - thumb;
        const double at = std::clamp(offset.x / (content.width - f.size.width), 0.0, 1.0);
        const CGRect bar(f.origin.x + travel * at, f.origin.y + f.size.height - kScrollBarWidth - 1, thumb,
                         kScrollBarWidth);
        if (auto p = sight.part(bar)) {
            addRectangle(cr, *p);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
    setColor(cr, 0.55, 0.55, 0.6);
    cairo_set_line_width(cr, 1);
    strokeFrame(cr, sight, f);
}

// The close, minimise and zoom buttons at the left of a title bar `bar`
// points high whose top-left corner is `origin`: in their colours where the
// window has them, grey where it has not.
void drawTitleBarButtons(cairo_t* cr, const Sight& sight, CGPoint origin, double bar, std::array<bool, 3> has) {
    static constexpr double colours[3][3] = {{0.99, 0.37, 0.34}, {0.99, 0.74, 0.18}, {0.16, 0.78, 0.25}};
    for (int i = 0; i < 3; ++i) {
        const CGPoint centre{origin.x + 12 + i * 20, origin.y + bar / 2};
        if (!sight.near(centre, 6)) continue;
        if (has[i]) setColor(cr, colours[i][0], colours[i][1], colours[i][2]);
        else setColor(cr, 0.80, 0.80, 0.80);
        cairo_arc(cr, centre.x, centre.y, 6, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

void drawOtherWindow(cairo_t* cr, const Sight& sight, const Desktop& d, const Window& w,
                     const std::vector<Area>& areas) {
    const CGRect b = CGRectStandardize(w.bounds);
    const auto seen = sight.part(b);
    if (!seen) return;
    cairo_save(cr);
    addRectangle(cr, *seen);
    cairo_clip(cr);
    cairo_push_group(cr);
    setColor(cr, 1, 1, 1);
    cairo_paint(cr);
    const double bar = std::min(kOtherTitleBarHeight, b.size.height);
    setColor(cr, 0.88, 0.88, 0.88);
    if (auto p = sight.part(CGRect(b.origin.x, b.origin.y, b.size.width, bar))) {
        addRectangle(cr, *p);
        cairo_fill(cr);
    }
    setColor(cr, 0.15, 0.15, 0.15);
    if (sight.near(CGPoint{b.origin.x + 70, b.origin.y + 3}, 1000))
        drawText(cr, w.title, b.origin.x + 70, b.origin.y + 3, 13, b.size.width - 80);
    drawTitleBarButtons(cr, sight, b.origin, bar, {true, true, true});
    for (const Area& area : areas)
        if (area.element < d.elements.size()) drawScrollArea(cr, sight, d.elements[area.element], area);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, w.alpha);
    cairo_restore(cr);
    setColor(cr, 0.4, 0.4, 0.4, 0.8 * w.alpha);
    cairo_set_line_width(cr, 1);
    strokeFrame(cr, sight, b);
}

void drawOwnWindow(cairo_t* cr, const Sight& sight, NSWindow& window, const Window& w) {
    window.displayIfNeeded();
    const CGRect b = w.bounds;
    const auto seen = sight.part(b);
    if (!seen) return;
    cairo_save(cr);
    addRectangle(cr, *seen);
    cairo_clip(cr);
    cairo_push_group(cr);
    const CGColor bg = window.backgroundColor().cgColor();
    setColor(cr, bg.red, bg.green, bg.blue, bg.alpha);
    cairo_paint(cr);
    const NSWindowStyleMask style = window.styleMask();
    const bool titled = style & NSWindowStyleMaskTitled;
    // A transparent title bar shows neither bar nor buttons nor frame: the
    // content is the whole look (the permission panel's card).
    const bool titleBar = titled && !window.titlebarAppearsTransparent();
    if (titleBar) {
        setColor(cr, 0.90, 0.90, 0.90);
        if (auto p = sight.part(CGRect(b.origin.x, b.origin.y, b.size.width, NSWindow::kTitleBarHeight))) {
            addRectangle(cr, *p);
            cairo_fill(cr);
        }
        drawTitleBarButtons(cr, sight, b.origin, std::min(NSWindow::kTitleBarHeight, b.size.height),
                            {(style & NSWindowStyleMaskClosable) != 0, (style & NSWindowStyleMaskMiniaturizable) != 0,
                             (style & NSWindowStyleMaskResizable) != 0});
    }
    if (titled && window.titleVisibility() == NSWindowTitleVisible &&
        sight.near(CGPoint{b.origin.x + 70, b.origin.y + 6}, 1000)) {
        setColor(cr, 0.15, 0.15, 0.15);
        drawText(cr, window.title(), b.origin.x + 70, b.origin.y + 6, 13, b.size.width - 80);
    }
    // Views are clipped to rounded corners in compositeViewTree: a
    // layer-backed view with a corner radius shows only what lies within its
    // rounded bounds, subviews included. That is why outlines come out with
    // rounded corners in pictures.
    // The views are placed in the window's own coordinates; a window whose
    // origin is so far out that they cannot tell the picture's pixels apart
    // shows its background only.
    if (const auto& content = window.contentView()) {
        cairo_translate(cr, b.origin.x, b.origin.y);
        compositeViewTree(cr, *content, b.size.height);
    }
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, w.alpha);
    cairo_restore(cr);
    if (titleBar) {
        setColor(cr, 0.4, 0.4, 0.4, 0.8 * w.alpha);
        cairo_set_line_width(cr, 1);
        strokeFrame(cr, sight, b);
    }
}

void drawPointer(cairo_t* cr, const Sight& sight, CGPoint p) {
    if (!isFinitePoint(p) || !sight.near(p, 25)) return;
    static const double arrow[][2] = {{0, 0}, {0, 17}, {4.5, 13}, {7.5, 20}, {10, 19}, {7, 12}, {12.5, 12}};
    cairo_new_path(cr);
    for (const auto& pt : arrow) cairo_line_to(cr, p.x + pt[0], p.y + pt[1]);
    cairo_close_path(cr);
    setColor(cr, 0, 0, 0);
    cairo_fill_preserve(cr);
    setColor(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
}

// A screen's sky, a gradient from top to bottom, as far as it is in sight:
// the colours at the ends of the part shown are those of the whole screen
// there.
void drawScreen(cairo_t* cr, const Sight& sight, const CGRect& s) {
    const auto p = sight.part(s);
    if (!p) return;
    const double top[3] = {0.30, 0.48, 0.66}, bottom[3] = {0.16, 0.30, 0.42};
    auto stop = [&](cairo_pattern_t* sky, double offset, double y) {
        const double t = std::clamp((y - s.origin.y) / s.size.height, 0.0, 1.0);
        cairo_pattern_add_color_stop_rgb(sky, offset, top[0] + (bottom[0] - top[0]) * t,
                                         top[1] + (bottom[1] - top[1]) * t, top[2] + (bottom[2] - top[2]) * t);
    };
    const double y0 = p->origin.y, y1 = p->origin.y + p->size.height;
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, y0, 0, y1);
    stop(sky, 0, y0);
    stop(sky, 1, y1);
    cairo_set_source(cr, sky);
    addRectangle(cr, *p);
    cairo_fill(cr);
    cairo_pattern_destroy(sky);
}

// One side of a picture of a desktop reaching from `low` to `high` along
// it: where the picture starts and how many pixels long it is, at most
// `limit`. A desktop longer than that is cut, keeping the primary screen's
// top-left corner (0) as near the middle as the desktop allows.
struct Side {
    double start;
    int length;
};

Side pictureSide(double low, double high, int limit) {
    const double from = std::floor(low);
    const double span = std::ceil(high - from);
    if (!(span > 1)) return Side{from, 1};
    if (span <= limit) return Side{from, static_cast<int>(span)};
    return Side{std::floor(std::max(low, std::min(-limit / 2.0, high - limit))), limit};
}

// What a picture of the desktop shows, gathered once however many bands
// draw it.
struct Scene {
    std::vector<CGRect> screens;  // top-left convention
    // Back to front. A copy: drawing our views runs their code, which may
    // change the desktop's list.
    std::vector<Window> windows;
    // Each window's scroll areas, found when it first shows.
    std::vector<std::optional<std::vector<Area>>> areas;
    CGPoint pointer;
    // The box that holds every screen (every shown window without a
    // screen). Edges may overflow to infinity; they are only compared.
    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;

    void cover(const CGRect& r) {
        if (!isFiniteRect(r)) return;
        const CGRect s = CGRectStandardize(r);
        coverEdges(s.origin.x, s.origin.y, s.origin.x + s.size.width, s.origin.y + s.size.height);
    }
    // Edges that are not numbers reach without end.
    void coverEdges(double left, double top, double right, double bottom) {
        constexpr double endless = std::numeric_limits<double>::infinity();
        if (std::isnan(left) || std::isnan(top) || std::isnan(right) || std::isnan(bottom))
            left = top = -endless, right = bottom = endless;
        if (!any) {
            minX = left, minY = top, maxX = right, maxY = bottom;
            any = true;
            return;
        }
        minX = std::min(minX, left), minY = std::min(minY, top);
        maxX = std::max(maxX, right), maxY = std::max(maxY, bottom);
    }
};

Scene gatherScene() {
    Desktop& d = Desktop::current();
    Scene scene;
    const double h0 = d.primaryHeight();
    for (const Screen& s : d.screens) {
        const CGRect f = CGRectStandardize(s.frame);
        scene.screens.emplace_back(f.origin.x, h0 - (f.origin.y + f.size.height), f.size.width, f.size.height);
        // Its edges, taken one by one: one that lies past what a number
        // holds in this convention stretches the box without end, rather
        // than the screen being left out of it, so that no picture passes
        // for the screens.
        scene.coverEdges(f.origin.x, h0 - (f.origin.y + f.size.height), f.origin.x + f.size.width, h0 - f.origin.y);
    }
    for (auto w = d.windows.rbegin(); w != d.windows.rend(); ++w) {
        // A window of an application that is not running (not launched yet,
        // or quit) is in no window list, so nothing shows of it.
        const App* app = d.app(w->owner);
        if (!w->onScreen || (app && !d.isRunning(*app))) continue;
        if (scene.screens.empty()) scene.cover(w->bounds);
        if (w->alpha > 0 && isFiniteRect(w->bounds)) scene.windows.push_back(*w);
    }
    scene.areas.resize(scene.windows.size());
    scene.pointer = d.pointer;
    return scene;
}

// Draws the part of the desktop in `part` (top-left convention, whole
// points) into `cr`, whose pixel (0, 0) is the part's top-left corner.
void drawScene(cairo_t* cr, Scene& scene, const CGRect& part) {
    Desktop& d = Desktop::current();
    // Drawn in the part's own coordinates, each shape moved by the part's
    // origin: Cairo loses shapes whose coordinates reach 32767, however
    // small the surface they land on.
    const CGPoint o = part.origin;
    auto local = [&](CGRect r) {
        r.origin.x -= o.x;
        r.origin.y -= o.y;
        return r;
    };
    const Sight sight(local(part));
    // Outside every screen there is nothing to see: it stays transparent,
    // and no window is drawn there either.
    if (!scene.screens.empty()) {
        for (const CGRect& s : scene.screens)
            if (const auto p = sight.part(local(s))) addRectangle(cr, *p);
        cairo_clip(cr);
    }
    for (const CGRect& s : scene.screens) drawScreen(cr, sight, local(s));
    const pid_t self = d.selfPid();
    std::vector<Area> areas;
    for (std::size_t i = 0; i < scene.windows.size(); ++i) {
        Window w = scene.windows[i];
        w.bounds = local(w.bounds);
        NSWindow* ours = w.owner == self ? WindowServer::shared().windowWithNumber(w.number) : nullptr;
        if (ours) {
            drawOwnWindow(cr, sight, *ours, w);
        } else if (sight.part(w.bounds)) {
            if (!scene.areas[i]) scene.areas[i] = scrollAreasOf(d, w.element);
            areas = *scene.areas[i];
            for (Area& a : areas) a.frame = local(a.frame);
            drawOtherWindow(cr, sight, d, w, areas);
        }
    }
    drawPointer(cr, sight, CGPoint{scene.pointer.x - o.x, scene.pointer.y - o.y});
}

// Answers why a picture may not go to `path`, if it may not.
std::optional<std::string> refusedPlace(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        return std::string("it is a symbolic link, which a picture does not follow or replace");
    return std::nullopt;
}

// A PNG written row by row to a file descriptor. libpng reports errors by a
// long jump, so each of its calls is made alone in a function that sets the
// jump's target, where no object of ours is left to unwind.
struct PNGWriter {
    int fd;
    std::optional<std::string> problem;
    png_structp png = nullptr;
    png_infop info = nullptr;

    explicit PNGWriter(int to) : fd(to) {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &PNGWriter::failed, &PNGWriter::warned);
        if (png) info = png_create_info_struct(png);
        if (!png || !info) problem = "out of memory";
    }
    ~PNGWriter() { png_destroy_write_struct(&png, &info); }
    PNGWriter(const PNGWriter&) = delete;
    PNGWriter& operator=(const PNGWriter&) = delete;

    static void failed(png_structp p, png_const_charp message) {
        auto* self = static_cast<PNGWriter*>(png_get_error_ptr(p));
        if (!self->problem) self->problem = message;
        png_longjmp(p, 1);
    }
    static void warned(png_structp, png_const_charp) {}
    static void put(png_structp p, png_bytep data, std::size_t length) {
        auto* self = static_cast<PNGWriter*>(png_get_io_ptr(p));
        if (auto problem = writeAll(self->fd, reinterpret_cast<const char*>(data), length)) {
            self->problem = std::move(problem);
            png_error(p, "write");
        }
    }
    static void flush(png_structp) {}

    bool start(int width, int height) {
        if (problem) return false;
        if (setjmp(png_jmpbuf(png))) return false;
        png_set_write_fn(png, this, &PNGWriter::put, &PNGWriter::flush);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        return true;
    }
    bool row(const unsigned char* rgba) {
        if (setjmp(png_jmpbuf(png))) return false;
        png_write_row(png, rgba);
        return true;
    }
    bool end() {
        if (setjmp(png_jmpbuf(png))) return false;
        png_write_end(png, info);
        return true;
    }
};

// A row of Cairo's pixels (native-endian ARGB, premultiplied) as PNG's
// (RGBA bytes, straight).
void toRGBA(const unsigned char* from, int width, unsigned char* to) {
    for (int x = 0; x < width; ++x, from += 4, to += 4) {
        std::uint32_t argb;
        std::memcpy(&argb, from, 4);
        const unsigned alpha = argb >> 24;
        auto straight = [&](int shift) {
            const unsigned v = (argb >> shift) & 0xff;
            return static_cast<unsigned char>(alpha ? std::min(255u, (v * 255u + alpha / 2) / alpha) : 0u);
        };
        to[0] = straight(16);
        to[1] = straight(8);
        to[2] = straight(0);
        to[3] = static_cast<unsigned char>(alpha);
    }
}

// A number of points as the messages give it.
std::string points(double n) {
    if (!std::isfinite(n)) return "more than 1.8e+308";
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", n);
    return text;
}

}  // namespace

Pixel Picture::at(double x, double y) const {
    const double fx = std::floor(x - origin_.x), fy = std::floor(y - origin_.y);
    if (!surface_ || !(fx >= 0 && fx < width_ && fy >= 0 && fy < height_)) return Pixel{};
    const int px = static_cast<int>(fx), py = static_cast<int>(fy);
    cairo_surface_flush(surface_.get());
    const unsigned char* data = cairo_image_surface_get_data(surface_.get());
    const int stride = cairo_image_surface_get_stride(surface_.get());
    std::uint32_t argb;
    std::memcpy(&argb, data + py * stride + px * 4, 4);
    Pixel out;
    out.alpha = static_cast<std::uint8_t>(argb >> 24);
    // Stored premultiplied; undo it.
    auto channel = [&](int shift) {
        const unsigned v = (argb >> shift) & 0xff;
        return static_cast<std::uint8_t>(out.alpha ? std::min(255u, v * 255u / out.alpha) : 0u);
    };
    out.red = channel(16);
    out.green = channel(8);
    out.blue = channel(0);
    return out;
}

std::optional<std::string> writePNGFile(cairo_surface_t* surface, const std::filesystem::path& path) {
    if (auto refused = refusedPlace(path)) return refused;
    return replaceFile(path, [surface](int fd) -> std::optional<std::string> {
        struct Sink {
            int fd;
            std::optional<std::string> problem;
        } sink{fd, std::nullopt};
        auto put = [](void* closure, const unsigned char* data, unsigned int length) -> cairo_status_t {
            auto& s = *static_cast<Sink*>(closure);
            s.problem = writeAll(s.fd, reinterpret_cast<const char*>(data), length);
            return s.problem ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
        };
        const cairo_status_t status = cairo_surface_write_to_png_stream(surface, put, &sink);
        if (sink.problem) return sink.problem;
        if (status != CAIRO_STATUS_SUCCESS) return std::string(cairo_status_to_string(status));
        return std::nullopt;
    });
}

bool Picture::writePNG(const std::filesystem::path& path, std::string* why) const {
    auto problem = surface_ ? writePNGFile(surface_.get(), path) : std::optional<std::string>("there is no picture");
    if (problem && why) *why = std::move(*problem);
    return !problem;
}

struct PictureMaker {
    // A transparent picture of the box from (minX, minY) to (maxX, maxY),
    // top-left convention, cut to the size limits as renderDesktop says.
    static Picture blank(double minX, double minY, double maxX, double maxY) {
        Picture pic;
        const Side across = pictureSide(minX, maxX, kMaxImageSide);
        const int rows = static_cast<int>(std::min<long>(kMaxImageSide, kMaxImagePixels / across.length));
        const Side down = pictureSide(minY, maxY, rows);
        pic.origin_ = CGPoint{across.start, down.start};
        pic.width_ = across.length;
        pic.height_ = down.length;
        pic.surface_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pic.width_, pic.height_),
                           cairo_surface_destroy);
        return pic;
    }

    static Picture desktop() {
        Scene scene = gatherScene();
        Picture pic = blank(scene.minX, scene.minY, scene.maxX, scene.maxY);
        cairo_t* cr = cairo_create(pic.surface_.get());
        drawScene(cr, scene, CGRect(pic.origin_, CGSize{double(pic.width_), double(pic.height_)}));
        cairo_destroy(cr);
        cairo_surface_flush(pic.surface_.get());
        return pic;
    }

    static std::optional<Picture> ownWindow(std::uint32_t number) {
        Desktop& d = Desktop::current();
        NSWindow* ours = WindowServer::shared().windowWithNumber(number);
        const auto entry = std::find_if(d.windows.begin(), d.windows.end(),
                                        [&](const Window& w) { return w.number == number && w.owner == d.selfPid(); });
        if (!ours || entry == d.windows.end()) return std::nullopt;
        const CGSize size = CGRectStandardize(entry->bounds).size;
        if (!std::isfinite(size.width) || !std::isfinite(size.height)) return std::nullopt;
        // A copy at the origin: the window in its own coordinates, which are
        // exact wherever it sits. Drawing the views runs their code, which
        // may change the list.
        Window w = *entry;
        const CGPoint at = CGRectStandardize(w.bounds).origin;
        w.bounds = CGRect(CGPoint{0, 0}, size);
        Picture pic = blank(0, 0, size.width, size.height);
        cairo_t* cr = cairo_create(pic.surface_.get());
        const Sight sight(CGRect(pic.origin_, CGSize{double(pic.width_), double(pic.height_)}));
        drawOwnWindow(cr, sight, *ours, w);
        cairo_destroy(cr);
        cairo_surface_flush(pic.surface_.get());
        pic.origin_ = at;
        return pic;
    }
};

Picture renderDesktop() { return PictureMaker::desktop(); }

std::optional<Picture> renderOwnWindow(std::uint32_t number) { return PictureMaker::ownWindow(number); }

bool renderDesktopPNG(const std::filesystem::path& path, std::string* why) {
    Scene scene = gatherScene();
    const double left = std::floor(scene.minX), top = std::floor(scene.minY);
    const double width = std::max(1.0, std::ceil(scene.maxX - left));
    const double height = std::max(1.0, std::ceil(scene.maxY - top));
    auto problem = refusedPlace(path);
    if (!problem && !(width <= kMaxScreenshotSide && height <= kMaxScreenshotSide)) {
        problem = std::string(scene.screens.empty() ? "the windows span " : "the screens span ") + points(width) +
                  " x " + points(height) + " points, and a screenshot is at most " +
                  std::to_string(kMaxScreenshotSide) + " pixels a side (one per point)";
    }
    if (!problem) {
        problem = replaceFile(path, [&](int fd) -> std::optional<std::string> {
            const int w = static_cast<int>(width), h = static_cast<int>(height);
            // Drawn a band of rows at a time, so that memory stays bounded
            // however large the picture is, and each band in tiles no wider
            // than an image Cairo draws into without fault.
            const int tileWidth = std::min(w, kMaxImageSide);
            const int bandRows =
                static_cast<int>(std::clamp<long>(kScreenshotBandPixels / w, 1, std::min(h, kMaxImageSide)));
            std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> tile(
                cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tileWidth, bandRows), cairo_surface_destroy);
            if (cairo_surface_status(tile.get()) != CAIRO_STATUS_SUCCESS)
                return std::string(cairo_status_to_string(cairo_surface_status(tile.get())));
            const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
            std::vector<unsigned char> band(rowBytes * static_cast<std::size_t>(bandRows));
            PNGWriter png(fd);
            if (!png.start(w, h)) return png.problem;
            for (int y = 0; y < h; y += bandRows) {
                const int rows = std::min(bandRows, h - y);
                for (int x = 0; x < w; x += tileWidth) {
                    const int columns = std::min(tileWidth, w - x);
                    cairo_t* cr = cairo_create(tile.get());
                    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
                    cairo_paint(cr);
                    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
                    drawScene(cr, scene, CGRect(left + x, top + y, columns, rows));
                    cairo_destroy(cr);
                    cairo_surface_flush(tile.get());
                    const unsigned char* data = cairo_image_surface_get_data(tile.get());
                    const int stride = cairo_image_surface_get_stride(tile.get());
                    for (int r = 0; r < rows; ++r)
                        toRGBA(data + static_cast<std::size_t>(r) * stride, columns,
                               band.data() + rowBytes * r + static_cast<std::size_t>(x) * 4);
                }
                for (int r = 0; r < rows; ++r)
                    if (!png.row(band.data() + rowBytes * r)) return png.problem;
            }
            if (!png.end()) return png.problem;
            return std::nullopt;
        });
    }
    if (problem && why) *why = std::move(*problem);
    return !problem;
}

}  // namespace platform::sim

#if defined(__SANITIZE_ADDRESS__)
// Text goes through Pango, whose font configuration keeps process-wide
// caches for good; the leak checker would report them at every exit of a
// program that drew a picture.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
