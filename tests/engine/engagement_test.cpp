/*
 * Drives the engine through engaging and disengaging. Engaging puts an overlay (the canvas) over
 * the focused window, outlines each scroll area as a target, makes one target primary, moves the
 * pointer to it, shows a dimming panel behind the window and posts the engage notification. The
 * EngineTest fixture provides the simulated desktop, keys, clock, posted-event log and user
 * defaults. SetUp loads a three-area desktop and starts the core, so each test begins disengaged.
 * Tests that need another desktop load it and call startCore again. toggle returns false when it
 * engages or finds nothing, and true when it disengages.
 */
#include "engine/engine_fixture.h"

#include <algorithm>

#include "platform/appkit/application.h"
#include "platform/foundation/notifications.h"
#include "platform/appkit/screen.h"
#include "platform/sim/render.h"

using namespace platform;
using namespace testing_support;
using K = KeyboardKey;

namespace {

class Engagement : public EngineTest {
protected:
    // The base SetUp runs first to prepare the fixture; the desktop is loaded before startCore so
    // the core starts on the three-area layout.
    void SetUp() override {
        EngineTest::SetUp();
        loadFixture("three-areas.json");
        startCore();
    }
    // Targets are named by their left edges. The three-area fixture gives 100, 350 and 650 in
    // engine order.
    std::vector<double> targetXs() {
        std::vector<double> xs;
        for (const auto& t : engine().targets()) xs.push_back(t.element.position().x);
        return xs;
    }
    // Dereferences the primary target unchecked, so callers use it only while a primary exists.
    double primaryX() { return engine().primaryTarget()->element.position().x; }
};

}  // namespace

TEST_F(Engagement, TheShortcutEngagesOnTheFocusedWindow) {
    // false here means the toggle engaged rather than disengaged.
    EXPECT_FALSE(toggle());
    EXPECT_TRUE(canvas().isVisible());
    EXPECT_TRUE(canvas().isKeyWindow());
    // The overlay lies exactly over the window (bottom-left: 900 - 50 - 600).
    EXPECT_EQ(canvas().frame(), CGRect(100, 250, 800, 600));
    EXPECT_EQ(targetXs(), (std::vector<double>{100, 350, 650}));
    ASSERT_EQ(canvas().contentView()->subviews().size(), 3u);
    EXPECT_TRUE(engine().targets()[0].view->isPrimary);
    EXPECT_FALSE(engine().targets()[1].view->isPrimary);
    EXPECT_EQ(engine().primaryTarget()->view, engine().targets()[0].view);
    // The first outline sits at the top-left of the overlay.
    EXPECT_EQ(engine().targets()[0].view->frame(), CGRect(0, 0, 250, 570));
    // The pointer rests on the first area's centre.
    EXPECT_EQ(pointer(), (CGPoint{225, 365}));
    EXPECT_EQ(posts("PagroveDidEngage"), 1u);
    // The dimming panel sits right behind the window, at the stored opacity.
    HazeOverWindow& haze = engine().hazeOverWindow();
    EXPECT_TRUE(haze.isVisible());
    EXPECT_DOUBLE_EQ(haze.alphaValue(), 0.7);
    // The dimming panel covers the whole 1440 by 900 screen, not just the window.
    EXPECT_EQ(haze.frame(), CGRect(0, 0, 1440, 900));
    const auto& windows = desktop().windows;
    // Finds the list positions of window 7 and the dimming panel; the check below needs the panel
    // to come right after window 7 in the list.
    std::size_t reader = 0, dimming = 0;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].number == 7) reader = i;
        if (windows[i].number == haze.windowNumber()) dimming = i;
    }
    EXPECT_EQ(dimming, reader + 1);
}

