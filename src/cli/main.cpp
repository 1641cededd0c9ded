// The pagrove program: Pagrove on a simulated desktop.

#include <CLI/CLI.hpp>

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

#include "cli/areas_command.h"
#include "cli/session.h"
#include "cli/trace.h"
#include "engine/key_bindings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/sim/desktop_file.h"

namespace {

// A message on the error stream. It quotes what the user gave (file names,
// script text), which may hold control characters: escaped, one line.
void sayError(const std::string& message) { std::cerr << "pagrove: " << printableText(message) << "\n"; }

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
        sayError("--defaults " + folder + ": is not a folder");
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
        sayError(e.what());
        return false;
    }
    platform::sim::applyDesktopDefaults(desktop);
    return true;
}

// Reads a script file, or standard input for "-", into `text`; false, with
// the reason printed, when it cannot. A folder opens like a file here and
// reads as nothing, which would run an empty session as if all went well.
bool readScript(const std::string& file, std::string& text) {
    if (file == "-") {
        std::stringstream buffer;
        buffer << std::cin.rdbuf();
        text = buffer.str();
        if (std::cin.bad()) {
            sayError("standard input cannot be read");
            return false;
        }
        return true;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        sayError(file + ": is a folder, not a script file");
        return false;
    }
    errno = 0;
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) {
        const int error = errno;
        sayError(file + ": cannot be read: " + std::strerror(error));
        return false;
    }
    text.clear();
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
    const bool failed = std::ferror(in);
    const int error = errno;
    std::fclose(in);
    if (failed) {
        sayError(file + ": cannot be read: " + std::strerror(error));
        return false;
    }
    return true;
}

// The width help is wrapped to: the terminal's, else 100 columns.
std::size_t helpWidth() {
    std::size_t width = 0;
    if (const char* columns = std::getenv("COLUMNS"); columns && *columns)
        width = static_cast<std::size_t>(std::strtoul(columns, nullptr, 10));
    winsize size{};
    if (width == 0 && ::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) width = size.ws_col;
    if (width == 0) width = 100;
    return std::clamp<std::size_t>(width, 40, 200) - 1;
}

// The one list of commands, each with its examples.
std::string commandsHelp(std::size_t width) {
    struct Entry {
        const char* command;
        const char* meaning;
        std::vector<const char*> examples;
    };
    const Entry entries[] = {
        {"pagrove", "play the built-in demonstration on the sample desktop and print its trace (the same as "
                    "pagrove session)", {}},
        {"pagrove session [--desktop FILE] [--script FILE | --steps STEPS] [--out DIR] [--json] [--defaults DIR]",
         "launch Pagrove on a simulated desktop and drive it by a script, printing after each step what happened; "
         "--script - reads the script from standard input",
         {"pagrove session --steps \"shortcut; hold j 0.5; hold shift+g 0.1; tap escape\"",
          "pagrove session --steps \"settings; tab Looks; pick Color:>VoiceOver; picture looks\" --out /tmp/pagrove-pictures",
          "echo \"shortcut; hold j 1\" | pagrove session --script - --json"}},
        {"pagrove areas [--desktop FILE] [--ignore-without-scroll-bars] [--json] [--defaults DIR]",
         "print the scroll areas Pagrove would outline on the desktop, in order",
         {"pagrove areas --json"}},
        {"pagrove COMMAND --help", "the options of one command", {}},
        {"pagrove --version", "the program's version", {}},
    };
    std::string out = "Commands:\n";
    for (const auto& e : entries) {
        out += wrapText(e.command, width, 6, 2);
        out += wrapText(e.meaning, width, 6, 6);
        // An example stays on one line, to be copied whole.
        for (const char* example : e.examples) out += std::string(6, ' ') + "e.g. " + example + "\n";
    }
    return out;
}

