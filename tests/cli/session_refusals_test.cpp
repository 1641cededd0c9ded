// `pagrove session` run as a process where a step cannot do what it says or
// Pagrove itself stops: a close button the window does not have, settings
// that cannot be written to their folder, a programming error inside
// Pagrove. Each ends the session at the step with its own status, names
// the step on standard error once, and keeps the trace up to there.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/journal_lines.h"
#include "cli/run_program.h"
#include "support/desktop_fixture.h"

using namespace testing_support;

namespace {

const std::string kNoAppIcon = std::string(PAGROVE_FIXTURES) + "/no-app-icon.json";
const std::string kPlatform12 = std::string(PAGROVE_FIXTURES) + "/platform-12.json";
const std::string kNoImage = "the application's assets have no image named \"AppIcon\"";

// How many lines a text has.
std::size_t lineCount(const std::string& text) { return textLines(text).size(); }

// The error notes of a JSON trace.
std::vector<nlohmann::json> errorNotes(const std::string& out) {
    return matching(journalLines(out), {{"kind", "note"}, {"error", true}});
}

}  // namespace

class SessionRefusals : public DesktopTest {};

// The overlay, the dimming panel and the permission panel have no close
// button: a click cannot close them, so the step is refused and leaves
// them as they were. The settings window has one, and its step says its number.
TEST_F(SessionRefusals, AWindowWithoutACloseButtonIsNotClosed) {
    struct Case {
        const char* steps;
        const char* window;
    } cases[] = {
        {"shortcut; close 5", "overlay (window 5)"},
        {"shortcut; close 6", "dimming panel (window 6)"},
        {"revoke; close 7", "permission panel (window 7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        auto run = runProgram({"session", "--json", "--steps", c.steps});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, std::string("pagrove: --steps: step 2: ") + c.window +
                               " has no close button, so the user cannot close it; of Pagrove's windows only the "
                               "settings window has one (the step \"settings\" opens it and gives its number)\n");
        const auto steps = scriptSteps(run.out);
        ASSERT_EQ(steps.size(), 2u) << run.out;
        // Nothing went: no window hidden or closed, no disengaging.
        EXPECT_TRUE(matching(steps[1].entries, {{"kind", "window"}, {"change", "hidden"}}).empty()) << run.out;
        EXPECT_TRUE(matching(steps[1].entries, {{"kind", "window"}, {"change", "closed"}}).empty()) << run.out;
        EXPECT_TRUE(matching(steps[1].entries, {{"kind", "notification"}, {"name", "PagroveDidDisengage"}}).empty());
        EXPECT_EQ(errorNotes(run.out).size(), 1u) << run.out;
    }

    // With the settings window open, the message gives its number.
    auto settings = runProgram({"session", "--json", "--steps", "settings; close 5"});
    EXPECT_EQ(settings.status, 1);
    EXPECT_NE(settings.err.find("the settings window, which has one, is window 7\n"), std::string::npos)
        << settings.err;
    const auto steps = scriptSteps(settings.out);
    ASSERT_FALSE(steps.empty());
    EXPECT_TRUE(has(steps[0], note("session", "the settings window is window 7 (\"close 7\" closes it)"))) << settings.out;
}

