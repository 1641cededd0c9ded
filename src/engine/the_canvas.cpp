/*
 * Builds the overlay panel and gives it one way out. Losing key status and a cancel both go
 * through hideAndDisengage, which hides the panel, tells the shared engine to disengage and posts
 * the disengage notification.
 */
#include "engine/the_canvas.h"


#include "app/app_core.h"
#include "engine/pagrove_engine.h"
#include "platform/foundation/fatal_error.h"
#include "platform/foundation/notifications.h"

using namespace platform;

// Each function-local static is made once and lives for the whole run, so callers may keep the
// returned reference.
const std::string& pagroveDidEngageNotification() {
    static const std::string name = "PagroveDidEngage";
    return name;
}

const std::string& pagroveDidDisengageNotification() {
    static const std::string name = "PagroveDidDisengage";
    return name;
}

// The frame starts empty. The non-activating style lets the panel take keys without bringing this
// application forward.
TheCanvas::TheCanvas()
    : TheCanvasProtocol(CGRect(0, 0, 0, 0), NSWindowStyleMaskNonactivatingPanel, NSBackingStoreBuffered, false) {
    // The status level keeps the panel above ordinary windows. Ignoring the mouse lets clicks
    // reach the window beneath. The clear background and lack of a shadow leave only the outlines
    // visible.
    setLevel(NSStatusWindowLevel);
    setIgnoresMouseEvents(true);
    setBackgroundColor(NSColor::clearColor());
    setHasShadow(false);
    // The panel is its own delegate, which is how windowDidResignKey reaches it.
    setDelegate(this);
}

void TheCanvas::initWithContentRect(const CGRect&, NSWindowStyleMask, NSBackingStoreType, bool) {
    fatalError("init(contentRect:styleMask:backing:defer:) is unavailable");
}

void TheCanvas::windowDidResignKey(NSWindow&) { hideAndDisengage(); }

void TheCanvas::cancelOperation() { hideAndDisengage(); }

void TheCanvas::hideAndDisengage() {
    // Only the first call while visible does the work. A resign-key after a cancel, or a cancel
    // after a resign-key, then does nothing.
    if (!isVisible()) return;
    orderOut();
    PagroveEngine& engine = requirePart(AppCore::shared().pagroveEngine.get(), "engine");
    engine.disengage();
    DistributedNotificationCenter::defaultCenter().postNotificationName(pagroveDidDisengageNotification(), std::nullopt,
                                                                        std::nullopt, true);
}
