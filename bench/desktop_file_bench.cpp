// Loading desktop files as they grow: a tree growing deeper (up to the
// deepest a file may be), a desktop growing wider, and one element with more
// and more attributes. Time per byte should stay flat in each: loading is
// linear in the file, whichever way it grows.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/sim/desktop.h"
#include "platform/sim/desktop_file.h"

namespace {

// A window with a tree `levels` groups deep.
std::string deepTree(std::size_t levels) {
    std::string json = R"({"apps": [{"pid": 1, "windows": [{"AXWindow": [0, 0, 100, 100], "children": [)";
    for (std::size_t i = 1; i < levels; ++i) json += R"({"AXGroup": [0, 0, 1, 1], "children": [)";
    json += R"({"AXScrollArea": [0, 0, 1, 1], "id": "deepest", "attributes": {"AXValue": {"ref": "deepest"}}})";
    for (std::size_t i = 1; i < levels; ++i) json += "]}";
    return json + "]}]}]}";
}

// `apps` applications with a window each; every window lists another one
// by reference.
std::string wideDesktop(std::size_t apps) {
    std::string json = R"({"apps": [)";
    for (std::size_t i = 0; i < apps; ++i) {
        json += (i ? ", " : "") + std::string(R"({"pid": )") + std::to_string(i + 1) +
                R"(, "windows": [{"AXWindow": [0, 0, 10, 10], "id": "w)" + std::to_string(i) +
                R"(", "children": [{"ref": "w)" + std::to_string((i * 7) % apps) + R"("}]}]})";
    }
    return json + "]}";
}

// One application element with `count` attributes.
std::string manyAttributes(std::size_t count) {
    std::string json = R"({"apps": [{"pid": 1, "attributes": {)";
    for (std::size_t i = 0; i < count; ++i) json += (i ? ", " : "") + std::string(R"("AXMany)") + std::to_string(i) + R"(": 1)";
    return json + "}}]}";
}

void load(benchmark::State& state, const std::string& text) {
    platform::sim::Desktop desktop;
    for (auto _ : state) platform::sim::loadDesktopJson(desktop, text, "bench");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetComplexityN(static_cast<std::int64_t>(text.size()));
}

void BM_LoadDeepTree(benchmark::State& state) { load(state, deepTree(static_cast<std::size_t>(state.range(0)))); }
void BM_LoadWideDesktop(benchmark::State& state) { load(state, wideDesktop(static_cast<std::size_t>(state.range(0)))); }
void BM_LoadManyAttributes(benchmark::State& state) {
    load(state, manyAttributes(static_cast<std::size_t>(state.range(0))));
}

}  // namespace

BENCHMARK(BM_LoadDeepTree)->Arg(31)->Arg(62)->Arg(124)->Arg(248)->Arg(496)->Complexity(benchmark::oN);
BENCHMARK(BM_LoadWideDesktop)->RangeMultiplier(4)->Range(256, 65536)->Complexity(benchmark::oN);
BENCHMARK(BM_LoadManyAttributes)->RangeMultiplier(4)->Range(256, 16384)->Complexity(benchmark::oN);
