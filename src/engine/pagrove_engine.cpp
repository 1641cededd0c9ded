/*
 * Keeps the outlined areas as targets with their views in the canvas, tracks which target is
 * primary, and drives selection, timed scrolling and pointer placement through synthetic Quartz
 * events. engage and engageManual add targets and views. The select methods find the primary's
 * index and move both the highlight and the pointer. The scroll methods post one prepared
 * scroll-wheel event on a repeating timer that a key release stops, and disengage stops the timer,
 * clears the targets and fades the dimming.
 */
#include "engine/pagrove_engine.h"

#include "app/app_core.h"
#include "platform/events/cg_event.h"
#include "platform/foundation/notifications.h"

using namespace platform;

// Replaced on each scroll press. Keeping the handle is what lets a release or disengage stop the
// repeating posts.
TimerRef scrollTimer;

double scrollTickInterval(ScrollingSpeed speed) {
    switch (speed) {
        case ScrollingSpeed::slowest: return 0.0024;
        case ScrollingSpeed::slower: return 0.0018;
        case ScrollingSpeed::default_: return 0.001;
        case ScrollingSpeed::faster: return 0.00048;
        case ScrollingSpeed::fastest: return 0.00024;
    }
    return 0.001;
}

// Each engine makes its own haze window; the display engine and the canvas are shared with the
// caller.
PagroveEngine::PagroveEngine(std::shared_ptr<DisplayEngineProtocol> displayEngine,
                             std::shared_ptr<TheCanvasProtocol> canvas)
    : displayEngine_(std::move(displayEngine)),
      canvas_(std::move(canvas)),
      hazeOverWindow_(std::make_shared<HazeOverWindow>()) {}

// --- engaging and disengaging --------------------------------------------------

void PagroveEngine::fitCanvasToFocusedWindow() {
    auto& core = AppCore::shared();
    const AXEngine3& axEngine = requirePart(core.axEngine ? &*core.axEngine : nullptr, "accessibility engine");
    auto bundleIdentifier = axEngine.focusedApplicationBundleIdentifier();
    if (!bundleIdentifier) return;
    const bool isPanelApp = AppsWithNonActivatingPanelThatDoesNotHideAutomatically::contains(*bundleIdentifier);
    const DisplayEngine& displayEngine =
        requirePart(core.displayEngine ? &*core.displayEngine : nullptr, "display engine");
    // The same panel-app choice as manual mode: the focused window for listed panel apps, the
    // frontmost main window otherwise.
    auto window = isPanelApp ? displayEngine.focusedWindow() : displayEngine.frontmostMainWindow();
    // With no focused app or no window, the canvas keeps its old frame.
    if (!window) return;
    canvas_->setFrame(CGRect(window->minX(), window->maxY() - window->height(), window->width(), window->height()),
                      true);
}

void PagroveEngine::engage(const UniqueList<AccessibilityElement>& areas, bool makeKey) {
    // Only the primary is reset; the new areas are appended to whatever targets are already held.
    primaryTarget_.reset();
    std::size_t i = 0;
    for (const AccessibilityElement& area : areas) {
        const CGRect canvasFrame = canvas_->frame();
        auto origin = appKitOrigin(area, *displayEngine_, canvasFrame.origin.x, canvasFrame.origin.y);
        // Without a primary screen nothing can be placed: the engage ends here.
        if (!origin) return;
        auto view = std::make_shared<TargetView>(CGRect(origin->x, origin->y, area.size().width, area.size().height),
                                                 i == 0, false);
        if (auto content = canvas_->contentView()) content->addSubview(view);
        Target target{area, view};
        // The first area becomes primary, and its view was created in the primary style too.
        if (i == 0) primaryTarget_ = target;
        targets_.append(target);
        ++i;
    }
    if (toggleHazeOverWindow.get()) hazeOverWindow_->showBehindFocusedWindow(false);
    if (makeKey) {
        canvas_->makeKeyAndOrderFront();
    } else {
        canvas_->orderFrontRegardless();
    }
    // Announced to other processes once the canvas is in front. An engage cut short above posts
    // nothing.
    DistributedNotificationCenter::defaultCenter().postNotificationName(pagroveDidEngageNotification(), std::nullopt,
                                                                        std::nullopt, true);
}

