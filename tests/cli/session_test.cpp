#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/app_core.h"
#include "cli/journal_lines.h"
#include "cli/session.h"
#include "engine/pagrove_engine.h"
#include "platform/program_state.h"
#include "platform/sim/desktop.h"
#include "platform/sim/journal.h"
#include "platform/sim/menus.h"
#include "platform/foundation/run_loop.h"
#include "support/desktop_fixture.h"

using namespace testing_support;

namespace {

class Session : public DesktopTest {
protected:
    void TearDown() override {
        auto& core = AppCore::shared();
        if (core.theCanvas) core.theCanvas->hideAndDisengage();
        core.pagroveEngine.reset();
        core.theCanvas.reset();
        DisplayEngine().resetCaches();
        platform::resetProgramState();
    }
    std::string run(const std::string& script, bool json = false) {
        std::ostringstream out;
        SessionOptions options;
        options.json = json;
        options.outputDirectory = ::testing::TempDir() + "/session";
        runSession(parseSessionScript(script, "test"), options, out);
        return out.str();
    }
};

std::string errorOf(const std::string& script) {
    try {
        parseSessionScript(script, "script.txt");
    } catch (const SessionScriptError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

// Every kind of step read from a script has its run. One that reaches the
// runner without one is a programming error: Pagrove stops (status 3) rather
// than passing the step as done.
TEST_F(Session, AStepWithoutARunStopsTheProgram) {
    const SessionStep step{1, "line 1", "tap", {"j"}, nullptr, nullptr};
    SessionOptions options;
    options.errors = &std::cerr;
    std::ostringstream out;
    EXPECT_EXIT(runSession({step}, options, out), ::testing::ExitedWithCode(kPagroveStoppedStatus),
                "pagrove: script: line 1: Pagrove stopped: the step tap has no run");
}

TEST_F(Session, MistakesInAScriptNameTheLine) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"shortcut\nhodl j 1", "script.txt: line 2: unknown step \"hodl\""},
        {"tap hyper+j", "line 1: unknown key \"hyper+j\""},
        {"hold j", "line 1: \"hold\" takes a key and a time in seconds"},
        {"wait -1", "line 1: \"-1\" is not a time in seconds"},
        {"wait nan", "is not a time in seconds"},
        {"screenshot ../../etc/passwd", "\"../../etc/passwd\" is not a screenshot name"},
        {"# fine\nshortcut; tap j; click 3x", "line 2: \"3x\" is not a window number"},
        // One past the largest window number would wrap round to window 1.
        {"click 4294967297", "line 1: \"4294967297\" is not a window number"},
    };
    for (const auto& c : cases) EXPECT_NE(errorOf(c.script).find(c.message), std::string::npos) << errorOf(c.script);
    EXPECT_EQ(parseSessionScript("shortcut # engage\n\n tap shift+g ; wait 0.5", "s").size(), 3u);
    EXPECT_EQ(parseSessionScript("click 4294967295", "s").at(0).arguments.at(0), "4294967295");
}

TEST_F(Session, AWholeEngagementIsTraced) {
    loadFixture("worked-example.json");
    const std::string trace = run("shortcut\ntap tab\nhold j 0.25\ntap 5\ntap escape\nscreenshot after");
    // Each step's paragraph: its header, then its lines.
    std::vector<std::string> steps;
    for (const auto& line : textLines(trace)) {
        if (!line.empty() && line[0] != ' ') steps.push_back(line);
        else if (!steps.empty()) steps.back() += "\n" + line;
    }
    ASSERT_EQ(steps.size(), 7u) << trace;
    EXPECT_NE(steps[0].find("0s  launch\n"), std::string::npos) << steps[0];
    EXPECT_NE(steps[0].find("core: started"), std::string::npos) << steps[0];
    // The shortcut arrives as keys, taken by the global-shortcut facility.
    EXPECT_NE(steps[1].find("control+command+space down -> Pagrove: taken as the global shortcut"), std::string::npos)
        << steps[1];
    EXPECT_NE(steps[1].find("engagement: engaged, 2 areas outlined"), std::string::npos) << steps[1];
    EXPECT_NE(steps[1].find("added outline primary, look findHighlight, open right at (100, 91) size 250 x 559"),
              std::string::npos) << steps[1];
    EXPECT_NE(steps[2].find("tab down -> Pagrove: handled and swallowed by the key monitor"), std::string::npos)
        << steps[2];
    EXPECT_NE(steps[2].find("pointer moved to (625, 370.5)"), std::string::npos) << steps[2];
    EXPECT_NE(steps[3].find("250 scroll events of 2 wheels (0, -1) px"), std::string::npos) << steps[3];
    EXPECT_NE(steps[4].find("mode: manual"), std::string::npos) << steps[4];
    EXPECT_NE(steps[5].find("posted PagroveDidDisengage"), std::string::npos) << steps[5];
    EXPECT_NE(steps[5].find("engagement: disengaged"), std::string::npos) << steps[5];
    EXPECT_NE(steps[6].find("session: wrote "), std::string::npos) << steps[6];
    EXPECT_TRUE(std::filesystem::exists(::testing::TempDir() + "/session/after.png"));
    // The session streamed and kept nothing; what it turned off is back on.
    EXPECT_TRUE(platform::sim::Journal::current().entries().empty());
    EXPECT_TRUE(platform::sim::Journal::current().keeping());
    EXPECT_TRUE(desktop().keepPostedEvents);
    EXPECT_TRUE(desktop().postedEvents.empty());
    EXPECT_TRUE(desktop().keepKeyDeliveries);
    EXPECT_TRUE(desktop().keyDeliveries.empty());
}

