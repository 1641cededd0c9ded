// Fuzzes the session runner: its script reader on any bytes, and, for short
// scripts that pass it, a run of the steps on the built-in sample desktop with
// the JSON trace, which must stay one valid JSON object per journal entry,
// with a note for each step, whatever bytes the script holds.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "cli/session.h"
#include "platform/foundation/user_defaults.h"
#include "platform/program_state.h"
#include "platform/sim/desktop.h"
#include "platform/sim/desktop_file.h"

namespace {

// Virtual time a run may take: at the fastest speed the scroll timer ticks
// about 4,200 times a second, so this keeps a run to milliseconds.
constexpr double kMostSeconds = 1.0;
constexpr std::size_t kMostSteps = 48;

bool worthRunning(const std::vector<SessionStep>& steps) {
    if (steps.size() > kMostSteps) return false;
    double seconds = 0;
    for (const auto& step : steps) {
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

    std::ostringstream out;
    SessionOptions options;
    options.json = true;
    runSession(steps, options, out);

    // Valid JSON on every line, one journal entry each in the order of their
    // sequence numbers; the launch's note, then one note per step naming its
    // line, in order, until a step that ends it.
    std::istringstream lines(out.str());
    std::size_t ran = 0;
    std::uint64_t sequence = 0;
    bool launched = false;
    for (std::string line; std::getline(lines, line);) {
        nlohmann::json entry;
        try {
            entry = nlohmann::json::parse(line);
        } catch (const nlohmann::json::exception& e) {
            fail(std::string("a trace line is not JSON: ") + e.what(), out.str());
        }
        if (!entry.is_object() || entry.value("sequence", ~std::uint64_t{0}) != sequence++)
            fail("a trace line is out of order", out.str());
        if (entry.value("kind", "") != "note" || entry.value("topic", "") != "step") continue;
        const std::string text = entry.value("text", "");
        if (!launched) {
            if (text != "launch") fail("the trace does not begin with the launch", out.str());
            launched = true;
            continue;
        }
        if (ran >= steps.size()) fail("more steps traced than the script has", out.str());
        if (text.rfind("line " + std::to_string(steps[ran].line) + ": " + steps[ran].verb, 0) != 0)
            fail("a step's note names the wrong script line", out.str());
        ++ran;
    }
    if (ran < steps.size() && (ran == 0 || steps[ran - 1].verb != "quit"))
        fail("the trace stops before the last step", out.str());
    platform::resetProgramState();
    return 0;
}
