/*
 * Tests the simulated AppKit window layer against a simulated desktop whose window list runs front
 * to back. The covered behaviour is ordering by level and relative to other windows, flipped
 * coordinates, key status moving between windows and applications, application hiding, animated
 * alpha, and survival across a desktop reset. The fixture rebuilds the desktop with two
 * applications and five listed windows, and the editor is made frontmost. Tests that need a clean
 * list again call SetUp themselves. OverlayLike counts its resigns and hides so the tests can
 * check how often and in what order the window server notifies a delegate.
 */
#include "platform/appkit/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/sim/events.h"
#include "platform/desktop_builder.h"

namespace platform {
namespace {

using testing::addApp;
using testing::addWindow;
using testing::freshDesktop;

// A panel like the overlay: borderless yet able to become key, its own
// delegate, hiding itself (once) when it loses key status.
class OverlayLike : public NSPanel, public NSWindowDelegate {
public:
    // The last argument is false, which the first test shows to mean not deferred. Making the
    // panel its own delegate routes windowDidResignKey back here. The non-activating style lets it
    // become key while another application stays frontmost.
    OverlayLike() : NSPanel(CGRect(), NSWindowStyleMaskNonactivatingPanel, NSBackingStoreBuffered, false) {
        setLevel(NSStatusWindowLevel);
        setIgnoresMouseEvents(true);
        setDelegate(this);
    }
    // A plain non-activating panel answers false (see the first test), so without this override
    // makeKeyAndOrderFront would order the panel in without making it key.
    bool canBecomeKeyWindow() const override { return true; }
    // Each entry records whether the panel still counted as visible when the resign arrived. This
    // exposes the order in which orderOut updates visibility and notifies the delegate.
    void windowDidResignKey(NSWindow&) override {
        ++resigns;
        visibleDuringResign.push_back(isVisible());
        hide();
    }
    void cancelOperation() override { hide(); }
    // The guard makes hide idempotent: a second Escape on a hidden panel counts nothing. It also
    // stops the nested call: hide, then orderOut, then resign, then hide again, which returns at
    // once because the panel is already invisible, so disengages stays 1.
    void hide() {
        if (!isVisible()) return;
        orderOut();
        ++disengages;
    }
    int resigns = 0;
    int disengages = 0;
    std::vector<bool> visibleDuringResign;
};

// Keeps the desktop list's order, which the tests read as front to back, and skips off-screen
// entries such as deferred or ordered-out panels.
std::vector<std::uint32_t> onScreenNumbers() {
    std::vector<std::uint32_t> out;
    for (const auto& w : sim::Desktop::current().windows)
        if (w.onScreen) out.push_back(w.number);
    return out;
}

class WindowTest : public ::testing::Test {
protected:
    // freshDesktop replaces the current desktop, so calling SetUp again mid-test discards every
    // earlier entry and window number.
    void SetUp() override {
        sim::Desktop& d = freshDesktop();
        addApp(d, 100, "com.example.editor");
        addApp(d, 200, "com.example.clock");
        // The arguments are owner pid, level, bounds and title, so the clock's window sits at
        // level 25, above the editor's three level-0 windows.
        status = addWindow(d, 200, 25, CGRect(1300, 0, 140, 24), "Clock");
        a = addWindow(d, 100, 0, CGRect(10, 40, 600, 400), "A");
        b = addWindow(d, 100, 0, CGRect(50, 80, 600, 400), "B");
        c = addWindow(d, 100, 0, CGRect(90, 120, 600, 400), "C");
        // This level lies far below every other level used here, so the desktop picture stays last
        // whatever a panel is ordered relative to.
        desk = addWindow(d, 300, -2147483620, CGRect(0, 0, 1440, 900), "Desktop");
        // The editor, not our process, is active, so tests start with another application
        // frontmost.
        d.setFrontmost(100);
    }
    // These are the numbers addWindow hands back, refilled on each SetUp and used as relative
    // targets and expected list entries.
    std::uint32_t status = 0, a = 0, b = 0, c = 0, desk = 0;
};

// A panel gets a listed entry as soon as it is constructed: a nonzero number, owned by our pid,
// off screen, and appended at the back of the list. The deferred flag is kept.
TEST_F(WindowTest, ANewPanelIsListedOffScreenWithItsSettings) {
    NSPanel panel(CGRect(), NSWindowStyleMaskNonactivatingPanel, NSBackingStoreBuffered, true);
    EXPECT_EQ(panel.frame(), CGRect());
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.canBecomeKeyWindow());
    EXPECT_TRUE(panel.isDeferred());
    ASSERT_NE(panel.windowNumber(), 0u);
    const sim::Window* entry = sim::Desktop::current().windowNumbered(panel.windowNumber());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->owner, sim::Desktop::current().selfPid());
    EXPECT_FALSE(entry->onScreen);
    // The address comparison proves the entry is the vector's last element, not just some element
    // with the same number.
    EXPECT_EQ(&sim::Desktop::current().windows.back(), entry);
    ASSERT_NE(panel.contentView(), nullptr);
    EXPECT_EQ(panel.contentView()->window(), &panel);
}

