// The menus as a user meets them through `pagrove session`, run as a
// process: the main menu's key equivalents, the status menu staying open
// until something closes it, and what the `menu` step lists.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "cli/journal_lines.h"
#include "cli/run_program.h"
#include "support/desktop_fixture.h"

using namespace testing_support;

namespace {

constexpr int kW = 13, kH = 4, kQ = 12, kJ = 38, kEscape = 53;

// Runs the steps on the built-in sample desktop; the steps as traced.
std::vector<TracedStep> session(const std::string& steps) {
    auto run = runProgram({"session", "--json", "--steps", steps});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return scriptSteps(run.out);
}

nlohmann::json keyDown(int keyCode, const std::string& outcome) {
    return {{"kind", "key"}, {"keyCode", keyCode}, {"phase", "down"}, {"outcome", outcome}};
}

nlohmann::json chosenByKey(const std::string& path) {
    return {{"kind", "menu"}, {"change", "chosen"}, {"path", path}, {"byKeyEquivalent", true}};
}

nlohmann::json ours(const std::string& change) {
    return {{"kind", "application"}, {"change", change}, {"name", "Pagrove"}};
}

const nlohmann::json kMenuClosed = {{"kind", "menu"}, {"change", "closed"}};

}  // namespace

class MenusProgram : public DesktopTest {};

// Command-W, -H and -Q reach the application menu's items once the local
// monitor has let them through: never while another application is in
// front, never past the monitor while engaged, never past a recorder that
// records.
TEST_F(MenusProgram, TheMainMenusKeyEquivalentsCloseHideAndQuit) {
    auto steps = session("tap cmd+q; shortcut; tap cmd+q; tap escape; settings; tap cmd+w; reopen; tap cmd+h; "
                         "reopen; tap cmd+q");
    ASSERT_EQ(steps.size(), 10u);
    // Another application in front gets the key.
    EXPECT_TRUE(has(steps[0], keyDown(kQ, "otherApplication")));
    // Engaged over it: the key monitor swallows the key for the bindings.
    EXPECT_TRUE(has(steps[2], keyDown(kQ, "monitor")));
    for (std::size_t i : {0u, 2u}) {
        EXPECT_FALSE(has(steps[i], {{"kind", "menu"}})) << i;
        EXPECT_FALSE(has(steps[i], ours("terminated"))) << i;
    }

    // Command-W closes the settings window, which hides the application.
    EXPECT_TRUE(has(steps[5], chosenByKey("File>Close")));
    EXPECT_TRUE(has(steps[5], {{"kind", "window"}, {"change", "closed"}, {"title", "Pagrove Settings"}}));
    EXPECT_TRUE(has(steps[5], ours("hidden")));
    EXPECT_TRUE(has(steps[5], keyDown(kW, "keyEquivalent")));
    EXPECT_FALSE(has(steps[5], ours("terminated")));

    EXPECT_TRUE(has(steps[7], chosenByKey("Pagrove>Hide Pagrove")));
    EXPECT_TRUE(has(steps[7], ours("hidden")));
    EXPECT_FALSE(has(steps[7], {{"kind", "window"}, {"change", "closed"}}));
    EXPECT_TRUE(has(steps[7], keyDown(kH, "keyEquivalent")));

    EXPECT_TRUE(has(steps[9], chosenByKey("Pagrove>Quit Pagrove")));
    EXPECT_TRUE(has(steps[9], ours("terminated")));
    EXPECT_TRUE(has(steps[9], keyDown(kQ, "keyEquivalent")));

    // The recorder records Command-Q instead of quitting; clicking it
    // closes the status menu first, which would have taken the key.
    steps = session("settings; menu; record cmd+q; tap cmd+w");
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_NE(said(steps[2]).find("\u2318Q"), std::string::npos) << said(steps[2]);
    EXPECT_EQ(matching(steps[2].entries, {{"kind", "menu"}}), matching(steps[2].entries, kMenuClosed));
    EXPECT_TRUE(has(steps[2], kMenuClosed));
    EXPECT_FALSE(has(steps[2], ours("terminated")));
    EXPECT_TRUE(has(steps[3], chosenByKey("File>Close")));
}

