// Reading and checking a script before anything runs, as `pagrove session`
// does: state.range(0) steps and a mistake at the end, so the whole script
// is read and then refused. The settings window's steps (`settings`, then
// `tab` after `tab`) are checked against its panes; key steps (`tap`, in the
// names' own case and in others) against the key names. Reported per step:
// it should stay flat from 1,000 to 100,000 steps, some microseconds.

#include <benchmark/benchmark.h>

#include <string>

#include "app/app_core.h"
#include "cli/script.h"
#include "engine/pagrove_engine.h"
#include "fresh_program.h"
#include "platform/sim/desktop_file.h"

namespace {

// Runs as the program does: read, checked, refused at its last step.
void refuse(benchmark::State& state, const std::string& script) {
    bench::freshProgram(platform::sim::builtInSampleDesktop());
    for (auto _ : state) {
        try {
            parseSessionScript(script, "--steps", StepPlaces::numbers);
            state.SkipWithError("the script was not refused");
            return;
        } catch (const SessionScriptError& e) {
            benchmark::DoNotOptimize(e.what());
        }
    }
    state.counters["time_per_step"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

void BM_CheckSettingsSteps(benchmark::State& state) {
    static const char* tabs[] = {"General", "Scrolling", "Looks", "Extra"};
    std::string script = "settings";
    for (std::int64_t i = 0; i < state.range(0); ++i) script += std::string("; tab ") + tabs[i % 4];
    refuse(state, script + "; tab Look");
}

void BM_CheckKeySteps(benchmark::State& state) {
    static const char* keys[] = {"j", "shift+g", "Escape", "pagedown", "cmd+comma", "3", "fn+downArrow", "code:52"};
    std::string script;
    for (std::int64_t i = 0; i < state.range(0); ++i) script += std::string(i ? "; " : "") + "tap " + keys[i % 8];
    refuse(state, script + "; tap Tabb");
}

}  // namespace

BENCHMARK(BM_CheckSettingsSteps)->ArgName("steps")->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckKeySteps)->ArgName("steps")->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