TEST_F(WindowTest, OrderingFollowsLevelsAndRelativeWindows) {
    // The list starts as: status (25), A, B, C (0), desktop picture.
    const std::uint32_t unknown = 999;
    // expected takes the panel's number because that number is only known after construction;
    // level is applied before order runs.
    struct Case {
        const char* what;
        NSWindowLevel level;
        std::function<void(NSWindow&)> order;
        std::function<std::vector<std::uint32_t>(std::uint32_t)> expected;
    };
    // Relative ordering is honoured only within one level. Number 0, an unknown number, or one
    // past 32 bits (which must not be truncated to b) falls back to the back of the level for
    // Below and the front for Above. A target on another level clamps instead: below status lands
    // at the front of level 0, and above the desktop at its back.
    const std::vector<Case> cases = {
        {"front of its level", 0, [](NSWindow& w) { w.orderFront(); },
         [&](std::uint32_t w) { return std::vector<std::uint32_t>{status, w, a, b, c, desk}; }},
        {"back of its level", 0, [](NSWindow& w) { w.orderBack(); },
         [&](std::uint32_t w) { return std::vector<std::uint32_t>{status, a, b, c, w, desk}; }},
        {"directly below B", 0, [&](NSWindow& w) { w.orderWindow(NSWindowBelow, b); },
         [&](std::uint32_t w) { return std::vector<std::uint32_t>{status, a, b, w, c, desk}; }},
        {"directly above B", 0, [&](NSWindow& w) { w.orderWindow(NSWindowAbove, b); },
         [&](std::uint32_t w) { return std::vector<std::uint32_t>{status, a, w, b, c, desk}; }},
        {"below number 0", 0, [](NSWindow& w) { w.orderWindow(NSWindowBelow, 0); },
         [&](std::uint32_t w) { return std::vector<std::uint32_t>{status, a, b, c, w, desk}; }},
        {"below an unknown number", 0, [&](NSWindow& w) { w.orderWindow(NSWindowBelow, unknown); },
         [&](std::uint32_t w) { return std::vector<std::uint32_t>{status, a, b, c, w, desk}; }},
        {"above an unknown number", 0, [&](NSWindow& w) { w.orderWindow(NSWindowAbove, unknown); },
         [&](std::uint32_t w) { return std::vector<std::uint32_t>{status, w, a, b, c, desk}; }},
        {"below a number past 32 bits", 0,
         [&](NSWindow& w) { w.orderWindow(NSWindowBelow, (std::int64_t{1} << 32) + b); },
         [&](std::uint32_t w) { return std::vector<std::uint32_t>{status, a, b, c, w, desk}; }},
        {"below a window of a higher level", 0, [&](NSWindow& w) { w.orderWindow(NSWindowBelow, status); },
         [&](std::uint32_t w) { return std::vector<std::uint32_t>{status, w, a, b, c, desk}; }},
        {"above a window of a lower level", 0, [&](NSWindow& w) { w.orderWindow(NSWindowAbove, desk); },
         [&](std::uint32_t w) { return std::vector<std::uint32_t>{status, a, b, c, w, desk}; }},
        {"status level in front of everything", 25, [](NSWindow& w) { w.orderFront(); },
         [&](std::uint32_t w) { return std::vector<std::uint32_t>{w, status, a, b, c, desk}; }},
        {"the level it has already keeps its place", 0,
         [&](NSWindow& w) {
             w.orderWindow(NSWindowBelow, b);
             w.setLevel(0);
         },
         [&](std::uint32_t w) { return std::vector<std::uint32_t>{status, a, b, w, c, desk}; }},
        {"a new level moves it to the front of that level", 0,
         [&](NSWindow& w) {
             w.orderWindow(NSWindowBelow, b);
             // Level 3 lies between 0 and 25, so the front of level 3 is right after the status
             // window.
             w.setLevel(3);
         },
         [&](std::uint32_t w) { return std::vector<std::uint32_t>{status, w, a, b, c, desk}; }},
    };
    for (const Case& k : cases) {
        // Rebuilds the desktop so each case starts from the same five-window list, whatever the
        // previous case's panel left behind.
        SetUp();
        NSPanel panel(CGRect(0, 0, 100, 100), NSWindowStyleMaskNonactivatingPanel, NSBackingStoreBuffered, false);
        panel.setLevel(k.level);
        k.order(panel);
        // Every ordering call shows the panel, orderBack and the relative forms included.
        EXPECT_TRUE(panel.isVisible()) << k.what;
        EXPECT_EQ(onScreenNumbers(), k.expected(panel.windowNumber())) << k.what;
    }
}

