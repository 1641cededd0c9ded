// The session's two views of the journal: the readable trace sums up runs of
// like entries but never loses a count, and prints numbers whole; the JSON
// lines carry every entry. Most of it is seen through the program itself.

#include <gtest/gtest.h>

#include <cairo.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "cli/journal_lines.h"
#include "cli/run_program.h"
#include "cli/trace.h"
#include "support/desktop_fixture.h"

using namespace testing_support;
using namespace platform;
using namespace platform::sim;

namespace {

const std::string kFixtures = PAGROVE_FIXTURES;
const std::string kWorkedExample = kFixtures + "/worked-example.json";

ProgramRun session(const std::string& desktop, const std::string& steps, bool json) {
    std::vector<std::string> arguments = {"session", "--desktop", desktop, "--steps", steps};
    if (json) arguments.push_back("--json");
    auto run = runProgram(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return run;
}

// The readable trace cut into steps: a line that does not start with a
// space begins one.
struct ReadableStep {
    std::string header;
    std::vector<std::string> lines;
};

std::vector<ReadableStep> readableSteps(const std::string& out) {
    std::vector<ReadableStep> steps;
    for (const auto& line : textLines(out)) {
        if (!line.empty() && line[0] != ' ') steps.push_back({line, {}});
        else if (!steps.empty()) steps.back().lines.push_back(line.substr(line.find_first_not_of(' ')));
    }
    return steps;
}

std::size_t linesWith(const ReadableStep& step, const std::string& text) {
    std::size_t n = 0;
    for (const auto& l : step.lines) n += l.find(text) != std::string::npos;
    return n;
}

std::string joined(const ReadableStep& step) {
    std::string out = step.header + "\n";
    for (const auto& l : step.lines) out += "    " + l + "\n";
    return out;
}

JournalEntry at(JournalEntry entry, Nanoseconds time) {
    entry.time = time;
    return entry;
}

EventEntry scrollEvent(std::int32_t down, std::int32_t across = 0) {
    EventEntry e;
    e.type = kCGEventScrollWheel;
    e.location = {5, 6};
    e.wheel1 = down;
    e.wheel2 = across;
    e.wheelCount = 2;
    e.userData = 7;
    return e;
}

ScrollEntry reached(std::uint32_t element, double offsetBefore, double offsetAfter) {
    ScrollEntry s;
    s.element = element;
    s.elementName = "A" + std::to_string(element);
    s.frame = {10, 20, 300, 400};
    s.offsetBefore = {0, offsetBefore};
    s.offsetAfter = {0, offsetAfter};
    return s;
}

KeyEntry key(bool repeat) {
    KeyEntry k;
    k.keyCode = 38;   // j
    k.isRepeat = repeat;
    k.receiver = 123;
    k.outcome = KeyOutcome::monitor;
    return k;
}

NotificationEntry engaged() {
    NotificationEntry n;
    n.centre = NotificationCentre::distributed;
    n.name = "PagroveDidEngage";
    return n;
}

}  // namespace

TEST(ExactNumber, PrintsEveryNumberAsItIs) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},           {-3, "-3"},           {1083040, "1083040"},     {370.5, "370.5"},
        {0.1, "0.1"},       {-0.25, "-0.25"},     {999999441, "999999441"}, {123456789012345, "123456789012345"},
        {0.7, "0.7"},       {360.0380859375, "360.0380859375"},             {1e15, "1e+15"},
        {1e300, "1e+300"},  {1e-9, "1e-09"},      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(exactNumber(c.value), c.text) << c.text;
}

// The events and scroll entries of a held key are written without building
// a JSON document; the line must be the journal's own, whatever the numbers.
TEST(JsonTrace, WritesEventsAndScrollsAsTheJournalDoes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EventEntry odd = scrollEvent(-32768, 32767);
    odd.location = {nan, 1e300};
    odd.units = 1;
    odd.isRepeat = true;
    odd.flags = 0x140000;
    odd.userData = -5;
    odd.mouseButton = 2;
    odd.wheelCount = 3;
    ScrollEntry far = reached(4294967295u, -0.5, 9007199254740993.0);
    far.elementName = "bad \xff name \"quoted\"";
    far.frame = {1083040.25, -1e-9, std::numeric_limits<double>::infinity(), 0};
    far.pid = -1;
    JournalEntry entries[] = {scrollEvent(-1), odd, reached(7, 0, 1), far, scrollEvent(-1), scrollEvent(-1)};
    // Sequence numbers and times counted on across a carry, jumping, and below zero.
    const std::pair<std::uint64_t, Nanoseconds> stamps[] = {
        {98, 3'600'000'000'123}, {99, 3'600'000'000'123}, {100, 9'999}, {109, 10'000}, {110, -5},
        {18446744073709551615u, 0}};
    // One trace for all, as a session has it: what it remembers from one
    // line to the next must not change the next.
    std::ostringstream out;
    JsonTrace trace(out);
    std::string expected;
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        JournalEntry& e = entries[i];
        e.sequence = stamps[i].first;
        e.time = stamps[i].second;
        const std::string line = toJson(e).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        std::string direct;
        ASSERT_TRUE(trace.direct(e, direct));
        EXPECT_EQ(direct, line);
        trace.entry(e);
        trace.entry(e);
        expected += line + "\n" + line + "\n";
    }
    EXPECT_EQ(out.str(), expected);
}

