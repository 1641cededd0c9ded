#include "platform/ui/text_layout.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstring>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include "platform/sim/render.h"

// Fontconfig keeps its caches for good, and the object file of the desktop's
// pictures tells the leak checker so. Texts load the same fonts: make sure
// that object file is linked wherever texts are.
[[maybe_unused]] __attribute__((used)) static bool (*const linkFontLeakSuppressions)(const std::filesystem::path&, std::string*) =
    &platform::sim::renderDesktopPNG;
#endif

namespace platform::ui::detail {
namespace {

// Metrics unhinted and glyphs unsnapped, so that a layout measures the same
// in the measuring context and in any surface it is drawn on.
void configure(PangoContext* context) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
}

PangoContext* measuringContext() {
    // Kept for the life of the program, like the font configuration below it.
    static PangoContext* context = [] {
        PangoContext* c = pango_font_map_create_context(pango_cairo_font_map_get_default());
        configure(c);
        return c;
    }();
    return context;
}

// Drawing goes by the font options of an image as well (ours win where
// both say something): a text drawn into a recording, which has none of its
// own, then comes out of it as it would have been drawn into the image.
void configureForDrawing(PangoContext* context) {
    static cairo_font_options_t* const options = [] {
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_surface_get_font_options(image, o);
        cairo_surface_destroy(image);
        cairo_font_options_merge(o, pango_cairo_context_get_font_options(measuringContext()));
        return o;
    }();
    configure(context);
    pango_cairo_context_set_font_options(context, options);
}

int pangoUnits(double points) {
    if (!std::isfinite(points) || points <= 0) return 0;
    return static_cast<int>(std::ceil(std::min(points, 1e6) * PANGO_SCALE));
}

bool bounded(const std::optional<double>& v) { return v && std::isfinite(*v); }

void fill(PangoLayout* layout, const std::vector<TextRun>& runs, const TextFace& face, std::optional<double> width,
          std::optional<double> height) {
    std::string text;
    PangoAttrList* attributes = pango_attr_list_new();
    for (const TextRun& run : runs) {
        const auto start = static_cast<guint>(text.size());
        text += run.text;
        const auto end = static_cast<guint>(text.size());
        if (run.bold && !face.bold) {
            PangoAttribute* a = pango_attr_weight_new(PANGO_WEIGHT_BOLD);
            a->start_index = start;
            a->end_index = end;
            pango_attr_list_insert(attributes, a);
        }
        if (run.italic && !face.italic) {
            PangoAttribute* a = pango_attr_style_new(PANGO_STYLE_ITALIC);
            a->start_index = start;
            a->end_index = end;
            pango_attr_list_insert(attributes, a);
        }
    }
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "Sans");
    pango_font_description_set_absolute_size(font, face.pointSize * PANGO_SCALE);
    pango_font_description_set_weight(font, face.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(font, face.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    // Invalid UTF-8 would be refused whole; Pango shows the bad bytes as
    // replacement glyphs when the text is set this way instead.
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_width(layout, bounded(width) ? pangoUnits(*width) : -1);
    switch (face.alignment) {
        case TextAlignment::leading: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
        case TextAlignment::center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
        case TextAlignment::trailing: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
    }
    if (bounded(height)) {
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        // A height of zero still keeps one line.
        pango_layout_set_height(layout, std::max(1, pangoUnits(*height)));
    }
}

// Everything a measurement depends on, as bytes: the runs (text and
// style), the face, the width and the height. The measuring context, its
// font options and its scale are fixed. Numbers go in bit for bit, so that
// no two values that might measure differently share a key.
void appendBytes(std::string& key, const void* data, std::size_t size) {
    key.append(static_cast<const char*>(data), size);
}

void appendNumber(std::string& key, double v) { appendBytes(key, &v, sizeof v); }

void appendOptional(std::string& key, const std::optional<double>& v) {
    key += v ? '\1' : '\0';
    if (v) appendNumber(key, *v);
}

std::string measurementKey(const std::vector<TextRun>& runs, const TextFace& face, const std::optional<double>& width,
                           const std::optional<double>& height) {
    std::string key;
    appendNumber(key, face.pointSize);
    key += static_cast<char>(face.bold | face.italic << 1);
    key += static_cast<char>(face.alignment);
    appendOptional(key, width);
    appendOptional(key, height);
    for (const TextRun& run : runs) {
        const std::size_t size = run.text.size();
        appendBytes(key, &size, sizeof size);
        key += run.text;
        key += static_cast<char>(run.bold | run.italic << 1);
    }
    return key;
}

// What was made last for a key, most recent first, at most `capacity`
// entries: shaping a text is what laying out and drawing a window spend
// their time on, and a window measures and draws the same texts again each
// time it changes. `release` lets go of an entry pushed out.
template <class Value>
class RecentCache {
public:
    RecentCache(std::size_t capacity, void (*release)(Value&)) : capacity_(capacity), release_(release) {}

    Value* find(const std::string& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return &it->second->second;
    }

    Value& insert(std::string key, Value value) {
        if (index_.size() >= capacity_) {
            index_.erase(order_.back().first);
            if (release_) release_(order_.back().second);
            order_.pop_back();
        }
        order_.emplace_front(std::move(key), std::move(value));
        index_.emplace(order_.front().first, order_.begin());
        return order_.front().second;
    }

    std::size_t size() const { return index_.size(); }

private:
    using Entry = std::pair<std::string, Value>;
    std::size_t capacity_;
    void (*release_)(Value&);
    std::list<Entry> order_;
    std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
};

// Both kept for good, like the measuring context.
RecentCache<TextMetrics>& measurements() {
    static auto* const cache = new RecentCache<TextMetrics>(kMeasurementsKept, nullptr);
    return *cache;
}

// A layout ready to draw, with a context of its own, and what of the Cairo
// target it was last brought up to date with: its transformation and its
// surface's font options.
struct DrawingLayout {
    PangoLayout* layout = nullptr;
    cairo_matrix_t matrix{};
    cairo_font_options_t* surfaceOptions = nullptr;
};

// Brings the layout up to date with `cr` when that differs from what it was
// made for. Pango would do so each time, but it takes any transformation
// other than the identity for a change and shapes the text again.
void bringUpToDate(DrawingLayout& d, cairo_t* cr) {
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_surface_get_font_options(cairo_get_target(cr), options);
    const bool same = d.surfaceOptions && std::memcmp(&matrix, &d.matrix, sizeof matrix) == 0 &&
                      cairo_font_options_equal(options, d.surfaceOptions);
    if (same) {
        cairo_font_options_destroy(options);
        return;
    }
    pango_cairo_update_layout(cr, d.layout);
    d.matrix = matrix;
    if (d.surfaceOptions) cairo_font_options_destroy(d.surfaceOptions);
    d.surfaceOptions = options;
}

RecentCache<DrawingLayout>& drawingLayouts() {
    static auto* const cache = new RecentCache<DrawingLayout>(kDrawingLayoutsKept, [](DrawingLayout& d) {
        g_object_unref(d.layout);
        if (d.surfaceOptions) cairo_font_options_destroy(d.surfaceOptions);
    });
    return *cache;
}

TextMetrics measureWithPango(const std::vector<TextRun>& runs, const TextFace& face, std::optional<double> width,
                             std::optional<double> height) {
    PangoLayout* layout = pango_layout_new(measuringContext());
    fill(layout, runs, face, width, height);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    TextMetrics m;
    m.size = CGSize{double(logical.width) / PANGO_SCALE, double(logical.height) / PANGO_SCALE};
    m.lineCount = pango_layout_get_line_count(layout);
    g_object_unref(layout);
    return m;
}

}  // namespace

TextMetrics measureText(const std::vector<TextRun>& runs, const TextFace& face, std::optional<double> width,
                        std::optional<double> height) {
    if (runs.empty()) return {};
    std::string key = measurementKey(runs, face, width, height);
    if (const TextMetrics* known = measurements().find(key)) return *known;
    const TextMetrics m = measureWithPango(runs, face, width, height);
    measurements().insert(std::move(key), m);
    return m;
}

std::size_t measurementsKept() { return measurements().size(); }

void drawText(cairo_t* cr, const std::vector<TextRun>& runs, const TextFace& face, const CGRect& frame,
              const CGColor& color) {
    if (runs.empty() || !isFiniteRect(frame)) return;
    // The width the text measured at, and a hair more: the lines that fitted
    // then fit now.
    const double width = frame.size.width + 1.0 / PANGO_SCALE, height = frame.size.height + 1.0 / PANGO_SCALE;
    std::string key = measurementKey(runs, face, width, height);
    DrawingLayout* known = drawingLayouts().find(key);
    if (known) {
        bringUpToDate(*known, cr);
    } else {
        DrawingLayout made;
        made.layout = pango_cairo_create_layout(cr);
        configureForDrawing(pango_layout_get_context(made.layout));
        pango_layout_context_changed(made.layout);
        fill(made.layout, runs, face, width, height);
        cairo_get_matrix(cr, &made.matrix);
        made.surfaceOptions = cairo_font_options_create();
        cairo_surface_get_font_options(cairo_get_target(cr), made.surfaceOptions);
        known = &drawingLayouts().insert(std::move(key), made);
    }
    PangoLayout* const layout = known->layout;
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    cairo_save(cr);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    // Aligned lines are placed within the layout's width; the frame starts
    // at the left of the widest.
    cairo_move_to(cr, frame.origin.x - double(logical.x) / PANGO_SCALE, frame.origin.y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

std::size_t drawingLayoutsKept() { return drawingLayouts().size(); }

}  // namespace platform::ui::detail
