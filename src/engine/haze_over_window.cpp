/*
 * Creates and places the dimming panel. The constructor makes a zero-sized, black, shadowless,
 * click-through non-activating panel. showBehindFocusedWindow gets the focused application from
 * the accessibility engine and its window and screen from the display engine. Before each ordering
 * it calls prepare, so the level, opacity and frame are set before the panel moves. It then fronts
 * the panel over the main screen, orders it below the window's number, or, for one particular
 * frontmost application, orders it below that application's back-most listed window.
 */
#include "engine/haze_over_window.h"

#include <cmath>
#include <string>

#include "app/app_core.h"
#include "platform/foundation/fatal_error.h"
#include "platform/appkit/workspace.h"
#include "platform/events/window_list.h"

using namespace platform;

HazeOverWindow::HazeOverWindow()
    : NSPanel(CGRect(0, 0, 0, 0), NSWindowStyleMaskNonactivatingPanel, NSBackingStoreBuffered, true) {
    setBackgroundColor(NSColor::blackColor());
    setHasShadow(false);
    setAnimationBehavior(NSWindowAnimationBehaviorNone);
    setCollectionBehavior(NSWindowCollectionBehaviorTransient);
    setIgnoresMouseEvents(true);
}

void HazeOverWindow::initWithContentRect(const CGRect&, NSWindowStyleMask, NSBackingStoreType, bool) {
    fatalError("init(contentRect:styleMask:backing:defer:) has not been implemented");
}

void HazeOverWindow::prepare(const CGRect& frame, bool fullOpacity) {
    // The level is set back to normal on every call, so ordering below another application's
    // normal window puts the panel directly behind it.
    setLevel(NSNormalWindowLevel);
    // Without fullOpacity, the stored setting is read on each call; with the default it is 0.7.
    setAlphaValue(fullOpacity ? 1.0 : hazeOverWindowOpacity.get());
    setFrame(frame, true);
}

void HazeOverWindow::showBehindFocusedWindow(bool fullOpacity) {
    auto& core = AppCore::shared();
    const AXEngine3& axEngine = requirePart(core.axEngine ? &*core.axEngine : nullptr, "accessibility engine");
    const DisplayEngine& displayEngine =
        requirePart(core.displayEngine ? &*core.displayEngine : nullptr, "display engine");

    // 1. Which application is meant.
    auto bundleIdentifier = axEngine.focusedApplicationBundleIdentifier();
    if (!bundleIdentifier) return;

    // 2. Its window.
    const bool isPanelApp = AppsWithNonActivatingPanelThatDoesNotHideAutomatically::contains(*bundleIdentifier);
    // Applications in that list use the focused window of the accessibility-focused application.
    // All others use the main window of the workspace's frontmost application.
    auto window = isPanelApp ? displayEngine.focusedWindow() : displayEngine.frontmostMainWindow();

    // 3. No window: dim the main screen in front of every normal window.
    if (!window) {
        auto mainScreen = NSScreen::mainScreen();
        if (!mainScreen) return;
        prepare(mainScreen->frame(), fullOpacity);
        orderFront();
        return;
    }

    // 4. A full-screen window, or one whose state is unknown, is left alone.
    if (!window->isInFullScreenMode().has_value() || *window->isInFullScreenMode()) return;

    // 5.-6. The window's screen, else the main screen, behind the window.
    auto screen = displayEngine.screen(window);
    if (!screen) {
        auto mainScreen = NSScreen::mainScreen();
        if (!mainScreen) return;
        prepare(mainScreen->frame(), fullOpacity);
        // When the window's number was refused, the number is 0 and is passed on as it is.
        orderWindow(NSWindowBelow, window->number());
        return;
    }

    // 7. The window's screen.
    prepare(screen->frame(), fullOpacity);
    auto frontmost = NSWorkspace::sharedWorkspace().frontmostApplication();
    // A frontmost application without a bundle identifier takes this plain path too.
    if (!frontmost || !frontmost->bundleIdentifier() || *frontmost->bundleIdentifier() != kZarnetBundleIdentifier) {
        orderWindow(NSWindowBelow, window->number());
        return;
    }

    // Zarnet: below its back-most on-screen window that is not an overlay.
    auto zarnet = NSWorkspace::sharedWorkspace().frontmostApplication();
    if (!zarnet) return;
    auto windows = CGWindowListCopyWindowInfo(kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements,
                                              kCGNullWindowID);
    if (!windows) return;
    // The predicate keeps the on-screen windows of that process and drops those whose layer is 25.
    const std::string format = "kCGWindowOwnerPID = " + std::to_string(zarnet->processIdentifier()) +
                               " && kCGWindowLayer != 25";
    const auto filtered = filteredArrayUsingPredicate(*windows, NSPredicate::predicateWithFormat(format));
    if (filtered.empty()) return;
    // The list runs front to back: its last entry is the back-most window.
    const InfoValue& last = filtered.back();
    if (!last.record()) return;
    const InfoValue* number = last.valueForKey(kCGWindowNumber);
    // An entry without a numeric window number leaves the panel's order as it was, although
    // prepare has already resized it.
    if (!number || !number->integerValue()) return;
    orderWindow(NSWindowBelow, *number->integerValue());
}