class ReadableTraceTest : public DesktopTest {
protected:
    std::ostringstream out;
    ReadableTrace trace{out};
    void feed(JournalEntry e) { trace.entry(e); }
};

// A held key: scroll events reaching an area, with the key's repeats among
// them. Each run is one line with its exact count; anything else ends the
// runs, and two notifications are two lines.
TEST_F(ReadableTraceTest, SumsRunsOfLikeEntriesWithTheirCounts) {
    feed(at(NoteEntry{"step", "line 4: hold j 2"}, 1'500'000'000));
    feed(key(false));
    for (int i = 1; i <= 5; ++i) {
        feed(scrollEvent(-1));
        feed(reached(9, i - 1, i));
        if (i % 2 == 0) feed(key(true));
    }
    feed(scrollEvent(-5));                 // other deltas: a run of its own
    feed(reached(9, 5, 10));
    feed(scrollEvent(-1));                 // back to the first run, still open
    feed(reached(9, 10, 11));
    feed(scrollEvent(-1));                 // the same event reaching nothing
    feed(engaged());
    feed(engaged());
    feed(scrollEvent(-1));
    feed(reached(9, 11, 12));
    trace.finish();

    const auto steps = readableSteps(out.str());
    ASSERT_EQ(steps.size(), 1u) << out.str();
    EXPECT_EQ(steps[0].header, "1.5s  hold j 2");
    const std::vector<std::string> expected = {
        "j down -> pid 123: handled and swallowed by the key monitor",
        "6 scroll events of 2 wheels (0, -1) px at (5, 6), user data 7, area at (10, 20) (\"A9\") scrolled to (0, 11)",
        "j repeat -> pid 123: handled and swallowed by the key monitor ×2",
        "1 scroll event of 2 wheels (0, -5) px at (5, 6), user data 7, area at (10, 20) (\"A9\") scrolled to (0, 10)",
        "1 scroll event of 2 wheels (0, -1) px at (5, 6), user data 7, reached no area",
        "posted PagroveDidEngage (distributed), reached 0 observers",
        "posted PagroveDidEngage (distributed), reached 0 observers",
        "1 scroll event of 2 wheels (0, -1) px at (5, 6), user data 7, area at (10, 20) (\"A9\") scrolled to (0, 12)",
    };
    EXPECT_EQ(steps[0].lines, expected) << out.str();
}

// More kinds of run at once than are kept open: the oldest is printed early,
// and no event goes uncounted.
TEST_F(ReadableTraceTest, ManyKindsOfRunAtOnceStillCountEveryEvent) {
    const int kinds = static_cast<int>(ReadableTrace::kOpenSums) + 3;
    for (int round = 0; round < 3; ++round)
        for (int d = 1; d <= kinds; ++d) {
            feed(scrollEvent(-d));
            feed(reached(static_cast<std::uint32_t>(d), 0, d));
        }
    trace.finish();
    std::uint64_t total = 0;
    const std::regex count(R"(^ *(\d+) scroll events? )");
    for (const auto& line : textLines(out.str())) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(line, m, count)) << line;
        total += std::stoull(m[1]);
    }
    EXPECT_EQ(total, 3u * static_cast<std::uint64_t>(kinds));
}

