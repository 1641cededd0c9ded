// The pagrove program: Pagrove on a simulated desktop.

#include <CLI/CLI.hpp>

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <streambuf>
#include <system_error>

#include "cli/areas_command.h"
#include "cli/key_names.h"
#include "cli/quoted_text.h"
#include "cli/session.h"
#include "engine/key_bindings.h"
#include "platform/foundation/read_file.h"
#include "platform/foundation/user_defaults.h"
#include "platform/printable_text.h"
#include "platform/sim/desktop_file.h"

namespace {

// The most a script may hold, standard input included: far beyond any script
// written or generated for a session, and short of what reading an endless
// stream would take.
constexpr std::size_t kMaxScriptBytes = std::size_t{16} << 20;

// A message on standard error. What it quotes (file names, the script's
// words, a desktop's names) is escaped, so it cannot steer the terminal.
void complain(const std::string& message) { std::cerr << "pagrove: " << platform::printableText(message) << "\n"; }

// Standard output, buffered here so that the reason a write failed is kept
// for the message: the standard streams only know that one did. What a
// failed write held is dropped, and the stream stays failed.
class StandardOutput : public std::streambuf {
public:
    StandardOutput() { setp(buffer_, buffer_ + sizeof buffer_); }
    // The system's error of the write that failed; 0 while none has.
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain() {
        const char* next = pbase();
        bool written = error_ == 0;
        while (written && next < pptr()) {
            const ssize_t n = ::write(STDOUT_FILENO, next, static_cast<std::size_t>(pptr() - next));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error_ = n < 0 ? errno : EIO;
                written = false;
            } else {
                next += n;
            }
        }
        setp(buffer_, buffer_ + sizeof buffer_);
        return written;
    }

    char buffer_[1 << 16];
    int error_ = 0;
};

StandardOutput* standardOutput = nullptr;

// Whether all the program printed reached standard output; when it did not
// (a full disk, a closed pipe), says so.
bool outputWritten() {
    if (std::cout.flush()) return true;
    const int error = standardOutput ? standardOutput->error() : 0;
    complain(std::string("standard output cannot be written") + (error ? std::string(": ") + std::strerror(error) : ""));
    return false;
}

// Whether `--defaults DIR` names a folder, or one still to be made; a name
// that stands for something else is a mistake.
bool settingsFolderNamed(const std::string& folder) {
    std::error_code ec;
    if (!folder.empty() && std::filesystem::exists(folder, ec) && !std::filesystem::is_directory(folder, ec)) {
        complain("--defaults " + folder + ": is not a folder");
        return false;
    }
    return true;
}

// Opens the run's settings: in memory unless `--defaults DIR` names a folder
// (a missing one holds none yet), with the desktop's settings put over them.
// Those are held, not written: the script is checked against the settings,
// and a run refused before running writes nothing. The user's own settings
// files are never read or written by a run on a simulated desktop, so one
// run cannot change the next.
void openSettings(const std::string& folder) {
    std::error_code ec;
    if (folder.empty() || !std::filesystem::exists(folder, ec)) {
        platform::UserDefaults::useVolatileStorage();
        platform::UserDefaults::holdWrites();
    } else {
        platform::UserDefaults::setStorageDirectory(folder, /*holdWrites=*/true);
    }
    platform::sim::applyDesktopDefaults(platform::sim::Desktop::current());
}

// Makes the --defaults folder when it is missing, the last check before
// anything runs, and opens the settings there. False, said, when it cannot
// be made.
bool makeSettingsFolder(const std::string& folder) {
    std::error_code ec;
    if (folder.empty() || std::filesystem::exists(folder, ec)) return true;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        complain("--defaults " + folder + ": the folder cannot be made: " + ec.message());
        return false;
    }
    openSettings(folder);
    return true;
}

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
        complain(e.what());
        return false;
    }
    return true;
}

// Reads a script file, or standard input for "-", into `text`; false, with
// the reason printed, when it cannot. Only a regular file is read (a folder
// would read as nothing and run an empty session as if all went well; a
// pipe with no writer would never end), and no more than kMaxScriptBytes.
bool readScript(const std::string& file, std::string& text) {
    const bool standardInput = file == "-";
    const std::string name = standardInput ? "standard input" : file;
    const auto failure = standardInput ? platform::readToEnd(STDIN_FILENO, kMaxScriptBytes, text)
                                       : platform::readRegularFile(file, kMaxScriptBytes, text);
    if (!failure) return true;
    using Kind = platform::ReadFailure::Kind;
    if (failure->kind == Kind::folder) complain(name + ": is a folder, not a script file");
    else if (failure->kind == Kind::tooLarge)
        complain(name + ": is larger than the " + platform::sizeInWords(kMaxScriptBytes) + " a script may hold");
    else if (failure->kind == Kind::notRegular) complain(name + ": is not a regular file (a pipe or a device is not read)");
    else complain(name + ": cannot be read: " + failure->reason);
    return false;
}

