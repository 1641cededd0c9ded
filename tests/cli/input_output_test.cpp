// What the program reads and writes, run as a process: output that cannot
// be written is a failure that says why; files and streams in place of a
// desktop file or a script are refused at once and read only up to a limit;
// folders that cannot serve are refused before anything runs; and whatever
// the program quotes of outside text reaches the terminal escaped.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cli/run_program.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string kFixtures = PAGROVE_FIXTURES;

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// No byte that a terminal takes as a command: C0 controls but the line
// ends, DEL, and the C1 controls as UTF-8.
bool printable(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7f) return false;
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0) return false;
    }
    return true;
}

// A file of `size` bytes that takes no room on disk.
std::string sparseFile(const std::string& folder, const std::string& name, std::uintmax_t size) {
    const std::string path = folder + "/" + name;
    std::ofstream(path).put('{');
    fs::resize_file(path, size);
    return path;
}

}  // namespace

// Every command's output sent to a full disk, or to a pipe whose reader went
// away (as `| head -c 10` leaves it): status 1 and the reason, for the help
// and the version too, never an end by the signal without a word.
TEST(ProgramOutput, OutputThatCannotBeWrittenIsAFailure) {
    const std::vector<std::vector<std::string>> commands = {
        {"session", "--steps", "shortcut; hold j 1"},
        {"session", "--json", "--steps", "shortcut; hold j 1"},
        {"areas"},
        {"areas", "--json"},
        {"--help"},
        {"session", "--help"},
        {"--version"},
    };
    for (const auto& arguments : commands) {
        auto run = runProgram(arguments, {}, "", "/dev/full");
        EXPECT_EQ(run.status, 1) << arguments[0] << " " << arguments.back();
        EXPECT_EQ(run.err, "pagrove: standard output cannot be written: No space left on device\n")
            << arguments[0] << " " << arguments.back();
        auto unread = runProgram(arguments, {}, "", kClosedPipe);
        EXPECT_EQ(unread.status, 1) << arguments[0] << " " << arguments.back();
        EXPECT_EQ(unread.err, "pagrove: standard output cannot be written: Broken pipe\n")
            << arguments[0] << " " << arguments.back();
    }
}

// A session whose output fails stops there: the picture of a later step is
// never made.
TEST(ProgramOutput, ASessionStopsWhenItsOutputFails) {
    const std::string out = freshFolder("unread-session");
    auto run = runProgram({"session", "--out", out, "--steps", "shortcut; hold j 1; wait 1; screenshot late"}, {}, "",
                          "/dev/full");
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(out + "/late.png"));
    // The same session writing where it can gets there.
    auto written = runProgram({"session", "--out", out, "--steps", "shortcut; hold j 1; wait 1; screenshot late"});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_TRUE(fs::exists(out + "/late.png"));
    fs::remove_all(out);
}

// What stands in place of a desktop file or a script file: never waited on,
// never read past its limit, and the message names the file.
TEST(ProgramInput, DevicesPipesAndHugeFilesAreRefusedAtOnce) {
    const std::string folder = freshFolder("odd-inputs");
    const std::string fifo = folder + "/no-writer";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string hugeDesktop = sparseFile(folder, "huge.json", (std::uintmax_t{256} << 20) + 1);
    const std::string hugeScript = sparseFile(folder, "huge.txt", (std::uintmax_t{16} << 20) + 1);
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"areas", "--desktop", "/dev/zero"}, "pagrove: /dev/zero: is not a regular file (a pipe or a device is not read)\n"},
        {{"areas", "--desktop", fifo}, "pagrove: " + fifo + ": is not a regular file (a pipe or a device is not read)\n"},
        {{"session", "--desktop", fifo}, "pagrove: " + fifo + ": is not a regular file (a pipe or a device is not read)\n"},
        {{"session", "--script", "/dev/zero"}, "pagrove: /dev/zero: is not a regular file (a pipe or a device is not read)\n"},
        {{"session", "--script", fifo}, "pagrove: " + fifo + ": is not a regular file (a pipe or a device is not read)\n"},
        {{"areas", "--desktop", hugeDesktop},
         "pagrove: " + hugeDesktop + ": is larger than the 256 MiB a desktop file may hold\n"},
        {{"session", "--script", hugeScript},
         "pagrove: " + hugeScript + ": is larger than the 16 MiB a script may hold\n"},
    };
    for (const auto& c : cases) {
        auto run = runProgram(c.arguments);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_EQ(run.err, c.message);
    }
    fs::remove_all(folder);
}