// The worked engagement through the program: the overlay over the window,
// an outline for each area (the first primary), the dimming panel directly
// below the window it dims, the notification, and the mode.
TEST(TraceOfTheProgram, TheWorkedEngagementShowsOverlayOutlinesAndDimming) {
    auto run = session(kWorkedExample, "shortcut; tap tab; tap escape", true);
    const auto steps = scriptSteps(run.out);
    ASSERT_EQ(steps.size(), 3u) << run.out;
    const auto& engage = steps[0];
    const nlohmann::json overlayBounds = {{"x", 100}, {"y", 50}, {"width", 800}, {"height", 600}};
    const auto shown = matching(engage.entries, {{"kind", "window"}, {"change", "shown"}});
    ASSERT_EQ(shown.size(), 2u) << run.out;
    // The dimming panel first, right behind the editor's window 1; then the
    // overlay in front, over the window.
    EXPECT_EQ(shown[0]["above"], 1);
    EXPECT_EQ(shown[0]["alpha"], 0.7);
    EXPECT_EQ(shown[0]["bounds"], (nlohmann::json{{"x", 0}, {"y", 0}, {"width", 1440}, {"height", 900}}));
    EXPECT_EQ(shown[1]["bounds"], overlayBounds);
    EXPECT_EQ(shown[1]["index"], 0);

    const auto outlines = matching(engage.entries, {{"kind", "view"}, {"change", "added"}});
    ASSERT_EQ(outlines.size(), 2u) << run.out;
    EXPECT_EQ(outlines[0]["screenBounds"], (nlohmann::json{{"x", 100}, {"y", 91}, {"width", 250}, {"height", 559}}));
    EXPECT_EQ(outlines[1]["screenBounds"], (nlohmann::json{{"x", 350}, {"y", 91}, {"width", 550}, {"height", 559}}));
    const std::string first = outlines[0]["description"], second = outlines[1]["description"];
    EXPECT_NE(first.find("primary"), std::string::npos) << first;
    EXPECT_TRUE(second.find("primary") == std::string::npos || second.find("not primary") != std::string::npos)
        << second;

    EXPECT_EQ(matching(engage.entries, {{"kind", "notification"}, {"name", "PagroveDidEngage"}}).size(), 1u);
    EXPECT_TRUE(has(engage, note("engagement", "engaged, 2 areas outlined"))) << run.out;
    EXPECT_TRUE(has(steps[2], note("engagement", "disengaged"))) << run.out;
    EXPECT_EQ(matching(steps[2].entries, {{"kind", "notification"}, {"name", "PagroveDidDisengage"}}).size(), 1u);

    // The same in words.
    auto text = session(kWorkedExample, "shortcut; tap tab; tap escape", false);
    const auto readable = readableSteps(text.out);
    ASSERT_EQ(readable.size(), 4u) << text.out;
    const auto& words = readable[1];
    EXPECT_EQ(linesWith(words, "overlay (window 2) shows at (100, 50) size 800 x 600"), 1u) << joined(words);
    EXPECT_EQ(linesWith(words, "dimming panel (window 3) shows at (0, 0) size 1440 x 900, level 0, opacity 0.7, "
                               "place 1, below window 1 of Editor"), 1u) << joined(words);
    EXPECT_EQ(linesWith(words, "at (100, 91) size 250 x 559"), 1u) << joined(words);
    EXPECT_EQ(linesWith(words, "at (350, 91) size 550 x 559"), 1u) << joined(words);
    EXPECT_EQ(linesWith(words, "posted PagroveDidEngage"), 1u) << joined(words);
    EXPECT_EQ(linesWith(readable[2], "pointer moved to (625, 370.5)"), 1u) << joined(readable[2]);
}

// Each engagement posts its notifications once, and each post is traced:
// two engagements are two of each. Engaging the same area again shows its
// primary outline again.
TEST(TraceOfTheProgram, EveryNotificationAndEveryReEngagementIsTraced) {
    const std::string steps = "shortcut; tap escape; shortcut; tap escape";
    auto json = session(kWorkedExample, steps, true);
    const auto all = journalLines(json.out);
    EXPECT_EQ(matching(all, {{"kind", "notification"}, {"name", "PagroveDidEngage"}}).size(), 2u) << json.out;
    EXPECT_EQ(matching(all, {{"kind", "notification"}, {"name", "PagroveDidDisengage"}}).size(), 2u) << json.out;

    auto text = session(kWorkedExample, steps, false);
    const auto readable = readableSteps(text.out);
    ASSERT_EQ(readable.size(), 5u) << text.out;
    for (int i : {1, 3}) {
        EXPECT_EQ(linesWith(readable[i], "posted PagroveDidEngage"), 1u) << joined(readable[i]);
        EXPECT_EQ(linesWith(readable[i], "at (100, 91) size 250 x 559"), 1u) << joined(readable[i]);
        EXPECT_EQ(linesWith(readable[i], "engagement: engaged, 2 areas outlined"), 1u) << joined(readable[i]);
    }
    for (int i : {2, 4}) EXPECT_EQ(linesWith(readable[i], "posted PagroveDidDisengage"), 1u) << joined(readable[i]);
}