// The window target is never made primary here; the spot methods reach it as the first target.
void PagroveEngine::engageManual(const AccessibilityElement& window) {
    const CGRect canvasFrame = canvas_->frame();
    auto origin = appKitOrigin(window, *displayEngine_, canvasFrame.origin.x, canvasFrame.origin.y);
    if (!origin) return;
    auto view = std::make_shared<TargetView>(CGRect(origin->x, origin->y, window.size().width, window.size().height),
                                             false, true);
    if (auto content = canvas_->contentView()) content->addSubview(view);
    targets_.append(Target{window, view});
}

void PagroveEngine::disengage() {
    // Back to auto first, so the next digit press sets manual mode up anew.
    mode_ = PagroveEngineMode::auto_;
    if (scrollTimer) scrollTimer->invalidate();
    removeAllTargets();
    // Fade the dimming out whenever it shows, also when the setting was
    // switched off during the engagement: nothing may stay dimmed.
    if (toggleHazeOverWindow.get() || (hazeOverWindow_->isVisible() && hazeOverWindow_->alphaValue() > 0))
        hazeOverWindow_->animator().setAlphaValue(0);
    displayEngine_->resetCaches();
}

// Clears views and targets but leaves primaryTarget_ as it was. Selection methods that look up its
// position then find none and do nothing.
void PagroveEngine::removeAllTargets() {
    if (auto content = canvas_->contentView()) content->setSubviews({});
    targets_.removeAll();
}

// --- selection -----------------------------------------------------------------

std::optional<std::size_t> PagroveEngine::primaryPosition() const {
    if (!primaryTarget_) return std::nullopt;
    const AccessibilityElement& primary = primaryTarget_->element;
    // A target hashes as its element does, so only those in the primary's
    // bucket can match: a key costs the same at the end of ten thousand
    // areas as at their start.
    return targets_.firstIndexHashingTo(primary.hashValue(), [&](const Target& t) { return t.element == primary; });
}

void PagroveEngine::select(const Target& next) {
    if (primaryTarget_) {
        primaryTarget_->view->setNeedsDisplay(true);
        primaryTarget_->view->isPrimary = false;
    }
    next.view->setNeedsDisplay(true);
    next.view->isPrimary = true;
    const AccessibilityElement& e = next.element;
    // The centre in the element's coordinates: an area at (100, 50) of size 200 by 40 gives (200,
    // 70).
    const CGPoint centre{e.position().x + e.size().width * 0.5, e.position().y + e.size().height * 0.5};
    // If the event cannot be made, the pointer stays put, but the highlight still moves.
    if (auto event = CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved, centre, kCGMouseButtonLeft))
        CGEventPost(kCGHIDEventTap, *event);
    primaryTarget_ = next;
}

void PagroveEngine::selectPreviousArea() {
    if (!primaryTarget_) return;
    auto p = primaryPosition();
    if (!p) return;
    // At index 0 this wraps to the last area only when cycling is allowed; otherwise nothing
    // changes.
    if (*p >= 1) {
        select(targets_[*p - 1]);
    } else if (allowCyclingThroughAreas.get()) {
        select(*targets_.last());
    }
}

void PagroveEngine::selectNextArea() {
    if (!primaryTarget_) return;
    auto p = primaryPosition();
    if (!p) return;
    // Past the last index this wraps to the first area only when cycling is allowed.
    if (*p + 1 < targets_.count()) {
        select(targets_[*p + 1]);
    } else if (allowCyclingThroughAreas.get()) {
        select(*targets_.first());
    }
}

void PagroveEngine::selectFirstArea() {
    if (!primaryTarget_ || targets_.isEmpty()) return;
    select(*targets_.first());
}

void PagroveEngine::selectLastArea() {
    if (!primaryTarget_ || targets_.isEmpty()) return;
    select(*targets_.last());
}

void PagroveEngine::selectFirstOrMiddleArea() {
    if (!primaryTarget_) return;
    auto p = primaryPosition();
    if (!p) return;
    // With 5 targets the half is 2: indices 0 to 2 jump to the first area, and 3 and 4 jump to the
    // middle one at index 2.
    if (*p <= targets_.count() / 2) {
        selectFirstArea();
    } else {
        selectMiddleArea();
    }
}

