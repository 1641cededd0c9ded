// Help tags shown as tooltips when the pointer rests over a control of one of
// our windows, moved by real pointer events on the simulated desktop.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/window.h"
#include "platform/desktop_builder.h"
#include "platform/events/cg_event.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/program_state.h"
#include "platform/sim/keyboard.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/stored.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/view.h"

namespace platform::ui {
namespace {

const std::string kTag = "Slow or fast? \U0001F440\uFE0F";

class TooltipTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        testing::freshDesktop();
        UserDefaults::useVolatileStorage();
        window = std::make_unique<NSWindow>(CGRect(100, 300, 10, 10), NSWindowStyleMaskTitled,
                                            NSBackingStoreBuffered, true);
        view = std::make_shared<NSHostingView>([] {
            return VStack(HorizontalAlignment::leading,
                          {Toggle("Plain", storedBool("plain", false)),
                           Toggle("Helped", storedBool("helped", false)).help(kTag),
                           Slider(storedDouble("speed", 1), 1, 5, 1, Text("Speed:")).help("Second tag"),
                           ScrollView(true, TextVerbatim("Scrolled")).frame(200, 60)})
                .padding();
        });
        window->setContentView(view);
        window->makeKeyAndOrderFront();
    }
    void TearDown() override {
        window.reset();
        view.reset();
        resetProgramState();
    }

    CGPoint middleOf(const std::string& label) {
        for (const ControlInfo& c : view->controls())
            if (c.label == label) return CGPoint{CGRectGetMidX(c.frame), CGRectGetMidY(c.frame)};
        throw std::runtime_error("no control " + label);
    }
    // The user moves the pointer to a point of the view, or of the screen.
    void moveTo(CGPoint screenPoint) {
        auto event = CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved, screenPoint, kCGMouseButtonLeft);
        ASSERT_TRUE(event);
        CGEventPost(kCGHIDEventTap, *event);
    }
    void moveOnto(const std::string& label) {
        const auto at = screenPointOf(*view, middleOf(label));
        ASSERT_TRUE(at);
        moveTo(*at);
    }
    std::string shown() {
        const auto tag = view->shownHelpTag();
        return tag ? tag->text : "<none>";
    }
    // Onto the helped toggle, and rest there until its tag shows.
    void showTag() {
        moveOnto("Helped");
        RunLoop::main().advance(kHelpTagDelay);
        ASSERT_EQ(shown(), kTag);
    }

    std::unique_ptr<NSWindow> window;
    std::shared_ptr<NSHostingView> view;
};

TEST_F(TooltipTest, TheTagShowsOnceThePointerRestsOverItsControlAndGoesWhenItLeaves) {
    // Over a control without a tag: nothing, however long it rests.
    moveOnto("Plain");
    RunLoop::main().advance(3 * kHelpTagDelay);
    EXPECT_EQ(shown(), "<none>");

    // Over the helped one: only after the delay, counted from the last move
    // over it.
    moveOnto("Helped");
    RunLoop::main().advance(kHelpTagDelay / 2);
    const auto nearby = screenPointOf(*view, CGPoint{middleOf("Helped").x + 1, middleOf("Helped").y});
    ASSERT_TRUE(nearby);
    moveTo(*nearby);
    RunLoop::main().advance(kHelpTagDelay * 0.9);
    EXPECT_EQ(shown(), "<none>");
    RunLoop::main().advance(kHelpTagDelay * 0.1);
    const auto tag = view->shownHelpTag();
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->text, kTag);
    // Near the pointer, below it, within the view.
    const CGPoint pointer = middleOf("Helped");
    EXPECT_GE(tag->frame.origin.y, pointer.y);
    EXPECT_LT(tag->frame.origin.y, pointer.y + 40);
    EXPECT_LE(CGRectGetMaxX(tag->frame), view->bounds().size.width);
    EXPECT_GT(tag->frame.size.width, 0);

    // Straight onto another control with a tag: the first goes at once,
    // the second shows after its own delay.
    moveOnto("Speed:");
    EXPECT_EQ(shown(), "<none>");
    RunLoop::main().advance(kHelpTagDelay * 0.9);
    EXPECT_EQ(shown(), "<none>");
    RunLoop::main().advance(kHelpTagDelay * 0.1);
    EXPECT_EQ(shown(), "Second tag");
    showTag();

    // Onto the plain toggle: it goes at once and does not come back.
    moveOnto("Plain");
    EXPECT_EQ(shown(), "<none>");
    RunLoop::main().advance(3 * kHelpTagDelay);
    EXPECT_EQ(shown(), "<none>");

    // Off the window altogether, and off before the delay ran out.
    showTag();
    moveTo(CGPoint{5, 5});
    EXPECT_EQ(shown(), "<none>");
    moveOnto("Helped");
    RunLoop::main().advance(kHelpTagDelay / 2);
    moveTo(CGPoint{5, 5});
    RunLoop::main().advance(3 * kHelpTagDelay);
    EXPECT_EQ(shown(), "<none>");
}

