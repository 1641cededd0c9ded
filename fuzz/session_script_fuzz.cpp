// Fuzzes the session runner: its script reader on any bytes, and, for
// scripts that pass it and take little virtual time, a run of the steps on
// the built-in sample desktop with the JSON trace, which must stay one valid
// JSON object per journal entry, with a note for each step, whatever bytes
// the script holds. A step that fails while running stops the session: that
// is allowed, but only as the runner documents it (an error note right after
// that step's note, no step after it, a false answer and one escaped line on
// the error stream). Pagrove stopping on a programming error is a finding:
// the run aborts, so the fuzzer keeps the input as a crash.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/session.h"
#include "cli/trace.h"
#include "platform/foundation/user_defaults.h"
#include "platform/program_state.h"
#include "platform/sim/desktop.h"
#include "platform/sim/desktop_file.h"

namespace {

// Virtual time a run may take: at the fastest speed the scroll timer ticks
// about 4,200 times a second, so this keeps a run to milliseconds. The
// steps themselves cost little but for the settings window's: a script of
// many steps runs, with a bound on those that lay out the window.
constexpr double kMostSeconds = 1.0;
constexpr std::size_t kMostSteps = 2000;
constexpr std::size_t kMostSettingsSteps = 16;

bool worthRunning(const std::vector<SessionStep>& steps) {
    if (steps.size() > kMostSteps) return false;
    double seconds = 0;
    std::size_t settingsSteps = 0;
    for (const auto& step : steps) {
        static const std::set<std::string> laidOut = {"settings", "tab", "toggle", "slide", "pick", "record",
                                                      "clear-shortcut", "hover", "close"};
        if (laidOut.count(step.verb) && ++settingsSteps > kMostSettingsSteps) return false;
        // Pictures take long to draw and write files: left out.
        if (step.verb == "screenshot" || step.verb == "picture") return false;
        if (step.verb == "hold") seconds += std::strtod(step.arguments[1].c_str(), nullptr);
        if (step.verb == "wait") seconds += std::strtod(step.arguments[0].c_str(), nullptr);
        if (step.verb == "grant" || step.verb == "revoke") seconds += 0.2;
    }
    return seconds <= kMostSeconds;
}

[[noreturn]] void fail(const std::string& what, const std::string& trace) {
    std::fprintf(stderr, "%s\n--- trace ---\n%s\n", what.c_str(), trace.c_str());
    std::abort();
}

// A fresh sample desktop with Pagrove not running, as a new process finds it.
void freshStart() {
    platform::resetProgramState();
    platform::UserDefaults::useVolatileStorage();
    platform::sim::loadDesktopJson(platform::sim::Desktop::current(), platform::sim::builtInSampleDesktop(),
                                   "built-in sample desktop");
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

    std::ostringstream out, errors;
    SessionOptions options;
    options.json = true;
    options.errors = &errors;
    options.source = "fuzz input";
    options.endAfterStop = [] { std::abort(); };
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
