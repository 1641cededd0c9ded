// `pagrove session` run as a process where the user clicks, closes and
// activates: only what is on screen and running at that moment can be
// reached, a window that ignores the mouse lets a click through, and
// applications take part in the world only from their launch to their quit.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/journal_lines.h"
#include "cli/run_program.h"
#include "support/desktop_fixture.h"

using namespace testing_support;

namespace {

std::string fixture(const std::string& name) { return std::string(PAGROVE_FIXTURES) + "/" + name; }

constexpr std::int64_t kSecond = 1000000000;

// The scroll entries of a JSON trace, all steps together.
std::vector<nlohmann::json> scrolls(const std::string& out) {
    return matching(journalLines(out), {{"kind", "scroll"}});
}

}  // namespace

class DesktopSteps : public DesktopTest {};

// A click, a close button or an activation the user cannot reach fails its
// step with the reason in one line, and changes nothing: the step's only
// entry is the error note, and no later step runs.
TEST_F(DesktopSteps, WhatIsNotOnScreenOrNotRunningCannotBeReached) {
    struct Case {
        std::string desktop;   // empty for the sample desktop
        std::string steps;     // the last before "tap j" fails
        std::string message;
    } cases[] = {
        {"", "click 5", "step 1: overlay (window 5) is not on screen, so it cannot be clicked"},
        {"", "click 6", "step 1: dimming panel (window 6) is not on screen, so it cannot be clicked"},
        {"", "settings; close 7; click 7",
         "step 3: window 7 \"Pagrove Settings\" is not on screen, so it cannot be clicked"},
        {"", "settings; close 7; close 7",
         "step 3: window 7 \"Pagrove Settings\" is not on screen, so its close button cannot be clicked"},
        {"late-launch.json", "click 2",
         "step 1: window 2 \"Late notes\" of Late cannot be clicked: its application is not running at 0s (it "
         "runs from 5s on)"},
        {"late-launch.json", "activate org.example.Late",
         "step 1: Late (pid 600) is not running at 0s (it runs from 5s on), so it cannot be activated"},
        {"late-launch.json", "wait 4.5; activate 600",
         "step 2: Late (pid 600) is not running at 4.5s (it runs from 5s on), so it cannot be activated"},
        {"quitting.json", "wait 2; click 1",
         "step 2: window 1 \"Draft\" of Editor cannot be clicked: its application is not running at 2s (it runs "
         "until 1s)"},
        {"quitting.json", "wait 4; activate 800",
         "step 2: Gone (pid 800) is not running at 4s (it runs until 3s), so it cannot be activated"},
        {"quitting.json", "wait 4; activate org.example.Gone",
         "step 2: Gone (pid 800) is not running at 4s (it runs until 3s), so it cannot be activated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        std::vector<std::string> arguments = {"session", "--json", "--steps", c.steps + "; tap j"};
        if (!c.desktop.empty()) arguments.insert(arguments.end(), {"--desktop", fixture(c.desktop)});
        auto run = runProgram(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "pagrove: --steps: " + c.message + "\n");
        const auto steps = scriptSteps(run.out);
        ASSERT_FALSE(steps.empty()) << run.out;
        ASSERT_EQ(steps.back().text.rfind("tap", 0), std::string::npos) << run.out;
        ASSERT_EQ(steps.back().entries.size(), 1u) << run.out;
        EXPECT_EQ(steps.back().entries[0].value("error", false), true) << run.out;
        // The closed window was closed once.
        EXPECT_LE(matching(journalLines(run.out), {{"kind", "window"}, {"change", "closed"}}).size(), 1u);
    }
}

// A shown window that ignores the mouse lets a click through at its centre:
// the topmost window there that takes clicks takes it as its own (the overlay's click reaches the
// notes editor, which takes the keys from Pagrove, which disengages), or
// nothing does when nothing lies there.
TEST_F(DesktopSteps, AClickOnAWindowThatIgnoresTheMouseGoesToTheWindowThatTakesItThere) {
    struct Case {
        std::string desktop;
        std::string steps;
        std::string said;
        bool disengages;
    } cases[] = {
        {"", "shortcut; click 5",
         "overlay (window 5) lets clicks through: the click at its centre (680, 440) went to window 1 \"Notes — "
         "Garden plans\" of Notes Editor",
         true},
        // The notes window lies over the panel there.
        {"", "shortcut; click 6",
         "dimming panel (window 6) lets clicks through: the click at its centre (720, 450) went to window 1 "
         "\"Notes — Garden plans\" of Notes Editor",
         true},
        // The dimming panel covers the screen; the editor's window only its corner.
        {"small", "shortcut; click 3",
         "dimming panel (window 3) lets clicks through: the click at its centre (720, 450) went to nothing there",
         false},
    };
    const std::string folder = freshFolder("click-through");
    const std::string small = folder + "/small.json";
    std::ofstream(small) << R"({"apps": [
        {"pid": 500, "bundleId": "org.example.Editor", "name": "Editor", "frontmost": true, "windows": [
          {"AXWindow": [0, 0, 400, 300], "children": [
            {"AXScrollArea": [0, 0, 400, 300], "bars": "v", "content": [400, 3000]}]}]}]})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        std::vector<std::string> arguments = {"session", "--json", "--steps", c.steps + "; tap j"};
        if (!c.desktop.empty()) arguments.insert(arguments.end(), {"--desktop", small});
        auto run = runProgram(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        const auto steps = scriptSteps(run.out);
        ASSERT_EQ(steps.size(), 3u) << run.out;
        EXPECT_EQ(said(steps[1]), c.said + "\n");
        EXPECT_EQ(has(steps[1], {{"kind", "notification"}, {"name", "PagroveDidDisengage"}}), c.disengages);
        // The keys go where the click went: to the application beneath, or
        // still to Pagrove, engaged.
        EXPECT_EQ(has(steps[2], {{"kind", "key"}, {"outcome", "otherApplication"}}), c.disengages) << run.out;
    }
    std::filesystem::remove_all(folder);
}