// Elements hold an index into d.windows, not a number. Inserting an entry mid-list and moving it
// to the back both shift indices, and each element must still resolve to its own window's number.
TEST_F(WindowTest, ReorderingKeepsWindowElementsOnTheirWindows) {
    sim::Desktop& d = sim::Desktop::current();
    NSPanel panel(CGRect(0, 0, 100, 100), NSWindowStyleMaskNonactivatingPanel, NSBackingStoreBuffered, false);
    panel.orderWindow(NSWindowBelow, a);  // moves our entry from the back to the middle
    for (std::uint32_t n : {status, a, b, c, desk}) {
        const sim::Element& e = d.element(testing::windowElement(d, n));
        ASSERT_TRUE(e.window.has_value());
        EXPECT_EQ(d.windows[*e.window].number, n);
    }
    // orderOut takes the panel off screen and moves its entry to the back of the vector, shifting
    // the other indices a second time.
    panel.orderOut();
    EXPECT_EQ(onScreenNumbers(), (std::vector<std::uint32_t>{status, a, b, c, desk}));
    EXPECT_EQ(d.windows.back().number, panel.windowNumber());
    const sim::Element& eb = d.element(testing::windowElement(d, b));
    EXPECT_EQ(d.windows[*eb.window].number, b);
}

// Window frames use a bottom-left origin; list bounds use top-left. In the example, y 100 and
// height 228 give top 900 − 100 − 228 = 572. The flip uses 900 rather than the 1080 height of the
// added second screen.
TEST_F(WindowTest, FramesAreBottomLeftAndListedTopLeft) {
    sim::Desktop& d = sim::Desktop::current();
    d.screens.push_back(sim::Screen{CGRect(1440, 0, 1920, 1080)});
    // The rectangle given is the content rectangle; the titled style adds a 28 pt title bar, so
    // the frame is 428 high.
    NSWindow window(CGRect(100, 200, 300, 400), NSWindowStyleMaskTitled, NSBackingStoreBuffered, false);
    // A title bar sits above the content rectangle.
    EXPECT_EQ(window.frame(), CGRect(100, 200, 300, 428));
    EXPECT_EQ(window.contentView()->frame(), CGRect(0, 0, 300, 400));
    // setFrame takes the whole frame, so the content shrinks to 228 − 28 = 200.
    window.setFrame(CGRect(1500, 100, 300, 228), false);
    window.orderFront();
    const sim::Window* entry = d.windowNumbered(window.windowNumber());
    EXPECT_EQ(entry->bounds, CGRect(1500, 900 - 100 - 228, 300, 228));
    EXPECT_EQ(window.contentView()->frame(), CGRect(0, 0, 300, 200));
}