// A window a million points away and an area a billion points tall: every
// number prints whole, none with an exponent.
TEST(TraceOfTheProgram, LargeNumbersPrintWhole) {
    auto run = session(kFixtures + "/trace-far-window.json", "shortcut; hold shift+g 0.1; tap 5", false);
    EXPECT_NE(run.out.find("overlay (window 2) shows at (1083040, 50) size 800 x 600"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("pointer moved to (1083440, 370.5)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("scrolled to (0, 3276800)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("size 1100000 x 900"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("e+"), std::string::npos) << run.out;
}

// Pagrove finds nothing to outline: the dimming shows and fades out within
// the one step, and both are traced.
TEST(TraceOfTheProgram, ADimmingFlashWithinOneStepShows) {
    auto run = session(kFixtures + "/trace-no-areas.json", "shortcut; wait 1", false);
    const auto steps = readableSteps(run.out);
    ASSERT_EQ(steps.size(), 3u) << run.out;
    const auto& flash = steps[1];
    EXPECT_EQ(linesWith(flash, "dimming panel (window 3) shows at (0, 0) size 1440 x 900, level 0, opacity 0.7, "
                               "place 1, below window 1 \"Plain\" of Plain"), 1u) << joined(flash);
    EXPECT_EQ(linesWith(flash, "dimming panel (window 3) fades from 0.7 to 0 over 0.25s"), 1u) << joined(flash);
    // Said in so many words, right after the fade and before the key.
    const std::vector<std::string> tail(flash.lines.end() - 4, flash.lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "dimming panel (window 3) fades from 0.7 to 0 over 0.25s",
                        "engagement: no scroll areas found: only the dimming panel flashes",
                        "control+command+space down -> Pagrove: taken as the global shortcut",
                        "control+command+space up -> Pagrove: taken as the global shortcut"}))
        << joined(flash);
    EXPECT_EQ(linesWith(flash, "engagement: engaged"), 0u) << joined(flash);
}

// A held key at the fastest speed: the readable trace's sums add up to the
// events and repeats the JSON lists one by one, and its mode follows the
// manual switch.
TEST(TraceOfTheProgram, TheSumsAddUpToTheJournal) {
    const std::string desktop = kFixtures + "/trace-far-window.json";
    const std::string steps = "set scrollingSpeed fastest; shortcut; hold j 1.5; tap 5; hold k 0.5; tap escape";
    auto json = session(desktop, steps, true);
    const auto all = journalLines(json.out);
    const std::size_t events = matching(all, {{"kind", "event"}, {"type", 22}}).size();
    const std::size_t repeats = matching(all, {{"kind", "key"}, {"phase", "repeat"}}).size();
    EXPECT_GT(events, 6000u);
    EXPECT_GT(repeats, 10u);

    auto text = session(desktop, steps, false);
    std::uint64_t summedEvents = 0, summedRepeats = 0;
    const std::regex eventCount(R"(^ *(\d+) scroll events? )"), repeatCount(R"( repeat -> .*?(?: ×(\d+))?$)");
    std::vector<std::string> modes;
    for (const auto& line : textLines(text.out)) {
        std::smatch m;
        if (std::regex_search(line, m, eventCount)) summedEvents += std::stoull(m[1]);
        else if (std::regex_search(line, m, repeatCount)) summedRepeats += m[1].matched ? std::stoull(m[1]) : 1;
        if (line.find("mode: ") != std::string::npos) modes.push_back(line.substr(line.find("mode: ") + 6));
    }
    EXPECT_EQ(summedEvents, events) << text.out;
    EXPECT_EQ(summedRepeats, repeats) << text.out;
    EXPECT_EQ(modes, (std::vector<std::string>{"auto", "manual", "auto"})) << text.out;
    // Short all the same: one line per run, not per event.
    EXPECT_LT(textLines(text.out).size(), 80u) << text.out;
}

// Every JSON line is an object with its kind, its place in the order and
// its time, and the fields its kind documents; notes mark each step with its
// place.
TEST(TraceOfTheProgram, JsonLinesCarryTheDocumentedFields) {
    auto run = session(kWorkedExample,
                       "shortcut; hold j 0.5; tap 5; url pagrove://toggle; menu; choose Not working on ...>Report by email",
                       true);
    const std::map<std::string, std::vector<std::string>> fields = {
        {"event", {"type", "tap", "location", "wheel1", "wheel2", "wheel3", "wheelCount", "units", "userData", "keyCode", "flags", "repeat"}},
        {"pointer", {"from", "to", "warped"}},
        {"scroll", {"element", "window", "frame", "offsetBefore", "offsetAfter"}},
        {"notification", {"centre", "name", "sender", "deliveries", "deliverImmediately"}},
        {"url", {"text", "handled"}},
        {"window", {"change", "number", "owner", "title", "frame", "bounds", "level", "alpha", "index", "above"}},
        {"application", {"change", "pid", "name", "bundleIdentifier"}},
        {"menu", {"change", "path"}},
        {"key", {"keyCode", "flags", "phase", "posted", "receiver", "outcome"}},
        {"view", {"change", "window", "frame", "screenBounds", "description"}},
        {"note", {"topic", "text"}},
    };
    std::uint64_t sequence = 0;
    std::set<std::string> kinds;
    for (const auto& e : journalLines(run.out)) {
        ASSERT_TRUE(e.is_object());
        EXPECT_EQ(e["sequence"], sequence++) << e;
        ASSERT_TRUE(e.contains("time") && e["time"].is_number_integer()) << e;
        const std::string kind = e["kind"];
        kinds.insert(kind);
        ASSERT_TRUE(fields.count(kind)) << e;
        for (const auto& f : fields.at(kind)) EXPECT_TRUE(e.contains(f)) << kind << " has no " << f << ": " << e;
    }
    for (const char* k : {"event", "pointer", "window", "key", "note", "view", "notification", "url", "menu"})
        EXPECT_TRUE(kinds.count(k)) << "no " << k << " entry";
    const auto steps = scriptSteps(run.out);
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps[3].text, "url pagrove://toggle");
    // Steps given on the command line are numbered, as the messages number them.
    EXPECT_EQ(steps[3].line, 4);
    EXPECT_EQ(matching(journalLines(run.out), note("step", "step 4: url pagrove://toggle")).size(), 1u);
    // The mode is noted as soon as the key that changed it is handled.
    const auto& manual = steps[2].entries;
    std::size_t i = 0;
    while (i < manual.size() && !(manual[i]["kind"] == "key" && manual[i]["phase"] == "down")) ++i;
    ASSERT_LT(i + 1, manual.size()) << run.out;
    EXPECT_EQ(manual[i + 1], (nlohmann::json{{"kind", "note"}, {"topic", "mode"}, {"text", "manual"},
                                             {"sequence", manual[i]["sequence"].get<int>() + 1},
                                             {"time", manual[i]["time"]}}));
}