// The folder pictures go to, checked before anything runs: a name that is
// empty or stands for something other than a folder is a mistake. When a
// step will write a picture the folder is made now, so that one that cannot
// be made is told before the first step rather than at the first picture.
bool prepareOutputFolder(const std::string& folder, bool needed) {
    if (folder.empty()) {
        complain("--out: the folder's name is empty");
        return false;
    }
    std::error_code ec;
    const auto status = std::filesystem::status(folder, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
        complain("--out " + folder + ": is not a folder");
        return false;
    }
    if (!needed) return true;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        complain("--out " + folder + ": the folder cannot be made: " + ec.message());
        return false;
    }
    return true;
}

// Whether every file and folder named on the command line has a name: one
// given empty is a mistake, said here, where taken as left out it would
// quietly run on the sample desktop or keep the settings in memory.
bool namesGiven(const std::vector<std::pair<const CLI::Option*, const char*>>& options) {
    for (const auto& [option, what] : options)
        if (option->count() > 0 && option->as<std::string>().empty()) {
            complain(option->get_name() + ": the " + what + "'s name is empty");
            return false;
        }
    return true;
}

// The long names of a command's options, "--" and all.
std::vector<std::string> optionNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options())
        for (const auto& name : option->get_lnames()) names.push_back("--" + name);
    return names;
}

// " (did you mean NAME? " when a name of `names` is near `word`, else " (".
std::string nearest(const std::string& word, const std::vector<std::string>& names) {
    const auto name = nearestName(word, names, std::max<std::size_t>(1, word.size() / 3), 40);
    return name ? " (did you mean " + *name + "? " : " (";
}

