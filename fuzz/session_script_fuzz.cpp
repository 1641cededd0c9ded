// Fuzzes the session runner: its script reader on any bytes, and, for
// scripts that pass it and cost little to run (see worthRunning), a run of
// the steps on the built-in sample desktop (or the desktop file
// PAGROVE_FUZZ_DESKTOP names) with the JSON trace, which must stay one
// valid JSON object per journal entry, with a note for each step, whatever
// bytes the script holds. A step that fails while running stops the
// session: that is allowed, but only as the runner documents it (an error
// note right after that step's note, no step after it, a false answer and
// one escaped line on the error stream). Pagrove stopping on a programming
// error is a finding: the run aborts, so the fuzzer keeps the input as a
// crash.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/key_names.h"
#include "cli/session.h"
#include "cli/trace.h"
#include "platform/events/cg_event.h"
#include "platform/foundation/user_defaults.h"
#include "platform/program_state.h"
#include "platform/sim/desktop.h"
#include "platform/sim/desktop_file.h"
#include "platform/ui/tooltip.h"

namespace {

// Virtual time a run may take, the pointer's rests counted: at the fastest
// speed the scroll timer ticks about 4,200 times a second, so a key held
// all along makes some 25,000 trace lines, a fraction of a second.
constexpr double kMostSeconds = 3.0;
// Most steps cost a millisecond or so under the fuzzer's instrumentation;
// what costs is laying out the settings window, some 30 ms each time. It is
// laid out when it opens and again whenever what it shows changes (a tab,
// a control, a setting stored from outside while it is open), so those are
// counted rather than the steps that name the window: many steps run, a
// bounded number of laid-out windows among them.
constexpr std::size_t kMostSteps = 1000;
constexpr std::size_t kMostSettingsLayouts = 32;

bool worthRunning(const std::vector<SessionStep>& steps) {
    if (steps.size() > kMostSteps) return false;
    static const std::set<std::string> opening = {"settings", "reopen", "choose", "grant"};
    static const std::set<std::string> changing = {"tab", "toggle", "slide", "pick", "record", "clear-shortcut", "set"};
    static const std::set<std::string> keys = {"press", "tap", "hold"};
    double seconds = 0;
    std::size_t layouts = 0;
    // Whether a settings window may be open: a close that does not close it
    // fails, which ends the session.
    bool mayBeOpen = false;
    for (const auto& step : steps) {
        // Command-comma opens the window too, and the keys are the
        // desktop's to map: any command key counts as opening it.
        const auto key = keys.count(step.verb) ? parseKey(step.arguments[0]) : std::nullopt;
        const bool opens = opening.count(step.verb) || (key && (key->modifiers & platform::kCGEventFlagMaskCommand));
        if (opens || (mayBeOpen && changing.count(step.verb))) {
            if (++layouts > kMostSettingsLayouts) return false;
            mayBeOpen = true;
        }
        if (step.verb == "close" || step.verb == "quit") mayBeOpen = false;
        // Pictures take long to draw and write files: left out.
        if (step.verb == "screenshot" || step.verb == "picture") return false;
        if (step.verb == "hold") seconds += std::strtod(step.arguments[1].c_str(), nullptr);
        if (step.verb == "wait") seconds += std::strtod(step.arguments[0].c_str(), nullptr);
        if (step.verb == "grant" || step.verb == "revoke") seconds += 0.2;
        // The pointer rests until the help tag shows.
        if (step.verb == "hover") seconds += platform::ui::kHelpTagDelay;
    }
    return seconds <= kMostSeconds;
}

[[noreturn]] void fail(const std::string& what, const std::string& trace) {
    std::fprintf(stderr, "%s\n--- trace ---\n%s\n", what.c_str(), trace.c_str());
    std::abort();
}

// The desktop the scripts run on: the built-in sample desktop, or the
// desktop file named by PAGROVE_FUZZ_DESKTOP (read once), to fuzz the
// steps against another world, one where Pagrove stops among them.
const std::pair<std::string, std::string>& desktop() {
    static const std::pair<std::string, std::string> chosen = [] {
        const char* path = std::getenv("PAGROVE_FUZZ_DESKTOP");
        if (!path || !*path) return std::pair{platform::sim::builtInSampleDesktop(), std::string("built-in sample desktop")};
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in && !in.eof()) {
            std::fprintf(stderr, "PAGROVE_FUZZ_DESKTOP: %s cannot be read\n", path);
            std::exit(2);
        }
        return std::pair{std::move(text), std::string(path)};
    }();
    return chosen;
}

