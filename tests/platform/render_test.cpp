#include "platform/sim/render.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/window.h"
#include "platform/foundation/user_defaults.h"
#include "platform/desktop_builder.h"
#include "platform/sim/events.h"
#include "support/desktop_fixture.h"
#include "support/strict_png.h"

namespace platform {
namespace {

using testing::addApp;
using testing::addScrollArea;
using testing::addWindow;
using testing::windowElement;

// An outline along the view's left, bottom and top edges.
class OutlineView : public NSView {
public:
    using NSView::NSView;
    void draw(const CGRect&) override {
        auto context = NSGraphicsContext::current();
        if (!context) return;
        CGContext& cg = context->cgContext();
        const CGRect b = bounds();
        cg.setLineWidth(10);
        cg.setStrokeColor(CGColor{1, 0, 0, 1});
        cg.moveToPoint(CGRectGetMaxX(b), CGRectGetMinY(b));
        cg.addLineToPoint(CGRectGetMinX(b), CGRectGetMinY(b));
        cg.addLineToPoint(CGRectGetMinX(b), CGRectGetMaxY(b));
        cg.addLineToPoint(CGRectGetMaxX(b), CGRectGetMaxY(b));
        cg.strokePath();
    }
};

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Desktop& d = testing::freshDesktop();
        addApp(d, 100, "com.example.reader");
        reader = addWindow(d, 100, 0, CGRect(100, 100, 800, 600), "Reader");
        list = addScrollArea(d, windowElement(d, reader), CGRect(120, 150, 400, 300), CGSize{400, 1000});
        d.setFrontmost(100);
        d.pointer = CGPoint{1000, 700};
    }

    std::vector<double> column(const sim::Picture& p, double x, double top, double bottom) {
        std::vector<double> out;
        for (double y = top; y < bottom; y += 1) out.push_back(p.at(x, y).brightness());
        return out;
    }

    std::uint32_t reader = 0, list = 0;
};