TEST_F(Engagement, AnotherProcessHearsOneNotificationOfEachPerEngagement) {
    sim::DistributedListener listener({"PagroveDidEngage", "PagroveDidDisengage"});
    // Each round engages, moves the selection, disengages with Escape, then calls hideAndDisengage
    // on the already hidden overlay. The expected count of 2 shows that this extra call posts
    // nothing.
    for (int i = 0; i < 2; ++i) {
        toggle();
        tap(press(K::tab));
        key(press(K::escape));
        canvas().hideAndDisengage();
    }
    EXPECT_EQ(listener.count("PagroveDidEngage"), 2u);
    EXPECT_EQ(listener.count("PagroveDidDisengage"), 2u);
    for (const auto& note : listener.received()) {
        // The notifications carry only their names, with no object or user info.
        EXPECT_FALSE(note.object.has_value());
        EXPECT_FALSE(note.userInfo.has_value());
    }
}

TEST_F(Engagement, TheShortcutAgainDisengages) {
    toggle();
    advance(0.01);
    // true here means this toggle disengaged.
    EXPECT_TRUE(toggle());
    EXPECT_FALSE(canvas().isVisible());
    EXPECT_TRUE(engine().targets().isEmpty());
    EXPECT_TRUE(canvas().contentView()->subviews().empty());
    EXPECT_EQ(engine().mode(), PagroveEngineMode::auto_);
    // Disengaging clears the targets but keeps the last primary target; the next engage forgets
    // it, as AnEngageForgetsThePreviousPrimaryAreaFirst shows.
    EXPECT_TRUE(engine().primaryTarget());  // the last selection stays
    EXPECT_EQ(engine().hazeOverWindow().targetAlphaValue(), 0);
    EXPECT_EQ(posts("PagroveDidDisengage"), 1u);
    // The display engine's caches were emptied, so nothing of this
    // engagement's geometry is left for whatever looks next.
    const DisplayEngine displayEngine;
    EXPECT_FALSE(displayEngine.frontmostMainWindowCache());
    EXPECT_FALSE(displayEngine.focusedWindowCache());
    EXPECT_FALSE(displayEngine.screenOfWindowCache());
    // Moving the window and engaging again proves the new overlay is placed from fresh geometry
    // rather than from a frame kept earlier.
    desktop().windows[0].bounds.origin.x = 300;
    toggle();
    EXPECT_EQ(canvas().frame().origin.x, 300);
}

TEST_F(Engagement, EscapeReturnAndIDisengage) {
    for (K k : {K::escape, K::return_, K::i}) {
        toggle();
        ASSERT_TRUE(canvas().isVisible());
        // A press of each of these keys disengages. Its release then finds no overlay and returns
        // false.
        EXPECT_TRUE(key(press(k)));
        EXPECT_FALSE(canvas().isVisible());
        EXPECT_TRUE(key(release(k)) == false);  // the overlay is gone: nothing is dispatched
    }
    EXPECT_EQ(posts("PagroveDidDisengage"), 3u);
}

TEST_F(Engagement, LosingKeyStatusHidesTheOverlayOnce) {
    toggle();
    // Clicking window 9 takes key status from the overlay, which hides it and drops the targets.
    sim::clickWindow(9);  // the user clicks the mail window
    EXPECT_FALSE(canvas().isVisible());
    EXPECT_TRUE(engine().targets().isEmpty());
    // The later explicit hide posts nothing more, so exactly one disengage notification is
    // counted.
    canvas().hideAndDisengage();
    EXPECT_EQ(posts("PagroveDidDisengage"), 1u);
}