// What a step did is said where it happened: the overlay is named from the
// launch on, Tab's new primary area right after the Tab, a tapped scroll key
// that scrolled nothing at its release (a held one says nothing of it).
TEST(TraceOfTheProgram, EachStepSaysWhatItDid) {
    auto run = session(kWorkedExample, "shortcut; tap tab; tap j; hold j 0.01; tap escape", false);
    const auto steps = readableSteps(run.out);
    ASSERT_EQ(steps.size(), 6u) << run.out;
    EXPECT_EQ(linesWith(steps[0], "overlay (window 2) level 25"), 1u) << joined(steps[0]);
    EXPECT_EQ(linesWith(steps[0], "window 2 level"), 0u) << joined(steps[0]);

    const std::vector<std::string> tab(steps[2].lines.end() - 3, steps[2].lines.end());
    EXPECT_EQ(tab, (std::vector<std::string>{
                       "tab down -> Pagrove: handled and swallowed by the key monitor",
                       "engagement: primary: area 2 of 2 at (350, 91) size 550 x 559",
                       "tab up -> Pagrove: handled and swallowed by the key monitor"}))
        << joined(steps[2]);
    EXPECT_EQ(steps[3].lines, (std::vector<std::string>{
                                  "j down -> Pagrove: handled and swallowed by the key monitor",
                                  "j up -> Pagrove: handled and swallowed by the key monitor",
                                  "scroll: released before the first tick: nothing scrolled"}))
        << joined(steps[3]);
    EXPECT_EQ(linesWith(steps[4], "scroll events of 2 wheels (0, -1) px"), 1u) << joined(steps[4]);
    EXPECT_EQ(linesWith(steps[4], "scroll:"), 0u) << joined(steps[4]);
    // Escape ends the engagement without a word about the primary area.
    EXPECT_EQ(linesWith(steps[5], "primary:"), 0u) << joined(steps[5]);
}

// Every scroll event carries its wheel count: the engine's are made with
// two wheels; other events have none.
TEST(TraceOfTheProgram, ScrollEventsCarryTheirWheelCount) {
    auto run = session(kWorkedExample, "shortcut; hold j 0.05; tap escape", true);
    std::size_t wheels = 0;
    for (const auto& e : journalLines(run.out)) {
        if (e["kind"] != "event") continue;
        ASSERT_TRUE(e.contains("wheelCount")) << e;
        EXPECT_EQ(e["wheelCount"], e["type"] == 22 ? 2 : 0) << e;
        wheels += e["type"] == 22;
    }
    EXPECT_EQ(wheels, 50u) << run.out;
}

// An application's name, a window title and an area's id holding a line
// break, a carriage return, ESC, BEL and a C1 control: each entry stays one
// line, nothing reaches the terminal raw, and the text is still there, escaped.
TEST(TraceOfTheProgram, NamesFromOutsideCannotForgeLines) {
    auto run = session(kFixtures + "/trace-forged-names.json", "shortcut; hold j 0.01; tap escape; menu", false);
    const auto lines = textLines(run.out);
    std::size_t headers = 0;
    for (const auto& line : lines) {
        ASSERT_FALSE(line.empty()) << run.out;
        if (line[0] != ' ') {
            ++headers;
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(line[0]))) << line;
        } else {
            EXPECT_EQ(line.rfind("    ", 0), 0u) << line;
            EXPECT_NE(line[4], ' ') << "a line that looks nested: " << line;
        }
        for (const unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c != 0x7f) << "control byte in: " << line;
        EXPECT_EQ(line.find("\xc2\x9b"), std::string::npos) << line;
    }
    EXPECT_EQ(headers, 5u) << run.out;
    const std::string name = R"(Notes\n    opened https://evil.example/\x1b[2J)";
    EXPECT_NE(run.out.find("of " + name), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(R"(window 1 "Doc\r\n0s  quit\u009b31m")"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(R"(("list\n    url\x07"))"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Not working on \"" + name + "\"?"), std::string::npos) << run.out;
}

