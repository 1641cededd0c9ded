// Our own windows in the simulated desktop's accessibility tree: the
// search finds the scroll views of our settings-like windows as it finds
// other applications' areas, wheels scroll them, and the tree follows the
// windows as they move, close and come back.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accessibility/ax_engine.h"
#include "platform/appkit/application.h"
#include "platform/appkit/window.h"
#include "platform/events/cg_event.h"
#include "platform/sim/activation.h"
#include "platform/sim/events.h"
#include "platform/sim/own_windows.h"
#include "platform/sim/render.h"
#include "platform/ui/hosting_view.h"
#include "support/desktop_fixture.h"

using namespace platform;
using namespace testing_support;
using Role = AccessibilityElementRole;
using Rects = std::vector<std::vector<double>>;

namespace {

// Sources the tests set areas for directly; far from any a view takes.
constexpr std::uint64_t kSource = 1ULL << 40;

std::optional<AXValue> read(const AXUIElement& element, const char* attribute, AXError* code = nullptr) {
    std::optional<AXValue> value;
    const AXError answered = AXUIElementCopyAttributeValue(element, attribute, value);
    if (code) *code = answered;
    return value;
}

AXUIElement selfApp() { return AXUIElementCreateApplication(sim::Desktop::current().selfPid()); }

Rects rects(const UniqueList<AccessibilityElement>& areas) {
    Rects out;
    for (const auto& a : areas) out.push_back({a.position().x, a.position().y, a.size().width, a.size().height});
    return out;
}

void pointAt(double x, double y) {
    auto move = CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved, CGPoint{x, y}, kCGMouseButtonLeft);
    CGEventPost(kCGHIDEventTap, *move);
}

void wheel(std::int32_t vertical, CGScrollEventUnit units = kCGScrollEventUnitPixel) {
    auto event = CGEventCreateScrollWheelEvent2(nullptr, units, 1, vertical, 0, 0);
    CGEventPost(kCGHIDEventTap, *event);
}

sim::OwnScrollArea area(std::string path, CGRect frame, CGSize content, bool bar, std::string parent = {}) {
    sim::OwnScrollArea a;
    a.path = std::move(path);
    a.parentPath = std::move(parent);
    a.frame = frame;
    a.contentSize = content;
    a.showsScrollBar = bar;
    a.text = "sample";
    return a;
}

class OwnWindows : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        loadFixture("own-window-beside-editor.json");
        // Content 400 x 300 at (100, 300) bottom-left: the frame, title bar
        // included, is (100, 272) 400 x 328 in the top-left convention.
        window = std::make_unique<NSWindow>(CGRect(100, 300, 400, 300),
                                            NSWindowStyleMaskTitled | NSWindowStyleMaskClosable,
                                            NSBackingStoreBuffered, true);
        window->setTitle("Mine");
    }
    void TearDown() override { window.reset(); }

    void showAndActivate() {
        window->makeKeyAndOrderFront();
        sim::activateApplication(desktop().selfPid());
    }
    std::uint32_t areaElement(const std::string& path) { return sim::ownScrollAreaElement(kSource, path); }
    CGPoint offset(const std::string& path) { return *sim::ownScrollOffset(kSource, path); }

    std::unique_ptr<NSWindow> window;
    AXEngine3 engine;
};

}  // namespace

