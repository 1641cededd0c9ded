// Appending areas to the insertion-ordered set, and the scroll-area search
// that does it, with areas at distinct positions, at NaN positions and all
// at one position. Time per area should stay flat as the count grows in
// every case: a NaN area equals nothing, and must not be compared with
// every area held.

#include <benchmark/benchmark.h>

#include <limits>

#include "accessibility/ax_engine.h"
#include "platform/sim/desktop.h"
#include "platform/unique_list.h"
#include "streamed_session.h"

using namespace platform;

namespace {

// Measures how the cost of collecting scroll areas grows with their count, for three ways of
// placing them. BM_UniqueListAppend times appending prebuilt elements straight into a UniqueList.
// BM_ScrollAreaSearchOfManyAreas first has buildWindow fill the shared simulated desktop with
// nested scroll areas, then times the engine's frontmost-application search over it. Both
// benchmarks take their placement kind and area count from positionsAndCounts, and report how many
// areas ended up held or found, along with the time spent per area.
enum Positions { distinct, notANumber, same };

// Distinct places area 3 at (3, 0); notANumber gives every area an x of NaN; same falls through to
// (0, 0) for every index.
CGPoint positionOf(Positions kind, std::size_t i) {
    switch (kind) {
        case distinct: return CGPoint{static_cast<double>(i), 0};
        case notANumber: return CGPoint{std::numeric_limits<double>::quiet_NaN(), 0};
        case same: break;
    }
    return CGPoint{0, 0};
}

void BM_UniqueListAppend(benchmark::State& state) {
    const auto kind = static_cast<Positions>(state.range(0));
    const auto count = static_cast<std::size_t>(state.range(1));
    // The elements are built before the timed loop, so only the appends are measured.
    std::vector<AccessibilityElement> areas;
    for (std::size_t i = 0; i < count; ++i)
        areas.emplace_back(AccessibilityElementRole::scrollArea, positionOf(kind, i), CGSize{100, 100});
    std::size_t held = 0;
    for (auto _ : state) {
        // A new list each iteration, so every pass appends into an empty list.
        UniqueList<AccessibilityElement> list;
        for (const auto& area : areas) list.append(area);
        held = list.count();
        benchmark::DoNotOptimize(list);
    }
    // Taken from the last iteration, this shows how many of the count areas the list kept for this
    // placement.
    state.counters["held"] = static_cast<double>(held);
    // The rate flag scales by count per iteration and kInvert turns it into time per area: 10,000
    // areas taking 20 ms per iteration report 2 µs.
    state.counters["time_per_area"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A window holding one scroll area whose children are `count` scroll areas.
void buildWindow(Positions kind, std::size_t count) {
    auto& d = sim::Desktop::current();
    // Desktop::current() is shared across benchmark runs, so it is reset before building this
    // run's window.
    d.reset();
    bench::streamLikeASession();
    sim::App& app = d.addApp(1);
    app.bundleIdentifier = "org.example.Many";
    d.frontmost = 1;
    auto place = [&](std::uint32_t id, CGPoint at) {
        d.element(id).set(sim::attrs::position, {kAXErrorSuccess, AXValue(at)});
        d.element(id).set(sim::attrs::size, {kAXErrorSuccess, AXValue(CGSize{1000, 800})});
    };
    const std::uint32_t window = d.addElement(1, "AXWindow", app.element);
    place(window, {0, 0});
    d.element(app.element).set(sim::attrs::focusedWindow, {kAXErrorSuccess, AXValue(d.handle(window))});
    const std::uint32_t outer = d.addElement(1, "AXScrollArea", window);
    place(outer, {0, 0});
    d.element(window).set(sim::attrs::visibleChildren, {kAXErrorSuccess, AXValue(AXValue::List{d.handle(outer)})});
    AXValue::List inner;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t area = d.addElement(1, "AXScrollArea", outer);
        place(area, positionOf(kind, i));
        inner.emplace_back(d.handle(area));
    }
    d.element(outer).set(sim::attrs::visibleChildren, {kAXErrorSuccess, AXValue(std::move(inner))});
}

void BM_ScrollAreaSearchOfManyAreas(benchmark::State& state) {
    const auto kind = static_cast<Positions>(state.range(0));
    const auto count = static_cast<std::size_t>(state.range(1));
    // The window is built once, outside the timed loop, so only the search is measured.
    buildWindow(kind, count);
    const AXEngine3 engine;
    std::size_t found = 0;
    for (auto _ : state) {
        auto areas = engine.scrollAreasOfFrontmostApplication(false);
        found = areas.count();
        benchmark::DoNotOptimize(areas);
    }
    state.counters["areas"] = static_cast<double>(found);
    state.counters["time_per_area"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void positionsAndCounts(benchmark::internal::Benchmark* b) {
    b->ArgNames({"positions", "areas"});
    // Three placements times three counts make nine runs of each benchmark, labelled positions and
    // areas.
    for (int kind : {distinct, notANumber, same})
        for (int count : {1000, 10000, 100000}) b->Args({kind, count});
}

}  // namespace

BENCHMARK(BM_UniqueListAppend)->Apply(positionsAndCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollAreaSearchOfManyAreas)->Apply(positionsAndCounts)->Unit(benchmark::kMillisecond);
