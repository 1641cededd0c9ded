#include "platform/sim/render.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/appkit/window.h"
#include "platform/sim/desktop.h"
#include "platform/sim/events.h"

namespace platform::sim {
namespace {

constexpr double kOtherTitleBarHeight = 22;
constexpr double kRowHeight = 20;
constexpr double kScrollBarWidth = 7;

void setColor(cairo_t* cr, double r, double g, double b, double a = 1) { cairo_set_source_rgba(cr, r, g, b, a); }

void drawText(cairo_t* cr, const std::string& text, double x, double y, double size, double maxWidth) {
    if (text.empty() || maxWidth <= 0) return;
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "Sans");
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text.c_str(), -1);
    pango_layout_set_width(layout, static_cast<int>(maxWidth * PANGO_SCALE));
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
}

struct Area {
    const Element* element;
    CGRect frame;
    std::size_t depth;
};

// The scroll areas under a window element, parents before children.
std::vector<Area> scrollAreasOf(const Desktop& d, std::uint32_t root) {
    std::vector<Area> out;
    if (root == kNoElement || root >= d.elements.size()) return out;
    for (const Element& e : d.elements) {
        if (e.role != "AXScrollArea") continue;
        std::size_t depth = 0;
        std::uint32_t at = e.id;
        bool under = false;
        for (std::size_t guard = 0; guard <= d.elements.size(); ++guard) {
            if (at == root) {
                under = true;
                break;
            }
            const std::uint32_t parent = d.elements[at].parent;
            if (parent == kNoElement || parent >= d.elements.size() || parent == at) break;
            at = parent;
            ++depth;
        }
        if (!under) continue;
        if (auto frame = elementFrame(d, e)) out.push_back(Area{&e, *frame, depth});
    }
    std::stable_sort(out.begin(), out.end(), [](const Area& a, const Area& b) { return a.depth < b.depth; });
    return out;
}