TEST_F(Engagement, TabAndArrowsMoveThePrimaryArea) {
    toggle();
    struct Step {
        KeyCombination key;
        // The expected left edge of the primary target after the step. Without cycling, Tab on the
        // last area leaves it in place.
        double primary;
    } steps[] = {
        {press(K::tab), 350},        {press(K::downArrow), 650},     {press(K::tab), 650},  // no cycling: stays
        {press(K::tab, false, false, true), 350},                                             // Shift+Tab
        {press(K::p, true), 100},    {press(K::upArrow), 100},       {press(K::end), 650},
        {press(K::home), 100},       {press(K::downArrow, false, true), 650},               // Option+Down
        {press(K::upArrow, false, false, false, true), 100},                                 // Command+Up
    };
    for (const auto& s : steps) {
        KeyCombination up = s.key;
        up.setAction(KeyCombinationAction::release);
        // Clears pending redraws, so needsDisplay afterwards shows only the views this step
        // marked.
        canvas().displayIfNeeded();
        const double before = primaryX();
        EXPECT_TRUE(key(s.key));
        EXPECT_TRUE(key(up));
        EXPECT_EQ(primaryX(), s.primary);
        for (const auto& t : engine().targets()) {
            const double x = t.element.position().x;
            // Exactly one view is primary: the one whose left edge matches the expected value.
            EXPECT_EQ(t.view->isPrimary, x == s.primary);
            // Both the old and the new primary outline are drawn again.
            EXPECT_EQ(t.view->needsDisplay(), before != s.primary && (x == before || x == s.primary)) << x;
        }
    }
    // Every synthetic pointer move is posted at the HID event tap.
    for (const auto& e : desktop().postedEvents)
        if (e.type == kCGEventMouseMoved) {
            EXPECT_EQ(e.tap, kCGHIDEventTap);
        }
    // With cycling on, Tab at the end wraps to the first and Shift+Tab back.
    UserDefaults::standard().set("allowCyclingThroughAreas", true);
    tap(press(K::end));
    tap(press(K::tab));
    EXPECT_EQ(primaryX(), 100);
    tap(press(K::tab, false, false, true));
    EXPECT_EQ(primaryX(), 650);
    // 775 is 125 past the third area's left edge of 650, just as 225 is for the first area.
    EXPECT_EQ(pointer(), (CGPoint{775, 365}));
}

TEST_F(Engagement, PageUpAndDownGoToTheEndsOrTheMiddle) {
    // Page keys jump to the middle index, areas / 2, or to an end. Page Up from past the middle
    // goes to the middle; from the middle or earlier it goes to the first. Page Down mirrors this.
    // For example, with 4 areas the middle is 2: Page Up from 3 gives 2 and from 2 gives 0.
    struct Case {
        int areas;
        int from;
        K key;
        int to;
    } cases[] = {
        {5, 0, K::pageUp, 0}, {5, 2, K::pageUp, 0}, {5, 3, K::pageUp, 2}, {5, 4, K::pageUp, 2},
        {5, 2, K::pageDown, 4}, {5, 4, K::pageDown, 4}, {5, 0, K::pageDown, 2}, {5, 1, K::pageDown, 2},
        {4, 2, K::pageUp, 0}, {4, 3, K::pageUp, 2}, {4, 2, K::pageDown, 3}, {4, 1, K::pageDown, 2},
        {2, 0, K::pageDown, 1}, {2, 1, K::pageDown, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.areas) + " areas, from " + std::to_string(c.from));
        std::string children;
        // Area i starts at x = i * 100 and is 100 wide, so primaryX / 100 is the index the table
        // expects.
        for (int i = 0; i < c.areas; ++i)
            children += (i ? "," : "") + std::string("{\"AXScrollArea\": [") + std::to_string(i * 100) + ", 0, 100, 100]}";
        loadDesktop(R"({"apps": [{"pid": 1, "bundleId": "a", "frontmost": true, "windows": [
            {"AXWindow": [0, 0, 1000, 100], "children": [)" + children + "]}]}]}");
        // The core is restarted so that it works on the desktop just loaded.
        startCore();
        toggle();
        for (int i = 0; i < c.from; ++i) tap(press(K::tab));
        tap(press(c.key));
        EXPECT_EQ(primaryX(), c.to * 100);
        // Disengages so the next case starts with no overlay.
        canvas().hideAndDisengage();
    }
}

