#pragma once
// The one application core: it owns the running parts of the system. It is
// created empty on first use; starting it fills the parts, which are never
// released while the program runs.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "accessibility/ax_engine.h"
#include "display/display_engine.h"

class UpdaterController;
class StatusBarController;
class TheCanvasProtocol;
class PagroveEngine;

class AppCore {
public:
    static AppCore& shared() {
        // Made once, thread-safely, and never destroyed: torn down at exit,
        // its panels would take themselves out of a window list that may
        // already be gone (see WindowServer::shared()).
        static AppCore* const core = new AppCore;
        return *core;
    }

    std::shared_ptr<UpdaterController> updaterController;
    std::shared_ptr<StatusBarController> statusBarController;
    std::optional<AXEngine3> axEngine;
    std::optional<DisplayEngine> displayEngine;
    std::shared_ptr<TheCanvasProtocol> theCanvas;
    std::shared_ptr<PagroveEngine> pagroveEngine;

    // Builds the engine when it is absent, from the display engine and the
    // overlay; both must be there.
    void makeEngineIfNeeded();
    // The parts that engaging needs, in the order starting the core makes
    // them: the accessibility and display engines, the overlay, the engine.
    void startScrollingParts();
};

// Reaching a part of the core that does not exist yet is a programming error.
template <class T>
T& requirePart(T* part, const char* what) {
    if (!part) {
        std::fprintf(stderr, "Fatal error: the application core has no %s\n", what);
        std::abort();
    }
    return *part;
}