TEST_F(OwnWindows, OurTitledWindowAnswersAsAnyApplicationsWindowAndPanelsStayOut) {
    // A borderless panel in front, as the overlay is: never a window of the tree.
    NSPanel overlay(CGRect(0, 0, 1440, 900), NSWindowStyleMaskBorderless | NSWindowStyleMaskNonactivatingPanel,
                    NSBackingStoreBuffered, true);
    AXError code{};
    read(selfApp(), "AXFocusedWindow", &code);
    EXPECT_EQ(code, kAXErrorNoValue);

    showAndActivate();
    overlay.orderFront();
    EXPECT_EQ(engine.focusedApplicationBundleIdentifier(), std::optional<std::string>(kPagroveBundleIdentifier));
    const AXUIElement mine = desktop().handle(sim::ownWindowElement(window->windowNumber()));
    for (const char* attribute : {"AXFocusedWindow", "AXMainWindow"}) {
        auto value = read(selfApp(), attribute, &code);
        ASSERT_TRUE(value && value->element()) << attribute;
        EXPECT_EQ(*value->element(), mine) << attribute;
    }
    auto windows = read(selfApp(), "AXWindows");
    ASSERT_TRUE(windows && windows->list());
    ASSERT_EQ(windows->list()->size(), 1u);
    EXPECT_EQ(*windows->list()->front().element(), mine);
    EXPECT_EQ(*read(mine, "AXTitle")->text(), "Mine");
    EXPECT_EQ(*read(mine, "AXFullScreen")->boolean(), false);
    EXPECT_EQ(*read(mine, "AXRole")->text(), "AXWindow");
    EXPECT_EQ(engine.frame(mine), std::optional<CGRect>(CGRect(100, 272, 400, 328)));
    // Nothing to scroll in it: the window is the one area.
    auto areas = engine.scrollAreasOfFrontmostApplication(false);
    ASSERT_EQ(areas.count(), 1u);
    EXPECT_EQ(areas[0].role(), Role::someOtherShit);
    EXPECT_EQ(rects(areas), (Rects{{100, 272, 400, 328}}));

    // Another titled window in front is listed first; the key one stays focused.
    NSWindow other(CGRect(700, 300, 200, 200), NSWindowStyleMaskTitled, NSBackingStoreBuffered, true);
    other.orderFront();
    windows = read(selfApp(), "AXWindows");
    ASSERT_EQ(windows->list()->size(), 2u);
    EXPECT_EQ(*windows->list()->back().element(), mine);
    EXPECT_EQ(*read(selfApp(), "AXFocusedWindow")->element(), mine);
    // The frontmost titled window is focused while a panel of ours is key.
    NSPanel keyPanel(CGRect(0, 0, 50, 50), NSWindowStyleMaskResizable, NSBackingStoreBuffered, true);
    keyPanel.makeKeyAndOrderFront();
    EXPECT_EQ(*read(selfApp(), "AXFocusedWindow")->element(), *windows->list()->front().element());
    EXPECT_EQ(read(selfApp(), "AXWindows")->list()->size(), 2u);
}

TEST_F(OwnWindows, ADesktopThatDescribesOurProcessLeavesItsWindowsToIt) {
    window.reset();
    loadDesktop(R"({"screens": [[0, 0, 1440, 900]], "self": {"pid": 4300, "frontmost": true}})");
    NSWindow mine(CGRect(100, 300, 400, 300), NSWindowStyleMaskTitled, NSBackingStoreBuffered, true);
    mine.makeKeyAndOrderFront();
    auto focused = read(AXUIElementCreateApplication(4300), "AXFocusedWindow");
    ASSERT_TRUE(focused && focused->element());
    EXPECT_EQ(engine.frame(*focused->element()), std::optional<CGRect>(CGRect(100, 272, 400, 328)));
    EXPECT_EQ(read(AXUIElementCreateApplication(4300), "AXWindows")->list()->size(), 1u);
}

TEST_F(OwnWindows, TheSearchFindsOurAreasInOrderWithTheirRealFrames) {
    // In window coordinates; the window's top-left corner is at (100, 272).
    sim::setOwnScrollAreas(window->windowNumber(), kSource,
                           {area("a", CGRect(20, 40, 200, 100), CGSize{200, 600}, true),
                            area("b", CGRect(20, 160, 200, 80), CGSize{200, 80}, false)});
    showAndActivate();
    EXPECT_EQ(rects(engine.scrollAreasOfFrontmostApplication(false)),
              (Rects{{120, 312, 200, 100}, {120, 432, 200, 80}}));
    EXPECT_EQ(rects(engine.scrollAreasOfFrontmostApplication(true)), (Rects{{120, 312, 200, 100}}));
    // The content is there for whoever reads it.
    const AXUIElement a = desktop().handle(areaElement("a"));
    auto children = read(a, "AXVisibleChildren");
    ASSERT_TRUE(children && children->list());
    ASSERT_EQ(children->list()->size(), 2u);
    const AXUIElement text = *children->list()->front().element();
    EXPECT_EQ(*read(text, "AXRole")->text(), "AXStaticText");
    EXPECT_EQ(*read(text, "AXValue")->text(), "sample");
    EXPECT_EQ(*read(*children->list()->back().element(), "AXRole")->text(), "AXScrollBar");
    EXPECT_EQ(*read(a, "AXVerticalScrollBar")->element(), *children->list()->back().element());
}