void PagroveEngine::selectLastOrMiddleArea() {
    if (!primaryTarget_) return;
    auto p = primaryPosition();
    if (!p) return;
    // With 5 targets, indices 2 to 4 jump to the last area, and 0 and 1 jump to the middle one at
    // index 2.
    if (*p >= targets_.count() / 2) {
        selectLastArea();
    } else {
        selectMiddleArea();
    }
}

void PagroveEngine::selectMiddleArea() {
    if (!primaryTarget_ || targets_.isEmpty()) return;
    // Integer half: 4 targets give index 2, the later of the two middle ones, and 1 target gives
    // index 0.
    select(targets_[targets_.count() / 2]);
}

// --- timed scrolling -------------------------------------------------------------

void PagroveEngine::scroll(bool isKeyUp, std::int32_t wheel1, std::int32_t wheel2) {
    // A release only stops the timer: it needs no event, and so it stops
    // scrolling even when no event could be made.
    if (isKeyUp) {
        if (scrollTimer) scrollTimer->invalidate();
        return;
    }
    // Two wheels in pixel units: wheel1 is vertical and wheel2 horizontal, and positive values, as
    // the wrappers pass them, mean up or left.
    CGEventRef event = CGEventCreateScrollWheelEvent2(nullptr, kCGScrollEventUnitPixel, 2, wheel1, wheel2, 0);
    // A failed event returns before the old timer is invalidated, so a scroll already running
    // keeps going.
    if (!event) return;
    CGEventSetIntegerValueField(*event, kCGEventSourceUserData, 1);
    // Only one scroll runs at a time: pressing k while j scrolls switches direction rather than
    // adding a second timer.
    if (scrollTimer) scrollTimer->invalidate();
    const double interval = scrollTickInterval(scrollingSpeedSetting.get());
    // The event is made once per press and posted unchanged on every tick.
    scrollTimer = RunLoop::main().scheduledTimer(interval, true,
                                                 [posted = *event](Timer&) { CGEventPost(kCGHIDEventTap, posted); });
}

// --- manual-mode pointer spots ----------------------------------------------------

void PagroveEngine::moveMouseToSpot(CGPoint (*spot)(const AccessibilityElement&)) {
    // Without targets there is nothing to measure from, and the pointer does not move.
    if (targets_.isEmpty()) return;
    const CGPoint point = spot(targets_[0].element);
    if (auto event = CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved, point, kCGMouseButtonLeft))
        CGEventPost(kCGHIDEventTap, *event);
}

// Each constant is added on its own, left to right, as the spots are defined.
#define PAGROVE_SPOT(n, X, Y)                                                     \
    void PagroveEngine::moveMouseToSpot##n() {                                    \
        moveMouseToSpot([](const AccessibilityElement& e) {                       \
            const double x = e.position().x, y = e.position().y;                  \
            const double w = e.size().width, h = e.size().height;                 \
            (void)w;                                                              \
            (void)h;                                                              \
            return CGPoint{X, Y};                                                 \
        });                                                                       \
    }
// Example: a first target at (100, 200) of size 800 by 600 puts spot 1 at (168, 296), spot 5 at
// (420, 500) and spot 9 at (752, 732).
PAGROVE_SPOT(1, x + 68, y + 68 + 28)
PAGROVE_SPOT(2, x + w * 0.5, y + 68 + 28)
PAGROVE_SPOT(3, x + w - 68, y + 68 + 28)
PAGROVE_SPOT(4, x + 68 + 40, y + h * 0.5)
PAGROVE_SPOT(5, x + w * 0.5 - 80, y + h * 0.5)
PAGROVE_SPOT(6, x + w - 68 - 40, y + h * 0.5)
PAGROVE_SPOT(7, x + 68 + 80, y + h - 68)
PAGROVE_SPOT(8, x + w * 0.5 + 80, y + h - 68)
PAGROVE_SPOT(9, x + w - 68 - 80, y + h - 68)
#undef PAGROVE_SPOT
