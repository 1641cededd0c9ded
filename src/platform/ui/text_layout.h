#pragma once
// Texts measured and drawn with Pango, the same way for both, so that a
// text breaks its lines where its measurement said it would. Internal to
// the toolkit.

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/appkit/graphics.h"
#include "platform/geometry.h"
#include "platform/ui/markdown.h"
#include "platform/ui/view.h"

typedef struct _cairo cairo_t;

namespace platform::ui::detail {

struct TextFace {
    double pointSize = 13;
    bool bold = false;
    bool italic = false;
    TextAlignment alignment = TextAlignment::leading;
};

struct TextMetrics {
    CGSize size;
    int lineCount = 0;
};

// The size of the runs set in `face`, wrapped at `width` when there is one
// (an open or unbounded width only breaks at line breaks) and cut to the
// whole lines that fit in `height` when there is one (at least one line).
TextMetrics measureText(const std::vector<TextRun>& runs, const TextFace& face, std::optional<double> width,
                        std::optional<double> height);

// Measurements are kept by everything that decides them, the most recent
// kMeasurementsKept at most; how many are kept now.
inline constexpr std::size_t kMeasurementsKept = 4096;
std::size_t measurementsKept();
// The same for the layouts drawing keeps ready, fewer as they weigh more.
inline constexpr std::size_t kDrawingLayoutsKept = 512;
std::size_t drawingLayoutsKept();

// Draws the runs into `cr` (y growing downwards) within `frame`, which is
// what measuring gave, lines aligned within its width.
void drawText(cairo_t* cr, const std::vector<TextRun>& runs, const TextFace& face, const CGRect& frame,
              const CGColor& color);

}  // namespace platform::ui::detail