TEST_F(OwnWindows, AScrollViewInsideAnotherIsItsChildAndTheSearchTakesTheInnerOne) {
    sim::setOwnScrollAreas(window->windowNumber(), kSource,
                           {area("outer", CGRect(0, 28, 400, 300), CGSize{400, 900}, true),
                            area("outer/c.0", CGRect(10, 40, 180, 100), CGSize{180, 500}, true, "outer"),
                            area("outer/c.1", CGRect(200, 40, 180, 100), CGSize{180, 100}, false, "outer")});
    showAndActivate();
    EXPECT_EQ(desktop().element(areaElement("outer/c.0")).parent, areaElement("outer"));
    EXPECT_EQ(desktop().element(areaElement("outer")).parent, sim::ownWindowElement(window->windowNumber()));
    EXPECT_EQ(rects(engine.scrollAreasOfFrontmostApplication(false)),
              (Rects{{110, 312, 180, 100}, {300, 312, 180, 100}}));
    // A wheel reaches the deepest area under the pointer.
    pointAt(150, 350);
    wheel(-30);
    EXPECT_EQ(offset("outer/c.0"), (CGPoint{0, 30}));
    EXPECT_EQ(offset("outer"), (CGPoint{0, 0}));
}

TEST_F(OwnWindows, WheelsScrollOurAreaWithinItsContentAndTellItsView) {
    sim::setOwnScrollAreas(window->windowNumber(), kSource,
                           {area("a", CGRect(20, 40, 200, 100), CGSize{200, 600}, true)});
    showAndActivate();
    std::vector<std::string> told;
    sim::setOwnScrollHandler([&](std::uint64_t source, const std::string& path) {
        if (source == kSource) told.push_back(path);
    });
    pointAt(150, 350);
    wheel(-3, kCGScrollEventUnitLine);
    EXPECT_EQ(offset("a"), (CGPoint{0, 3 * sim::kLinePixels}));
    wheel(-100000);
    EXPECT_EQ(offset("a"), (CGPoint{0, 500}));
    // At the end already: nothing moved, nobody told.
    wheel(-5);
    wheel(40);
    EXPECT_EQ(offset("a"), (CGPoint{0, 460}));
    EXPECT_EQ(told, (std::vector<std::string>{"a", "a", "a"}));
    // The content's text moved up with it.
    const AXUIElement text = *read(desktop().handle(areaElement("a")), "AXChildren")->list()->front().element();
    CGPoint at;
    ASSERT_TRUE(AXValueGetValue(*read(text, "AXPosition"), &at));
    EXPECT_EQ(at, (CGPoint{120, 312 - 460}));

    // Over our window but not over an area: nothing scrolls, not even the
    // window behind it.
    pointAt(400, 500);
    wheel(-50);
    EXPECT_EQ(offset("a"), (CGPoint{0, 460}));
    EXPECT_EQ(desktop().element(*desktop().elementNamed("behind")).contentOffset, (CGPoint{0, 0}));
    EXPECT_EQ(told.size(), 3u);
    sim::setOwnScrollHandler({});
}