// Taps, menus and engagements over and over: what the session did is
// streamed, and nothing of it stays behind, not a cancelled key repeat, a
// menu event or a notification sent.
TEST_F(Session, ALongSessionKeepsNothingOfWhatItDid) {
    loadFixture("worked-example.json");
    std::string script;
    for (int i = 0; i < 2000; ++i) script += "tap j\n";
    for (int i = 0; i < 100; ++i) script += "shortcut\ntap escape\nmenu\ntap escape\n";
    const std::string trace = run(script);
    ASSERT_NE(trace.find("posted PagroveDidDisengage"), std::string::npos) << trace.substr(0, 4000);
    ASSERT_NE(trace.find("menu"), std::string::npos);
    EXPECT_LT(platform::RunLoop::main().queuedEntries(), 50u);
    EXPECT_TRUE(platform::sim::Menus::current().record().empty());
    EXPECT_TRUE(desktop().distributedPosts.empty());
}

TEST_F(Session, TheTraceCanBeJson) {
    loadFixture("worked-example.json");
    const auto steps = tracedSteps(run("shortcut", true));
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].text, "launch");
    EXPECT_EQ(steps[1].text, "shortcut");
    EXPECT_EQ(steps[1].line, 1);
    EXPECT_TRUE(has(steps[1], note("engagement", "engaged, 2 areas outlined")));
    EXPECT_EQ(matching(steps[1].entries, {{"kind", "view"}, {"change", "added"}}).size(), 2u);
}

TEST_F(Session, TheDemonstrationRunsOnTheSampleDesktop) {
    platform::sim::loadDesktopJson(desktop(), platform::sim::builtInSampleDesktop(), "sample");
    const std::string trace = run(demoSessionScript());
    EXPECT_NE(trace.find("engagement: engaged, 4 areas outlined"), std::string::npos) << trace;
    EXPECT_NE(trace.find("engagement: disengaged"), std::string::npos) << trace;
}

// Pagrove stopping on a programming error ends the process at once: the
// trace it kept is written out first, whatever stream it goes to. Here a
// file stream that nothing else flushes (the program's own output is flushed
// by its error stream too, which hides a missing flush), and no error stream.
TEST_F(Session, AStopWritesTheTraceKeptSoFarBeforeTheProcessEnds) {
    const std::string file = ::testing::TempDir() + "/stopped-trace.txt";
    const std::string message = "the application's assets have no image named \"AppIcon\"";
    for (const bool json : {false, true}) {
        std::filesystem::remove(file);
        EXPECT_EXIT(
            {
                loadFixture("no-app-icon.json");
                std::ofstream out(file);
                SessionOptions options;
                options.json = json;
                runSession(parseSessionScript("wait 1\nrevoke\nwait 1\n", "test"), options, out);
            },
            ::testing::ExitedWithCode(kPagroveStoppedStatus), "");
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        if (json) {
            const auto steps = tracedSteps(text.str());
            ASSERT_EQ(steps.size(), 3u) << text.str();
            EXPECT_EQ(steps[2].text, "revoke");
            ASSERT_FALSE(steps[2].entries.empty());
            EXPECT_EQ(steps[2].entries.back()["text"], "error: Pagrove stopped: " + message);
        } else {
            std::vector<std::string> lines;
            for (std::string line; std::getline(text, line);) lines.push_back(line);
            ASSERT_GE(lines.size(), 3u) << text.str();
            EXPECT_EQ(lines.front(), "0s  launch");
            EXPECT_EQ(lines.back(), "    session: error: Pagrove stopped: " + message);
        }
    }
    std::filesystem::remove(file);
}