TEST_F(Engagement, OneAreaWithCyclingReselectsAndMovesThePointerAgain) {
    loadDesktop(R"({"apps": [{"pid": 1, "bundleId": "a", "frontmost": true, "windows": [
        {"AXWindow": [0, 0, 400, 400], "children": [{"AXScrollArea": [0, 0, 200, 200]}]}]}]})");
    startCore();
    toggle();
    const auto moves = events(kCGEventMouseMoved);
    // With a single area and no cycling, Tab changes nothing and posts no pointer move.
    tap(press(K::tab));
    EXPECT_EQ(events(kCGEventMouseMoved), moves);
    UserDefaults::standard().set("allowCyclingThroughAreas", true);
    // With cycling, Tab wraps back to the same area, reselects it and posts one more pointer move.
    tap(press(K::tab));
    EXPECT_EQ(events(kCGEventMouseMoved), moves + 1);
    EXPECT_TRUE(engine().targets()[0].view->isPrimary);
}

TEST_F(Engagement, WithoutAMouseEventTheOutlineStillMovesButNotThePointer) {
    toggle();
    const CGPoint before = pointer();
    const auto moves = events(kCGEventMouseMoved);
    // While creating a mouse event fails, Tab still moves the selection and the outline, but the
    // pointer stays. The failure is turned off before the checks so that later events work.
    events::failCreation(events::EventKind::mouse, true);
    tap(press(K::tab));
    events::failCreation(events::EventKind::mouse, false);
    EXPECT_EQ(primaryX(), 350);
    EXPECT_EQ(engine().primaryTarget()->view, engine().targets()[1].view);
    EXPECT_FALSE(engine().targets()[0].view->isPrimary);
    EXPECT_TRUE(engine().targets()[1].view->isPrimary);
    EXPECT_EQ(pointer(), before);
    EXPECT_EQ(events(kCGEventMouseMoved), moves);
}

TEST_F(Engagement, ADigitOutlinesTheWindowWithoutMakingItPrimaryAndDisengagingReturnsToAuto) {
    toggle();
    const auto selected = engine().primaryTarget()->view;
    // A digit switches to manual mode and outlines the window as a single manual target. It does
    // not become primary, and the earlier selection stays the primary target.
    tap(press(K::three));
    EXPECT_EQ(engine().mode(), PagroveEngineMode::manual);
    ASSERT_EQ(engine().targets().count(), 1u);
    EXPECT_TRUE(engine().targets()[0].view->isManual);
    EXPECT_FALSE(engine().targets()[0].view->isPrimary);
    EXPECT_EQ(engine().primaryTarget()->view, selected);  // the area selected before
    EXPECT_EQ(desktop().postedEvents.back().tap, kCGHIDEventTap);
    EXPECT_TRUE(key(press(K::escape)));
    EXPECT_EQ(engine().mode(), PagroveEngineMode::auto_);

    // On an engine that never engaged there is still no primary area after.
    startCore();
    auto window = AXEngine3().focusedWindowOfFrontmostApplication();
    ASSERT_TRUE(window);
    // A freshly started core that never engaged has no earlier selection, so a manual engage
    // leaves no primary target at all.
    engine().engageManual(*window);
    ASSERT_EQ(engine().targets().count(), 1u);
    EXPECT_FALSE(engine().primaryTarget());
    EXPECT_FALSE(engine().targets()[0].view->isPrimary);
}

TEST_F(Engagement, AnEngageForgetsThePreviousPrimaryAreaFirst) {
    toggle();
    key(press(K::escape));
    ASSERT_TRUE(engine().primaryTarget());  // kept after the disengage
    // An engage with no areas and false clears the kept primary before doing anything else.
    engine().engage({}, false);             // as a preview without areas does
    EXPECT_FALSE(engine().primaryTarget());
    canvas().hideAndDisengage();

    toggle();
    key(press(K::escape));
    ASSERT_TRUE(engine().primaryTarget());
    // With no screens, the engage fails before any outline is placed, and the kept primary target
    // is cleared all the same.
    desktop().screens.clear();  // no outline can be placed
    EXPECT_FALSE(toggle());
    EXPECT_FALSE(canvas().isVisible());
    EXPECT_FALSE(engine().primaryTarget());
}