// A fresh desktop with Pagrove not running, as a new process finds it.
void freshStart() {
    platform::resetProgramState();
    platform::UserDefaults::useVolatileStorage();
    platform::sim::loadDesktopJson(platform::sim::Desktop::current(), desktop().first, desktop().second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The desktop first: the reader checks applications against it.
    freshStart();
    std::vector<SessionStep> steps;
    try {
        steps = parseSessionScript(text, "fuzz input");
    } catch (const SessionScriptError&) {
        return 0;
    }
    if (!worthRunning(steps)) return 0;
    // The size of each script that runs, for measuring what a corpus
    // reaches: PAGROVE_FUZZ_SAY_STEPS=1 build/session_script_fuzz FOLDER
    static const bool saySteps = std::getenv("PAGROVE_FUZZ_SAY_STEPS") != nullptr;
    if (saySteps) std::fprintf(stderr, "runs a script of %zu steps\n", steps.size());

    std::ostringstream out, errors;
    SessionOptions options;
    options.json = true;
    options.errors = &errors;
    options.source = "fuzz input";
    // In place of the program's exit: a crash to the fuzzer, told with the
    // stop's own words.
    options.endAfterStop = [&] { fail("Pagrove stopped: " + errors.str(), out.str()); };
    const bool ranThrough = runSession(steps, options, out);

    // Valid JSON on every line, one journal entry each in the order of their
    // sequence numbers; the launch's note, then one note per step naming its
    // line, in order. A failed step is followed by the error note, and no
    // step comes after it.
    std::istringstream lines(out.str());
    std::size_t ran = 0;
    std::uint64_t sequence = 0;
    bool launched = false;
    bool stopped = false;
    for (std::string line; std::getline(lines, line);) {
        nlohmann::json entry;
        try {
            entry = nlohmann::json::parse(line);
        } catch (const nlohmann::json::exception& e) {
            fail(std::string("a trace line is not JSON: ") + e.what(), out.str());
        }
        if (!entry.is_object() || entry.value("sequence", ~std::uint64_t{0}) != sequence++)
            fail("a trace line is out of order", out.str());
        if (entry.value("kind", "") != "note") continue;
        const std::string topic = entry.value("topic", "");
        const std::string text = entry.value("text", "");
        if (entry.contains("error") || (topic == "session" && text.rfind("error: ", 0) == 0)) {
            // jq 'select(.error)' must find every failure, and only those.
            if (entry.value("error", false) != true || topic != "session" || text.rfind("error: ", 0) != 0)
                fail("an error note is not marked as one", out.str());
            if (ran == 0) fail("an error note before any step", out.str());
            if (stopped) fail("two error notes", out.str());
            stopped = true;
            continue;
        }
        if (topic != "step") continue;
        if (!launched) {
            if (text != "launch") fail("the trace does not begin with the launch", out.str());
            launched = true;
            continue;
        }
        if (stopped) fail("a step runs after the error note", out.str());
        if (ran >= steps.size()) fail("more steps traced than the script has", out.str());
        if (text.rfind("line " + std::to_string(steps[ran].line) + ": " + steps[ran].verb, 0) != 0)
            fail("a step's note names the wrong script line", out.str());
        ++ran;
    }
    if (!launched) fail("the trace has no launch", out.str());
    if (ranThrough == stopped) fail("the session's answer disagrees with its trace", out.str());
    if (!stopped && ran < steps.size()) fail("the trace stops before the last step without an error", out.str());

    // The failure once more on the error stream, as one line naming the
    // step, with whatever the script put in it escaped.
    const std::string said = errors.str();
    if (stopped) {
        const std::string prefix = "pagrove: fuzz input: " + steps[ran - 1].place + ": ";
        if (said.rfind(prefix, 0) != 0 || said.back() != '\n')
            fail("the error stream does not name the failed step: " + printableText(said), out.str());
        const std::string_view body(said.data(), said.size() - 1);
        if (printableText(body) != body)
            fail("the error stream's line is not escaped: " + printableText(said), out.str());
    } else if (!said.empty()) {
        fail("the error stream says something of a session that ran through: " + printableText(said), out.str());
    }
    platform::resetProgramState();
    return 0;
}