// The readable trace says where the key went.
TEST_F(MenusProgram, TheTraceSaysAKeyEquivalentTookTheKey) {
    auto run = runProgram({"session", "--steps", "settings; tap cmd+w"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("    chose File>Close\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("command+w down -> Pagrove: taken by a key equivalent of the main menu"), std::string::npos)
        << run.out;
}

// An open status menu closes at a click elsewhere, an activation (ours too,
// when the permission panel or the settings window comes forward) or
// Escape.
TEST_F(MenusProgram, AnOpenMenuClosesAtAClickAnActivationOrEscape) {
    // Steps before the menu opens, and the step that closes it.
    const std::pair<std::string, std::string> cases[] = {
        {"", "activate com.brave.Browser"}, {"", "click 3"}, {"", "reopen"}, {"", "revoke"},
        // A click on a window of the application already in front activates
        // nothing: the click itself closes the menu. The notes editor's
        // window, and our settings window once we are in front.
        {"", "click 1"}, {"settings; ", "click 7"},
        // Already in front, the permission panel still takes the user's eye.
        {"reopen; ", "revoke"}, {"", "tap escape"},
        // The user's click on the application in front is a click all the same.
        {"", "activate org.example.NotesEditor"},
        // A window's close button is a click too.
        {"settings; ", "close 7"},
    };
    for (const auto& [before, step] : cases) {
        SCOPED_TRACE(before + step);
        auto steps = session(before + "menu; " + step + "; tap j");
        if (!before.empty()) steps.erase(steps.begin());
        ASSERT_EQ(steps.size(), 3u);
        EXPECT_EQ(matching(steps[1].entries, kMenuClosed).size(), 1u);
        EXPECT_FALSE(has(steps[2], keyDown(kJ, "menu")));
        // The click on the close button closes the menu before the window goes.
        if (step.rfind("close", 0) == 0) {
            ASSERT_FALSE(steps[1].entries.empty());
            EXPECT_FALSE(matching({steps[1].entries.front()}, kMenuClosed).empty()) << steps[1].entries.front();
        }
    }
}

// Until then it stays open and takes every key but the global shortcut.
TEST_F(MenusProgram, AnOpenMenuStaysOpenAndTakesEveryKeyButTheShortcut) {
    const auto steps = session("menu; wait 1; url pagrove://toggle; url pagrove://toggle; shortcut; tap j; "
                               "tap cmd+h; tap escape; tap escape");
    ASSERT_EQ(steps.size(), 9u);
    for (std::size_t i = 1; i < 7; ++i) EXPECT_FALSE(has(steps[i], kMenuClosed)) << steps[i].text;
    EXPECT_TRUE(has(steps[4], note("engagement", "engaged, 4 areas outlined")));
    EXPECT_TRUE(has(steps[4], {{"kind", "key"}, {"outcome", "shortcut"}}));
    // The overlay is up, yet j is the menu's: nothing scrolls.
    EXPECT_EQ(matching(steps[5].entries, {{"kind", "key"}, {"outcome", "menu"}}).size(), 2u);
    EXPECT_FALSE(has(steps[5], {{"kind", "scroll"}}));
    // Neither is the main menu's Command-H: the status menu has no such item.
    EXPECT_TRUE(has(steps[6], keyDown(kH, "menu")));
    EXPECT_FALSE(has(steps[6], ours("hidden")));
    // The first Escape closes the menu, the second reaches the overlay.
    EXPECT_TRUE(has(steps[7], kMenuClosed));
    EXPECT_TRUE(has(steps[7], keyDown(kEscape, "menu")));
    EXPECT_TRUE(has(steps[8], note("engagement", "disengaged")));
}

// The `menu` step lists what `choose` takes: a submenu's items by their
// paths.
TEST_F(MenusProgram, TheMenuStepListsSubmenuItemsAsChooseTakesThem) {
    const auto steps = session("menu; choose Not working on \"Notes Editor\"?>Report by email");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(said(steps[0]),
              "items: Settings... | Not working on \"Notes Editor\"?>Drop an issue on GitHub | "
              "Not working on \"Notes Editor\"?>Report by email | Pagrove 0.1.0 (disabled) | Check for Updates... | "
              "Quit\n");
    EXPECT_TRUE(has(steps[1], {{"kind", "url"}}));
    EXPECT_EQ(said(steps[1]), "");
}