TEST_F(Engagement, WithDimmingSwitchedOffNoneIsShown) {
    UserDefaults::standard().set("toggleHazeOverWindow", false);
    toggle();
    ASSERT_TRUE(canvas().isVisible());
    HazeOverWindow& haze = engine().hazeOverWindow();
    EXPECT_FALSE(haze.isVisible());
    // With dimming off, the panel is never placed, and its frame stays all zero.
    EXPECT_EQ(haze.frame(), CGRect(0, 0, 0, 0));
    key(press(K::escape));
    EXPECT_FALSE(haze.isVisible());
}

TEST_F(Engagement, TheNotificationsGoOutOnceTheStateTheyAnnounceHolds) {
    struct Seen {
        bool overlayVisible, overlayKey, dimmingVisible;
        double dimming;
        std::size_t targets;
        bool modeAuto, scrolling, windowCached;
    };
    std::vector<std::pair<std::string, Seen>> seen;
    auto& centre = DistributedNotificationCenter::defaultCenter();
    // Records the state each observer sees when a notification arrives. This shows the engage
    // notification is posted after setup finishes, and the disengage notification after teardown
    // finishes.
    auto look = [&](const Notification& n) {
        HazeOverWindow& haze = engine().hazeOverWindow();
        seen.push_back({n.name,
                        {canvas().isVisible(), canvas().isKeyWindow(), haze.isVisible(), haze.targetAlphaValue(),
                         engine().targets().count(), engine().mode() == PagroveEngineMode::auto_,
                         scrollTimer && scrollTimer->isValid(),
                         DisplayEngine().frontmostMainWindowCache().has_value()}});
    };
    // Removes the observers when the test body ends, including on an early return from a failed
    // ASSERT, so later tests do not call look.
    struct Observing {
        DistributedNotificationCenter& centre;
        std::vector<NotificationObserver> observers;
        ~Observing() {
            for (auto o : observers) centre.removeObserver(o);
        }
    } observing{centre, {centre.addObserver("PagroveDidEngage", look), centre.addObserver("PagroveDidDisengage", look)}};

    toggle();
    tap(press(K::one));  // manual mode
    // Holding j in manual mode starts the scroll timer; the Escape below disengages while that
    // timer is running.
    key(press(K::j));    // scrolling while it ends
    advance(0.01);
    key(press(K::escape));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, "PagroveDidEngage");
    const Seen& engaged = seen[0].second;
    EXPECT_TRUE(engaged.overlayVisible);
    EXPECT_TRUE(engaged.overlayKey);
    EXPECT_TRUE(engaged.dimmingVisible);
    EXPECT_DOUBLE_EQ(engaged.dimming, 0.7);
    EXPECT_EQ(engaged.targets, 3u);
    EXPECT_EQ(seen[1].first, "PagroveDidDisengage");
    const Seen& disengaged = seen[1].second;
    EXPECT_FALSE(disengaged.overlayVisible);
    EXPECT_FALSE(disengaged.overlayKey);
    EXPECT_EQ(disengaged.dimming, 0);
    EXPECT_EQ(disengaged.targets, 0u);
    EXPECT_TRUE(disengaged.modeAuto);
    // By the time the disengage notification goes out, scrolling has stopped and the window cache
    // is empty.
    EXPECT_FALSE(disengaged.scrolling);
    EXPECT_FALSE(disengaged.windowCached);
}

TEST_F(Engagement, CancelOperationOnTheOverlayDisengages) {
    toggle();
    canvas().cancelOperation();
    EXPECT_FALSE(canvas().isVisible());
    EXPECT_TRUE(engine().targets().isEmpty());
    EXPECT_EQ(engine().hazeOverWindow().targetAlphaValue(), 0);
    EXPECT_EQ(posts("PagroveDidDisengage"), 1u);
    // A second cancel on the hidden overlay posts no second disengage notification.
    canvas().cancelOperation();  // already hidden: nothing more
    EXPECT_EQ(posts("PagroveDidDisengage"), 1u);
}

