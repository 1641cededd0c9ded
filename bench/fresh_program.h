#pragma once
// Every session on a desktop of its own, as a new program would have it:
// whatever the last one left engaged is put away, the engines and caches
// start over, settings are kept in memory only, and the desktop is loaded.

#include <string>

#include "app/app_core.h"
#include "display/display_engine.h"
#include "engine/pagrove_engine.h"
#include "platform/foundation/user_defaults.h"
#include "platform/program_state.h"
#include "platform/sim/desktop.h"
#include "platform/sim/desktop_file.h"

namespace bench {

inline void freshProgram(const std::string& desktopJson) {
    auto& core = AppCore::shared();
    if (core.theCanvas) core.theCanvas->hideAndDisengage();
    core.pagroveEngine.reset();
    core.theCanvas.reset();
    DisplayEngine().resetCaches();
    platform::resetProgramState();
    platform::UserDefaults::useVolatileStorage();
    platform::sim::loadDesktopJson(platform::sim::Desktop::current(), desktopJson, "benchmark desktop");
}

}  // namespace bench