TEST_F(WindowTest, KeyStatusMovesAcrossApplicationsAndResignsOnce) {
    sim::Desktop& d = sim::Desktop::current();
    OverlayLike overlay;
    overlay.setFrame(CGRect(10, 60, 600, 400), true);
    overlay.makeKeyAndOrderFront();
    EXPECT_TRUE(overlay.isKeyWindow());
    EXPECT_EQ(WindowServer::shared().keyWindow(), &overlay);
    // A non-activating panel leaves the other application frontmost.
    EXPECT_EQ(d.frontmostApp()->pid, 100);

    // Another window of ours takes key status: the overlay hears it once,
    // hides itself once, and the new key window is already in place.
    NSWindow settings(CGRect(300, 300, 400, 300), NSWindowStyleMaskTitled, NSBackingStoreBuffered, true);
    // Taking key status here makes the overlay's delegate hide it. The counts of 1 show there was
    // neither a duplicate notification nor a re-entrant second hide.
    settings.makeKeyAndOrderFront();
    EXPECT_TRUE(settings.isKeyWindow());
    EXPECT_EQ(overlay.resigns, 1);
    EXPECT_EQ(overlay.disengages, 1);
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_FALSE(d.windowNumbered(overlay.windowNumber())->onScreen);
}

TEST_F(WindowTest, OrderingOutTheKeyPanelMarksItHiddenBeforeTellingItsDelegate) {
    OverlayLike overlay;
    overlay.makeKeyAndOrderFront();
    // The recorded false shows orderOut clears visibility before notifying. If it did not, the
    // nested hide would order out again and disengages would reach 2.
    overlay.cancelOperation();  // Escape: hide, which orders out, which resigns key
    EXPECT_EQ(overlay.resigns, 1);
    EXPECT_EQ(overlay.visibleDuringResign, std::vector<bool>{false});
    EXPECT_EQ(overlay.disengages, 1);
    // No other window of ours is on screen, so key status goes to nobody.
    EXPECT_EQ(WindowServer::shared().keyWindow(), nullptr);
    overlay.cancelOperation();
    EXPECT_EQ(overlay.disengages, 1);
}

// A panel closing over our own window gives key status back to that window
// while we are the active application; over another application's window it
// leaves us without one.
TEST_F(WindowTest, OrderingOutTheKeyPanelHandsKeyToOurWindowOnlyWhileWeAreActive) {
    sim::Desktop& d = sim::Desktop::current();
    NSWindow settings(CGRect(300, 300, 400, 300), NSWindowStyleMaskTitled, NSBackingStoreBuffered, true);
    NSWindow behind(CGRect(320, 320, 400, 300), NSWindowStyleMaskTitled, NSBackingStoreBuffered, true);
    // behind is ordered in first and settings second, so settings is the frontmost of our titled
    // windows.
    behind.orderFront();
    settings.makeKeyAndOrderFront();
    OverlayLike overlay;

    // Key goes back to one of our windows only while our own pid is frontmost.
    d.setFrontmost(d.selfPid());
    overlay.makeKeyAndOrderFront();
    overlay.cancelOperation();
    EXPECT_TRUE(settings.isKeyWindow());   // the frontmost of ours, not the one behind

    // With the editor frontmost again, the same close leaves no key window at all.
    d.setFrontmost(100);
    overlay.makeKeyAndOrderFront();
    overlay.cancelOperation();
    EXPECT_EQ(WindowServer::shared().keyWindow(), nullptr);
}

TEST_F(WindowTest, ClickingAnotherApplicationsWindowTakesKeyFromOurs) {
    sim::Desktop& d = sim::Desktop::current();
    OverlayLike overlay;
    overlay.makeKeyAndOrderFront();
    // Clicking the clock's window activates pid 200 and takes key from our overlay, whose delegate
    // then hides it.
    sim::clickWindow(status);
    EXPECT_EQ(overlay.resigns, 1);
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(d.frontmostApp()->pid, 200);

    // Clicking C brings it to the front of its level.
    sim::clickWindow(c);
    EXPECT_EQ(onScreenNumbers(), (std::vector<std::uint32_t>{status, c, a, b, desk}));
    EXPECT_EQ(d.frontmostApp()->pid, 100);
}

TEST_F(WindowTest, AWindowThatCannotBecomeKeyLeavesKeyStatusAlone) {
    OverlayLike overlay;
    overlay.makeKeyAndOrderFront();
    NSPanel dimming(CGRect(), NSWindowStyleMaskNonactivatingPanel, NSBackingStoreBuffered, true);
    // The plain panel cannot become key, so this call only orders it in; the overlay keeps key and
    // hears no resign.
    dimming.makeKeyAndOrderFront();
    EXPECT_TRUE(dimming.isVisible());
    EXPECT_TRUE(overlay.isKeyWindow());
    EXPECT_EQ(overlay.resigns, 0);
    // Nor does a hidden window become key.
    NSWindow hidden(CGRect(0, 0, 10, 10), NSWindowStyleMaskTitled, NSBackingStoreBuffered, true);
    // hidden is deferred and never ordered in, so making it key is ignored.
    hidden.makeKeyWindow();
    EXPECT_TRUE(overlay.isKeyWindow());
}

