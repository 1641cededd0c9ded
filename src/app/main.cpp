// The pagrove program: Pagrove on a simulated desktop.

#include <CLI/CLI.hpp>

#include <iostream>

#include "app/areas_command.h"
#include "platform/sim/desktop_file.h"

namespace {

// Loads the desktop file, or the built-in sample desktop when none is given.
bool loadDesktop(const std::string& file) {
    // The desktop is filled in place on the shared instance that printAreas later reads.
    auto& desktop = platform::sim::Desktop::current();
    try {
        if (file.empty()) {
            platform::sim::loadDesktopJson(desktop, platform::sim::builtInSampleDesktop(), "built-in sample desktop");
        } else {
            platform::sim::loadDesktopFile(desktop, file);
        }
    } catch (const platform::sim::DesktopFileError& e) {
        std::cerr << "pagrove: " << e.what() << "\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Pagrove: scroll any scroll area from the keyboard (on a simulated desktop)", "pagrove"};
    // Exactly one subcommand must be given; CLI11 reports anything else as a parse error.
    app.require_subcommand(1);

    std::string desktopFile;
    AreasOptions areasOptions;
    auto* areas = app.add_subcommand("areas", "Print the scroll areas Pagrove would outline, in discovery order");
    areas->add_option("--desktop", desktopFile, "Desktop file (JSON); the built-in sample desktop when left out");
    areas->add_flag("--ignore-without-scroll-bars", areasOptions.ignoreAreasWithoutScrollBars,
                    "Leave out areas that show no scroll bar");
    areas->add_flag("--json", areasOptions.json, "One JSON object per line");

    // On a parse error or help request, this macro returns CLI11's exit code from main before any
    // desktop is loaded.
    CLI11_PARSE(app, argc, argv);

    if (areas->parsed()) {
        // A desktop that fails to load ends with exit status 2 after the message printed by
        // loadDesktop.
        if (!loadDesktop(desktopFile)) return 2;
        printAreas(areasOptions, std::cout);
        return 0;
    }
    return 0;
}