void drawScrollArea(cairo_t* cr, const Area& area) {
    const CGRect f = area.frame;
    const Element& e = *area.element;
    const CGSize content = e.contentSize.value_or(f.size);
    const CGPoint offset = e.contentOffset;
    // Geometry from other applications may hold NaN or infinities, which
    // cannot be counted in rows or pixels.
    if (!isFiniteRect(f) || !isFinitePoint(offset) || !std::isfinite(content.width) ||
        !std::isfinite(content.height))
        return;
    cairo_save(cr);
    cairo_rectangle(cr, f.origin.x, f.origin.y, f.size.width, f.size.height);
    cairo_clip(cr);
    setColor(cr, 0.98, 0.98, 0.96);
    cairo_paint(cr);
    // Rows of the content, shifted by the offset: only the visible ones.
    const double top = f.origin.y - offset.y;
    const double left = f.origin.x - offset.x;
    const long first = std::max(0L, static_cast<long>(std::floor(offset.y / kRowHeight)));
    const long last = static_cast<long>(std::ceil((offset.y + f.size.height) / kRowHeight));
    const long rows = static_cast<long>(std::ceil(content.height / kRowHeight));
    for (long row = first; row <= std::min(last, rows - 1); ++row) {
        const double y = top + row * kRowHeight;
        if (row % 2 == 0) {
            setColor(cr, 0.86, 0.90, 0.96);
        } else {
            setColor(cr, 0.97, 0.97, 0.99);
        }
        cairo_rectangle(cr, left, y, std::max(content.width, f.size.width), kRowHeight);
        cairo_fill(cr);
        setColor(cr, 0.25, 0.25, 0.3);
        drawText(cr, "row " + std::to_string(row + 1), left + 6, y + 3, 11, content.width - 12);
    }
    // Column marks, so a sideways scroll shows too.
    setColor(cr, 0.7, 0.72, 0.8);
    cairo_set_line_width(cr, 1);
    for (double x = 80; x < content.width; x += 80) {
        cairo_move_to(cr, left + x + 0.5, f.origin.y);
        cairo_line_to(cr, left + x + 0.5, f.origin.y + f.size.height);
    }
    cairo_stroke(cr);
    // Scroll bars where the content is larger than the area.
    setColor(cr, 0.35, 0.35, 0.38, 0.75);
    if (content.height > f.size.height && f.size.height > 0) {
        const double thumb = std::max(12.0, f.size.height * f.size.height / content.height);
        const double travel = f.size.height - thumb;
        const double y = f.origin.y + travel * offset.y / (content.height - f.size.height);
        cairo_rectangle(cr, f.origin.x + f.size.width - kScrollBarWidth - 1, y, kScrollBarWidth, thumb);
        cairo_fill(cr);
    }
    if (content.width > f.size.width && f.size.width > 0) {
        const double thumb = std::max(12.0, f.size.width * f.size.width / content.width);
        const double travel = f.size.width - thumb;
        const double x = f.origin.x + travel * offset.x / (content.width - f.size.width);
        cairo_rectangle(cr, x, f.origin.y + f.size.height - kScrollBarWidth - 1, thumb, kScrollBarWidth);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    setColor(cr, 0.55, 0.55, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, f.origin.x + 0.5, f.origin.y + 0.5, f.size.width - 1, f.size.height - 1);
    cairo_stroke(cr);
}

void drawOtherWindow(cairo_t* cr, const Desktop& d, const Window& w) {
    const CGRect b = w.bounds;
    cairo_save(cr);
    cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
    cairo_clip(cr);
    cairo_push_group(cr);
    setColor(cr, 1, 1, 1);
    cairo_paint(cr);
    const double bar = std::min(kOtherTitleBarHeight, b.size.height);
    setColor(cr, 0.88, 0.88, 0.88);
    cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, bar);
    cairo_fill(cr);
    setColor(cr, 0.15, 0.15, 0.15);
    drawText(cr, w.title, b.origin.x + 70, b.origin.y + 3, 13, b.size.width - 80);
    // The three buttons at the left of the bar.
    const double colours[3][3] = {{0.99, 0.37, 0.34}, {0.99, 0.74, 0.18}, {0.16, 0.78, 0.25}};
    for (int i = 0; i < 3; ++i) {
        setColor(cr, colours[i][0], colours[i][1], colours[i][2]);
        cairo_arc(cr, b.origin.x + 12 + i * 20, b.origin.y + bar / 2, 6, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    for (const Area& area : scrollAreasOf(d, w.element)) drawScrollArea(cr, area);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, w.alpha);
    cairo_restore(cr);
    setColor(cr, 0.4, 0.4, 0.4, 0.8 * w.alpha);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, b.origin.x + 0.5, b.origin.y + 0.5, b.size.width - 1, b.size.height - 1);
    cairo_stroke(cr);
}

void drawOwnWindow(cairo_t* cr, NSWindow& window, const Window& w) {
    const CGRect b = w.bounds;
    window.displayIfNeeded();
    cairo_save(cr);
    cairo_translate(cr, b.origin.x, b.origin.y);
    cairo_rectangle(cr, 0, 0, b.size.width, b.size.height);
    cairo_clip(cr);
    cairo_push_group(cr);
    const CGColor bg = window.backgroundColor().cgColor();
    setColor(cr, bg.red, bg.green, bg.blue, bg.alpha);
    cairo_paint(cr);
    const bool titled = window.styleMask() & NSWindowStyleMaskTitled;
    if (titled && !window.titlebarAppearsTransparent()) {
        setColor(cr, 0.90, 0.90, 0.90);
        cairo_rectangle(cr, 0, 0, b.size.width, NSWindow::kTitleBarHeight);
        cairo_fill(cr);
    }
    if (titled && window.titleVisibility() == NSWindowTitleVisible) {
        setColor(cr, 0.15, 0.15, 0.15);
        drawText(cr, window.title(), 70, 6, 13, b.size.width - 80);
    }
    // Views are clipped to rounded corners in compositeViewTree: a
    // layer-backed view with a corner radius shows only what lies within its
    // rounded bounds, subviews included. That is why outlines come out with
    // rounded corners in pictures.
    if (const auto& content = window.contentView()) compositeViewTree(cr, *content, b.size.height);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, w.alpha);
    cairo_restore(cr);
}