// A window whose application does not run takes no wheel: the wheel goes to
// the window beneath. Late's window lies over the editor's until Late
// launches at 5 s; Gone's over Files' until Gone quits at 3 s; the editor,
// in front, quits at 1 s while Pagrove scrolls it.
TEST_F(DesktopSteps, AWheelGoesToTheWindowBeneathOneWhoseApplicationDoesNotRun) {
    auto late = runProgram({"session", "--json", "--desktop", fixture("late-launch.json"), "--steps",
                            "activate 500; shortcut; hold j 1"});
    EXPECT_EQ(late.status, 0) << late.err;
    ASSERT_EQ(scrolls(late.out).size(), 994u) << late.out;
    EXPECT_EQ(matching(scrolls(late.out), {{"elementName", "draft"}, {"pid", 500}}).size(), 994u);

    auto gone = runProgram({"session", "--json", "--desktop", fixture("quitting.json"), "--steps",
                            "wait 4; shortcut; hold j 1"});
    EXPECT_EQ(gone.status, 0) << gone.err;
    ASSERT_EQ(scrolls(gone.out).size(), 994u) << gone.out;
    EXPECT_EQ(matching(scrolls(gone.out), {{"elementName", "files"}, {"pid", 700}}).size(), 994u);

    // When the editor quits, Files comes to the front and Pagrove lets go:
    // nothing scrolls the editor's area after its quit.
    auto front = runProgram({"session", "--json", "--desktop", fixture("quitting.json"), "--steps",
                             "shortcut; hold j 2; tap tab; hold j 0.5"});
    EXPECT_EQ(front.status, 0) << front.err;
    const auto all = scrolls(front.out);
    ASSERT_FALSE(all.empty());
    for (const auto& s : all) EXPECT_LT(s.value("time", std::int64_t{0}), kSecond) << s;
    const auto lines = journalLines(front.out);
    EXPECT_EQ(matching(lines, {{"kind", "application"}, {"change", "terminated"}, {"pid", 500}, {"time", kSecond}})
                  .size(),
              1u);
    EXPECT_EQ(matching(lines, {{"kind", "application"}, {"change", "activated"}, {"pid", 700}, {"time", kSecond}})
                  .size(),
              1u);
}

