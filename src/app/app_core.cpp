/*
 * Builds and wires the one application core. shared() makes it once and registers reset() with the
 * program-state reset, start() fills the parts and installs both keyboard inputs, and the handlers
 * pass keys to the engine and the overlay. makeEngineIfNeeded needs the accessibility engine,
 * display engine and overlay to exist, so start() and startScrollingParts() create them before
 * calling it. reset() removes the monitor and lets every part go.
 */
#include "app/app_core.h"

#include "app/status_bar_controller.h"
#include "app/updater_controller.h"
#include "engine/key_bindings.h"
#include "engine/pagrove_engine.h"
#include "engine/the_canvas.h"
#include "engine/toggle.h"
#include "keys/key_combination_adaptor.h"
#include "platform/appkit/application.h"
#include "platform/appkit/workspace.h"
#include "platform/foundation/bundle.h"
#include "platform/program_state.h"

using platform::GlobalShortcuts;
using platform::NSEvent;

// Global, so that a later start() or reset() can remove the monitor installed earlier.
std::optional<platform::NSEventMonitorToken> keyMonitor;

const platform::ShortcutName toggleWith{
    "toggleWith", platform::Shortcut::fromEventFlags(49, platform::kCGEventFlagMaskControl |
                                                             platform::kCGEventFlagMaskCommand)};

AppCore& AppCore::shared() {
    // Made once, thread-safely, and never destroyed: torn down at exit, its
    // panels would take themselves out of a window list that may already be
    // gone (see WindowServer::shared()).
    static AppCore* const core = [] {
        auto* made = new AppCore;
        platform::registerProgramStateReset("application core", [made] { made->reset(); });
        return made;
    }();
    return *core;
}

void AppCore::start() {
    if (!updaterController) updaterController = std::make_shared<UpdaterController>();
    if (!statusBarController) statusBarController = std::make_shared<StatusBarController>();
    if (!axEngine) axEngine = AXEngine3();
    if (!displayEngine) displayEngine = DisplayEngine();
    if (!theCanvas) theCanvas = std::make_shared<TheCanvas>();
    makeEngineIfNeeded();

    // Clearing first keeps exactly one handler however often this runs.
    auto& shortcuts = GlobalShortcuts::shared();
    shortcuts.setEnabled(true);
    shortcuts.removeAllHandlers();
    shortcuts.addKeyDownHandler(toggleWith, [this] { onToggleShortcut(); });

    // Removing the previous monitor first keeps exactly one installed, however often start runs.
    if (keyMonitor) NSEvent::removeMonitor(*keyMonitor);
    keyMonitor = NSEvent::addLocalMonitorForEventsMatchingMask(
        platform::NSEventMaskKeyDown | platform::NSEventMaskKeyUp,
        [this](const std::shared_ptr<NSEvent>& event) { return handleLocalKeyEvent(event); });

    platform::NSApplication::shared().hide();
}

void AppCore::makeEngineIfNeeded() {
    if (pagroveEngine) return;
    // requirePart ends the program when a part is absent. The accessibility engine is only checked
    // here and is not handed to the engine.
    requirePart(axEngine ? &*axEngine : nullptr, "accessibility engine");
    requirePart(displayEngine ? &*displayEngine : nullptr, "display engine");
    requirePart(theCanvas.get(), "overlay");
    pagroveEngine = std::make_shared<PagroveEngine>(std::make_shared<DisplayEngine>(), theCanvas);
}

void AppCore::startScrollingParts() {
    if (!axEngine) axEngine = AXEngine3();
    if (!displayEngine) displayEngine = DisplayEngine();
    if (!theCanvas) theCanvas = std::make_shared<TheCanvas>();
    makeEngineIfNeeded();
}

void AppCore::onToggleShortcut() {
    auto& engine = requirePart(pagroveEngine.get(), "engine");
    auto& canvas = requirePart(theCanvas.get(), "overlay");
    // Passes true and no key combination, whereas the local monitor hands keys to
    // handleKeyCombination.
    toggleOrHandleKey(true, std::nullopt, engine, canvas);
}

std::shared_ptr<NSEvent> AppCore::handleLocalKeyEvent(const std::shared_ptr<NSEvent>& event) {
    if (!event || !event->cgEvent()) return event;
    auto keyCombination = KeyCombinationAdaptor::from(*event->cgEvent());
    if (!keyCombination) return event;

    auto& engine = requirePart(pagroveEngine.get(), "engine");
    auto& canvas = requirePart(theCanvas.get(), "overlay");
    // Keys drive the engine only while the overlay is visible, and only those keys are recorded as
    // the last combination.
    if (canvas.isVisible()) {
        handleKeyCombination(*keyCombination, engine, canvas);
        lastKeyCombination = *keyCombination;
    }

    auto frontmost = platform::NSWorkspace::sharedWorkspace().frontmostApplication();
    // By default the event is swallowed: with no frontmost application, with no bundle identifier,
    // and for any application other than this one.
    if (!frontmost || !frontmost->bundleIdentifier()) return nullptr;
    if (*frontmost->bundleIdentifier() == platform::kPagroveBundleIdentifier) {
        // Our own settings window gets what is typed, but not a held key's
        // repeats.
        return event->isARepeat() ? nullptr : event;
    }
    return nullptr;
}

void AppCore::reset() {
    // The monitor goes first, because its handler reaches the parts through this and would hit
    // requirePart's fatal error once they are released.
    if (keyMonitor) NSEvent::removeMonitor(*keyMonitor);
    keyMonitor.reset();
    // The overlay is taken off screen before it is released.
    if (theCanvas) theCanvas->orderOut();
    pagroveEngine.reset();
    theCanvas.reset();
    displayEngine.reset();
    axEngine.reset();
    statusBarController.reset();
    updaterController.reset();
    lastKeyCombination.reset();
    if (scrollTimer) scrollTimer->invalidate();
    scrollTimer.reset();
    // These caches are reached through a temporary value, so they do not belong to the stored
    // display engine that was just released.
    DisplayEngine().resetCaches();
}