TEST_F(RenderTest, ThePictureShowsDimmingOutlinesScrollingAndThePointer) {
    const sim::Picture plain = sim::renderDesktop();
    EXPECT_EQ(plain.width(), 1440);
    EXPECT_EQ(plain.height(), 900);

    // The dimming panel below the reader's window, the overlay over it with
    // an outline on the list.
    NSPanel dimming(CGRect(), NSWindowStyleMaskNonactivatingPanel, NSBackingStoreBuffered, true);
    dimming.setBackgroundColor(NSColor::blackColor());
    dimming.setIgnoresMouseEvents(true);
    dimming.setAlphaValue(0.7);
    dimming.setFrame(CGRect(0, 0, 1440, 900), true);
    dimming.orderWindow(NSWindowBelow, reader);
    NSPanel overlay(CGRect(), NSWindowStyleMaskNonactivatingPanel, NSBackingStoreBuffered, false);
    overlay.setLevel(NSStatusWindowLevel);
    overlay.setBackgroundColor(NSColor::clearColor());
    overlay.setIgnoresMouseEvents(true);
    overlay.setFrame(CGRect(100, 900 - 700, 800, 600), true);
    overlay.contentView()->addSubview(std::make_shared<OutlineView>(CGRect(20, 250, 400, 300)));
    overlay.orderFront();

    const sim::Picture dimmed = sim::renderDesktop();
    // Behind the window: darker. The window itself: as bright as before.
    EXPECT_LT(dimmed.at(1200, 800).brightness(), plain.at(1200, 800).brightness() * 0.5);
    EXPECT_NEAR(dimmed.at(700, 600).brightness(), plain.at(700, 600).brightness(), 1);
    // The outline's inner half lies along the list's left edge.
    const sim::Pixel edge = dimmed.at(122, 300);
    EXPECT_GT(edge.red, 200);
    EXPECT_LT(edge.green, 60);
    // Open on its right side.
    EXPECT_LT(dimmed.at(517, 300).red - dimmed.at(517, 300).green, 50);
    // The pointer's arrow.
    EXPECT_LT(dimmed.at(1002, 706).brightness(), 40);

    // A scroll moves the rows.
    auto wheel = CGEventCreateScrollWheelEvent2(nullptr, kCGScrollEventUnitPixel, 2, -7, 0, 0);
    sim::Desktop::current().pointer = CGPoint{300, 300};
    CGEventPost(kCGHIDEventTap, *wheel);
    ASSERT_EQ(sim::Desktop::current().element(list).contentOffset.y, 7);
    const sim::Picture scrolled = sim::renderDesktop();
    EXPECT_NE(column(scrolled, 450, 160, 440), column(dimmed, 450, 160, 440));

    const auto path = std::filesystem::temp_directory_path() / ("pagrove-render-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(scrolled.writePNG(path));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    ASSERT_GT(bytes.size(), 5000u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(RenderTest, TwoScreensMakeOnePictureOfTheirBoundingBox) {
    sim::Desktop& d = sim::Desktop::current();
    // A second screen to the right, taller and reaching lower than the
    // primary one.
    d.screens.push_back(sim::Screen{CGRect(1440, -180, 1920, 1080)});
    const sim::Picture p = sim::renderDesktop();
    EXPECT_EQ(p.origin(), (CGPoint{0, 0}));
    EXPECT_EQ(p.width(), 1440 + 1920);
    EXPECT_EQ(p.height(), 1080);
    // Below the primary screen nothing is shown: darker than any screen.
    EXPECT_LT(p.at(700, 1000).brightness(), p.at(2000, 1000).brightness());
    EXPECT_FALSE(sim::renderDesktopPNG("/nonexistent-dir/picture.png"));
}

TEST_F(RenderTest, AScrollAreaInsideAnotherIsDrawnOverItWhateverTheirOrder) {
    sim::Desktop& d = sim::Desktop::current();
    // An area around the list made after it, scrolled one row further.
    const std::uint32_t outer =
        addScrollArea(d, windowElement(d, reader), CGRect(110, 140, 500, 400), CGSize{500, 2000}, CGPoint{0, 20});
    d.element(list).parent = outer;
    const sim::Picture p = sim::renderDesktop();
    // The list's first row, striped, not the outer area's second, plain.
    EXPECT_GT(p.at(300, 155).blue, p.at(300, 155).red + 15);
}

// Pictures of geometry far larger than a picture: only what is in view is
// drawn, nothing overflows, and the picture itself stays bounded.
class LargeGeometryPictures : public ::testing::Test {
protected:
    void SetUp() override { platform::UserDefaults::useVolatileStorage(); }

    // The darkest pixel in a box, by brightness.
    static double darkest(const sim::Picture& p, double left, double top, double right, double bottom) {
        double out = 255;
        for (double y = top; y < bottom; ++y)
            for (double x = left; x < right; ++x) out = std::min(out, p.at(x, y).brightness());
        return out;
    }
    static bool bluish(sim::Pixel p) { return p.blue > p.red + 15; }
};

TEST_F(LargeGeometryPictures, ContentFarLargerThanTheAreaShowsItsRowsColumnsAndBars) {
    // 1e30 high scrolled a million down, and 1e12 wide scrolled 4e11 right.
    testing_support::loadFixture("render-large-content.json");
    const sim::Picture p = sim::renderDesktop();
    ASSERT_EQ(p.width(), 800);
    // Row 50,001 (the first in view, striped) and row 50,002 (plain).
    EXPECT_TRUE(bluish(p.at(250, 32)));
    EXPECT_FALSE(bluish(p.at(250, 52)));
    EXPECT_LT(darkest(p, 6, 24, 80, 40), 150);  // its number
    // Column marks every 80 points from the wide content's start, which is
    // 5e9 marks to the left: one at 380, none at 420.
    EXPECT_LT(p.at(380, 60).brightness() + 10, p.at(420, 60).brightness());
    EXPECT_LT(p.at(460, 60).brightness() + 10, p.at(420, 60).brightness());
    // The thumb of the horizontal bar 40% along its track.
    const double track = 300 + (500 - 12) * 0.4;
    EXPECT_LT(p.at(track + 6, 395).brightness() + 40, p.at(700, 395).brightness());
}

TEST_F(LargeGeometryPictures, HugeScreensWindowsAndOffsetsMakeABoundedPicture) {
    // A primary screen 1e300 wide, a second one whose right edge overflows,
    // a window from -1e300 to 1e300 with an area scrolled near 1e300.
    testing_support::loadFixture("render-huge-screens.json");
    const sim::Picture p = sim::renderDesktop();
    EXPECT_EQ(p.width(), kMaxImageSide);
    EXPECT_EQ(p.height(), 200);
    EXPECT_EQ(p.origin(), (CGPoint{0, 0}));
    for (double x : {50.0, 5000.0, 16000.0}) {
        EXPECT_TRUE(bluish(p.at(x, 10))) << x;                  // the screen above the window
        EXPECT_NEAR(p.at(x, 30).brightness(), 224, 3) << x;    // the title bar
        EXPECT_TRUE(bluish(p.at(x, 120))) << x;                 // a striped row of the area
        EXPECT_GT(p.at(x, 120).brightness(), 200) << x;
    }
    EXPECT_LT(p.at(102, 106).brightness(), 40);  // the pointer, drawn last
    EXPECT_EQ(p.at(1e300, 10).alpha, 0);         // outside the picture
    EXPECT_EQ(p.at(-1e308, 10).alpha, 0);
}

TEST_F(LargeGeometryPictures, APictureTooLargeKeepsThePrimaryScreensCornerInView) {
    struct Case {
        const char* screens;
        CGPoint origin;
        int width, height;
    };
    const int half = kMaxImageSide / 2;
    const Case cases[] = {
        {"[[0, 0, 1440, 100], [-1e300, 0, 1e300, 100]]", {1440.0 - kMaxImageSide, 0}, kMaxImageSide, 100},
        {"[[0, 0, 1440, 100], [-1e300, 0, 1e300, 100], [1440, 0, 1e300, 100]]", {-double(half), 0},
         kMaxImageSide, 100},
        {"[[0, 0, 100, 1440], [0, -1e300, 100, 1e300]]", {0, 0}, 100, kMaxImageSide},
        {"[[0, 0, 100, 1440], [0, 1440, 100, 1e300]]", {0, 1440.0 - kMaxImageSide}, 100, kMaxImageSide},
        // Large both ways: as many rows as the pixels allow.
        {"[[0, 0, 1e6, 1e6]]", {0, 0}, kMaxImageSide, int(kMaxImagePixels / kMaxImageSide)},
    };
    for (const Case& c : cases) {
        testing_support::loadDesktop(std::string(R"({"screens": )") + c.screens + "}");
        const sim::Picture p = sim::renderDesktop();
        EXPECT_EQ(p.origin(), c.origin) << c.screens;
        EXPECT_EQ(p.width(), c.width) << c.screens;
        EXPECT_EQ(p.height(), c.height) << c.screens;
        // Near the primary screen's top-left corner (the pointer is on it).
        EXPECT_TRUE(bluish(p.at(50, 5))) << c.screens;
    }
}

// A screenshot is written in bands of rows: where a window, its title and
// the pointer cross from one band into the next, the file shows them as the
// picture drawn whole does.
TEST_F(LargeGeometryPictures, AScreenshotWrittenInBandsIsThePictureDrawnWhole) {
    // 1000 wide: bands of 4194 rows, the second starting in the title bar.
    testing_support::loadDesktop(R"({"screens": [[0, 0, 1000, 9000]], "pointer": [300, 4190], "apps": [
        {"pid": 500, "bundleId": "org.example.Tall", "name": "Tall", "frontmost": true, "windows": [
          {"AXWindow": [100, 4180, 600, 300], "title": "A title across the seam", "children": [
            {"AXScrollArea": [100, 4202, 600, 278], "bars": "v", "content": [600, 5000], "offset": [0, 9]}]}]}]})");
    const sim::Picture whole = sim::renderDesktop();
    ASSERT_EQ(whole.height(), 9000);
    const auto path = std::filesystem::temp_directory_path() / ("pagrove-bands-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(sim::renderDesktopPNG(path));
    // Cairo's reader passes over rows past the image; the format does not.
    EXPECT_EQ(testing_support::pngProblem(path.string()), std::nullopt);
    cairo_surface_t* file = cairo_image_surface_create_from_png(path.c_str());
    std::filesystem::remove(path);
    ASSERT_EQ(cairo_surface_status(file), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(file), whole.width());
    ASSERT_EQ(cairo_image_surface_get_height(file), whole.height());
    const unsigned char* data = cairo_image_surface_get_data(file);
    const int stride = cairo_image_surface_get_stride(file);
    long differing = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) {
            const unsigned char* p = data + std::size_t(y) * stride + 4 * x;   // BGRA, opaque here
            const sim::Pixel q = whole.at(x, y);
            if (std::abs(p[2] - q.red) > 2 || std::abs(p[1] - q.green) > 2 || std::abs(p[0] - q.blue) > 2 ||
                p[3] != q.alpha)
                ++differing;
        }
    cairo_surface_destroy(file);
    EXPECT_EQ(differing, 0);
    EXPECT_LT(whole.at(302, 4196).brightness(), 40);   // the pointer, in the second band
}