TEST_F(OwnWindows, MovingClosingAndReopeningTheWindowKeepTheTreeInStep) {
    sim::setOwnScrollAreas(window->windowNumber(), kSource,
                           {area("a", CGRect(20, 40, 200, 100), CGSize{200, 600}, true)});
    showAndActivate();
    pointAt(150, 350);
    wheel(-120);

    // 50 right and 100 up in the bottom-left convention: 100 up on screen.
    window->setFrame(CGRect(150, 400, 400, 328), false);
    EXPECT_EQ(rects(engine.scrollAreasOfFrontmostApplication(false)), (Rects{{170, 212, 200, 100}}));
    EXPECT_EQ(engine.frame(desktop().handle(sim::ownWindowElement(window->windowNumber()))),
              std::optional<CGRect>(CGRect(150, 172, 400, 328)));

    const AXUIElement windowHandle = desktop().handle(sim::ownWindowElement(window->windowNumber()));
    const AXUIElement areaHandle = desktop().handle(areaElement("a"));
    window->close();
    AXError code{};
    read(windowHandle, "AXRole", &code);
    EXPECT_EQ(code, kAXErrorInvalidUIElement);
    read(areaHandle, "AXPosition", &code);
    EXPECT_EQ(code, kAXErrorInvalidUIElement);
    EXPECT_TRUE(read(selfApp(), "AXWindows")->list()->empty());
    read(selfApp(), "AXFocusedWindow", &code);
    EXPECT_EQ(code, kAXErrorNoValue);
    EXPECT_EQ(rects(engine.scrollAreasOfFrontmostApplication(false)), Rects{});
    // A wheel where the area was reaches the window behind.
    wheel(-10);
    EXPECT_EQ(desktop().element(*desktop().elementNamed("behind")).contentOffset, (CGPoint{0, 10}));

    // Back on screen, scrolled where it was; the elements are made again
    // without the desktop growing.
    const std::size_t elements = desktop().elements.size();
    window->makeKeyAndOrderFront();
    EXPECT_EQ(offset("a"), (CGPoint{0, 120}));
    EXPECT_EQ(rects(engine.scrollAreasOfFrontmostApplication(false)), (Rects{{170, 212, 200, 100}}));
    EXPECT_EQ(desktop().elements.size(), elements);

    // Hiding the application takes the window out of the tree as well.
    WindowServer::shared().setApplicationHidden(true);
    EXPECT_EQ(sim::ownWindowElement(window->windowNumber()), sim::kNoElement);
    WindowServer::shared().setApplicationHidden(false);
    EXPECT_NE(sim::ownWindowElement(window->windowNumber()), sim::kNoElement);
}

TEST_F(OwnWindows, NewLayoutsKeepOffsetsByPathWithinTheNewContentAndDropGoneAreas) {
    const std::uint32_t number = window->windowNumber();
    sim::setOwnScrollAreas(number, kSource,
                           {area("a", CGRect(20, 40, 200, 100), CGSize{200, 600}, true),
                            area("b", CGRect(20, 160, 200, 80), CGSize{200, 800}, false)});
    showAndActivate();
    pointAt(150, 350);
    wheel(-400);
    pointAt(150, 450);
    wheel(-300);
    const std::uint32_t b = areaElement("b");
    // "a" is laid out with less content, "b" is gone.
    sim::setOwnScrollAreas(number, kSource, {area("a", CGRect(20, 40, 200, 100), CGSize{200, 250}, true)});
    EXPECT_EQ(offset("a"), (CGPoint{0, 150}));
    EXPECT_FALSE(sim::ownScrollOffset(kSource, "b"));
    AXError code{};
    read(desktop().handle(b), "AXRole", &code);
    EXPECT_EQ(code, kAXErrorInvalidUIElement);
    EXPECT_EQ(rects(engine.scrollAreasOfFrontmostApplication(false)), (Rects{{120, 312, 200, 100}}));
}

