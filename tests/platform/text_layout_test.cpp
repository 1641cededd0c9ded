#include "platform/ui/text_layout.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui::detail {
namespace {

using Runs = std::vector<TextRun>;

// Two texts that differ in one thing that decides their size, measured one
// after the other: the second is not given the first one's size.
struct Pair {
    const char* what;
    Runs firstRuns, secondRuns;
    TextFace firstFace, secondFace;
    std::optional<double> firstWidth, secondWidth, firstHeight, secondHeight;
};

TEST(TextMeasuring, EverythingThatDecidesASizeTellsMeasurementsApart) {
    const Runs plain{TextRun{"Scroll any area"}};
    const std::string words = "Scroll any area of the frontmost window from the keyboard";
    TextFace big;
    big.pointSize = 26;
    TextFace bold;
    bold.bold = true;
    TextFace italic;
    italic.italic = true;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Pair pairs[] = {
        {"text", plain, Runs{TextRun{"Scroll any areas"}}, {}, {}, {}, {}, {}, {}},
        {"a bold run", Runs{TextRun{"iii "}, TextRun{"WWW", true, false}},
         Runs{TextRun{"iii", true, false}, TextRun{" WWW"}}, {}, {}, {}, {}, {}, {}},
        {"an italic run", Runs{TextRun{"fff", false, true}, TextRun{" WWW"}},
         Runs{TextRun{"fff "}, TextRun{"WWW", false, true}}, {}, {}, {}, {}, {}, {}},
        // The same runs, one style apart: nothing but the style tells them apart.
        {"a run's bold alone", Runs{TextRun{"iii "}, TextRun{"WWW"}}, Runs{TextRun{"iii "}, TextRun{"WWW", true, false}},
         {}, {}, {}, {}, {}, {}},
        {"a run's italic alone", Runs{TextRun{"fff"}, TextRun{" WWW"}}, Runs{TextRun{"fff", false, true}, TextRun{" WWW"}},
         {}, {}, {}, {}, {}, {}},
        {"point size", plain, plain, {}, big, {}, {}, {}, {}},
        {"a bold face", plain, plain, {}, bold, {}, {}, {}, {}},
        {"an italic face", Runs{TextRun{"fff WWW"}}, Runs{TextRun{"fff WWW"}}, {}, italic, {}, {}, {}, {}},
        {"width", Runs{TextRun{words}}, Runs{TextRun{words}}, {}, {}, 1000.0, 120.0, {}, {}},
        {"a width against none", Runs{TextRun{words}}, Runs{TextRun{words}}, {}, {}, std::nullopt, 120.0, {}, {}},
        {"height", Runs{TextRun{words}}, Runs{TextRun{words}}, {}, {}, 120.0, 120.0, 1000.0, 20.0},
        {"a height against none", Runs{TextRun{words}}, Runs{TextRun{words}}, {}, {}, 120.0, 120.0, std::nullopt,
         20.0},
        {"a width that is not a number", Runs{TextRun{words}}, Runs{TextRun{words}}, {}, {}, 120.0, nan, {}, {}},
    };
    for (const Pair& p : pairs) {
        const TextMetrics first = measureText(p.firstRuns, p.firstFace, p.firstWidth, p.firstHeight);
        const TextMetrics second = measureText(p.secondRuns, p.secondFace, p.secondWidth, p.secondHeight);
        EXPECT_TRUE(first.size.width != second.size.width || first.size.height != second.size.height ||
                    first.lineCount != second.lineCount)
            << p.what;
        // Asked again, each gives what it gave.
        const TextMetrics again = measureText(p.firstRuns, p.firstFace, p.firstWidth, p.firstHeight);
        EXPECT_EQ(again.size, first.size) << p.what;
        EXPECT_EQ(again.lineCount, first.lineCount) << p.what;
    }
}

TEST(TextMeasuring, WhatIsKeptStaysBoundedAndNothingIsLostByIt) {
    const TextMetrics first = measureText({TextRun{"Looks"}}, TextFace{}, std::nullopt, std::nullopt);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 40);
    cairo_t* cr = cairo_create(image);
    for (std::size_t i = 0; i < kMeasurementsKept + 100; ++i) {
        const Runs runs{TextRun{"Area " + std::to_string(i)}};
        const TextMetrics m = measureText(runs, TextFace{}, std::nullopt, std::nullopt);
        if (i < kDrawingLayoutsKept + 100) drawText(cr, runs, TextFace{}, CGRect(CGPoint{}, m.size), CGColor::black());
    }
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    EXPECT_LE(measurementsKept(), kMeasurementsKept);
    EXPECT_LE(drawingLayoutsKept(), kDrawingLayoutsKept);
    // Pushed out long ago, measured again the same.
    const TextMetrics later = measureText({TextRun{"Looks"}}, TextFace{}, std::nullopt, std::nullopt);
    EXPECT_EQ(later.size, first.size);
}

// The pixels of a text drawn into a new image at `scale`.
std::vector<unsigned char> drawn(const Runs& runs, double scale) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 240, 60);
    cairo_t* cr = cairo_create(image);
    cairo_scale(cr, scale, scale);
    const TextMetrics m = measureText(runs, TextFace{}, std::nullopt, std::nullopt);
    drawText(cr, runs, TextFace{}, CGRect(CGPoint{2, 2}, m.size), CGColor::black());
    cairo_destroy(cr);
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    std::vector<unsigned char> out(data, data + cairo_image_surface_get_stride(image) * 60);
    cairo_surface_destroy(image);
    return out;
}

TEST(TextDrawing, AKeptLayoutIsNotDrawnForTheSameTextInAnotherStyle) {
    // The same word plain, bold and italic, drawn in turn and then again:
    // each looks as it did the first time, and no two look alike.
    const Runs styles[] = {Runs{TextRun{"Window"}}, Runs{TextRun{"Window", true, false}},
                           Runs{TextRun{"Window", false, true}}};
    std::vector<std::vector<unsigned char>> first;
    for (const Runs& runs : styles) first.push_back(drawn(runs, 1));
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(drawn(styles[i], 1), first[i]) << i;
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(first[i], first[j]) << j << " and " << i;
    }
}

TEST(TextDrawing, AKeptLayoutFollowsTheTargetItIsDrawnOn) {
    // The same text at two scales, in turn: each comes out as it did the
    // first time, and the two differ.
    const Runs runs{TextRun{"Scrollable "}, TextRun{"Window", true, false}};
    const auto once = drawn(runs, 1), twice = drawn(runs, 2);
    EXPECT_NE(once, twice);
    EXPECT_EQ(drawn(runs, 1), once);
    EXPECT_EQ(drawn(runs, 2), twice);
}

}  // namespace
}  // namespace platform::ui::detail