// A read-only folder, or one where no file can be made (/proc/self is
// such a folder for anyone, root too): the first change that cannot be
// written fails the step that made it, told once, and nothing runs after.
TEST_F(SessionRefusals, ASettingThatCannotBeWrittenFailsItsStep) {
    const std::string file = "settings file /proc/self/app.pagrove.Pagrove.plist (";
    struct Case {
        const char* steps;
        const char* place;
        const char* key;
    } cases[] = {
        {"set scrollingSpeed fastest; wait 1", "step 1", "scrollingSpeed"},
        {"settings; tab Scrolling; slide Speed: 5; wait 1", "step 3", "scrollingSpeed"},
        {"settings; tab Extra; toggle Allow cycling through Areas on", "step 3", "allowCyclingThroughAreas"},
        {"settings; tab Looks; pick Color:>VoiceOver", "step 3", "areasColor"},
        {"settings; record ctrl+cmd+k", "step 2", "shortcut.toggleWith"},
        {"settings; clear-shortcut", "step 2", "shortcut.toggleWith"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        auto run = runProgram({"session", "--desktop", kPlatform12, "--defaults", "/proc/self", "--json", "--steps",
                               c.steps});
        EXPECT_EQ(run.status, 1);
        const std::string said = std::string("pagrove: --steps: ") + c.place + ": could not write the setting \"" +
                                 c.key + "\" to " + file;
        EXPECT_EQ(run.err.rfind(said, 0), 0u) << run.err;
        EXPECT_EQ(lineCount(run.err), 1u) << run.err;
        const auto errors = errorNotes(run.out);
        ASSERT_EQ(errors.size(), 1u) << run.out;
        EXPECT_NE(errors[0].value("text", "").find(std::string("could not write the setting \"") + c.key + "\""),
                  std::string::npos);
        EXPECT_EQ(scriptSteps(run.out).back().line, std::stoi(std::string(c.place).substr(5))) << run.out;
        EXPECT_EQ(journalLines(run.out).back(), errors[0]) << run.out;
    }
    // From platform 13 on the launch itself stores a setting: the launch fails.
    auto launch = runProgram({"session", "--defaults", "/proc/self", "--steps", "wait 1"});
    EXPECT_EQ(launch.status, 1);
    EXPECT_EQ(launch.err.rfind("pagrove: --steps: launch: could not write the setting \"loginItem.migrated\"", 0), 0u)
        << launch.err;
    EXPECT_EQ(lineCount(launch.err), 1u) << launch.err;
    EXPECT_EQ(launch.out.find("wait 1"), std::string::npos) << launch.out;
}

// A session that stops ends with the failed step's entries, then its error
// note, then nothing: what the step changed (the picked colour's preview
// engaging) and the release of a key still held come before the note.
TEST_F(SessionRefusals, TheErrorNoteIsTheLastEntry) {
    const std::vector<std::string> arguments = {"session", "--desktop", kPlatform12, "--defaults", "/proc/self",
                                                "--steps", "press j; settings; tab Looks; pick Color:>VoiceOver"};
    const std::string problem = "error: could not write the setting \"areasColor\" to settings file ";
    auto text = runProgram(arguments);
    EXPECT_EQ(text.status, 1);
    const auto lines = textLines(text.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("    session: " + problem, 0), 0u) << text.out;
    EXPECT_LT(text.out.find("engagement: engaged, 2 areas outlined"), text.out.rfind("session: error")) << text.out;

    auto withJson = arguments;
    withJson.push_back("--json");
    auto json = runProgram(withJson);
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, text.err);
    const auto steps = scriptSteps(json.out);
    ASSERT_EQ(steps.size(), 4u) << json.out;
    const auto& last = steps.back().entries;
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back().value("text", "").rfind(problem, 0), 0u) << last.back();
    EXPECT_EQ(errorNotes(json.out).size(), 1u);
    EXPECT_FALSE(matching(last, {{"kind", "note"}, {"topic", "engagement"}}).empty()) << json.out;
    EXPECT_FALSE(matching(last, {{"kind", "key"}, {"phase", "up"}}).empty()) << json.out;
}