void drawPointer(cairo_t* cr, CGPoint p) {
    if (!isFinitePoint(p)) return;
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

}  // namespace

Pixel Picture::at(double x, double y) const {
    if (!std::isfinite(x) || !std::isfinite(y)) return Pixel{};
    const int px = static_cast<int>(std::floor(x - origin_.x));
    const int py = static_cast<int>(std::floor(y - origin_.y));
    if (!surface_ || px < 0 || py < 0 || px >= width_ || py >= height_) return Pixel{};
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

bool Picture::writePNG(const std::filesystem::path& path) const {
    if (!surface_) return false;
    return cairo_surface_write_to_png(surface_.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

Picture renderDesktop() {
    Desktop& d = Desktop::current();
    const double h0 = d.primaryHeight();

    // The area covered: all screens, else all on-screen windows.
    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    auto cover = [&](const CGRect& r) {
        if (!isFiniteRect(r)) return;
        const CGRect s = CGRectStandardize(r);
        if (!any) {
            minX = s.origin.x, minY = s.origin.y;
            maxX = s.origin.x + s.size.width, maxY = s.origin.y + s.size.height;
            any = true;
            return;
        }
        minX = std::min(minX, s.origin.x), minY = std::min(minY, s.origin.y);
        maxX = std::max(maxX, s.origin.x + s.size.width), maxY = std::max(maxY, s.origin.y + s.size.height);
    };
    std::vector<CGRect> screens;
    for (const Screen& s : d.screens) {
        const CGRect f = CGRectStandardize(s.frame);
        screens.emplace_back(f.origin.x, h0 - (f.origin.y + f.size.height), f.size.width, f.size.height);
        cover(screens.back());
    }
    if (!any)
        for (const Window& w : d.windows)
            if (w.onScreen) cover(w.bounds);

    Picture pic;
    pic.origin_ = CGPoint{std::floor(minX), std::floor(minY)};
    pic.width_ = std::clamp(static_cast<int>(std::ceil(maxX - pic.origin_.x)), 1, 16384);
    pic.height_ = std::clamp(static_cast<int>(std::ceil(maxY - pic.origin_.y)), 1, 16384);
    pic.surface_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pic.width_, pic.height_),
                       cairo_surface_destroy);
    cairo_t* cr = cairo_create(pic.surface_.get());
    cairo_translate(cr, -pic.origin_.x, -pic.origin_.y);

    setColor(cr, 0.12, 0.12, 0.13);
    cairo_paint(cr);
    for (const CGRect& s : screens) {
        cairo_pattern_t* sky = cairo_pattern_create_linear(0, s.origin.y, 0, s.origin.y + s.size.height);
        cairo_pattern_add_color_stop_rgb(sky, 0, 0.30, 0.48, 0.66);
        cairo_pattern_add_color_stop_rgb(sky, 1, 0.16, 0.30, 0.42);
        cairo_set_source(cr, sky);
        cairo_rectangle(cr, s.origin.x, s.origin.y, s.size.width, s.size.height);
        cairo_fill(cr);
        cairo_pattern_destroy(sky);
    }

    const pid_t self = d.selfPid();
    // A copy: drawing our views runs their code, which may change the list.
    const std::vector<Window> backToFront(d.windows.rbegin(), d.windows.rend());
    for (const Window& w : backToFront) {
        if (!w.onScreen || w.alpha <= 0 || !isFiniteRect(w.bounds)) continue;
        NSWindow* ours = w.owner == self ? WindowServer::shared().windowWithNumber(w.number) : nullptr;
        if (ours) {
            drawOwnWindow(cr, *ours, w);
        } else {
            drawOtherWindow(cr, d, w);
        }
    }
    drawPointer(cr, d.pointer);
    cairo_destroy(cr);
    cairo_surface_flush(pic.surface_.get());
    return pic;
}

bool renderDesktopPNG(const std::filesystem::path& path) { return renderDesktop().writePNG(path); }

}  // namespace platform::sim

#if defined(__SANITIZE_ADDRESS__)
// Text goes through Pango, whose font configuration keeps process-wide
// caches for good; the leak checker would report them at every exit of a
// program that drew a picture.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
