#pragma once
// Every session on a desktop of its own, as a new program would have it:
// the program state starts over, settings are kept in memory only, and the
// desktop is loaded.

#include <string>

#include "app/app_core.h"
#include "engine/the_canvas.h"
#include "platform/foundation/user_defaults.h"
#include "platform/program_state.h"
#include "platform/sim/desktop.h"
#include "platform/sim/desktop_file.h"

namespace bench {

inline void freshProgram(const std::string& desktopJson) {
    // What is engaged is put away as the user would; the reset then drops
    // the application core's engines, canvas and caches with the rest.
    auto& core = AppCore::shared();
    if (core.theCanvas) core.theCanvas->hideAndDisengage();
    platform::resetProgramState();
    platform::UserDefaults::useVolatileStorage();
    platform::sim::loadDesktopJson(platform::sim::Desktop::current(), desktopJson, "benchmark desktop");
}

}  // namespace bench