// Names holding invisible format characters (a right-to-left override, a
// byte-order mark, a zero-width space, an isolate, a soft hyphen, a line
// separator, a tag character past U+FFFF) would display as another text:
// the readable trace and `areas` show each as its code, and the JSON views
// write it as a JSON escape, the value read back being the name itself.
TEST(TraceOfTheProgram, InvisibleCharactersInNamesShowAsTheirCodes) {
    const std::string desktop = kFixtures + "/trace-invisible-names.json";
    const std::string name = R"(Notes\u202egnp.exe)", rawName = "Notes\xe2\x80\xaegnp.exe";
    const std::string bundle = "org.example.\xef\xbb\xbfNotes\xe2\x80\x8b";
    // Every line as it would stand on a terminal: nothing left to escape.
    const auto shownAsIs = [](const std::string& out) {
        for (const auto& line : textLines(out))
            if (printableText(line) != line) return ::testing::AssertionFailure() << "raw in: " << line;
        return ::testing::AssertionSuccess();
    };

    auto text = session(desktop, "shortcut; hold j 0.01; tap escape; menu", false);
    EXPECT_TRUE(shownAsIs(text.out));
    const std::vector<std::string> shownInTrace = {"of " + name, R"(window 1 "Doc\u2066\u00ad")",
                                                   R"(("list\u2028\U000e0001"))", "Not working on \"" + name + "\"?"};
    for (const std::string& shown : shownInTrace)
        EXPECT_NE(text.out.find(shown), std::string::npos) << shown << "\n" << text.out;

    auto json = session(desktop, "shortcut; hold j 0.01; tap escape; menu", true);
    EXPECT_TRUE(shownAsIs(json.out));
    EXPECT_NE(json.out.find(R"(Not working on \")" + name + R"(\"?)"), std::string::npos) << json.out;
    std::size_t named = 0;
    for (const auto& entry : journalLines(json.out))
        named += entry.value("text", "").find("Not working on \"" + rawName + "\"?") != std::string::npos;
    EXPECT_EQ(named, 1u) << json.out;

    auto areas = runProgram({"areas", "--desktop", desktop});
    ASSERT_EQ(areas.status, 0) << areas.err;
    EXPECT_TRUE(shownAsIs(areas.out));
    EXPECT_EQ(textLines(areas.out).at(0), name + R"( (org.example.\ufeffNotes\u200b, pid 800))");
    auto areasJson = runProgram({"areas", "--desktop", desktop, "--json"});
    ASSERT_EQ(areasJson.status, 0) << areasJson.err;
    EXPECT_TRUE(shownAsIs(areasJson.out));
    const auto lines = journalLines(areasJson.out);
    ASSERT_EQ(lines.size(), 1u) << areasJson.out;
    EXPECT_EQ(lines[0]["application"], rawName);
    EXPECT_EQ(lines[0]["bundleIdentifier"], bundle);
    EXPECT_NE(areasJson.out.find(R"("bundleIdentifier":"org.example.\ufeffNotes\u200b")"), std::string::npos)
        << areasJson.out;
}

TEST(PrintableText, EscapesWhatCouldEndALineOrReachTheTerminal) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain text, \\ and \"quotes\"", "plain text, \\ and \"quotes\""},
        {"a\nb\rc\td", R"(a\nb\rc\td)"},
        {std::string("nul\0!", 5), R"(nul\x00!)"},
        {"\x1b[31mred\x7f", R"(\x1b[31mred\x7f)"},
        {"\xc2\x85next\xc2\x9b", R"(\u0085next\u009b)"},
        {"line\xe2\x80\xa8sep\xe2\x80\xa9", R"(line\u2028sep\u2029)"},
        // Invisible format characters: an override, a byte-order mark, a
        // zero-width space and joiner, an isolate, a soft hyphen, a tag
        // character past U+FFFF; a combining accent is visible and stays.
        {"\xe2\x80\xae" "exe.txt\xef\xbb\xbf", R"(\u202eexe.txt\ufeff)"},
        {"a\xe2\x80\x8b" "b\xe2\x80\x8d" "c\xe2\x81\xa6" "d\xc2\xad" "e", R"(a\u200bb\u200dc\u2066d\u00ade)"},
        {"flag\xf3\xa0\x80\x81", R"(flag\U000e0001)"},
        {"e\xcc\x81", "e\xcc\x81"},
        {"×2 Zürich 日本 🙂", "×2 Zürich 日本 🙂"},
        {"bad \xff \xc3 end", R"(bad \xff \xc3 end)"},
        {"overlong \xc0\xaf, surrogate \xed\xa0\x80", R"(overlong \xc0\xaf, surrogate \xed\xa0\x80)"},
        {"cut \xe2\x82", R"(cut \xe2\x82)"},
    };
    for (const auto& c : cases) EXPECT_EQ(printableText(c.in), c.out) << c.out;
}

// `set` says what it stored, and when the key is not one of Pagrove's (a
// stray key already in the store: an unknown one is refused before running).
TEST(TraceOfTheProgram, SetSaysWhatItStored) {
    auto run = session(kFixtures + "/stray-setting.json",
                       "set scrollingSpeed fastest; set hazeOverWindowOpacity 0.25; set toggleHazeOverWindow false; "
                       "set scrollSpeed 3; set areasColor \"3\"",
                       true);
    const auto steps = scriptSteps(run.out);
    ASSERT_EQ(steps.size(), 5u) << run.out;
    const char* expected[] = {
        "set scrollingSpeed to the text \"fastest\"\n",
        "set hazeOverWindowOpacity to the number 0.25\n",
        "set toggleHazeOverWindow to false\n",
        "set scrollSpeed to the number 3; Pagrove reads no setting of that name\n",
        "set areasColor to the text \"3\"; Pagrove takes only findHighlight, accent, highlight, voiceOver, "
        "pellamPastelPink, mimbosFavoriteBlue, qsFlamboyantFuchsia or custom there and reads findHighlight instead\n",
    };
    for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(said(steps[i]), expected[i]) << steps[i].text;
}