// The mistake CLI11 found, in our words, naming the command and the option:
// the arguments are walked as CLI11 reads them, against each command's own
// options, and the first that does not fit is told. CLI11's own words (and
// its parsing) stay behind it for a mistake the walk does not see.
std::string commandLineProblem(const CLI::App& app, const std::vector<std::string>& arguments) {
    const auto looksLikeOption = [](const std::string& a) { return a.size() > 1 && a[0] == '-'; };
    std::vector<std::string> commands;
    for (const CLI::App* command : app.get_subcommands({})) commands.push_back(command->get_name());
    // Which commands have an option, for one given where it does not belong.
    const auto ownersOf = [&](const std::string& option) {
        std::string owners;
        for (const CLI::App* command : app.get_subcommands({}))
            if (command->get_option_no_throw(option))
                owners += (owners.empty() ? "pagrove " : " and pagrove ") + command->get_name();
        return owners;
    };
    std::size_t i = 0;
    for (; i < arguments.size() && looksLikeOption(arguments[i]); ++i) {
        const std::string name = arguments[i].substr(0, arguments[i].find('='));
        if (app.get_option_no_throw(name)) continue;
        if (const std::string owners = ownersOf(name); !owners.empty())
            return inQuotes(name) + " is an option of " + owners + ": the command comes first";
        return "unknown option " + inQuotes(arguments[i]) + nearest(name, optionNames(app)) +
               "pagrove --help lists the commands and their options)";
    }
    if (i == arguments.size()) return {};
    const CLI::App* command = nullptr;
    for (const CLI::App* c : app.get_subcommands({}))
        if (c->check_name(arguments[i])) command = c;
    if (!command)
        return "unknown command " + inQuotes(arguments[i]) + nearest(arguments[i], commands) +
               "pagrove --help lists the commands)";
    const std::string name = command->get_name();
    const std::string help = "pagrove " + name + " --help lists its options)";
    std::vector<const CLI::Option*> given;
    for (++i; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // After "--" every argument is one that no option takes.
        const bool plain = argument == "--" && i + 1 < arguments.size();
        if (plain || !looksLikeOption(argument))
            return name + ": unexpected argument " + inQuotes(plain ? arguments[i + 1] : argument) +
                   " (an option's value is the one argument after it: quote a value that holds spaces; " + help;
        const auto equals = argument.find('=');
        const std::string optionName = argument.substr(0, equals);
        const CLI::Option* option = command->get_option_no_throw(optionName);
        if (!option) {
            std::string problem = name + ": unknown option " + inQuotes(optionName);
            const std::string suggestion = nearest(optionName, optionNames(*command));
            if (const std::string owners = ownersOf(optionName); suggestion == " (" && !owners.empty())
                return problem + " (it is an option of " + owners + "; " + help;
            return problem + suggestion + help;
        }
        const std::string named = name + " " + optionName;
        if (option->get_expected_min() == 0) {
            // A flag: a value of yes or no is all it takes.
            static const std::vector<std::string> yesOrNo = {"true", "false", "1", "0", "on", "off", "yes", "no"};
            if (equals != std::string::npos &&
                std::find(yesOrNo.begin(), yesOrNo.end(), argument.substr(equals + 1)) == yesOrNo.end())
                return named + ": takes no value (given " + inQuotes(argument.substr(equals + 1)) + ")";
            continue;
        }
        if (std::find(given.begin(), given.end(), option) != given.end())
            return named + ": given twice; give it once" +
                   (optionName == "--steps" ? std::string(", with the steps separated by ';'") : std::string());
        given.push_back(option);
        for (const CLI::Option* excluded : option->get_excludes())
            if (std::find(given.begin(), given.end(), excluded) != given.end())
                return name + ": " + excluded->get_name() + " and " + optionName +
                       " cannot be given together (each gives the steps)";
        if (equals == std::string::npos) {
            if (i + 1 == arguments.size() || looksLikeOption(arguments[i + 1]))
                return named + ": no " + option->get_type_name() + " follows it";
            ++i;
        }
    }
    return {};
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
                    "desktop's \"defaults\" put over them (written once the run is checked: never by a run "
                    "that exits 2), and written back as they change, key by key onto the file as it is then, so "
                    "runs sharing a folder keep each other's settings; a change that cannot reach the file fails "
                    "its step.",
                    width, 0, 0);
    out += "      e.g. pagrove session --defaults /tmp/pagrove-settings --steps \"set scrollingSpeed fastest\"\n";
    out += "\n";
    out += wrapText(sessionExitStatuses(), width, 0, 0);
    out += "\n" + sessionStepsHelp(width);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that went away (`| head -c 10`) is a write that failed like
    // any other: told, with status 1, rather than the signal ending the
    // program in the middle of whatever it was doing.
    std::signal(SIGPIPE, SIG_IGN);
    // Everything printed goes through a buffer that remembers why a write
    // failed; the stream gets its own back before the buffer goes.
    StandardOutput output;
    struct Restored {
        std::streambuf* before = std::cout.rdbuf();
        ~Restored() {
            std::cout.flush();
            std::cout.rdbuf(before);
            standardOutput = nullptr;
        }
    } restored;
    std::cout.rdbuf(&output);
    standardOutput = &output;

    CLI::App app{"Pagrove: scroll any scroll area from the keyboard (on a simulated desktop)", "pagrove"};
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", std::string("pagrove ") + PAGROVE_VERSION);
    const std::size_t width = helpWidth();

    std::string desktopFile, areasDefaults;
    AreasOptions areasOptions;
    auto* areas = app.add_subcommand("areas", "Print the scroll areas Pagrove would outline, in discovery order");
    auto* areasDesktop =
        areas->add_option("--desktop", desktopFile, "Desktop file (JSON); the built-in sample desktop when left out")
            ->type_name("FILE");
    areas->add_flag("--ignore-without-scroll-bars", areasOptions.ignoreAreasWithoutScrollBars,
                    "Leave out areas that show no scroll bar (also when the settings say so)");
    areas->add_flag("--json", areasOptions.json, "One JSON object per line");
    auto* areasDefaultsOption =
        areas->add_option("--defaults", areasDefaults, "Folder to keep settings in (in memory when left out)")
            ->type_name("DIR");
    areas->footer("e.g. pagrove areas --json");

    std::string sessionDesktop, scriptFile, steps, sessionDefaults;
    SessionOptions sessionOptions;
    std::string outputDirectory = "out";
    auto* session = app.add_subcommand(
        "session", "Run Pagrove on a simulated desktop, driven by a script; prints what happens step by step");
    auto* sessionDesktopOption =
        session->add_option("--desktop", sessionDesktop, "Desktop file (JSON); the built-in sample desktop when left out")
            ->type_name("FILE");
    auto* scriptOption =
        session->add_option("--script", scriptFile, "Script file, one step a line; - reads standard input")
            ->type_name("FILE");
    auto* stepsOption = session->add_option("--steps", steps,
                                            "Steps given directly, separated by ';'; a comment ('#') ends them")
                            ->type_name("STEPS")
                            ->excludes(scriptOption);
    session->add_option("--out", outputDirectory, "Folder for screenshots and pictures")
        ->type_name("DIR")
        ->capture_default_str();
    session->add_flag("--json", sessionOptions.json, "One JSON object per journal entry (docs/journal.md)");
    auto* sessionDefaultsOption =
        session->add_option("--defaults", sessionDefaults, "Folder to keep settings in (in memory when left out)")
            ->type_name("DIR");
    session->footer("Without --script or --steps the built-in demonstration runs, on the sample desktop: with "
                    "--desktop, give steps.\n\n" + wrapText(sessionExitStatuses(), width, 0, 0) +
                    "\n" + sessionStepsHelp(width));

    // The whole program's help is ours, with every command and step; a
    // command's own comes from CLI11 (its formatter was taken before this).
    app.formatter_fn([width](const CLI::App*, std::string, CLI::AppFormatMode) { return helpText(width); });
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // The help asked for (the command's, else the whole program's), or the version.
        app.exit(e);
        return outputWritten() ? 0 : 1;
    } catch (const CLI::ParseError& e) {
        std::string problem = commandLineProblem(app, std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
        if (problem.empty()) problem = std::string(e.what()) + " (pagrove --help lists the commands and their options)";
        complain(problem);
        return 2;
    }

    if (areas->parsed()) {
        if (!namesGiven({{areasDesktop, "file"}, {areasDefaultsOption, "folder"}})) return 2;
        if (!settingsFolderNamed(areasDefaults) || !loadDesktop(desktopFile)) return 2;
        openSettings(areasDefaults);
        if (!makeSettingsFolder(areasDefaults)) return 2;
        // The desktop's settings that do not reach their file fail the
        // command, as they fail a session's launch: nothing is listed.
        std::vector<std::string> refused;
        platform::UserDefaults::setWriteFailureSink([&](const std::string& message) { refused.push_back(message); });
        platform::UserDefaults::writeHeldChanges();
        platform::UserDefaults::setWriteFailureSink(nullptr);
        if (!refused.empty()) {
            for (const auto& message : refused) complain(message);
            return 1;
        }
        // The flag, or the setting as the desktop (or the --defaults folder) gives it.
        areasOptions.ignoreAreasWithoutScrollBars =
            areasOptions.ignoreAreasWithoutScrollBars || ignoreAreasWithoutScrollBars().get();
        printAreas(areasOptions, std::cout);
        return outputWritten() ? 0 : 1;
    }
    // `pagrove session`, or nothing at all: the demonstration.
    if (!namesGiven({{sessionDesktopOption, "file"}, {scriptOption, "file"}, {sessionDefaultsOption, "folder"}}))
        return 2;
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
    // The desktop, then the settings: the script's applications, keys,
    // windows and settings are checked against them. Nothing is written
    // before the run is checked: the desktop's settings are written at the
    // launch, and fail it when they do not reach their file.
    if (!settingsFolderNamed(sessionDefaults) || !loadDesktop(sessionDesktop)) return 2;
    // The demonstration is written for the sample desktop: its applications
    // and windows are that desktop's. A desktop of one's own (checked first,
    // as with steps) needs steps.
    if (sessionDesktopOption->count() > 0 && scriptOption->count() == 0 && stepsOption->count() == 0) {
        complain("session --desktop " + sessionDesktop +
                 ": the demonstration runs on the sample desktop only; give steps with --steps or --script");
        return 2;
    }
    openSettings(sessionDefaults);
    std::vector<SessionStep> parsed;
    try {
        parsed = parseSessionScript(text, source, places);
    } catch (const SessionScriptError& e) {
        complain(e.what());
        return 2;
    }
    const bool writesPictures = std::any_of(parsed.begin(), parsed.end(), [](const SessionStep& step) {
        return step.verb == "screenshot" || step.verb == "picture";
    });
    if (!prepareOutputFolder(outputDirectory, writesPictures) || !makeSettingsFolder(sessionDefaults)) return 2;
    sessionOptions.outputDirectory = outputDirectory;
    sessionOptions.errors = &std::cerr;
    sessionOptions.source = source;
    const bool ran = runSession(parsed, sessionOptions, std::cout);
    // A trace that did not reach its reader is a failure, whatever the steps did.
    return outputWritten() && ran ? 0 : 1;
}