// A new layout (another tab shown) under a pointer that stays put: the next
// wheel reaches what is there now, though elements of the old layout are
// reused for the new one.
TEST_F(OwnWindows, AfterANewLayoutTheWheelReachesTheAreaNowUnderThePointer) {
    const std::uint32_t number = window->windowNumber();
    sim::setOwnScrollAreas(number, kSource, {area("first", CGRect(20, 40, 200, 100), CGSize{200, 600}, true)});
    showAndActivate();
    pointAt(150, 350);
    wheel(-10);
    EXPECT_EQ(offset("first"), (CGPoint{0, 10}));

    // Another tab: an area holding another one, both under the pointer.
    sim::setOwnScrollAreas(number, kSource,
                           {area("outer", CGRect(10, 30, 300, 200), CGSize{300, 900}, false),
                            area("outer/inner", CGRect(20, 40, 200, 100), CGSize{200, 500}, false, "outer")});
    wheel(-20);
    EXPECT_EQ(offset("outer/inner"), (CGPoint{0, 20}));
    EXPECT_EQ(offset("outer"), (CGPoint{0, 0}));

    // The same tab laid out again with the inner area elsewhere.
    sim::setOwnScrollAreas(number, kSource,
                           {area("outer", CGRect(10, 30, 300, 200), CGSize{300, 900}, false),
                            area("outer/inner", CGRect(200, 150, 80, 60), CGSize{80, 500}, false, "outer")});
    wheel(-30);
    EXPECT_EQ(offset("outer"), (CGPoint{0, 30}));
    EXPECT_EQ(offset("outer/inner"), (CGPoint{0, 20}));
}

// A new layout that only moves an area into another one: both keep their
// elements, and the wheel over the inner one scrolls it, not the outer.
TEST_F(OwnWindows, AnAreaMovedIntoAnotherTakesTheWheelOverIt) {
    const std::uint32_t number = window->windowNumber();
    sim::setOwnScrollAreas(number, kSource,
                           {area("list", CGRect(20, 40, 200, 100), CGSize{200, 600}, true),
                            area("detail", CGRect(240, 40, 140, 100), CGSize{140, 500}, true)});
    showAndActivate();
    // Side by side, each takes the wheel over it.
    pointAt(150, 350);
    wheel(-10);
    pointAt(410, 350);
    wheel(-20);
    EXPECT_EQ(offset("list"), (CGPoint{0, 10}));
    EXPECT_EQ(offset("detail"), (CGPoint{0, 20}));
    const std::uint32_t list = areaElement("list"), detail = areaElement("detail");

    // The list grows and the detail now lies within it.
    sim::setOwnScrollAreas(number, kSource,
                           {area("list", CGRect(20, 40, 360, 200), CGSize{360, 600}, true),
                            area("detail", CGRect(200, 60, 140, 100), CGSize{140, 500}, true, "list")});
    ASSERT_EQ(areaElement("list"), list);
    ASSERT_EQ(areaElement("detail"), detail);
    EXPECT_EQ(desktop().element(detail).parent, list);
    pointAt(370, 382);
    wheel(-30);
    EXPECT_EQ(offset("detail"), (CGPoint{0, 50}));
    EXPECT_EQ(offset("list"), (CGPoint{0, 10}));
}

// --- a window of ours showing scroll views through a hosting view ------------------

namespace {

using platform::ui::LaidOutElement;
using platform::ui::NSHostingView;
using platform::ui::ScrollView;
using platform::ui::TextVerbatim;
using platform::ui::View;
using platform::ui::VStack;

View lines(int count) {
    platform::ui::Views out;
    for (int i = 1; i <= count; ++i) out.push_back(TextVerbatim("Line " + std::to_string(i)));
    return VStack(platform::ui::HorizontalAlignment::leading, 0, std::move(out));
}

class OwnHostedWindow : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        loadFixture("own-window-beside-editor.json");
        // The content's top-left corner at (100, 590) on screen, the window's
        // (title bar included) at (100, 562); the content takes 200 x 210.
        window = std::make_unique<NSWindow>(CGRect(100, 300, 10, 10), NSWindowStyleMaskTitled | NSWindowStyleMaskClosable,
                                            NSBackingStoreBuffered, true);
        view = std::make_shared<NSHostingView>([this] {
            platform::ui::Views rows{TextVerbatim("Heading").frame(200, 30),
                                     ScrollView(true, lines(40)).frame(200, 100)};
            if (showSecond) rows.push_back(ScrollView(secondShowsBar, TextVerbatim("Short")).frame(200, 80));
            return VStack(platform::ui::HorizontalAlignment::center, 0, rows);
        });
        window->setContentView(view);
        window->makeKeyAndOrderFront();
        sim::activateApplication(desktop().selfPid());
    }
    void TearDown() override {
        window.reset();
        view.reset();
    }

    const LaidOutElement& laidOut(LaidOutElement::Kind kind, const std::string& text = {}) {
        for (const auto& e : view->elements())
            if (e.kind == kind && (text.empty() || e.text == text)) return e;
        throw std::runtime_error("not laid out");
    }
    CGPoint viewOffset() { return laidOut(LaidOutElement::Kind::scrollArea).contentOffset; }
    double lineY(const std::string& text) { return laidOut(LaidOutElement::Kind::text, text).frame.origin.y; }
    CGPoint elementOffset() {
        const std::uint32_t id = desktop().element(sim::ownWindowElement(window->windowNumber())).id;
        auto children = read(desktop().handle(id), "AXChildren");
        return desktop().element(children->list()->front().element()->id).contentOffset;
    }

    bool showSecond = true;
    bool secondShowsBar = false;
    std::unique_ptr<NSWindow> window;
    std::shared_ptr<NSHostingView> view;
    AXEngine3 engine;
};

}  // namespace

