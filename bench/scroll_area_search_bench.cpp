// The scroll-area search on synthetic windows of growing size: accessibility
// calls per visited element and time per visited element. Both should stay
// flat as the window grows, i.e. the cost grows linearly with the elements
// visited.

#include <benchmark/benchmark.h>

#include "accessibility/ax_engine.h"
#include "platform/sim/desktop.h"

using namespace platform;

namespace {

// A window of about `count` elements: a tree of groups, eight children each,
// every seventh leaf a scroll area. Everything lies inside the window, so the
// walk visits every element.
std::size_t buildWindow(std::size_t count) {
    auto& d = sim::Desktop::current();
    d.reset();
    d.logCalls = false;
    sim::App& app = d.addApp(1);
    app.bundleIdentifier = "org.example.Big";
    d.frontmost = 1;
    const std::uint32_t appElement = app.element;
    // Areas get distinct frames so that none is dropped as a duplicate.
    auto place = [&](std::uint32_t id, double shift = 0) {
        d.element(id).set(sim::attrs::position, {kAXErrorSuccess, AXValue(CGPoint{shift / 1000, 0})});
        d.element(id).set(sim::attrs::size, {kAXErrorSuccess, AXValue(CGSize{1000, 800})});
    };
    const std::uint32_t window = d.addElement(1, "AXWindow", appElement);
    place(window);
    d.element(appElement).set(sim::attrs::focusedWindow, {kAXErrorSuccess, AXValue(d.handle(window))});

    std::vector<std::uint32_t> level{window};
    std::size_t made = 1;
    while (made < count) {
        std::vector<std::uint32_t> next;
        for (std::uint32_t parent : level) {
            AXValue::List children;
            for (int i = 0; i < 8 && made < count; ++i, ++made) {
                const bool area = made % 7 == 0;
                const std::uint32_t child = d.addElement(1, area ? "AXScrollArea" : "AXGroup", parent);
                place(child, area ? static_cast<double>(made) : 0);
                children.emplace_back(d.handle(child));
                if (!area) next.push_back(child);
            }
            d.element(parent).set(sim::attrs::visibleChildren, {kAXErrorSuccess, AXValue(std::move(children))});
        }
        if (next.empty()) break;
        level = std::move(next);
    }
    return made;
}

void BM_ScrollAreaSearch(benchmark::State& state) {
    const std::size_t elements = buildWindow(static_cast<std::size_t>(state.range(0)));
    auto& d = sim::Desktop::current();
    const AXEngine3 engine;
    std::size_t calls = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        const std::size_t before = d.callCount;
        auto areas = engine.scrollAreasOfFrontmostApplication(false);
        calls = d.callCount - before;
        found = areas.count();
        benchmark::DoNotOptimize(areas);
    }
    state.counters["elements"] = static_cast<double>(elements);
    state.counters["areas"] = static_cast<double>(found);
    state.counters["calls_per_element"] = static_cast<double>(calls) / static_cast<double>(elements);
    state.counters["time_per_element"] = benchmark::Counter(
        static_cast<double>(elements), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_ScrollAreaSearch)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