TEST_F(TooltipTest, AKeyOrAChangeOfTheWindowTakesTheTagAway) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"a key goes down", [] { sim::Keyboard::current().tap(38); }},
        {"the tree is built again", [this] { view->rootViewDidChange(); }},
        {"the window moves", [this] {
             CGRect f = window->frame();
             f.origin.x += 30;
             window->setFrame(f, false);
         }},
        {"the window is ordered out", [this] { window->orderOut(); }},
        {"a scroll view scrolls", [this] { view->scrollOffsetsDidChange(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->makeKeyAndOrderFront();
        moveTo(CGPoint{5, 5});
        showTag();
        c.change();
        EXPECT_EQ(shown(), "<none>");
        // The pointer resting where it is brings nothing back.
        RunLoop::main().advance(3 * kHelpTagDelay);
        EXPECT_EQ(shown(), "<none>");
    }
    // After a key, leaving the control and coming back shows it again.
    window->makeKeyAndOrderFront();
    moveTo(CGPoint{5, 5});
    showTag();
    sim::Keyboard::current().tap(38);
    moveOnto("Plain");
    showTag();
}

// A hosting view hears the pointer and the keys wherever it sits in a
// window's tree, among many other views, and only while it is there: its
// window finds it as it comes in, moves between windows, leaves, and as
// its window goes.
TEST_F(TooltipTest, AHostingViewHearsThePointerAndKeysWhereverItSitsInAWindow) {
    // A second window full of plain views, like outlines, with a box in it.
    auto other = std::make_unique<NSWindow>(CGRect(800, 200, 400, 300), NSWindowStyleMaskTitled,
                                            NSBackingStoreBuffered, true);
    NSView& otherContent = *other->contentView();
    for (int i = 0; i < 40; ++i) otherContent.addSubview(std::make_shared<NSView>(CGRect(i * 10, 0, 8, 8)));
    auto box = std::make_shared<NSView>(CGRect(10, 10, 380, 280));
    otherContent.addSubview(box);
    other->orderFront();
    view->setSizesWindowToFit(false);
    view->setFrame(CGRect(CGPoint{}, view->fittingSize()));
    // Where each window's tree finds hosting views, and how many its root counts.
    auto found = [](const NSWindow& w) {
        return std::make_pair(hostingViewsInTree(*w.contentView()), w.contentView()->listenersInTree());
    };
    using Found = std::pair<std::vector<NSHostingView*>, std::size_t>;
    const Found none{{}, 0}, it{{view.get()}, 1};
    // The tag shows where the view is and a key takes it away.
    auto tagShowsAndAKeyHidesIt = [this] {
        moveTo(CGPoint{5, 5});
        showTag();
        sim::Keyboard::current().tap(38);
        EXPECT_EQ(shown(), "<none>");
    };

    // Out of its window: it is in none, and a pointer where it was shows nothing.
    const auto wasAt = screenPointOf(*view, middleOf("Helped"));
    ASSERT_TRUE(wasAt);
    window->setContentView(std::make_shared<NSView>());
    window->setFrame(CGRect(100, 300, 400, 300), false);
    EXPECT_EQ(found(*window), none);
    moveTo(*wasAt);
    RunLoop::main().advance(3 * kHelpTagDelay);
    EXPECT_EQ(shown(), "<none>");

    // Deep in the other window, after forty other views.
    box->addSubview(view);
    EXPECT_EQ(found(*other), it);
    EXPECT_EQ(box->listenersInTree(), 1u);
    tagShowsAndAKeyHidesIt();

    // The box, view and all, moves into the first window.
    window->makeKeyAndOrderFront();
    window->contentView()->addSubview(box);
    EXPECT_EQ(found(*other), none);
    EXPECT_EQ(found(*window), it);
    tagShowsAndAKeyHidesIt();

    // Taken out of the box, then the box's views replaced.
    view->removeFromSuperview();
    EXPECT_EQ(found(*window), none);
    EXPECT_EQ(box->listenersInTree(), 0u);
    box->addSubview(view);
    EXPECT_EQ(found(*window), it);
    box->setSubviews({std::make_shared<NSView>(CGRect(0, 0, 5, 5))});
    EXPECT_EQ(found(*window), none);
    EXPECT_EQ(view->superview(), nullptr);

    // Back in the box, whose window then goes: nothing hears of it, and the
    // view, in no window, shows nothing.
    box->addSubview(view);
    moveTo(CGPoint{5, 5});
    moveOnto("Helped");
    const auto at = screenPointOf(*view, middleOf("Helped"));
    ASSERT_TRUE(at);
    window.reset();
    EXPECT_EQ(view->window(), nullptr);
    EXPECT_EQ(box->listenersInTree(), 1u);
    RunLoop::main().advance(3 * kHelpTagDelay);
    EXPECT_EQ(shown(), "<none>");
    moveTo(CGPoint{at->x + 1, at->y});
    sim::Keyboard::current().tap(38);
    EXPECT_EQ(found(*other), none);
}

// The tag is drawn over the window: a picture shows it where the view says.
TEST_F(TooltipTest, APictureShowsTheTagOverTheWindow) {
    const auto path = std::filesystem::temp_directory_path() / "pagrove-tooltip-test.png";
    ASSERT_TRUE(view->writePNG(path));
    cairo_surface_t* before = cairo_image_surface_create_from_png(path.c_str());
    showTag();
    const CGRect box = view->shownHelpTag()->frame;
    ASSERT_TRUE(view->writePNG(path));
    cairo_surface_t* after = cairo_image_surface_create_from_png(path.c_str());
    const int stride = cairo_image_surface_get_stride(after);
    const unsigned char* a = cairo_image_surface_get_data(before);
    const unsigned char* b = cairo_image_surface_get_data(after);
    std::size_t inside = 0, outside = 0;
    for (int y = 0; y < cairo_image_surface_get_height(after); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(after); ++x) {
            const std::size_t at = std::size_t(y) * stride + 4 * x;
            if (std::equal(a + at, a + at + 4, b + at)) continue;
            const bool in = x >= box.origin.x - 1 && x <= CGRectGetMaxX(box) + 1 && y >= box.origin.y - 1 &&
                            y <= CGRectGetMaxY(box) + 1;
            ++(in ? inside : outside);
        }
    cairo_surface_destroy(before);
    cairo_surface_destroy(after);
    std::filesystem::remove(path);
    EXPECT_GT(inside, box.size.width * box.size.height / 2);
    EXPECT_EQ(outside, 0u);
}

}  // namespace
}  // namespace platform::ui