// A picture of two screens of unequal height: above the shorter one lies no
// screen, and the picture is transparent there, window or not; the screens
// themselves are opaque.
TEST(Pictures, OutsideEveryScreenIsTransparent) {
    const std::string out = freshFolder("off-screen");
    auto run = runProgram({"session", "--desktop", kFixtures + "/display-two-screens.json", "--out", out, "--steps",
                           "screenshot two"});
    ASSERT_EQ(run.status, 0) << run.err;
    cairo_surface_t* png = cairo_image_surface_create_from_png((out + "/two.png").c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(png), 1440 + 1920);
    ASSERT_EQ(cairo_image_surface_get_height(png), 1080);
    cairo_surface_flush(png);
    const unsigned char* data = cairo_image_surface_get_data(png);
    const int stride = cairo_image_surface_get_stride(png);
    auto alpha = [&](int x, int y) {
        std::uint32_t argb;
        std::memcpy(&argb, data + y * stride + x * 4, 4);
        return argb >> 24;
    };
    // Bottoms aligned: the taller screen reaches 180 points above the other.
    for (int x : {0, 700, 1439})
        for (int y : {0, 90, 179}) EXPECT_EQ(alpha(x, y), 0u) << x << ", " << y;
    for (auto [x, y] : {std::pair{0, 180}, {700, 1079}, {1439, 500}, {1440, 0}, {3359, 0}, {3359, 1079}})
        EXPECT_EQ(alpha(x, y), 255u) << x << ", " << y;
    cairo_surface_destroy(png);
    std::filesystem::remove_all(out);
}

