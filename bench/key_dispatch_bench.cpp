// What a key costs while Pagrove is engaged over many areas: a session, as
// the pagrove program runs it, engages on a window of state.range(0) scroll
// areas (so the overlay holds that many outlines) and taps Tab 2,000 times;
// the time per tap is reported. Each Tab moves the selection and the
// pointer, so the tap passes through the key routing, the key monitor, the
// engine and the pointer's way to our windows' views. With state.range(1)
// = 1 the taps start from the last area and go backwards (Shift-Tab), where
// the selection sits at the far end of the list of areas. A tap should cost
// about the same over 10,000 outlines as over 100.

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

#include "cli/session.h"
#include "fresh_program.h"
#include "timing_sink.h"

namespace {

constexpr int kTaps = 2000;

// A focused window of `count` small scroll areas in rows of 100, each with
// a vertical scroll bar and content taller than itself.
std::string desktopOfAreas(std::int64_t count) {
    std::string areas;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t x = 100 + (i % 100) * 12, y = 100 + (i / 100) * 12;
        if (i) areas += ',';
        areas += R"({"AXScrollArea": [)" + std::to_string(x) + ", " + std::to_string(y) +
                 R"(, 10, 10], "bars": "v", "content": [10, 1000]})";
    }
    return R"({"screens": [[0, 0, 1600, 1400]], "apps": [{"pid": 1, "bundleId": "org.example.Reader",
      "name": "Reader", "frontmost": true, "windows": [{"AXWindow": [90, 60, 1220, 1260], "children": [)" +
           areas + "]}]}]}";
}

void BM_TabOverOutlines(benchmark::State& state) {
    const bool backwards = state.range(1) != 0;
    const std::string tap = backwards ? "tap shift+tab" : "tap tab";
    // Cycling on: every tap moves the selection, however few the areas.
    std::string script = "set allowCyclingThroughAreas true\nshortcut\n";
    if (backwards) script += "tap end\n";
    for (int i = 0; i < kTaps; ++i) script += tap + "\n";
    script += "tap escape\n";
    const std::string desktop = desktopOfAreas(state.range(0));
    bench::freshProgram(desktop);
    const auto steps = parseSessionScript(script, "benchmark");
    for (auto _ : state) {
        bench::freshProgram(desktop);
        bench::TimingSink sink(tap, "tap escape");
        std::ostream out(&sink);
        runSession(steps, SessionOptions{}, out);
        if (!sink.started || !sink.ended) {
            state.SkipWithError("the taps were not traced");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(*sink.ended - *sink.started).count() / kTaps);
    }
}

}  // namespace

BENCHMARK(BM_TabOverOutlines)->ArgNames({"outlines", "backwards"})->ArgsProduct({{100, 1000, 10000}, {0, 1}})
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);