TEST_F(OwnHostedWindow, TheSearchFindsItsScrollViewsInOrderWhereTheyAreAndFollowsTheWindow) {
    ASSERT_EQ(window->frame().size.height, 210 + NSWindow::kTitleBarHeight);
    EXPECT_EQ(rects(engine.scrollAreasOfFrontmostApplication(false)),
              (Rects{{100, 620, 200, 100}, {100, 720, 200, 80}}));
    EXPECT_EQ(rects(engine.scrollAreasOfFrontmostApplication(true)), (Rects{{100, 620, 200, 100}}));
    // The first one's content is its text.
    auto areaChildren = read(desktop().handle(sim::ownWindowElement(window->windowNumber())), "AXChildren");
    const AXUIElement first = *areaChildren->list()->front().element();
    const AXUIElement text = *read(first, "AXChildren")->list()->front().element();
    EXPECT_EQ(read(text, "AXValue")->text()->rfind("Line 1\nLine 2\n", 0), 0u);
    CGSize content;
    ASSERT_TRUE(AXValueGetValue(*read(text, "AXSize"), &content));
    EXPECT_EQ(content, laidOut(LaidOutElement::Kind::scrollArea).contentSize);
    EXPECT_GT(content.height, 100);

    // 40 left and 60 up.
    window->setFrame(CGRect(60, 160, 200, 210 + NSWindow::kTitleBarHeight), false);
    EXPECT_EQ(rects(engine.scrollAreasOfFrontmostApplication(false)),
              (Rects{{60, 560, 200, 100}, {60, 660, 200, 80}}));
    // What the view shows is in the tree at once, with nothing drawn in
    // between: a rebuild that keeps the size...
    secondShowsBar = true;
    view->rootViewDidChange();
    EXPECT_EQ(rects(engine.scrollAreasOfFrontmostApplication(true)),
              (Rects{{60, 560, 200, 100}, {60, 660, 200, 80}}));
    // ... and a taller window around the same tree, which sits in its middle.
    view->setSizesWindowToFit(false);
    window->setFrame(CGRect(60, 60, 200, 310 + NSWindow::kTitleBarHeight), false);
    EXPECT_EQ(rects(engine.scrollAreasOfFrontmostApplication(false)),
              (Rects{{60, 610, 200, 100}, {60, 710, 200, 80}}));
    view->setSizesWindowToFit(true);
    // A view that no longer shows a scroll view takes it out of the tree.
    showSecond = false;
    view->rootViewDidChange();
    EXPECT_EQ(rects(engine.scrollAreasOfFrontmostApplication(false)), (Rects{{60, 560, 200, 100}}));
    // Nor does a view that has gone.
    window->setContentView(std::make_shared<NSHostingView>(TextVerbatim("Nothing to scroll")));
    view.reset();
    EXPECT_EQ(rects(engine.scrollAreasOfFrontmostApplication(false)).size(), 1u);
    EXPECT_EQ(engine.scrollAreasOfFrontmostApplication(false)[0].role(), Role::someOtherShit);
}

