#include "cli/areas_command.h"

#include <nlohmann/json.hpp>

#include "accessibility/ax_engine.h"
#include "engine/toggle.h"
#include "platform/appkit/workspace.h"
#include "platform/sim/desktop.h"

namespace {

std::string number(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

}  // namespace

int printAreas(const AreasOptions& options, std::ostream& out) {
    // Nothing here reads the record of accessibility calls; on a large
    // desktop it would outgrow the desktop itself.
    struct CallsUnlogged {
        bool before = platform::sim::Desktop::current().logCalls;
        CallsUnlogged() { platform::sim::Desktop::current().logCalls = false; }
        ~CallsUnlogged() { platform::sim::Desktop::current().logCalls = before; }
    } unlogged;
    const AXEngine3 axEngine;
    // The areas the shortcut would outline, and whose they are.
    const auto areas = scrollAreasToEngage(axEngine, options.ignoreAreasWithoutScrollBars);
    std::optional<platform::NSRunningApplication> app;
    if (auto bundleIdentifier = axEngine.focusedApplicationBundleIdentifier()) {
        if (AppsWithNonActivatingPanelThatDoesNotHideAutomatically::contains(*bundleIdentifier)) {
            if (auto pid = axEngine.focusedApplicationPID())
                app = platform::NSRunningApplication::withProcessIdentifier(*pid);
        } else {
            app = platform::NSWorkspace::sharedWorkspace().frontmostApplication();
        }
    }

    if (options.json) {
        std::size_t index = 0;
        for (const auto& area : areas) {
            nlohmann::json line = {{"index", index},
                                   {"role", std::string(rawValue(area.role()))},
                                   {"x", area.position().x},
                                   {"y", area.position().y},
                                   {"width", area.size().width},
                                   {"height", area.size().height},
                                   {"primary", index == 0}};
            out << line.dump() << "\n";
            ++index;
        }
        return static_cast<int>(areas.count());
    }

    if (app) {
        out << app->localizedName().value_or("(no name)") << " ("
            << app->bundleIdentifier().value_or("no bundle identifier") << ", pid " << app->processIdentifier()
            << ")\n";
    }
    if (areas.isEmpty()) {
        out << "no scroll areas: the shortcut would only flash the dimming panel\n";
        return 0;
    }
    std::size_t index = 0;
    for (const auto& area : areas) {
        ++index;
        out << index << ". " << rawValue(area.role()) << " at (" << number(area.position().x) << ", "
            << number(area.position().y) << ") size " << number(area.size().width) << " x "
            << number(area.size().height) << (index == 1 ? "  [primary]" : "") << "\n";
    }
    return static_cast<int>(areas.count());
}