// A missing image is a programming error that stops Pagrove: the trace so
// far is printed, with the stop as its last entry, and standard error says
// where it stopped; the status is 3, as help lists it.
TEST_F(SessionRefusals, PagroveStoppingKeepsTheTraceAndNamesTheStep) {
    // At a step, read as text.
    auto text = runProgram({"session", "--desktop", kNoAppIcon, "--steps", "wait 1; revoke; wait 1"});
    EXPECT_EQ(text.status, 3);
    EXPECT_EQ(text.err, "pagrove: --steps: step 2: Pagrove stopped: " + kNoImage + "\n");
    const auto lines = textLines(text.out);
    ASSERT_GE(lines.size(), 3u) << text.out;
    EXPECT_EQ(lines.front(), "0s  launch");
    EXPECT_NE(text.out.find("1s  revoke\n    posted com.apple.accessibility.api (distributed)"), std::string::npos)
        << text.out;
    EXPECT_EQ(lines.back(), "    session: error: Pagrove stopped: " + kNoImage);

    // The same as JSON: every line whole, the stop an error note.
    auto json = runProgram({"session", "--desktop", kNoAppIcon, "--json", "--steps", "wait 1; revoke; wait 1"});
    EXPECT_EQ(json.status, 3);
    EXPECT_EQ(json.err, text.err);
    const auto entries = journalLines(json.out);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back()["error"], true) << entries.back();
    EXPECT_EQ(entries.back()["text"], "error: Pagrove stopped: " + kNoImage);
    EXPECT_EQ(scriptSteps(json.out).size(), 2u) << json.out;

    // At the launch, from a script file: the place is the launch.
    const std::string folder = freshFolder("stopped-at-launch");
    const std::string desktop = folder + "/desktop.json", script = folder + "/steps.txt";
    std::ofstream(desktop) << R"({"appIcon": false, "trusted": false})";
    std::ofstream(script) << "menu\n";
    auto launch = runProgram({"session", "--desktop", desktop, "--script", script});
    EXPECT_EQ(launch.status, 3);
    EXPECT_EQ(launch.err, "pagrove: " + script + ": launch: Pagrove stopped: " + kNoImage + "\n");
    EXPECT_EQ(textLines(launch.out).front(), "0s  launch");
    EXPECT_EQ(launch.out.find("menu"), std::string::npos) << launch.out;
    std::filesystem::remove_all(folder);

    // Help says what the status means.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"session", "--help"}}) {
        // Its words, whatever lines they were wrapped into.
        std::string words;
        for (const auto& line : textLines(runProgram(args).out))
            words += line.substr(std::min(line.find_first_not_of(' '), line.size())) + " ";
        EXPECT_NE(words.find("3 when Pagrove itself stopped on a programming error"), std::string::npos) << words;
    }
}

// `set` stores what it is given, as another program could; where Pagrove
// will not take the value the trace says what it reads instead and the
// value nearest to what was written.
TEST_F(SessionRefusals, SetSaysWhatPagroveReadsInsteadOfAValueItDoesNotTake) {
    struct Case {
        const char* step;
        const char* said;
    } cases[] = {
        {"set scrollingSpeed fastets",
         "set scrollingSpeed to the text \"fastets\"; Pagrove takes only slowest, slower, default, faster or fastest "
         "there and reads default instead (did you mean fastest?)"},
        {"set areasColor VoiceOver",
         "set areasColor to the text \"VoiceOver\"; Pagrove takes only findHighlight, accent, highlight, voiceOver, "
         "pellamPastelPink, mimbosFavoriteBlue, qsFlamboyantFuchsia or custom there and reads findHighlight instead "
         "(did you mean voiceOver?)"},
        {"set toggleHazeOverWindow flase",
         "set toggleHazeOverWindow to the text \"flase\"; Pagrove takes only true or false there and reads true "
         "instead (did you mean false?)"},
        {"set hideMenuBarIcon \"true\"",
         "set hideMenuBarIcon to the text \"true\"; Pagrove takes only true or false there and reads false instead "
         "(write true without quotes)"},
        {"set hazeOverWindowOpacity 1e300",
         "set hazeOverWindowOpacity to the number 1e+300; Pagrove takes a number from 0 to 1 there and reads it as 1"},
        // A whole number is told as stored, past a double's 2^53 too.
        {"set hazeOverWindowOpacity 9007199254740993",
         "set hazeOverWindowOpacity to the number 9007199254740993; Pagrove takes a number from 0 to 1 there and "
         "reads it as 1"},
        {"set hazeOverWindowOpacity -9223372036854775807",
         "set hazeOverWindowOpacity to the number -9223372036854775807; Pagrove takes a number from 0 to 1 there "
         "and reads it as 0"},
        {"set hazeOverWindowOpacity -0.5",
         "set hazeOverWindowOpacity to the number -0.5; Pagrove takes a number from 0 to 1 there and reads it as 0"},
        {"set hazeOverWindowOpacity dim",
         "set hazeOverWindowOpacity to the text \"dim\"; Pagrove takes a number from 0 to 1 there and reads 0.7 "
         "instead"},
        {"set shortcut.toggleWith ctrl+k",
         "set shortcut.toggleWith to the text \"ctrl+k\"; Pagrove reads no shortcut from it"},
        // Values it takes are told as stored, nothing more.
        {"set scrollingSpeed fastest", "set scrollingSpeed to the text \"fastest\"\n"},
        {"set hazeOverWindowOpacity 0.25", "set hazeOverWindowOpacity to the number 0.25\n"},
        {"set shortcut.toggleWith false", "set shortcut.toggleWith to false\n"},
    };
    std::string all;
    for (const Case& c : cases) all += std::string(all.empty() ? "" : "; ") + c.step;
    auto run = runProgram({"session", "--json", "--steps", all});
    EXPECT_EQ(run.status, 0) << run.err;
    const auto steps = scriptSteps(run.out);
    ASSERT_EQ(steps.size(), std::size(cases)) << run.out;
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(said(steps[i]).rfind(cases[i].said, 0), 0u) << cases[i].step << "\n" << said(steps[i]);

    // What it says Pagrove reads is what the dimming panel shows.
    for (const auto& [value, alpha] : {std::pair{"-0.5", 0.0}, {"1e300", 1.0}, {"0.25", 0.25}}) {
        auto shown = runProgram({"session", "--json", "--steps", std::string("set hazeOverWindowOpacity ") + value +
                                                                     "; shortcut"});
        EXPECT_EQ(shown.status, 0) << shown.err;
        std::size_t panels = 0;
        for (const auto& entry : journalLines(shown.out))
            if (entry.value("kind", "") == "window" && entry.value("change", "") == "shown" &&
                entry.value("number", 0) == 6) {
                ++panels;
                EXPECT_EQ(entry["alpha"], alpha) << value;
            }
        EXPECT_EQ(panels, 1u) << shown.out;
    }
}