TEST_F(WindowTest, AHiddenApplicationShowsNoTitledWindowButKeepsItsPanels) {
    sim::Desktop& d = sim::Desktop::current();
    NSWindow settings(CGRect(300, 300, 400, 300), NSWindowStyleMaskTitled, NSBackingStoreBuffered, true);
    NSPanel dimming(CGRect(0, 0, 1440, 900), NSWindowStyleMaskNonactivatingPanel, NSBackingStoreBuffered, true);
    settings.makeKeyAndOrderFront();
    dimming.orderFront();
    // Hiding the application orders out the titled window and drops its key status, but leaves the
    // non-activating panel on screen.
    WindowServer::shared().setApplicationHidden(true);
    EXPECT_FALSE(settings.isVisible());
    EXPECT_FALSE(settings.isKeyWindow());
    EXPECT_FALSE(d.windowNumbered(settings.windowNumber())->onScreen);
    EXPECT_TRUE(dimming.isVisible());
    WindowServer::shared().setApplicationHidden(false);
    EXPECT_TRUE(settings.isVisible());
}

TEST_F(WindowTest, AnimatedFadeShowsItsEndAtOnceAndReachesItOnTheClock) {
    sim::Desktop& d = sim::Desktop::current();
    NSPanel dimming(CGRect(0, 0, 1440, 900), NSWindowStyleMaskNonactivatingPanel, NSBackingStoreBuffered, true);
    dimming.setAlphaValue(0.7);
    dimming.orderFront();
    // The target takes the end value at once, while alphaValue only moves as the main run loop's
    // clock advances.
    dimming.animator().setAlphaValue(0);
    EXPECT_DOUBLE_EQ(dimming.targetAlphaValue(), 0);
    EXPECT_DOUBLE_EQ(dimming.alphaValue(), 0.7);
    RunLoop::main().advance(0.1);
    // After 0.1 s of a 0.25 s fade, the value lies strictly between start and end.
    EXPECT_GT(dimming.alphaValue(), 0);
    EXPECT_LT(dimming.alphaValue(), 0.7);
    RunLoop::main().advance(0.15);  // 0.25 s in all, the default duration
    // Exact equality: the last step lands on the target, not near it.
    EXPECT_EQ(dimming.alphaValue(), 0);
    EXPECT_FALSE(dimming.isAnimatingAlpha());
    // Faded out, yet still ordered in.
    EXPECT_TRUE(dimming.isVisible());
    const sim::Window* entry = d.windowNumbered(dimming.windowNumber());
    EXPECT_TRUE(entry->onScreen);
    EXPECT_EQ(entry->alpha, 0);

    // Setting the opacity outright ends a fade that is under way.
    dimming.animator().setAlphaValue(1);
    RunLoop::main().advance(0.05);
    // Setting alpha outright ends the running fade and resets the target, so advancing a full
    // second later leaves 0.7 rather than reaching 1.
    dimming.setAlphaValue(0.7);
    EXPECT_DOUBLE_EQ(dimming.targetAlphaValue(), 0.7);
    RunLoop::main().advance(1);
    EXPECT_DOUBLE_EQ(dimming.alphaValue(), 0.7);
}

TEST_F(WindowTest, AWindowMadeBeforeADesktopResetIsListedAgainWhenUsed) {
    OverlayLike overlay;
    overlay.orderFront();
    // The overlay's old entry vanishes with the old desktop. Its next use must register a fresh
    // number that clashes with none of the new windows.
    SetUp();  // a new desktop, whose numbers may clash with the old one's
    overlay.setFrame(CGRect(0, 0, 50, 50), false);
    const std::uint32_t n = overlay.windowNumber();
    for (std::uint32_t other : {status, a, b, c, desk}) EXPECT_NE(n, other);
    // The overlay returns at its status level, ahead of the clock window, and the shared window
    // server maps the new number back to the same object.
    EXPECT_EQ(onScreenNumbers().front(), n);
    EXPECT_EQ(WindowServer::shared().windowWithNumber(n), &overlay);
}

}  // namespace
}  // namespace platform
