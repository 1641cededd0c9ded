#pragma once
// The one application core: it owns the running parts of the system. It is
// created empty on first use; starting it fills the parts, which are never
// released while the program runs. Starting it also wires the two keyboard
// inputs: the global shortcut `toggleWith` and the local key monitor.

#include <memory>
#include <optional>

#include "accessibility/ax_engine.h"
#include "display/display_engine.h"
#include "platform/foundation/fatal_error.h"
#include "platform/appkit/ns_event.h"
#include "platform/services/global_shortcuts.h"

class UpdaterController;
class StatusBarController;
class TheCanvasProtocol;
class PagroveEngine;

class AppCore {
public:
    static AppCore& shared();

    std::shared_ptr<UpdaterController> updaterController;
    std::shared_ptr<StatusBarController> statusBarController;
    std::optional<AXEngine3> axEngine;
    std::optional<DisplayEngine> displayEngine;
    std::shared_ptr<TheCanvasProtocol> theCanvas;
    std::shared_ptr<PagroveEngine> pagroveEngine;

    // Creates the missing parts, builds the engine, (re)registers the global
    // shortcut's one handler, replaces the local key monitor and hides the
    // application. Running it again reuses every part.
    void start();
    // Builds the engine when it is absent, from the display engine and the
    // overlay; both must be there.
    void makeEngineIfNeeded();
    // The parts that engaging needs, in the order starting the core makes
    // them: the accessibility and display engines, the overlay, the engine.
    // For tests and benchmarks of the engine, which need no status item,
    // shortcut or monitor; the program starts through start().
    void startScrollingParts();

    // The key-down handler of `toggleWith`: engages or disengages.
    void onToggleShortcut();
    // The local key monitor's handler: the event to let it through to our
    // windows, or null to swallow it.
    std::shared_ptr<platform::NSEvent> handleLocalKeyEvent(const std::shared_ptr<platform::NSEvent>& event);

    // Back to an empty core (every part let go, the monitor removed); for
    // a fresh program state, run by platform::resetProgramState().
    void reset();

private:
    AppCore() = default;
};

// The token of the installed local key monitor; absent while none is.
extern std::optional<platform::NSEventMonitorToken> keyMonitor;

// The system's one global shortcut, Control+Command+Space until the user
// records another.
extern const platform::ShortcutName toggleWith;

// Reaching a part of the core that does not exist yet is a programming error.
template <class T>
T& requirePart(T* part, const char* what) {
    if (!part) platform::fatalError(std::string("the application core has no ") + what);
    return *part;
}
