// The pagrove program run as a process: it must get through a session to the
// last step and exit with status 0 and nothing on standard error, which under
// the sanitizers also means no report at start-up or exit.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

#include "cli/run_program.h"
#include "cli/session.h"
#include "support/desktop_fixture.h"

using namespace testing_support;

namespace {

// The trace's lines for the script's steps, each parsed as JSON; lines of
// the program's own (script line 0) are left out.
std::vector<nlohmann::json> stepLines(const std::string& out) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        auto entry = nlohmann::json::parse(line);
        if (entry.value("line", 0) > 0) lines.push_back(std::move(entry));
    }
    return lines;
}

std::string lastLine(const std::string& out) {
    std::istringstream in(out);
    std::string last;
    for (std::string line; std::getline(in, line);) last = line;
    return last;
}

bool hasEvent(const nlohmann::json& line, const std::string& event) {
    for (const auto& e : line["events"])
        if (e == event) return true;
    return false;
}

const std::string kWorkedExample = std::string(PAGROVE_FIXTURES) + "/worked-example.json";

}  // namespace

class Program : public DesktopTest {};

TEST_F(Program, RunsASessionToTheLastStepAndExitsCleanly) {
    const std::string out = freshFolder("pictures");
    auto run = runProgram({"session", "--desktop", kWorkedExample, "--json", "--out", out, "--steps",
                           "shortcut; tap tab; hold j 0.25; screenshot engaged; tap escape"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto lines = stepLines(run.out);
    ASSERT_EQ(lines.size(), 5u) << run.out;
    EXPECT_TRUE(hasEvent(lines[0], "engaged: 2 areas outlined")) << lines[0];
    EXPECT_TRUE(hasEvent(lines[3], "wrote " + out + "/engaged.png")) << lines[3];
    EXPECT_EQ(lines[4]["step"], "tap escape");
    EXPECT_TRUE(hasEvent(lines[4], "disengaged")) << lines[4];
    EXPECT_TRUE(std::filesystem::exists(out + "/engaged.png"));

    // The demonstration on the built-in desktop, as scripts/run.sh runs it,
    // gets to its last step.
    platform::sim::loadDesktopJson(desktop(), platform::sim::builtInSampleDesktop(), "sample");
    const SessionStep last = parseSessionScript(demoSessionScript(), "demonstration").back();
    std::string lastStep = last.verb;
    for (const auto& a : last.arguments) lastStep += " " + a;
    auto demo = runProgram({"session", "--out", out});
    EXPECT_EQ(demo.status, 0) << demo.err;
    EXPECT_EQ(demo.err, "");
    EXPECT_NE(lastLine(demo.out).find("s  " + lastStep), std::string::npos) << demo.out;
    std::filesystem::remove_all(out);
}

// Bytes that are not UTF-8, in a step or in the folder a picture goes to,
// cannot go into JSON as they are: each becomes U+FFFD and the trace goes on.
TEST_F(Program, TextThatIsNotUtf8IsReplacedInTheJsonTrace) {
    auto step = runProgram({"session", "--json", "--steps", "set k \xff"});
    EXPECT_EQ(step.status, 0) << step.err;
    auto lines = stepLines(step.out);
    ASSERT_EQ(lines.size(), 1u) << step.out;
    EXPECT_EQ(lines[0]["step"], "set k \xEF\xBF\xBD");

    const std::string parent = freshFolder("not-utf8");
    auto path = runProgram({"session", "--json", "--out", parent + "/\xff", "--steps", "screenshot a"});
    EXPECT_EQ(path.status, 0) << path.err;
    lines = stepLines(path.out);
    ASSERT_EQ(lines.size(), 1u) << path.out;
    EXPECT_TRUE(hasEvent(lines[0], "wrote " + parent + "/\xEF\xBF\xBD/a.png")) << lines[0];
    // The file itself keeps the name it was given.
    EXPECT_TRUE(std::filesystem::exists(parent + "/\xff/a.png"));
    std::filesystem::remove_all(parent);
}

TEST_F(Program, AScriptThatIsAFolderOrMissingIsReportedAndNothingRuns) {
    const std::string folder = freshFolder("script-folder");
    struct Case {
        std::string script, message;
    } cases[] = {
        {folder, folder + ": is a folder, not a script file"},
        {folder + "/missing.txt", folder + "/missing.txt: cannot be read"},
    };
    for (const auto& c : cases) {
        auto run = runProgram({"session", "--script", c.script});
        EXPECT_EQ(run.status, 2) << c.script;
        EXPECT_EQ(run.out, "") << c.script;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    std::filesystem::remove_all(folder);
}