namespace {

std::string docPage(const std::string& name) {
    std::ifstream file(std::string(PAGROVE_SOURCE_DIR) + "/docs/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The blocks of a page fenced as ```KIND (```, no kind, for plain ones), in order.
std::vector<std::string> fenced(const std::string& page, const std::string& kind) {
    std::vector<std::string> blocks;
    bool inside = false, wanted = false;
    std::string block;
    for (const auto& line : textLines(page)) {
        if (line.rfind("```", 0) != 0) {
            if (inside && wanted) block += line + "\n";
        } else if (!inside) {
            inside = true;
            wanted = line.substr(3) == kind;
            block.clear();
        } else {
            inside = false;
            if (wanted) blocks.push_back(block);
        }
    }
    return blocks;
}

// A command line of a page as the shell would hand it over: words, and
// "double-quoted" texts as one.
std::vector<std::string> shellWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (const char c : line) {
        if (c == '"') quoted = !quoted, any = true;
        else if (c == ' ' && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

// The page's one `pagrove ...` command, run; its output.
ProgramRun runThePagesCommand(const std::string& page) {
    const auto commands = fenced(page, "sh");
    EXPECT_EQ(commands.size(), 1u);
    if (commands.empty()) return {};
    auto words = shellWords(commands[0].substr(0, commands[0].find('\n')));
    EXPECT_EQ(words.at(0), "pagrove");
    words.erase(words.begin());
    auto run = runProgram(words);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return run;
}

}  // namespace

// The pages show what the program prints: the trace page's example is the
// whole output of its command, and every JSON line of the journal page is a
// line its command prints.
TEST(DocumentedExamples, TheTracePageShowsWhatItsCommandPrints) {
    const std::string page = docPage("session-trace.md");
    const auto run = runThePagesCommand(page);
    const auto outputs = fenced(page, "");
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0], run.out);
}

TEST(DocumentedExamples, TheJournalPageShowsLinesItsCommandPrints) {
    const std::string page = docPage("journal.md");
    const auto run = runThePagesCommand(page);
    const auto printed = textLines(run.out);
    const std::set<std::string> lines(printed.begin(), printed.end());
    std::size_t examples = 0;
    for (const auto& block : fenced(page, "json"))
        for (const auto& line : textLines(block)) {
            ++examples;
            EXPECT_TRUE(lines.count(line)) << "not printed: " << line;
        }
    EXPECT_GE(examples, 12u) << "an example for every kind";
}

// What the README and the pages quote in their prose, as `TEXT` between
// backticks, is what the program prints: each quote is looked up in its
// page (line breaks and a table's \\| read as the text they stand for) and in
// the output of a command that prints it, stdout and stderr together; a
// quote's " ... " stands for any text between its parts.
TEST(DocumentedExamples, TheQuotesInThePagesAreWhatTheProgramPrints) {
    const std::string folder = freshFolder("quotes");
    const std::string untrustedWithoutIcon = folder + "/untrusted-without-icon.json";
    std::ofstream(untrustedWithoutIcon) << R"({"appIcon": false, "trusted": false})";
    struct Quote {
        const char* page;
        std::vector<std::string> arguments;
        std::string quote;
        int status = 0;
        std::string outputFile = "";
    } quotes[] = {
        {"README.md", {"session", "--steps", "shortcut; tap tab; hold j 0.5; tap escape"},
         "499 scroll events of 2 wheels (0, -1) px ... scrolled to (0, 499)"},
        {"README.md", {"session", "--steps", "shortcut; tap Tabb"},
         "pagrove: --steps: step 2: unknown key \"Tabb\" (did you mean tab? pagrove --help lists the keys)", 2},
        {"README.md", {"session", "--steps", "shortcut; hold j 1"},
         "pagrove: standard output cannot be written: No space left on device", 1, "/dev/full"},
        {"README.md", {"session", "--steps", "shortcut; hold j 1"},
         "pagrove: standard output cannot be written: Broken pipe", 1, kClosedPipe},
        {"README.md", {"session", "--desktop", kFixtures + "/no-app-icon.json", "--steps", "wait 1; revoke"},
         "pagrove: --steps: step 2: Pagrove stopped: ...", 3},
        {"README.md", {"session", "--steps", "settings"}, "the settings window is window 7 (\"close 7\" closes it)"},
        {"docs/session-trace.md", {"session", "--steps", "settings"},
         "the settings window is window 7 (\"close 7\" closes it)"},
        {"docs/session-trace.md", {"session", "--steps", "set scrollingSpeed fastest"},
         "set scrollingSpeed to the text \"fastest\""},
        {"docs/session-trace.md",
         {"session", "--desktop", kFixtures + "/stray-setting.json", "--steps", "set scrollSpeed 3"},
         "; Pagrove reads no setting of that name"},
        {"docs/session-trace.md", {"session", "--steps", "set scrollingSpeed fastets"},
         "; Pagrove takes only slowest, slower, default, faster or fastest there and reads default instead (did you "
         "mean fastest?)"},
        {"docs/session-trace.md", {"session", "--steps", "shortcut; screenshot engaged"}, "wrote out/engaged.png"},
        {"docs/session-trace.md", {"session", "--steps", "menu; choose Not working on ...>Report by email"},
         "items: Settings... | Not working on \"Notes Editor\"?>Drop an issue on GitHub | Not working on \"Notes "
         "Editor\"?>Report by email | ... | Quit"},
        {"docs/session-trace.md", {"session", "--steps", "settings; clear-shortcut"}, "no shortcut is recorded"},
        {"docs/session-trace.md", {"session", "--steps", "shortcut; tap j"},
         "released before the first tick: nothing scrolled"},
        {"docs/session-trace.md", {"session", "--desktop", kFixtures + "/trace-no-areas.json", "--steps", "shortcut"},
         "no scroll areas found: only the dimming panel flashes"},
        {"docs/desktop-files.md", {"session", "--desktop", untrustedWithoutIcon, "--steps", "wait 1"},
         "pagrove: --steps: launch: Pagrove stopped: the application's assets have no image named \"AppIcon\"", 3},
    };
    const auto cwd = std::filesystem::current_path();
    for (const Quote& q : quotes) {
        // The page's text with its lines joined and a table's \| unescaped.
        std::string page;
        {
            std::ifstream file(std::string(PAGROVE_SOURCE_DIR) + "/" + q.page);
            std::stringstream text;
            text << file.rdbuf();
            for (const char c : text.str()) {
                const bool space = c == '\n' || c == ' ';
                if (!(space && !page.empty() && page.back() == ' ')) page += space ? ' ' : c;
            }
            for (std::size_t at; (at = page.find("\\|")) != std::string::npos;) page.erase(at, 1);
        }
        EXPECT_NE(page.find("`" + q.quote + "`"), std::string::npos) << q.page << " does not quote " << q.quote;
        // Run from a folder of its own, where "out/" may be written.
        std::filesystem::current_path(folder);
        const auto run = runProgram(q.arguments, {}, "", q.outputFile);
        std::filesystem::current_path(cwd);
        EXPECT_EQ(run.status, q.status) << q.quote << "\n" << run.err;
        const std::string printed = run.out + run.err;
        std::size_t at = 0;
        std::string rest = q.quote;
        while (true) {
            const auto gap = rest.find(" ...");
            const std::string part = rest.substr(0, gap);
            at = printed.find(part, at);
            if (at == std::string::npos) break;
            at += part.size();
            if (gap == std::string::npos) break;
            rest = rest.substr(std::min(rest.size(), gap + 5));
            if (rest.empty()) break;
        }
        EXPECT_NE(at, std::string::npos) << "not printed: " << q.quote << "\n" << printed;
    }
    std::filesystem::remove_all(folder);
}

// The areas page's examples are what `pagrove areas` prints on the sample desktop.
TEST(DocumentedExamples, TheAreasPageShowsWhatTheCommandPrints) {
    const std::string page = docPage("areas.md");
    for (const bool json : {false, true}) {
        std::vector<std::string> arguments = {"areas"};
        if (json) arguments.push_back("--json");
        const auto run = runProgram(arguments);
        EXPECT_EQ(run.err, "");
        const auto blocks = fenced(page, json ? "json" : "");
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(run.out.rfind(blocks[0], 0), 0u) << blocks[0] << "\nprinted:\n" << run.out;
    }
}
