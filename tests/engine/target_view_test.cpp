/*
 * Tests how TargetView looks: outline width, path and opacity by the primary and manual flags,
 * colour from the stored areasColor and hue, non-primary opacity from nonPrimaryAreasOpacity kept
 * in range, the voiceOver look, and drawing with no current context. The fixture's draw helper
 * makes an image context the size of the view's bounds, makes it current for one draw call and
 * returns the recorded operations. The tests then check the kind, width, colour and points of
 * those operations. Settings go into the shared UserDefaults before a view is built and drawn.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/target_view.h"
#include "support/desktop_fixture.h"

using namespace platform;

namespace {

class TargetViewTest : public testing_support::DesktopTest {
protected:
    // Draws a view into a context of its own and answers what it drew.
    std::vector<DrawOp> draw(TargetView& view) {
        // Sizing the context to the bounds keeps the recorded points in the view's own
        // coordinates.
        auto context = NSGraphicsContext::imageContext(view.bounds().size);
        NSGraphicsContext::Scope scope(context);
        view.draw(view.bounds());
        return context->cgContext().operations();
    }
    void set(const char* key, DefaultsValue value) { UserDefaults::standard().set(key, std::move(value)); }
};

}  // namespace

TEST_F(TargetViewTest, OutlineLooks) {
    struct Case {
        const char* name;
        bool primary, manual;
        double width, alpha;
        std::size_t points;  // 4: open on the right, 5: all four sides
    } cases[] = {
        {"primary", true, false, 10, 1.0, 4},
        {"other", false, false, 8, 0.5, 5},
        {"manual", false, true, 8, 0.5, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TargetView view(CGRect(0, 0, 200, 100), c.primary, c.manual);
        const auto ops = draw(view);
        ASSERT_EQ(ops.size(), 1u);
        EXPECT_EQ(ops[0].kind, DrawOp::Kind::stroke);
        // Worked example: primary strokes at width 10 and the others at 8, and the corner radius
        // must match that width. Alpha is 1.0 for primary and 0.5 otherwise when no opacity is
        // stored.
        EXPECT_EQ(ops[0].lineWidth, c.width);
        EXPECT_EQ(ops[0].color, NSColor::findHighlightColor().cgColor());
        ASSERT_EQ(ops[0].subpaths.size(), 1u);
        const auto& path = ops[0].subpaths[0];
        // Even the five-point outline is an unclosed subpath.
        EXPECT_FALSE(path.closed);
        ASSERT_EQ(path.points.size(), c.points);
        // The path starts at (200, 0), runs to (0, 0), along the left edge to (0, 100) and back to
        // x = 200, so with four points the right edge stays open.
        EXPECT_EQ(path.points[0], (CGPoint{200, 0}));
        EXPECT_EQ(path.points[1], (CGPoint{0, 0}));
        EXPECT_EQ(path.points[2], (CGPoint{0, 100}));
        EXPECT_EQ(path.points[3], (CGPoint{200, 100}));
        EXPECT_EQ(view.alphaValue(), c.alpha);
        EXPECT_EQ(view.layer()->cornerRadius, c.width);
    }
}

TEST_F(TargetViewTest, ColoursFollowTheStoredChoice) {
    struct Case {
        const char* color;
        std::optional<double> hue;
        NSColor expected;
    } cases[] = {
        {"accent", {}, NSColor::controlAccentColor()},
        {"highlight", {}, NSColor::selectedControlColor()},
        {"pellamPastelPink", {}, NSColor::colorWithRed(0.96, 0.76, 0.84, 1)},
        {"mimbosFavoriteBlue", {}, NSColor::colorWithRed(0.47, 0.91, 0.84, 1)},
        {"qsFlamboyantFuchsia", {}, NSColor::colorWithHue(0.84, 1, 1, 1)},
        {"custom", {}, NSColor::colorWithHue(0.5, 1, 1, 1)},
        {"custom", 0.0, NSColor::colorWithRed(1, 0, 0, 1)},
        {"custom", std::numeric_limits<double>::quiet_NaN(), NSColor::colorWithHue(0.5, 1, 1, 1)},
        {"custom", 7.0, NSColor::colorWithHue(1, 1, 1, 1)},
        {"Custom", {}, NSColor::findHighlightColor()},
    };
    // The cases show the fallbacks: custom with no hue or a NaN hue uses 0.5, a hue of 7 is held
    // at 1, and hue 0 gives pure red. The unknown text "Custom" gives the find-highlight colour.
    for (const auto& c : cases) {
        set("areasColor", std::string(c.color));
        // Removing the hue on every pass keeps one case's hue from leaking into the next.
        UserDefaults::standard().removeObject("areasCustomColorHue");
        if (c.hue) set("areasCustomColorHue", *c.hue);
        TargetView view(CGRect(0, 0, 50, 50), true, false);
        EXPECT_EQ(view.areaColor(), c.expected) << c.color;
    }
}

TEST_F(TargetViewTest, NonPrimaryOpacityComesFromTheSettingAndStaysInRange) {
    // Worked example: infinity is not taken and reads as the 0.5 default, and -1 is raised to 0.
    struct Case {
        DefaultsValue stored;
        double alpha;
    } cases[] = {{0.0, 0.0}, {0.25, 0.25}, {std::numeric_limits<double>::infinity(), 0.5}, {-1.0, 0.0}};
    for (const auto& c : cases) {
        set("nonPrimaryAreasOpacity", c.stored);
        TargetView other(CGRect(0, 0, 50, 50), false, false);
        TargetView primary(CGRect(0, 0, 50, 50), true, false);
        draw(other);
        draw(primary);
        EXPECT_EQ(other.alphaValue(), c.alpha);
        // Primary views stay fully opaque whatever is stored.
        EXPECT_EQ(primary.alphaValue(), 1.0);
    }
}

TEST_F(TargetViewTest, VoiceOverLook) {
    set("areasColor", std::string("voiceOver"));
    TargetView primary(CGRect(100, 100, 200, 50), true, false);
    // The voiceOver look grows the frame by 3 on every side at construction, so (100, 100, 200,
    // 50) becomes (97, 97, 206, 56).
    EXPECT_EQ(primary.frame(), CGRect(97, 97, 206, 56));
    auto ops = draw(primary);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].kind, DrawOp::Kind::fill);
    EXPECT_EQ(ops[0].color, CGColor::white());
    EXPECT_EQ(ops[1].lineWidth, 2.5);
    EXPECT_EQ(ops[1].color, CGColor::black());
    EXPECT_EQ(primary.alphaValue(), 0.6);
    EXPECT_EQ(primary.layer()->cornerRadius, 5);

    set("nonPrimaryAreasOpacity", 0.0);  // no effect on this look
    TargetView other(CGRect(0, 0, 100, 100), false, false);
    ops = draw(other);
    // A non-primary voiceOver view strokes white, black and white rings of widths 1.5, 2.5 and
    // 1.5. Each ring starts 2 further in than the last, at 1.5, 3.5 and 5.5.
    ASSERT_EQ(ops.size(), 3u);
    const double widths[] = {1.5, 2.5, 1.5};
    const CGColor colors[] = {CGColor::white(), CGColor::black(), CGColor::white()};
    const double insets[] = {1.5, 3.5, 5.5};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ops[i].kind, DrawOp::Kind::stroke);
        EXPECT_EQ(ops[i].lineWidth, widths[i]);
        EXPECT_EQ(ops[i].color, colors[i]);
        EXPECT_EQ(ops[i].subpaths[0].points[0], (CGPoint{insets[i], insets[i]}));
    }
    EXPECT_EQ(other.alphaValue(), 0.9);

    // Switching away later keeps the grown frame; the next drawing is an outline.
    set("areasColor", std::string("accent"));
    EXPECT_EQ(primary.frame(), CGRect(97, 97, 206, 56));
    ops = draw(primary);
    ASSERT_EQ(ops.size(), 1u);
    // Width 10 shows that the primary outline look is drawn again.
    EXPECT_EQ(ops[0].lineWidth, 10);
}

TEST_F(TargetViewTest, WithoutAContextOnlyOpacityAndCornersAreSet) {
    TargetView other(CGRect(0, 0, 50, 50), false, false);
    // No context is current here, so draw records nothing. It still sets alpha and corner radius:
    // 0.5 and 8 for a non-primary outline, and 0.9 for voiceOver.
    other.draw(other.bounds());
    EXPECT_EQ(other.alphaValue(), 0.5);
    EXPECT_EQ(other.layer()->cornerRadius, 8);
    set("areasColor", std::string("voiceOver"));
    TargetView ring(CGRect(0, 0, 50, 50), false, false);
    ring.draw(ring.bounds());
    EXPECT_EQ(ring.alphaValue(), 0.9);
}