// An application that launches in front is activated at its launch as by
// the user: its window traced as it comes on screen, the activation traced, posted, and, for a catalogued browser, its tree opened
// up by Pagrove as an activation of it does. When the application in front
// quits, the next comes to the front and a shortcut finds its areas.
TEST_F(DesktopSteps, LaunchesAndQuitsActivateAsTheUserDoes) {
    auto launch =
        runProgram({"session", "--json", "--desktop", fixture("browser-launch.json"), "--steps", "wait 3"});
    EXPECT_EQ(launch.status, 0) << launch.err;
    const auto steps = scriptSteps(launch.out);
    ASSERT_EQ(steps.size(), 1u) << launch.out;
    const auto& entries = steps[0].entries;
    const nlohmann::json expected[] = {
        {{"kind", "application"}, {"change", "launched"}, {"pid", 501}, {"time", 2 * kSecond}},
        {{"kind", "window"}, {"change", "shown"}, {"owner", 501}, {"number", 1}, {"index", 0}, {"time", 2 * kSecond}},
        {{"kind", "application"}, {"change", "activated"}, {"pid", 501}, {"time", 2 * kSecond}},
        {{"kind", "notification"}, {"name", "NSWorkspaceDidActivateApplicationNotification"}, {"deliveries", 1}},
        {{"kind", "write"}, {"attribute", "AXEnhancedUserInterface"}, {"pid", 501}, {"value", "true"}},
    };
    ASSERT_EQ(entries.size(), std::size(expected)) << launch.out;
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(matching({entries[i]}, expected[i]).size(), 1u) << entries[i];

    auto quit = runProgram({"session", "--json", "--desktop", fixture("quitting.json"), "--steps", "wait 2; shortcut"});
    EXPECT_EQ(quit.status, 0) << quit.err;
    const auto lines = journalLines(quit.out);
    EXPECT_EQ(matching(lines, {{"kind", "application"}, {"change", "activated"}, {"pid", 700}}).size(), 1u);
    EXPECT_EQ(matching(lines, note("engagement", "engaged, 1 area outlined")).size(), 1u) << quit.out;
}

// The check before running takes an application the desktop launches later,
// by bundle identifier as by process identifier (before it runs, the step
// fails: see above); once it runs, it can be activated and its window
// clicked.
TEST_F(DesktopSteps, AnApplicationThatLaunchesLaterCanBeNamedBeforeItRuns) {
    for (const std::string name : {"org.example.Late", "600"}) {
        SCOPED_TRACE(name);
        auto run = runProgram({"session", "--json", "--desktop", fixture("late-launch.json"), "--steps",
                               "wait 6; activate " + name + "; click 2"});
        EXPECT_EQ(run.status, 0) << run.err;
    }
}