TEST_F(Engagement, NothingToScrollFlashesTheDimmingPanel) {
    // The frontmost application has no focused window, and its main window answers with an error,
    // so there is nothing to engage on.
    loadDesktop(R"({"apps": [{"pid": 1, "bundleId": "a", "frontmost": true, "focusedWindow": null,
        "mainWindow": {"code": -25204}}]})");
    startCore();
    UserDefaults::standard().set("toggleHazeOverWindow", false);
    EXPECT_FALSE(toggle());
    EXPECT_FALSE(canvas().isVisible());
    EXPECT_EQ(posts("PagroveDidEngage"), 0u);
    HazeOverWindow& haze = engine().hazeOverWindow();
    // The flash appears even though dimming is switched off.
    EXPECT_TRUE(haze.isVisible());            // shown on the main screen...
    EXPECT_EQ(haze.targetAlphaValue(), 0);    // ...and fading out at once
    advance(1);
    EXPECT_EQ(haze.alphaValue(), 0);
    // A second press tries to engage again; it does not disengage.
    EXPECT_FALSE(toggle());
    EXPECT_EQ(posts("PagroveDidDisengage"), 0u);
}

TEST_F(Engagement, AnEngageThatFindsNothingLeavesNoWindowForTheNextAttempt) {
    // The first application's main window answers, its focused window (where
    // the areas are searched) does not; the second application is on the
    // second screen.
    loadDesktop(R"({"screens": [[0, 0, 1440, 900], [1440, 0, 1920, 1080]], "mainScreen": 0, "apps": [
        {"pid": 1, "bundleId": "org.example.A", "frontmost": true, "focusedWindow": {"code": -25204},
         "windows": [{"AXWindow": [100, 100, 800, 600], "number": 10}]},
        {"pid": 2, "bundleId": "org.example.B",
         "windows": [{"AXWindow": [1600, 100, 800, 600], "number": 20,
                      "children": [{"AXScrollArea": [1650, 150, 300, 300]}]}]}]})");
    startCore();
    EXPECT_FALSE(toggle());
    EXPECT_FALSE(canvas().isVisible());
    // The failed engage still placed the canvas over the main window: 900 - 100 - 600 = 200.
    EXPECT_EQ(canvas().frame(), CGRect(100, 200, 800, 600));
    desktop().setFrontmost(2);
    toggle();
    ASSERT_TRUE(canvas().isVisible());
    // Overlay, outline and dimming all follow the window meant now.
    EXPECT_EQ(canvas().frame(), CGRect(1600, 200, 800, 600));
    ASSERT_EQ(engine().targets().count(), 1u);
    // The area sits 50 to the right of the window's left edge. Its bottom is at 900 - 150 - 300 =
    // 450, which is 250 above the window's bottom at 200.
    EXPECT_EQ(engine().targets()[0].view->frame(), CGRect(50, 250, 300, 300));
    HazeOverWindow& haze = engine().hazeOverWindow();
    EXPECT_EQ(haze.frame(), CGRect(1440, 0, 1920, 1080));
    // Among the windows on screen, the dimming panel must come right after window 20.
    std::vector<std::uint32_t> order;
    for (const auto& w : desktop().windows)
        if (w.onScreen) order.push_back(w.number);
    const auto at = std::find(order.begin(), order.end(), 20u);
    ASSERT_NE(at, order.end());
    ASSERT_NE(at + 1, order.end());
    EXPECT_EQ(*(at + 1), haze.windowNumber());
}

// The application marked accessibility-focused, with the bundle identifier shown here, is used
// instead of the frontmost one.
TEST_F(Engagement, TheAccessibilityFocusedPanelIsUsedForSpotlight) {
    loadDesktop(R"({"apps": [
        {"pid": 10, "bundleId": "org.example.Front", "frontmost": true,
         "windows": [{"AXWindow": [0, 0, 800, 600], "children": [{"AXScrollArea": [0, 0, 100, 100]}]}]},
        {"pid": 20, "bundleId": "com.apple.Spotlight", "accessibilityFocused": true,
         "windows": [{"AXWindow": [300, 200, 600, 300], "children": [{"AXScrollArea": [300, 260, 600, 240]}]}]}]})");
    startCore();
    toggle();
    // 900 - 200 - 300 = 400 puts the overlay on that application's window.
    EXPECT_EQ(canvas().frame(), CGRect(300, 400, 600, 300));
    ASSERT_EQ(engine().targets().count(), 1u);
    EXPECT_EQ(engine().targets()[0].element.position().x, 300);
}

