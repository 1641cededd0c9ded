#include "cli/areas_command.h"

#include <nlohmann/json.hpp>

#include "accessibility/ax_engine.h"
#include "cli/trace.h"
#include "engine/toggle.h"
#include "platform/appkit/workspace.h"
#include "platform/sim/desktop.h"
#include "platform/sim/journal.h"

namespace {

std::string number(double v) { return exactNumber(v); }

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
        // Whose areas they are, on every line, so each line stands alone.
        nlohmann::json name, bundleIdentifier, pid;
        if (app) {
            if (auto n = app->localizedName()) name = *n;
            if (auto b = app->bundleIdentifier()) bundleIdentifier = *b;
            pid = app->processIdentifier();
        }
        using platform::sim::jsonNumber;
        std::size_t index = 0;
        for (const auto& area : areas) {
            const nlohmann::json line = {{"index", index},
                                         {"role", std::string(rawValue(area.role()))},
                                         {"x", jsonNumber(area.position().x)},
                                         {"y", jsonNumber(area.position().y)},
                                         {"width", jsonNumber(area.size().width)},
                                         {"height", jsonNumber(area.size().height)},
                                         {"primary", index == 0},
                                         {"application", name},
                                         {"bundleIdentifier", bundleIdentifier},
                                         {"pid", pid}};
            out << printableJson(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) << "\n";
            ++index;
        }
        return static_cast<int>(areas.count());
    }

    if (app) {
        // Names are the desktop's to choose: escaped as the trace escapes them.
        out << printableText(app->localizedName().value_or("(no name)")) << " ("
            << printableText(app->bundleIdentifier().value_or("no bundle identifier")) << ", pid "
            << app->processIdentifier() << ")\n";
    }
    if (areas.isEmpty()) {
        // Pagrove chooses where to look by the focused application's bundle
        // identifier, and looks nowhere when it has none: say so, as the
        // desktop is otherwise well made and the answer would puzzle.
        const auto pid = axEngine.focusedApplicationPID();
        const auto focused = pid ? platform::NSRunningApplication::withProcessIdentifier(*pid) : std::nullopt;
        if (focused && !focused->bundleIdentifier()) {
            out << printableText(focused->localizedName().value_or("(no name)")) << " (no bundle identifier, pid "
                << *pid << ")\n"
                << "no scroll areas: the focused application has no bundle identifier, and Pagrove passes over an "
                   "application without one (the shortcut would only flash the dimming panel)\n";
            return 0;
        }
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