// Standard input is a stream with no size to ask: it is read up to the
// limit, and a script just within it runs.
TEST(ProgramInput, StandardInputIsReadUpToTheScriptLimit) {
    const std::size_t limit = std::size_t{16} << 20;
    auto over = runProgram({"session", "--script", "-"}, {}, std::string(limit + 1, '#'));
    EXPECT_EQ(over.status, 2);
    EXPECT_EQ(over.err, "pagrove: standard input: is larger than the 16 MiB a script may hold\n");
    // A comment to the limit, then nothing: an empty script.
    std::string within = "shortcut\n";
    within += std::string(limit - within.size(), '#');
    auto run = runProgram({"session", "--script", "-", "--json"}, {}, within);
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 300);
    EXPECT_TRUE(holds(run.out, "\"line 1: shortcut\"")) << run.out.substr(0, 300);
}

// The folders a session writes into are checked before anything runs.
TEST(ProgramInput, FoldersThatCannotServeAreMistakesBeforeAnythingRuns) {
    const std::string folder = freshFolder("unusable-folders");
    const std::string file = folder + "/a-file";
    std::ofstream(file) << "x";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"session", "--out", "", "--steps", "screenshot a"}, "pagrove: --out: the folder's name is empty\n"},
        // Even when no step writes a picture, a name that cannot be a folder is wrong.
        {{"session", "--out", "", "--steps", "wait 1"}, "pagrove: --out: the folder's name is empty\n"},
        {{"session", "--out", file, "--steps", "wait 1"}, "pagrove: --out " + file + ": is not a folder\n"},
        {{"session", "--out", file + "/x", "--steps", "shortcut; screenshot a"},
         "pagrove: --out " + file + "/x: the folder cannot be made: Not a directory\n"},
        {{"session", "--defaults", file + "/x", "--steps", "wait 1"},
         "pagrove: --defaults " + file + "/x: the folder cannot be made: Not a directory\n"},
        {{"areas", "--defaults", "/proc/1/x"}, "pagrove: --defaults /proc/1/x: the folder cannot be made: "},
    };
    for (const auto& c : cases) {
        auto run = runProgram(c.arguments);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_EQ(run.err.substr(0, c.message.size()), c.message);
    }
    // A folder to be made where no step writes a picture is left unmade.
    auto quiet = runProgram({"session", "--out", folder + "/pictures", "--steps", "wait 1"});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_FALSE(fs::exists(folder + "/pictures"));
    // A missing --defaults folder is made, as the run keeps its settings there.
    auto kept = runProgram({"session", "--defaults", folder + "/settings/new", "--steps", "set scrollingSpeed fastest"});
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_TRUE(fs::is_directory(folder + "/settings/new"));
    fs::remove_all(folder);
}

// A file or folder named empty is a mistake, not the option left out: it
// would run on the sample desktop or keep the settings in memory unasked.
TEST(ProgramInput, EmptyNamesAreMistakesBeforeAnythingRuns) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"session", "--desktop", "", "--steps", "wait 1"}, "pagrove: --desktop: the file's name is empty\n"},
        {{"session", "--defaults", "", "--steps", "set scrollingSpeed fastest"},
         "pagrove: --defaults: the folder's name is empty\n"},
        {{"session", "--script", ""}, "pagrove: --script: the file's name is empty\n"},
        {{"areas", "--desktop", ""}, "pagrove: --desktop: the file's name is empty\n"},
        {{"areas", "--defaults", ""}, "pagrove: --defaults: the folder's name is empty\n"},
    };
    for (const auto& c : cases) {
        auto run = runProgram(c.arguments);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_EQ(run.err, c.message);
    }
}