TEST_F(RenderTest, ViewsFarLargerThanAnImageDrawWhatShowsOfThem) {
    // Outlines along the left, bottom and top edges of two views over the
    // whole screen: one from -1e300 to 1e300, one from x = 20 to 1e300.
    NSPanel overlay(CGRect(), NSWindowStyleMaskNonactivatingPanel, NSBackingStoreBuffered, false);
    overlay.setLevel(NSStatusWindowLevel);
    overlay.setBackgroundColor(NSColor::clearColor());
    overlay.setFrame(CGRect(0, 0, 1440, 900), true);
    auto across = std::make_shared<OutlineView>(CGRect(-1e300, 600, 2e300, 200));
    auto right = std::make_shared<OutlineView>(CGRect(20, 100, 1e300, 300));
    overlay.contentView()->addSubview(across);
    overlay.contentView()->addSubview(right);
    overlay.orderFront();
    auto red = [](sim::Pixel p) { return p.red > 200 && p.green < 60; };

    sim::Picture p = sim::renderDesktop();
    EXPECT_TRUE(red(p.at(700, 102)));  // top of `across`, 100 from the screen's top
    EXPECT_TRUE(red(p.at(10, 297)));   // its bottom
    EXPECT_TRUE(red(p.at(22, 650)));   // left of `right`
    EXPECT_TRUE(red(p.at(1400, 502))); // its top
    EXPECT_FALSE(red(p.at(700, 200)));
    EXPECT_LT(p.at(1002, 706).brightness(), 40);  // the pointer over it all
    // Each image holds no more than the window can show.
    for (const auto& view : {across, right}) {
        ASSERT_TRUE(view->backing());
        EXPECT_LE(view->backing()->size().width, 1440);
        EXPECT_LE(view->backing()->size().height, 900);
    }

    // Moved so that its left edge is out of the window: the part that shows
    // is drawn afresh.
    right->setFrameOrigin(CGPoint{-500, 100});
    p = sim::renderDesktop();
    EXPECT_FALSE(red(p.at(22, 650)));
    EXPECT_TRUE(red(p.at(1400, 502)));
}

}  // namespace
}  // namespace platform
