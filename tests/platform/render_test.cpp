#include "platform/sim/render.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/window.h"
#include "platform/desktop_builder.h"
#include "platform/sim/events.h"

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

}  // namespace
}  // namespace platform
