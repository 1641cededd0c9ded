// The hover step of `pagrove session`, run as a process: the pointer rests
// on a control of the settings window and its help tag shows, in the trace
// and in the pane's picture, emoji in colour.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/journal_lines.h"
#include "cli/run_program.h"
#include "support/desktop_fixture.h"

using namespace testing_support;

namespace {

const std::string kReader = std::string(PAGROVE_FIXTURES) + "/three-areas.json";

std::vector<TracedStep> session(const std::string& steps, const std::string& out) {
    auto run = runProgram({"session", "--desktop", kReader, "--json", "--out", out, "--steps", steps});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return scriptSteps(run.out);
}


struct Pixel {
    int x, y;
    unsigned char r, g, b;
};

// The pixels that differ between two pictures of the same size, where the
// second has a tint: neither grey nor black nor white, as only a colour
// glyph draws them (text is drawn in greys).
std::vector<Pixel> tintedChanges(const std::string& before, const std::string& after) {
    cairo_surface_t* a = cairo_image_surface_create_from_png(before.c_str());
    cairo_surface_t* b = cairo_image_surface_create_from_png(after.c_str());
    std::vector<Pixel> out;
    const int w = cairo_image_surface_get_width(b), h = cairo_image_surface_get_height(b);
    if (cairo_image_surface_get_width(a) == w && cairo_image_surface_get_height(a) == h) {
        const int stride = cairo_image_surface_get_stride(b);
        const unsigned char* pa = cairo_image_surface_get_data(a);
        const unsigned char* pb = cairo_image_surface_get_data(b);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = pb + std::size_t(y) * stride + 4 * x;
                if (std::equal(p, p + 4, pa + std::size_t(y) * stride + 4 * x)) continue;
                // Premultiplied BGRA; the tag's box is opaque enough.
                const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
                if (hi - lo >= 6) out.push_back(Pixel{x, y, p[2], p[1], p[0]});
            }
    }
    cairo_surface_destroy(a);
    cairo_surface_destroy(b);
    return out;
}

}  // namespace

class HoverStep : public DesktopTest {};

TEST_F(HoverStep, TheSliderTagShowsInTheTraceAndInColourInThePicture) {
    const std::string out = freshFolder("hover-step");
    const auto steps = session(
        "settings; tab Scrolling; picture plain; hover Speed:; picture tagged; tab Looks; hover Hue:; hover Hide it",
        out);
    ASSERT_EQ(steps.size(), 8u);
    EXPECT_NE(said(steps[3]).find("help tag \"How fast do you like it? \U0001F440\uFE0F\" shows"), std::string::npos)
        << said(steps[3]);
    // A real pointer move.
    EXPECT_FALSE(matching(steps[3].entries, {{"kind", "pointer"}}).empty());
    // The hue slider has its tag, disabled or not; a toggle without one shows none.
    EXPECT_NE(said(steps[6]).find("help tag \"This is all for hue \u2764\uFE0F\" shows"), std::string::npos)
        << said(steps[6]);
    EXPECT_NE(said(steps[7]).find("no help tag shows over \"Hide it\""), std::string::npos) << said(steps[7]);

    // What the tag added to the picture in colour is the emoji: a few
    // tinted pixels, close together.
    const auto tinted = tintedChanges(out + "/plain.png", out + "/tagged.png");
    ASSERT_GE(tinted.size(), 5u);
    int left = tinted[0].x, right = left, top = tinted[0].y, bottom = top;
    for (const Pixel& p : tinted) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    EXPECT_LE(right - left, 24);
    EXPECT_LE(bottom - top, 24);
}

// Of two controls that share a label, the section's header names one, and
// the pointer rests on that one.
TEST_F(HoverStep, ASectionsHeaderTellsEqualLabelsApart) {
    const std::string out = freshFolder("hover-sections");
    const auto steps = session(
        "settings; tab Looks; hover Non Primary Areas>Opacity:; hover Scrollable Window>Opacity:", out);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_NE(said(steps[2]).find("help tag \"Wanna see-through? \U0001F440\uFE0F\" shows"), std::string::npos)
        << said(steps[2]);
    EXPECT_NE(said(steps[3]).find("help tag \"How much do you wanna fade out?...\" shows"), std::string::npos)
        << said(steps[3]);
}

TEST_F(HoverStep, ItTakesALabel) {
    auto run = runProgram({"session", "--steps", "settings; hover"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("\"hover\" takes a control's label"), std::string::npos) << run.err;
}
