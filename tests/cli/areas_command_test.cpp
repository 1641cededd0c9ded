/*
 * Checks the listing of scroll areas two ways: printAreas called in process on a fixture loaded by
 * the DesktopTest base, and the built program run through runProgram, which returns its status,
 * standard output and standard error. Text lines number areas from 1 and mark the primary one,
 * while JSON writes one object per area with sorted keys and a zero-based index. A desktop that
 * cannot be read or names a clashing process identifier gives status 2. A setting that cannot be
 * written to the --defaults folder gives status 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/stat.h>

#include "cli/areas_command.h"
#include "cli/run_program.h"
#include "support/desktop_fixture.h"

using namespace testing_support;

namespace {

// Gives each test the DesktopTest fixture, the source of loadFixture and freshFolder.
class AreasCommand : public DesktopTest {};

}  // namespace

TEST_F(AreasCommand, PrintsTheAreasInDiscoveryOrder) {
    loadFixture("worked-example.json");
    std::ostringstream text;
    // printAreas returns how many areas it printed, here both areas of the fixture.
    EXPECT_EQ(printAreas({}, text), 2);
    EXPECT_EQ(text.str(),
              "Editor (org.example.Editor, pid 500)\n"
              "1. AXScrollArea at (100, 91) size 250 x 559  [primary]\n"
              "2. AXScrollArea at (350, 91) size 550 x 559\n");

    std::ostringstream json;
    // The filter leaves only the first area, so there is one JSON line and a return of 1.
    EXPECT_EQ(printAreas({.ignoreAreasWithoutScrollBars = true, .json = true}, json), 1);
    EXPECT_EQ(json.str(),
              "{\"application\":\"Editor\",\"bundleIdentifier\":\"org.example.Editor\",\"height\":559,\"index\":0,"
              "\"pid\":500,\"primary\":true,\"role\":\"AXScrollArea\",\"width\":250,\"x\":100,\"y\":91}\n");
}

// Through the program: numbers as the journal writes them (whole ones as
// integers, fractions exact) in both forms, and whose areas they are.
TEST_F(AreasCommand, NumbersAreExactAndTheApplicationIsNamed) {
    const std::string desktop = std::string(PAGROVE_FIXTURES) + "/areas-fractions.json";
    auto json = runProgram({"areas", "--json", "--desktop", desktop});
    EXPECT_EQ(json.status, 0) << json.err;
    // Whole values print as integers (91, 559) and fractional ones exactly (100.25, 250.5); a
    // width of 10^15 still prints as plain digits, not in exponent form.
    EXPECT_EQ(json.out,
              "{\"application\":\"Viewer\",\"bundleIdentifier\":\"org.example.Viewer\",\"height\":559,\"index\":0,"
              "\"pid\":612,\"primary\":true,\"role\":\"AXScrollArea\",\"width\":250.5,\"x\":100.25,\"y\":91}\n"
              "{\"application\":\"Viewer\",\"bundleIdentifier\":\"org.example.Viewer\",\"height\":559,\"index\":1,"
              "\"pid\":612,\"primary\":false,\"role\":\"AXScrollArea\",\"width\":1000000000000000,\"x\":350.5,\"y\":91}\n");
    auto text = runProgram({"areas", "--desktop", desktop});
    EXPECT_NE(text.out.find("1. AXScrollArea at (100.25, 91) size 250.5 x 559  [primary]"), std::string::npos)
        << text.out;
}

TEST_F(AreasCommand, TheProgramRunsOnTheSampleDesktopAndRejectsBadFiles) {
    // Without --desktop the program uses its built-in sample desktop and writes nothing to
    // standard error.
    auto sample = runProgram({"areas"});
    EXPECT_EQ(sample.status, 0) << sample.err;
    EXPECT_EQ(sample.err, "");
    EXPECT_NE(sample.out.find("1. AXScrollArea at (80, 112) size 240 x 708  [primary]"), std::string::npos)
        << sample.out;

    auto fixture = runProgram({"areas", "--json", "--desktop", std::string(PAGROVE_FIXTURES) + "/worked-example.json"});
    EXPECT_EQ(fixture.status, 0) << fixture.err;
    // Two areas give two JSON lines.
    EXPECT_EQ(std::count(fixture.out.begin(), fixture.out.end(), '\n'), 2);

    auto missing = runProgram({"areas", "--desktop", "/no/such/file.json"});
    // A desktop file that cannot be read exits with status 2, and the message names the path.
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("/no/such/file.json: cannot be read"), std::string::npos) << missing.err;

    auto usage = runProgram({"areas", "--no-such-flag"});
    // An unknown flag is only required to give a failing status.
    EXPECT_NE(usage.status, 0);
}

// An application with Pagrove's own process identifier is refused, whether
// the file gives Pagrove that identifier or leaves it to the default, and
// the same application is welcome once Pagrove has another.
TEST_F(AreasCommand, AnApplicationWithPagrovesOwnProcessIdentifierIsRefused) {
    const std::string folder = freshFolder("own-pid");
    const std::string app = R"({"pid": 4242, "bundleId": "org.example.Clash", "name": "Clash", "frontmost": true,
        "windows": [{"AXWindow": [0, 0, 400, 300], "children": [{"AXScrollArea": [0, 0, 400, 300], "bars": "v"}]}]})";
    // Each desktop holds the same application with process identifier 4242. The first leaves the
    // program's own identifier at its default, which clashes at /apps/0/pid; the second sets it to
    // 4242 and is refused at /self/pid.
    struct Case {
        std::string desktop, message;
    } cases[] = {
        {R"({"apps": [)" + app + "]}",
         ": at /apps/0/pid: process identifier 4242 is Pagrove's own; give the application another, or give "
         "\"self\" another \"pid\"\n"},
        {R"({"apps": [)" + app + R"(], "self": {"pid": 4242}})", ": at /self/pid: process identifier 4242 is used twice\n"},
    };
    for (const auto& c : cases) {
        const std::string file = folder + "/desktop.json";
        std::ofstream(file) << c.desktop;
        // Both commands load the desktop the same way and refuse it with status 2, no output, and
        // the same one-line message after the file path.
        for (const char* command : {"areas", "session"}) {
            auto run = runProgram({command, "--desktop", file});
            EXPECT_EQ(run.status, 2) << command << " " << c.desktop;
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, "pagrove: " + file + c.message);
        }
    }
    // Giving the program 4243 removes the clash, and the listing is headed by the application.
    std::ofstream(folder + "/desktop.json") << R"({"apps": [)" + app + R"(], "self": {"pid": 4243}})";
    auto apart = runProgram({"areas", "--desktop", folder + "/desktop.json"});
    EXPECT_EQ(apart.status, 0) << apart.err;
    EXPECT_EQ(apart.out.substr(0, apart.out.find('\n')), "Clash (org.example.Clash, pid 4242)");
    std::filesystem::remove_all(folder);
}

// The desktop's settings are written to the --defaults folder before the
// areas are listed; when they cannot be, `areas` fails as a session's
// launch does: the message, status 1, nothing listed.
TEST_F(AreasCommand, ADesktopsSettingThatCannotBeWrittenFailsTheCommand) {
    const std::string folder = freshFolder("areas-settings");
    const std::string desktop = folder + "-desktop.json";
    std::ofstream(desktop) << R"({"defaults": {"ignoreAreasWithoutScrollBars": true}, "apps": [{"pid": 700,
        "bundleId": "org.example.Two", "name": "Two", "frontmost": true, "windows": [{"AXWindow": [0, 0, 800, 600],
        "children": [{"AXScrollArea": [0, 0, 400, 600]}, {"AXScrollArea": [400, 0, 400, 600], "bars": "v"}]}]}]})";
    // Name of the settings file inside the --defaults folder; the message below quotes the folder
    // and this name joined.
    static const std::string settingsFile = "/app.pagrove.Pagrove.plist";
    struct Case {
        const char* name;
        std::string defaults;
        // Prepares the case's defaults folder before the run; the /proc/self case needs nothing.
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"a FIFO", folder + "/fifo", [](const std::string& f) {
             // The folder must exist before mkfifo can place a named pipe at the settings file's
             // path.
             std::filesystem::create_directories(f);
             ::mkfifo((f + settingsFile).c_str(), 0600);
         }},
        {"a folder that takes no files", "/proc/self", [](const std::string&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(c.defaults);
        auto run = runProgram({"areas", "--desktop", desktop, "--defaults", c.defaults});
        // A failed write fails the command: status 1 and no areas listed, with the setting's name
        // and the full settings path in the message.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        const std::string said = "pagrove: could not write the setting \"ignoreAreasWithoutScrollBars\" to settings file " +
                                 c.defaults + settingsFile;
        EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
        EXPECT_TRUE(run.err.ends_with("; the file is left as it was\n")) << run.err;
    }
    // Where it can be written, the setting is read from the file and takes.
    auto written = runProgram({"areas", "--desktop", desktop, "--defaults", folder + "/fine"});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "Two (org.example.Two, pid 700)\n1. AXScrollArea at (400, 0) size 400 x 600  [primary]\n");
    // The worked example, run with the same folder, picks up the setting written by the previous
    // run.
    auto again = runProgram({"areas", "--desktop", std::string(PAGROVE_FIXTURES) + "/worked-example.json",
                             "--defaults", folder + "/fine"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(std::count(again.out.begin(), again.out.end(), '\n'), 2) << again.out;  // one area, with scroll bars
}