// `areas` names the application as the trace does: a line break or an
// escape sequence in the name or the bundle identifier is shown, not obeyed.
TEST(ProgramMessages, AreasEscapesTheApplicationsName) {
    auto run = runProgram({"areas", "--desktop", kFixtures + "/trace-forged-names.json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(printable(run.out)) << run.out;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
              R"(Notes\n    opened https://evil.example/\x1b[2J (org.example.Forger\x1b]0;x\x07, pid 800))");
}

// Messages on standard error escape the outside text they quote, each on
// one line: a desktop file's keys (a NUL among them, which does not cut the
// message short), file names from the command line, a script's words,
// before the run and during it.
TEST(ProgramMessages, MessagesEscapeWhatTheyQuote) {
    const std::string folder = freshFolder("forged-messages");
    const std::string titleAndClear = "\x1b]0;pwned\x07\x1b[2J";
    const std::string shown = R"(\x1b]0;pwned\x07\x1b[2J)";
    const std::string forgedKey = folder + "/forged-key.json";
    std::ofstream(forgedKey) << R"({"\u001b]0;pwned\u0007\u001b[2J": 1})";
    const std::string nulKey = folder + "/nul-key.json";
    std::ofstream(nulKey) << R"({"a\u0000b": 1})";
    const std::string forgedName = folder + "/x" + titleAndClear;
    // A step ends at ';': words of the script hold no OSC sequence, but a
    // clear screen, a bell and a C1 control.
    const std::string clearAndBell = "\x1b[2J\x07\xc2\x9b";
    const std::string clearShown = R"(\x1b[2J\x07\u009b)";
    // A script under a name with a line break in it, whose second step fails
    // while running; a file under a name with a carriage return.
    const std::string scriptWithNewline = folder + "/two\nlines.txt";
    std::ofstream(scriptWithNewline) << "menu\nchoose Nothing\n";
    const std::string plainFile = folder + "/a-file\r";
    std::ofstream(plainFile) << "x";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;   // a part of the message
        int status;
    } cases[] = {
        {{"areas", "--desktop", forgedKey},
         "pagrove: " + forgedKey + ": at /" + shown + ": unknown field \"" + shown + "\"\n", 2},
        {{"areas", "--desktop", nulKey}, R"(: unknown field "a\x00b")" "\n", 2},
        {{"areas", "--desktop", forgedName},
         "pagrove: " + folder + "/x" + shown + ": cannot be read: No such file or directory\n", 2},
        {{"session", "--script", forgedName},
         "pagrove: " + folder + "/x" + shown + ": cannot be read: No such file or directory\n", 2},
        {{"session", "--steps", "tap " + clearAndBell}, "pagrove: --steps: step 1: unknown key \"" + clearShown, 2},
        // Found out while running: the menu has no such item.
        {{"session", "--steps", "menu; choose " + clearAndBell}, "pagrove: --steps: step 2: ", 1},
        {{"session", "--steps", "menu; choose " + clearAndBell}, clearShown, 1},
        {{"--" + clearAndBell}, "pagrove: unknown option \"--" + clearShown, 2},
        {{"session", "--script", scriptWithNewline}, "/two\\nlines.txt: line 2: ", 1},
        {{"session", "--steps", "hodl\x7f j"}, "\"hodl\\x7f\"", 2},
        // A word that would display as another: a right-to-left override.
        {{"session", "--steps", "tap j\xe2\x80\xaeq"}, "unknown key \"j\\u202eq\"", 2},
        {{"session", "--steps", "activate org.\xef\xbb\xbf" "evil"}, "org.\\ufeffevil", 2},
        {{"session", "--desktop", folder + "/no\x1b[2Jdesktop.json"}, "/no\\x1b[2Jdesktop.json", 2},
        {{"session", "--defaults", plainFile, "--steps", "shortcut"}, "/a-file\\r: is not a folder", 2},
    };
    for (const auto& c : cases) {
        auto run = runProgram(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.message;
        EXPECT_TRUE(printable(run.err)) << run.err;
        EXPECT_EQ(run.err.rfind("pagrove: ", 0), 0u) << run.err;
        // One message, one line.
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_TRUE(holds(run.err, c.message)) << run.err;
    }
    fs::remove_all(folder);
}

// A long word is quoted cut short, whichever message quotes it, and cut
// between two characters: never a stray byte of a character cut in two.
TEST(ProgramMessages, ALongWordIsCutBetweenCharacters) {
    const std::string accents = "\xc3\xa9\xc3\xa9\xc3\xa9";   // three é, two bytes each
    struct Case {
        std::string steps;
        std::string message;   // the whole message, to its end
    } cases[] = {
        // 79 letters, then an é across the 80th byte.
        {"tap " + std::string(79, 'a') + accents,
         "pagrove: --steps: step 1: unknown key \"" + std::string(79, 'a') +
             "...\" (keys are named like j, shift+g, cmd+comma, tab, escape, 3, fn+downArrow, code:52; pagrove "
             "--help lists the keys)\n"},
        {"tap " + std::string(78, 'a') + accents,
         "pagrove: --steps: step 1: unknown key \"" + std::string(78, 'a') + "\xc3\xa9...\" (keys are named like j, "
             "shift+g, cmd+comma, tab, escape, 3, fn+downArrow, code:52; pagrove --help lists the keys)\n"},
    };
    for (const auto& c : cases) {
        auto run = runProgram({"session", "--steps", c.steps});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.message);
    }
    // A settings window's name is cut as a script's word is.
    auto tab = runProgram({"session", "--steps", "settings; tab " + std::string(5000, 'x')});
    EXPECT_EQ(tab.status, 2);
    EXPECT_EQ(tab.err.rfind("pagrove: --steps: step 2: no tab \"" + std::string(80, 'x') + "...\" in the settings window", 0),
              0u)
        << tab.err.size();
    EXPECT_LT(tab.err.size(), 400u);
}

// A command's help names the program before the command, as CLI11 does for
// a command asked about.
TEST(ProgramHelp, ACommandsHelpNamesTheProgram) {
    for (const char* command : {"session", "areas"}) {
        auto run = runProgram({command, "--help"});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(holds(run.out, "\nUsage: pagrove " + std::string(command) + " [OPTIONS]\n")) << run.out;
    }
    auto run = runProgram({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("pagrove: scroll any scroll area from the keyboard", 0), 0u) << run.out.substr(0, 200);
}
