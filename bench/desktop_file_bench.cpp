// Loading desktop files as they grow: a tree growing deeper (up to the
// deepest a file may be), a desktop growing wider, one element with more
// and more attributes, and a window of ordinary elements from a thousand to
// a hundred thousand. Time per byte should stay flat in each: loading is
// linear in the file, whichever way it grows. The ordinary window also
// counts the heap at its highest while loading, per byte of the file, and
// what the loaded desktop keeps per element: both should stay flat and
// small. Parsing the ordinary window alone counts what the parsed document
// takes per byte of the file: with the desktop, it makes the peak.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/sim/desktop.h"
#include "platform/sim/desktop_file.h"
#include "platform/sim/json_document.h"
#include "ordinary_window.h"

// The heap in use and its highest point, counted by the program's own
// operator new and delete.
namespace heap {
std::size_t inUse = 0;
std::size_t highest = 0;
}  // namespace heap

void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    heap::inUse += malloc_usable_size(p);
    heap::highest = std::max(heap::highest, heap::inUse);
    return p;
}
// This operator new takes its memory from malloc, so free is the match;
// the compiler cannot see that where it inlines the two.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    if (!p) return;
    heap::inUse -= malloc_usable_size(p);
    std::free(p);
}
#pragma GCC diagnostic pop
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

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
// by reference. Their process identifiers start past Pagrove's own, which a
// desktop file may not give another application.
std::string wideDesktop(std::size_t apps) {
    std::string json = R"({"apps": [)";
    for (std::size_t i = 0; i < apps; ++i) {
        json += (i ? ", " : "") + std::string(R"({"pid": )") + std::to_string(static_cast<std::size_t>(platform::sim::kDefaultSelfPid) + 1 + i) +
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

void BM_LoadOrdinaryWindow(benchmark::State& state) {
    std::size_t elements = 0;
    const std::string text = bench::ordinaryWindow(static_cast<std::size_t>(state.range(0)), elements);
    std::size_t peak = 0, kept = 0;
    platform::sim::Desktop desktop;
    for (auto _ : state) {
        // The desktop of the last round goes first, so that the count is of
        // one load alone.
        state.PauseTiming();
        desktop = platform::sim::Desktop{};
        const std::size_t before = heap::inUse;
        heap::highest = before;
        state.ResumeTiming();
        platform::sim::loadDesktopJson(desktop, text, "bench");
        peak = heap::highest - before;
        kept = heap::inUse - before;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetComplexityN(static_cast<std::int64_t>(text.size()));
    state.counters["elements"] = static_cast<double>(elements);
    state.counters["file_bytes_per_element"] = static_cast<double>(text.size()) / static_cast<double>(elements);
    state.counters["peak_per_file_byte"] = static_cast<double>(peak) / static_cast<double>(text.size());
    state.counters["kept_bytes_per_element"] = static_cast<double>(kept) / static_cast<double>(elements);
}

// The first step of loading alone: the text parsed into the document the
// loader reads.
void BM_ParseOrdinaryWindow(benchmark::State& state) {
    std::size_t elements = 0;
    const std::string text = bench::ordinaryWindow(static_cast<std::size_t>(state.range(0)), elements);
    std::size_t held = 0;
    for (auto _ : state) {
        const std::size_t before = heap::inUse;
        const platform::sim::JsonDocument document = platform::sim::parseDesktopJson(text, "bench");
        held = heap::inUse - before;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetComplexityN(static_cast<std::int64_t>(text.size()));
    state.counters["document_per_file_byte"] = static_cast<double>(held) / static_cast<double>(text.size());
}

}  // namespace

BENCHMARK(BM_ParseOrdinaryWindow)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadOrdinaryWindow)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDeepTree)->Arg(31)->Arg(62)->Arg(124)->Arg(248)->Arg(496)->Complexity(benchmark::oN);
BENCHMARK(BM_LoadWideDesktop)->RangeMultiplier(4)->Range(256, 65536)->Complexity(benchmark::oN);
BENCHMARK(BM_LoadManyAttributes)->RangeMultiplier(4)->Range(256, 16384)->Complexity(benchmark::oN);
