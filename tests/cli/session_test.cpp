#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

#include "app/app_core.h"
#include "cli/session.h"
#include "engine/pagrove_engine.h"
#include "platform/program_state.h"
#include "platform/sim/desktop.h"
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
        {"screenshot ../../etc/passwd", "a screenshot name is letters"},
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
    std::istringstream lines(trace);
    std::vector<std::string> l;
    for (std::string s; std::getline(lines, s);) l.push_back(s);
    ASSERT_EQ(l.size(), 7u);
    EXPECT_NE(l[0].find("launch: core started"), std::string::npos) << l[0];
    // The shortcut arrives as keys, taken by the global-shortcut facility.
    EXPECT_NE(l[1].find("control+command+space down -> Pagrove: taken as the global shortcut"), std::string::npos)
        << l[1];
    EXPECT_NE(l[1].find("engaged: 2 areas outlined; posted PagroveDidEngage; primary area at (100, 91)"),
              std::string::npos) << l[1];
    EXPECT_NE(l[2].find("tab down -> Pagrove: handled and swallowed by the key monitor"), std::string::npos) << l[2];
    EXPECT_NE(l[2].find("primary area at (350, 91) size 550 x 559; pointer at (625, 370.5)"), std::string::npos)
        << l[2];
    EXPECT_NE(l[3].find("250 scroll events posted"), std::string::npos) << l[3];
    EXPECT_NE(l[4].find("manual mode"), std::string::npos) << l[4];
    EXPECT_NE(l[5].find("disengaged; posted PagroveDidDisengage"), std::string::npos) << l[5];
    EXPECT_TRUE(std::filesystem::exists(::testing::TempDir() + "/session/after.png"));
}

TEST_F(Session, TheTraceCanBeJson) {
    loadFixture("worked-example.json");
    std::istringstream lines(run("shortcut", true));
    std::vector<nlohmann::json> l;
    for (std::string s; std::getline(lines, s);) l.push_back(nlohmann::json::parse(s));
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0]["step"], "launch");
    EXPECT_EQ(l[1]["step"], "shortcut");
    EXPECT_EQ(l[1]["line"], 1);
    const auto& events = l[1]["events"];
    EXPECT_NE(std::find(events.begin(), events.end(), "engaged: 2 areas outlined"), events.end()) << events;
}

TEST_F(Session, TheDemonstrationRunsOnTheSampleDesktop) {
    platform::sim::loadDesktopJson(desktop(), platform::sim::builtInSampleDesktop(), "sample");
    const std::string trace = run(demoSessionScript());
    EXPECT_NE(trace.find("engaged: 4 areas outlined"), std::string::npos) << trace;
    EXPECT_NE(trace.find("disengaged"), std::string::npos) << trace;
}
