#include "platform/ui/text_layout.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <string>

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

}  // namespace

TextMetrics measureText(const std::vector<TextRun>& runs, const TextFace& face, std::optional<double> width,
                        std::optional<double> height) {
    if (runs.empty()) return {};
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

void drawText(cairo_t* cr, const std::vector<TextRun>& runs, const TextFace& face, const CGRect& frame,
              const CGColor& color) {
    if (runs.empty() || !isFiniteRect(frame)) return;
    PangoLayout* layout = pango_cairo_create_layout(cr);
    configure(pango_layout_get_context(layout));
    pango_layout_context_changed(layout);
    // The width the text measured at, and a hair more: the lines that fitted
    // then fit now.
    fill(layout, runs, face, frame.size.width + 1.0 / PANGO_SCALE, frame.size.height + 1.0 / PANGO_SCALE);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    cairo_save(cr);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    // Aligned lines are placed within the layout's width; the frame starts
    // at the left of the widest.
    cairo_move_to(cr, frame.origin.x - double(logical.x) / PANGO_SCALE, frame.origin.y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

}  // namespace platform::ui::detail