TEST_F(Engagement, WithIgnoreAreasWithoutScrollBarsOnlyAreasWithBarsAreOutlined) {
    UserDefaults::standard().set("ignoreAreasWithoutScrollBars", true);
    toggle();
    // The area at 650, which lists no scroll bars in the fixture, is dropped.
    EXPECT_EQ(targetXs(), (std::vector<double>{100, 350}));
}

TEST_F(Engagement, WithoutAScreenNothingIsPlacedOrShown) {
    loadDesktop(R"({"screens": [], "apps": [{"pid": 1, "bundleId": "a", "frontmost": true, "windows": [
        {"AXWindow": [0, 0, 400, 400], "children": [{"AXScrollArea": [0, 0, 200, 200]}]}]}]})");
    startCore();
    EXPECT_FALSE(toggle());
    EXPECT_FALSE(canvas().isVisible());
    EXPECT_TRUE(engine().targets().isEmpty());
    EXPECT_FALSE(engine().primaryTarget());
    EXPECT_EQ(posts("PagroveDidEngage"), 0u);
}

TEST_F(Engagement, EngagingWithNoAreasShowsAnEmptyOverlay) {
    engine().engage({}, false);
    EXPECT_TRUE(canvas().isVisible());
    // With no areas, the overlay is shown but does not take key status, while the dimming and the
    // notification still happen.
    EXPECT_FALSE(canvas().isKeyWindow());
    EXPECT_TRUE(engine().hazeOverWindow().isVisible());
    EXPECT_EQ(posts("PagroveDidEngage"), 1u);
    EXPECT_FALSE(engine().primaryTarget());
}

TEST_F(Engagement, TwoEngagementsOfOneWindowGiveTargetsThatHashAlikeButDiffer) {
    toggle();
    const Target first = engine().targets()[0];
    toggle();
    toggle();
    const Target second = engine().targets()[0];
    // Targets from separate engagements are unequal yet hash alike, which the hash contract
    // allows, since only equal values must share a hash.
    EXPECT_FALSE(first == second);
    EXPECT_EQ(std::hash<Target>{}(first), std::hash<Target>{}(second));
}

TEST_F(Engagement, SwitchingDimmingOffWhileEngagedStillClearsTheDimming) {
    toggle();
    // Switching dimming off while engaged must not leave the panel showing after the disengage.
    UserDefaults::standard().set("toggleHazeOverWindow", false);
    key(press(K::escape));
    advance(1);
    EXPECT_EQ(engine().hazeOverWindow().alphaValue(), 0);
}

TEST_F(Engagement, CommandCommaOpensTheSettings) {
    toggle();
    // The last press flag is Command; Command-comma is consumed on both press and release.
    EXPECT_TRUE(key(press(K::comma, false, false, false, true)));
    EXPECT_TRUE(key(release(K::comma, false, false, false, true)));
    EXPECT_EQ(NSApplication::shared().sentActions(), (std::vector<std::string>{"showSettingsWindow:"}));
    EXPECT_TRUE(NSApplication::shared().isActive());
}

TEST_F(Engagement, APictureShowsTheOutlinesAndTheDimming) {
    toggle();
    auto picture = sim::renderDesktop();
    // Behind the window (the mail window's corner) is darker than inside it.
    const double dimmed = picture.at(60, 40).brightness();
    const double inside = picture.at(500, 400).brightness();
    EXPECT_LT(dimmed, inside * 0.6);
    // The primary outline runs along the first area's left edge in the
    // find-highlight yellow; the right edge of the primary is open.
    const auto edge = picture.at(102, 300);
    EXPECT_GT(edge.red, 200);
    EXPECT_GT(edge.green, 180);
    EXPECT_LT(edge.blue, 120);
    const std::string path = ::testing::TempDir() + "/engaged.png";
    // Writes the picture into the test temporary directory so it can be inspected.
    EXPECT_TRUE(picture.writePNG(path));
}