// Every click, key and the accessibility focus go where the window system
// would send them, through one rule, whichever step or event asks. Each row
// is a session as the user runs it and what its trace (or its error) says,
// in order; nothing after the last of them may say `notAfter`.
TEST_F(DesktopSteps, InputGoesWhereThePlatformSendsIt) {
    struct Case {
        std::string desktop;   // a fixture; empty for the sample desktop
        std::string steps;
        int status;
        std::vector<std::string> said;
        std::string notAfter = {};
    } cases[] = {
        // The focus leaves a background application that quits for the
        // active one, so the shortcut finds the editor's area.
        {"focus-quits.json", "wait 2; shortcut", 0, {"Other terminated", "engagement: engaged, 1 area outlined"},
         "no scroll areas found"},
        // Focus given to an application that launches later is the front
        // one's until then (two areas), Late's from its launch (one).
        {"focus-launches-later.json", "shortcut; tap escape; wait 6; shortcut", 0,
         {"engaged, 2 areas outlined", "Late launched", "engaged, 1 area outlined"}},
        // Only what the user sees can be clicked, at a point in view.
        {"out-of-reach.json", "click 2", 1,
         {"pagrove: --steps: step 1: window 2 \"Hidden\" of Editor cannot be clicked: window 1 \"Front\" of Editor "
          "covers it\n"}},
        {"out-of-reach.json", "click 4", 1,
         {"pagrove: --steps: step 1: window 4 \"Far\" of Editor cannot be clicked: it is off screen\n"}},
        {"out-of-reach.json", "click 3; tap j", 0,
         {"window 3 \"Peek\" of Editor ordered: place 0, in front",
          "window 3 \"Peek\" of Editor: its centre is under window 1 \"Front\" of Editor, so the click went to (800, "
          "750), a point of it in view"}},
        {"out-of-reach.json", "click 5", 0,
         {"window 5 \"Edge\" of Editor: its centre is off screen, so the click went to (1340, 800), a point of it in "
          "view"}},
        // The settings window lies under the file browser's.
        {"", "settings; activate 302; tab Looks", 1,
         {"pagrove: --steps: step 3: the tab \"Looks\" in window 7 \"Pagrove Settings\" cannot be clicked: window "
          "2 \"Documents\" of File Browser covers it"}},
        {"three-areas.json", "settings; activate org.example.Mail; record j", 1,
         {"pagrove: --steps: step 3: the shortcut recorder in window 12 \"Pagrove Settings\" cannot be clicked: "
          "window 9 \"Inbox\" of Mail covers it"}},
        // The terminal, in front on the other screen, leaves the settings
        // window in view: the recorder's click brings it the keys again.
        {"", "settings; activate 303; record j", 0,
         {"Terminal activated", "window 7 \"Pagrove Settings\" became key",
          "the recorder still records: the key makes no shortcut"}},
        // A Pagrove that has quit hears no key; the editor, active again, does.
        {"", "shortcut; press j; quit", 0, {"Pagrove terminated", "j up -> Notes Editor: typed into it"}, "-> Pagrove"},
        {"", "press ctrl+cmd+space; quit", 0,
         {"Pagrove terminated", "control+command+space up -> Notes Editor: typed into it"}, "-> Pagrove"},
        // Activated as C quits, Pagrove's settings window becomes key, and
        // Command-W closes it.
        {"three-apps.json", "settings; activate 502; wait 6; tap cmd+w", 0,
         {"C terminated", "Pagrove activated", "window 6 \"Pagrove Settings\" became key",
          "window 6 \"Pagrove Settings\" closed"}},
        // Active without a key window, Pagrove takes keys as an application.
        {"", "activate 4242; tap j", 0,
         {"j down -> Pagrove: reached the application, which has no key window"}},
        // A late launch's window comes on screen where it is stacked.
        {"late-launch.json", "wait 6", 0,
         {"Late launched", "window 2 \"Late notes\" of Late shows at (100, 100) size 800 x 600, level 0, opacity 1, "
          "place "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop + ": " + c.steps);
        std::vector<std::string> arguments = {"session", "--steps", c.steps};
        if (!c.desktop.empty()) arguments.insert(arguments.end(), {"--desktop", fixture(c.desktop)});
        auto run = runProgram(arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        const std::string all = run.out + run.err;
        std::size_t from = 0;
        bool inOrder = true;
        for (const std::string& text : c.said) {
            const std::size_t found = all.find(text, from);
            inOrder = found != std::string::npos;
            if (!inOrder) {
                ADD_FAILURE() << "missing, in order: " << text << "\n" << all;
                break;
            }
            from = found + text.size();
        }
        if (inOrder && !c.notAfter.empty()) {
            EXPECT_EQ(all.find(c.notAfter, from), std::string::npos) << all;
        }
    }
}