// The user clicking the application already in front still clicks: an
// open menu closes and the next key reaches the application.
TEST_F(SessionRefusals, ActivatingTheApplicationInFrontClosesAnOpenMenu) {
    auto run = runProgram({"session", "--steps", "menu; activate org.example.NotesEditor; tap j"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("0s  activate org.example.NotesEditor\n    menu closed: Pagrove\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("    j down -> Notes Editor: typed into it\n"), std::string::npos) << run.out;
}

// A script saved with a byte-order mark reads as the same script without it,
// as a desktop file does.
TEST_F(SessionRefusals, AScriptMayStartWithAByteOrderMark) {
    const std::string folder = freshFolder("byte-order-mark");
    const std::string script = folder + "/steps.txt";
    std::ofstream(script, std::ios::binary) << "\xEF\xBB\xBFshortcut\ntap escape\n";
    auto run = runProgram({"session", "--script", script});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("0s  shortcut\n"), std::string::npos) << run.out;
    // Only at the start: elsewhere it is a character of the step.
    std::ofstream(script, std::ios::binary) << "shortcut\n\xEF\xBB\xBFtap escape\n";
    auto inside = runProgram({"session", "--script", script});
    EXPECT_EQ(inside.status, 2);
    EXPECT_NE(inside.err.find(script + ": line 2: unknown step"), std::string::npos) << inside.err;
    std::filesystem::remove_all(folder);
}

// `picture` shows the settings window as the desktop does, title bar and
// close button included, the size the trace gives the window.
TEST_F(SessionRefusals, APictureOfTheSettingsIsTheWholeWindow) {
    const std::string out = freshFolder("settings-window-picture");
    auto run = runProgram({"session", "--json", "--out", out, "--steps", "settings; picture window"});
    EXPECT_EQ(run.status, 0) << run.err;
    const auto steps = scriptSteps(run.out);
    ASSERT_EQ(steps.size(), 2u);
    const auto moves = matching(steps[0].entries, {{"kind", "window"}, {"number", 7}, {"change", "moved"}});
    ASSERT_FALSE(moves.empty()) << run.out;
    const auto& bounds = moves.back()["bounds"];
    const double top = bounds["y"], height = bounds["height"];

    cairo_surface_t* picture = cairo_image_surface_create_from_png((out + "/window.png").c_str());
    ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(picture), bounds["width"].get<int>());
    // Whole pixels that cover the window's rows.
    EXPECT_EQ(cairo_image_surface_get_height(picture), static_cast<int>(std::ceil(top + height) - std::floor(top)));
    // The close button, red, at the left of the title bar.
    const unsigned char* data = cairo_image_surface_get_data(picture);
    const unsigned char* button = data + 14 * cairo_image_surface_get_stride(picture) + 12 * 4;   // BGRA
    EXPECT_GT(button[2], 200);
    EXPECT_LT(button[1], 150);
    cairo_surface_destroy(picture);
    std::filesystem::remove_all(out);
}