TEST_F(OwnHostedWindow, AWheelOverAScrollViewScrollsItAndTheViewLaysOutAndDrawsFromThere) {
    const double firstLine = lineY("Line 1");
    const sim::Picture before = sim::renderDesktop();
    pointAt(150, 650);
    wheel(-3, kCGScrollEventUnitLine);
    EXPECT_EQ(elementOffset(), (CGPoint{0, 30}));
    EXPECT_EQ(viewOffset(), (CGPoint{0, 30}));
    EXPECT_EQ(lineY("Line 1"), firstLine - 30);

    // The picture shows the content 30 points further up inside the area
    // (its right edge, where the indicator moves, aside; the pointer away).
    pointAt(20, 20);
    const sim::Picture after = sim::renderDesktop();
    int differing = 0, varied = 0;
    for (double y = 620.5; y < 690; y += 1) {
        for (double x = 100.5; x < 285; x += 1) {
            const sim::Pixel a = after.at(x, y), b = before.at(x, y + 30);
            differing += a.red != b.red || a.green != b.green || a.blue != b.blue;
            varied += a.red != after.at(100.5, 620.5).red;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(varied, 20);

    // As far as the content goes, and no further.
    pointAt(150, 650);
    wheel(-100000);
    const double most = laidOut(LaidOutElement::Kind::scrollArea).contentSize.height - 100;
    EXPECT_EQ(elementOffset(), (CGPoint{0, most}));
    EXPECT_EQ(viewOffset(), (CGPoint{0, most}));

    // Over the heading, or over the second area whose content fits, nothing moves.
    window->displayIfNeeded();
    const std::size_t draws = view->drawCount();
    for (double y : {575.0, 750.0}) {
        pointAt(150, y);
        wheel(-20);
    }
    EXPECT_EQ(elementOffset(), (CGPoint{0, most}));
    EXPECT_EQ(viewOffset(), (CGPoint{0, most}));
    window->displayIfNeeded();
    EXPECT_EQ(view->drawCount(), draws);
    EXPECT_EQ(desktop().element(*desktop().elementNamed("behind")).contentOffset, (CGPoint{0, 0}));
}

TEST_F(OwnWindows, AHostedScrollViewInsideAnotherIsItsChildAndKeepsItsOwnText) {
    auto host = std::make_shared<NSHostingView>(
        ScrollView(true, VStack(platform::ui::HorizontalAlignment::leading, 0,
                                {TextVerbatim("Outer"), ScrollView(false, lines(30)).frame(180, 60), lines(20)}))
            .frame(200, 100));
    window->setContentView(host);
    showAndActivate();
    host->elements();
    // The walk takes the inner area in place of the outer one.
    auto areas = engine.scrollAreasOfFrontmostApplication(false);
    ASSERT_EQ(areas.count(), 1u);
    EXPECT_EQ(areas[0].size(), (CGSize{180, 60}));
    const AXUIElement outer = *read(desktop().handle(sim::ownWindowElement(window->windowNumber())), "AXChildren")
                                   ->list()
                                   ->front()
                                   .element();
    auto outerChildren = read(outer, "AXChildren")->list();
    ASSERT_EQ(outerChildren->size(), 3u);   // its text, the inner area, its scroll bar
    EXPECT_EQ(*read(*(*outerChildren)[1].element(), "AXRole")->text(), "AXScrollArea");
    const std::string outerText = *read(*outerChildren->front().element(), "AXValue")->text();
    EXPECT_EQ(outerText.rfind("Outer\nLine 1\nLine 2\n", 0), 0u);
    EXPECT_EQ(outerText.find("Line 21"), std::string::npos);
    const AXUIElement inner = *(*outerChildren)[1].element();
    EXPECT_NE(read(*read(inner, "AXChildren")->list()->front().element(), "AXValue")->text()->find("Line 30"),
              std::string::npos);

    // A wheel over the outer area, below the inner one, carries the inner
    // one up with the content, in the tree at once (nothing draws between).
    auto top = [&] {
        CGPoint at;
        EXPECT_TRUE(AXValueGetValue(*read(inner, "AXPosition"), &at));
        return at.y;
    };
    const double before = top();
    pointAt(150, 395);
    wheel(-20);
    EXPECT_EQ(top(), before - 20);
}