using EngineDeathTest = Engagement;

TEST_F(EngineDeathTest, HidingWithoutAnEngineInTheCoreStops) {
    toggle();
    // Dropping the core's engine makes the later hide stop the program with this message.
    AppCore::shared().pagroveEngine.reset();
    EXPECT_DEATH(canvas().hideAndDisengage(), "the application core has no engine");
}

TEST(EngineInitializers, TheInheritedInitializersStopTheProgram) {
    // Each of these initializers stops the program with its own message, instead of building an
    // object.
    EXPECT_DEATH(TargetView::initWithCoder(), "init\\(coder:\\) has not been implemented");
    EXPECT_DEATH(TargetView::initWithFrame(CGRect()), "has not been implemented");
    EXPECT_DEATH(TheCanvas::initWithContentRect(CGRect(), 0, NSBackingStoreBuffered, false), "unavailable");
    EXPECT_DEATH(HazeOverWindow::initWithContentRect(CGRect(), 0, NSBackingStoreBuffered, true),
                 "has not been implemented");
}

TEST_F(Engagement, ANewOverlayAndDimmingPanelAreSetUp) {
    TheCanvas fresh;
    EXPECT_EQ(fresh.frame(), CGRect(0, 0, 0, 0));
    EXPECT_EQ(fresh.level(), 25);
    EXPECT_TRUE(fresh.ignoresMouseEvents());
    EXPECT_EQ(fresh.backgroundColor(), NSColor::clearColor());
    EXPECT_FALSE(fresh.hasShadow());
    EXPECT_FALSE(fresh.isVisible());
    EXPECT_TRUE(fresh.canBecomeKeyWindow());
    EXPECT_EQ(fresh.styleMask(), NSWindowStyleMaskNonactivatingPanel);

    HazeOverWindow haze;
    EXPECT_EQ(haze.backgroundColor(), NSColor::blackColor());
    EXPECT_FALSE(haze.hasShadow());
    EXPECT_EQ(haze.animationBehavior(), NSWindowAnimationBehaviorNone);
    EXPECT_EQ(haze.collectionBehavior(), NSWindowCollectionBehaviorTransient);
    EXPECT_TRUE(haze.ignoresMouseEvents());
    EXPECT_TRUE(haze.isDeferred());
    EXPECT_FALSE(haze.isVisible());
}

// Areas with NaN or infinite coordinates must not move the pointer or produce pixels, while the
// finite third area keeps working.
TEST_F(Engagement, CoordinatesThatAreNotNumbersNeverReachThePixels) {
    loadDesktop(R"({"apps": [{"pid": 1, "bundleId": "a", "frontmost": true, "windows": [
        {"AXWindow": [0, 0, 800, 600], "children": [
          {"AXScrollArea": ["nan", 0, 200, 200], "bars": "v", "content": [200, "inf"], "offset": [0, "nan"]},
          {"AXScrollArea": [300, "-inf", 200, 900]},
          {"AXScrollArea": [500, 10, 200, 200]}]}]}]})");
    startCore();
    const CGPoint before = pointer();
    toggle();
    EXPECT_TRUE(canvas().isVisible());
    // The first area's centre is NaN, so no pointer move is posted.
    EXPECT_EQ(pointer(), before);  // the first area's centre is not a place
    // A primary area with a NaN equals no target, so Tab cannot find it; End can.
    tap(press(K::tab));
    EXPECT_EQ(pointer(), before);
    tap(press(K::end));
    // End reaches the finite third area, at (500, 10) with size 200, whose centre is (600, 110).
    EXPECT_EQ(pointer(), (CGPoint{600, 110}));
    tap(press(K::one));
    key(press(K::j));
    advance(0.01);
    key(release(K::j));
    auto picture = sim::renderDesktop();
    EXPECT_GT(picture.width(), 0);
    // Reading a pixel at a NaN coordinate gives a transparent pixel.
    EXPECT_EQ(picture.at(std::numeric_limits<double>::quiet_NaN(), 0).alpha, 0);
}
