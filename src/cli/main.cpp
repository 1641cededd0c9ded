// The pagrove program: Pagrove on a simulated desktop.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

#include "cli/areas_command.h"
#include "cli/session.h"
#include "platform/sim/desktop_file.h"

namespace {

// Loads the desktop file, or the built-in sample desktop when none is given.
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

int main(int argc, char** argv) {
    CLI::App app{"Pagrove: scroll any scroll area from the keyboard (on a simulated desktop)", "pagrove"};
    app.require_subcommand(1);

    std::string desktopFile;
    AreasOptions areasOptions;
    auto* areas = app.add_subcommand("areas", "Print the scroll areas Pagrove would outline, in discovery order");
    areas->add_option("--desktop", desktopFile, "Desktop file (JSON); the built-in sample desktop when left out");
    areas->add_flag("--ignore-without-scroll-bars", areasOptions.ignoreAreasWithoutScrollBars,
                    "Leave out areas that show no scroll bar");
    areas->add_flag("--json", areasOptions.json, "One JSON object per line");

    std::string sessionDesktop, scriptFile, steps;
    SessionOptions sessionOptions;
    std::string outputDirectory = "out";
    auto* session = app.add_subcommand(
        "session", "Run Pagrove on a simulated desktop, driven by a script; prints what happens step by step");
    session->add_option("--desktop", sessionDesktop, "Desktop file (JSON); the built-in sample desktop when left out");
    auto* scriptOption = session->add_option("--script", scriptFile, "Script file, one step a line");
    session->add_option("--steps", steps, "Steps given directly, separated by ';'")->excludes(scriptOption);
    session->add_option("--out", outputDirectory, "Folder for screenshots")->capture_default_str();
    session->add_flag("--json", sessionOptions.json, "One JSON object per step");
    session->footer(
        "Steps: shortcut | press KEY | release KEY | tap KEY | hold KEY SECONDS | wait SECONDS | click NUMBER |\n"
        "       set KEY VALUE | screenshot NAME | url TEXT | activate APP | grant | revoke | menu |\n"
        "       choose TITLE>PATH | reopen | close NUMBER | quit\n"
        "Keys: j, shift+g, ctrl+d, cmd+comma, tab, escape, 3, fn+downArrow, ...  APP: a bundle identifier or a pid.\n"
        "Pagrove launches first; keys go through the simulated keyboard and its routing.\n"
        "Without --script or --steps a short demonstration runs.");

    // Nothing asked for: say what can be asked, which is no mistake.
    if (argc <= 1) {
        std::cout << app.help();
        return 0;
    }
    CLI11_PARSE(app, argc, argv);

    if (areas->parsed()) {
        if (!loadDesktop(desktopFile)) return 2;
        printAreas(areasOptions, std::cout);
        return 0;
    }
    if (session->parsed()) {
        std::string text = demoSessionScript();
        std::string source = "demonstration script";
        if (!scriptFile.empty()) {
            if (!readScript(scriptFile, text)) return 2;
            source = scriptFile;
        } else if (!steps.empty()) {
            text = steps;
            source = "--steps";
        }
        // The desktop first: the script's application ids are checked against it.
        if (!loadDesktop(sessionDesktop)) return 2;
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
    return 0;
}