std::string helpText(std::size_t width) {
    std::string out = wrapText("pagrove: scroll any scroll area from the keyboard, on a simulated desktop.", width, 0, 0);
    out += "\n" + commandsHelp(width) + "\n";
    out += wrapText("FILE is a desktop file (JSON; the built-in sample desktop when left out) or a script file; "
                    "DIR is a folder.",
                    width, 0, 0);
    out += "\n";
    out += wrapText("Settings: a run keeps its settings in memory, starting from the desktop file's \"defaults\" "
                    "object (the sample desktop has none); your own settings files are never read or written. "
                    "--defaults DIR keeps them in the folder DIR instead: read from there at start, with the "
                    "desktop's \"defaults\" written over them, and written back as they change.",
                    width, 0, 0);
    out += "      e.g. pagrove session --defaults /tmp/pagrove-settings --steps \"set scrollingSpeed fastest\"\n";
    out += "\n";
    out += wrapText(sessionExitStatuses(), width, 0, 0);
    out += "\n" + sessionStepsHelp(width);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Pagrove: scroll any scroll area from the keyboard (on a simulated desktop)", "pagrove"};
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", std::string("pagrove ") + PAGROVE_VERSION);
    const std::size_t width = helpWidth();

    std::string desktopFile, areasDefaults;
    AreasOptions areasOptions;
    auto* areas = app.add_subcommand("areas", "Print the scroll areas Pagrove would outline, in discovery order");
    areas->add_option("--desktop", desktopFile, "Desktop file (JSON); the built-in sample desktop when left out")
        ->type_name("FILE");
    areas->add_flag("--ignore-without-scroll-bars", areasOptions.ignoreAreasWithoutScrollBars,
                    "Leave out areas that show no scroll bar (also when the settings say so)");
    areas->add_flag("--json", areasOptions.json, "One JSON object per line");
    areas->add_option("--defaults", areasDefaults, "Folder to keep settings in (in memory when left out)")
        ->type_name("DIR");
    areas->footer("e.g. pagrove areas --json");

    std::string sessionDesktop, scriptFile, steps, sessionDefaults;
    SessionOptions sessionOptions;
    std::string outputDirectory = "out";
    auto* session = app.add_subcommand(
        "session", "Run Pagrove on a simulated desktop, driven by a script; prints what happens step by step");
    session->add_option("--desktop", sessionDesktop, "Desktop file (JSON); the built-in sample desktop when left out")
        ->type_name("FILE");
    auto* scriptOption =
        session->add_option("--script", scriptFile, "Script file, one step a line; - reads standard input")
            ->type_name("FILE");
    auto* stepsOption =
        session->add_option("--steps", steps, "Steps given directly, separated by ';'")->type_name("STEPS");
    session->add_option("--out", outputDirectory, "Folder for screenshots and pictures")
        ->type_name("DIR")
        ->capture_default_str();
    session->add_flag("--json", sessionOptions.json, "One JSON object per journal entry (docs/journal.md)");
    session->add_option("--defaults", sessionDefaults, "Folder to keep settings in (in memory when left out)")
        ->type_name("DIR");
    session->footer("Without --script or --steps the built-in demonstration runs.\n\n" + wrapText(sessionExitStatuses(), width, 0, 0) +
                    "\n" + sessionStepsHelp(width));

    try {
        app.parse(argc, argv);
        if (scriptOption->count() > 0 && stepsOption->count() > 0) throw CLI::ExcludesError("--script", "--steps");
    } catch (const CLI::CallForHelp&) {
        // The command asked about, else the whole program.
        if (session->parsed()) std::cout << session->help();
        else if (areas->parsed()) std::cout << areas->help();
        else std::cout << helpText(width);
        return 0;
    } catch (const CLI::CallForVersion& e) {
        std::cout << e.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        sayError(std::string(e.what()) + " (pagrove --help lists the commands and their options)");
        return 2;
    }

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
    StepPlaces places = StepPlaces::lines;
    // Given but empty is no request for the demonstration.
    if (scriptOption->count() > 0) {
        if (!readScript(scriptFile, text)) return 2;
        source = scriptFile == "-" ? "standard input" : scriptFile;
    } else if (stepsOption->count() > 0) {
        text = steps;
        source = "--steps";
        places = StepPlaces::numbers;
    }
    // The settings, then the desktop: the script's applications, keys and
    // windows are checked against it.
    if (!prepareSettings(sessionDefaults) || !loadDesktop(sessionDesktop)) return 2;
    std::vector<SessionStep> parsed;
    try {
        parsed = parseSessionScript(text, source, places);
    } catch (const SessionScriptError& e) {
        sayError(e.what());
        return 2;
    }
    sessionOptions.outputDirectory = outputDirectory;
    sessionOptions.errors = &std::cerr;
    sessionOptions.source = source;
    return runSession(parsed, sessionOptions, std::cout) ? 0 : 1;
}
