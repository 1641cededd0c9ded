// The pagrove program: Pagrove on a simulated desktop.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

#include "cli/areas_command.h"
#include "cli/session.h"
#include "engine/key_bindings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/sim/desktop_file.h"

namespace {

// Where the run keeps its settings: in memory unless `--defaults DIR` names
// a folder. The user's own settings files are never read or written by a
// run on a simulated desktop, so one run cannot change the next.
bool prepareSettings(const std::string& folder) {
    if (folder.empty()) {
        platform::UserDefaults::useVolatileStorage();
        return true;
    }
    std::error_code ec;
    if (std::filesystem::exists(folder, ec) && !std::filesystem::is_directory(folder, ec)) {
        std::cerr << "pagrove: --defaults " << folder << ": is not a folder\n";
        return false;
    }
    platform::UserDefaults::setStorageDirectory(folder);
    return true;
}

// Loads the desktop file, or the built-in sample desktop when none is
// given, and writes the settings it gives into the store.
bool loadDesktop(const std::string& file) {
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
    platform::sim::applyDesktopDefaults(desktop);
    return true;
}

// Reads a script file into `text`; false, with the reason printed, when it
// cannot. A folder opens like a file here and reads as nothing, which would
// run an empty session as if all went well.
bool readScript(const std::string& file, std::string& text) {
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        std::cerr << "pagrove: " << file << ": is a folder, not a script file\n";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "pagrove: " << file << ": cannot be read\n";
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

}  // namespace

const char* const kCommandsHelp = R"(Commands:
  pagrove                    play the built-in demonstration on the sample desktop and print its trace
                             (the same as pagrove session)
  pagrove session [OPTIONS]  launch Pagrove on a simulated desktop and drive it by a script, printing
                             after each step what happened
      e.g. pagrove session --desktop tests/fixtures/worked-example.json --steps "shortcut; hold j 2; tap escape"
      e.g. pagrove session --script my-steps.txt --json
  pagrove areas [OPTIONS]    print the scroll areas Pagrove would outline on the desktop, in order
      e.g. pagrove areas --desktop tests/fixtures/three-areas.json --json
  pagrove COMMAND --help     the options of one command

Settings: a run keeps its settings in memory, starting from the desktop file's "defaults" object (the
sample desktop has none); your own settings files are never read or written. --defaults DIR keeps them
in the folder DIR instead: read from there at start, with the desktop's "defaults" written over them,
and written back as they change.
      e.g. pagrove session --defaults /tmp/pagrove-settings --steps "set scrollingSpeed fastest"

)";

int main(int argc, char** argv) {
    CLI::App app{"Pagrove: scroll any scroll area from the keyboard (on a simulated desktop)", "pagrove"};
    app.require_subcommand(0, 1);
    const std::string stepsHelp = sessionStepsHelp();
    app.footer(std::string(kCommandsHelp) + stepsHelp);

    std::string desktopFile, areasDefaults;
    AreasOptions areasOptions;
    auto* areas = app.add_subcommand("areas", "Print the scroll areas Pagrove would outline, in discovery order");
    areas->add_option("--desktop", desktopFile, "Desktop file (JSON); the built-in sample desktop when left out");
    areas->add_flag("--ignore-without-scroll-bars", areasOptions.ignoreAreasWithoutScrollBars,
                    "Leave out areas that show no scroll bar (also when the settings say so)");
    areas->add_flag("--json", areasOptions.json, "One JSON object per line");
    areas->add_option("--defaults", areasDefaults, "Folder to keep settings in (in memory when left out)");
    areas->footer("e.g. pagrove areas --desktop tests/fixtures/three-areas.json --json");

    std::string sessionDesktop, scriptFile, steps, sessionDefaults;
    SessionOptions sessionOptions;
    std::string outputDirectory = "out";
    auto* session = app.add_subcommand(
        "session", "Run Pagrove on a simulated desktop, driven by a script; prints what happens step by step");
    session->add_option("--desktop", sessionDesktop, "Desktop file (JSON); the built-in sample desktop when left out");
    auto* scriptOption = session->add_option("--script", scriptFile, "Script file, one step a line");
    auto* stepsOption =
        session->add_option("--steps", steps, "Steps given directly, separated by ';'")->excludes(scriptOption);
    session->add_option("--out", outputDirectory, "Folder for screenshots")->capture_default_str();
    session->add_flag("--json", sessionOptions.json, "One JSON object per journal entry (docs/journal.md)");
    session->add_option("--defaults", sessionDefaults, "Folder to keep settings in (in memory when left out)");
    session->footer("Without --script or --steps the built-in demonstration runs.\n" + stepsHelp);

    CLI11_PARSE(app, argc, argv);

    if (areas->parsed()) {
        if (!prepareSettings(areasDefaults) || !loadDesktop(desktopFile)) return 2;
        // The flag, or the setting as the desktop (or the --defaults folder) gives it.
        areasOptions.ignoreAreasWithoutScrollBars =
            areasOptions.ignoreAreasWithoutScrollBars || ignoreAreasWithoutScrollBars().get();
        printAreas(areasOptions, std::cout);
        return 0;
    }
    // `pagrove session`, or nothing at all: the demonstration.
    std::string text = demoSessionScript();
    std::string source = "demonstration script";
    // Given but empty is no request for the demonstration.
    if (scriptOption->count() > 0) {
        if (!readScript(scriptFile, text)) return 2;
        source = scriptFile;
    } else if (stepsOption->count() > 0) {
        text = steps;
        source = "--steps";
    }
    // The settings, then the desktop: the script's applications, keys and
    // windows are checked against it.
    if (!prepareSettings(sessionDefaults) || !loadDesktop(sessionDesktop)) return 2;
    std::vector<SessionStep> parsed;
    try {
        parsed = parseSessionScript(text, source);
    } catch (const SessionScriptError& e) {
        std::cerr << "pagrove: " << e.what() << "\n";
        return 2;
    }
    sessionOptions.outputDirectory = outputDirectory;
    runSession(parsed, sessionOptions, std::cout);
    return 0;
}
