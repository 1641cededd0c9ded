// The scroll-area search on synthetic windows of growing size: accessibility
// calls per visited element and time per visited element. Both should stay
// flat as the window grows, i.e. the cost grows linearly with the elements
// visited.
//
// And the desktop's side of a wheel event on the same windows: finding the
// scroll area under the pointer and moving it. Time per event should stay
// flat from 100 to 100,000 elements, whether the pointer stays put (as while
// a key is held) or moves between events.

#include <benchmark/benchmark.h>

#include "accessibility/ax_engine.h"
#include "platform/events/cg_event.h"
#include "platform/sim/desktop.h"
#include "platform/sim/events.h"
#include "streamed_session.h"

using namespace platform;

namespace {

// A desktop of one application whose one window, on screen so that wheels
// reach it, spans (0, 0, 1000, 800); answers the window's element.
std::uint32_t freshWindow(const char* bundleIdentifier) {
    auto& d = sim::Desktop::current();
    d.reset();
    bench::streamLikeASession();
    sim::App& app = d.addApp(1);
    app.bundleIdentifier = bundleIdentifier;
    d.frontmost = 1;
    const std::uint32_t window = d.addElement(1, "AXWindow", app.element);
    sim::Window entry;
    entry.number = 1;
    entry.owner = 1;
    entry.bounds = CGRect(0, 0, 1000, 800);
    entry.element = window;
    d.windows.push_back(entry);
    d.element(window).window = 0;
    return window;
}

// A window of about `count` elements: a tree of groups, eight children each,
// every seventh leaf a scroll area. Everything lies inside the window, so the
// walk visits every element.
std::size_t buildWindow(std::size_t count) {
    const std::uint32_t window = freshWindow("org.example.Big");
    auto& d = sim::Desktop::current();
    const std::uint32_t appElement = d.app(1)->element;
    // Areas get distinct frames so that none is dropped as a duplicate.
    auto place = [&](std::uint32_t id, double shift = 0) {
        d.element(id).set(sim::attrs::position, {kAXErrorSuccess, AXValue(CGPoint{shift / 1000, 0})});
        d.element(id).set(sim::attrs::size, {kAXErrorSuccess, AXValue(CGSize{1000, 800})});
    };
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

// Wheel events at the pointer; with `moving`, the pointer goes back and forth
// between two places before each one, as when the user moves the mouse.
void wheels(benchmark::State& state, bool moving) {
    const std::size_t elements = buildWindow(static_cast<std::size_t>(state.range(0)));
    auto& d = sim::Desktop::current();
    auto down = CGEventCreateScrollWheelEvent2(nullptr, kCGScrollEventUnitPixel, 1, -1, 0, 0);
    auto up = CGEventCreateScrollWheelEvent2(nullptr, kCGScrollEventUnitPixel, 1, 1, 0, 0);
    auto here = CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved, CGPoint{500, 400}, kCGMouseButtonLeft);
    auto there = CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved, CGPoint{501, 401}, kCGMouseButtonLeft);
    CGEventPost(kCGHIDEventTap, *here);
    bool forth = true;
    for (auto _ : state) {
        if (moving) CGEventPost(kCGHIDEventTap, forth ? *there : *here);
        CGEventPost(kCGHIDEventTap, forth ? *down : *up);
        forth = !forth;
    }
    state.counters["elements"] = static_cast<double>(elements);
    state.counters["reaches_an_area"] = sim::scrollAreaAt(d, d.pointer) != sim::kNoElement ? 1 : 0;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_WheelAtThePointer(benchmark::State& state) { wheels(state, false); }
void BM_WheelAfterPointerMove(benchmark::State& state) { wheels(state, true); }

// A window of `count` areas of 10 x 10 points at its top left, in a group,
// and with `outerArea` a large area before the group, covering the window.
// Frames are given as a desktop file gives them.
void buildWindowOfSmallAreas(std::size_t count, bool outerArea) {
    const std::uint32_t window = freshWindow("org.example.Small");
    auto& d = sim::Desktop::current();
    const CGRect bounds(0, 0, 1000, 800);
    if (outerArea) {
        const std::uint32_t outer = d.addElement(1, "AXScrollArea", window);
        d.element(outer).frame = bounds;
        d.element(outer).contentSize = CGSize{1000, 1e9};
    }
    const std::uint32_t group = d.addElement(1, "AXGroup", window);
    d.element(group).frame = bounds;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t area = d.addElement(1, "AXScrollArea", group);
        d.element(area).frame = CGRect(0, 0, 10, 10);
        d.element(area).contentSize = CGSize{10, 1000};
    }
}

// Each iteration posts a mouse move and a wheel. The move goes back and
// forth between two places with `moving`, and to where the pointer already
// is without, so both post the same events.
void wheelsOverSmallAreas(benchmark::State& state, bool outerArea, bool moving) {
    buildWindowOfSmallAreas(static_cast<std::size_t>(state.range(0)), outerArea);
    auto& d = sim::Desktop::current();
    auto down = CGEventCreateScrollWheelEvent2(nullptr, kCGScrollEventUnitPixel, 1, -1, 0, 0);
    auto up = CGEventCreateScrollWheelEvent2(nullptr, kCGScrollEventUnitPixel, 1, 1, 0, 0);
    auto here = CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved, CGPoint{500, 400}, kCGMouseButtonLeft);
    auto there = CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved, CGPoint{501, 401}, kCGMouseButtonLeft);
    CGEventPost(kCGHIDEventTap, *here);
    // The first wheel indexes the window's areas (BM_WheelAfterTreeChange).
    CGEventPost(kCGHIDEventTap, *up);
    bool forth = true;
    for (auto _ : state) {
        CGEventPost(kCGHIDEventTap, moving && forth ? *there : *here);
        CGEventPost(kCGHIDEventTap, forth ? *down : *up);
        forth = !forth;
    }
    state.counters["areas"] = static_cast<double>(state.range(0));
    state.counters["reaches_an_area"] = sim::scrollAreaAt(d, d.pointer) != sim::kNoElement ? 1 : 0;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_WheelOverNoArea_Still(benchmark::State& state) { wheelsOverSmallAreas(state, false, false); }
void BM_WheelOverNoArea_Moved(benchmark::State& state) { wheelsOverSmallAreas(state, false, true); }
void BM_WheelOverOuterArea_Still(benchmark::State& state) { wheelsOverSmallAreas(state, true, false); }
void BM_WheelOverOuterArea_Moved(benchmark::State& state) { wheelsOverSmallAreas(state, true, true); }

// The first wheel after the trees change: the index of the window's areas
// is built again. Time per area should grow no faster than log n.
void BM_WheelAfterTreeChange(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    buildWindowOfSmallAreas(count, state.range(1) != 0);
    auto wheel = CGEventCreateScrollWheelEvent2(nullptr, kCGScrollEventUnitPixel, 1, -1, 0, 0);
    auto here = CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved, CGPoint{500, 400}, kCGMouseButtonLeft);
    CGEventPost(kCGHIDEventTap, *here);
    for (auto _ : state) {
        sim::noteTreeStructureChange();
        CGEventPost(kCGHIDEventTap, *wheel);
    }
    state.counters["time_per_area"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_WheelOverNoArea_Still)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_WheelOverNoArea_Moved)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_WheelOverOuterArea_Still)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_WheelOverOuterArea_Moved)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_WheelAfterTreeChange)->ArgNames({"areas", "outer"})->ArgsProduct({{1000, 10000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WheelAtThePointer)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_WheelAfterPointerMove)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_ScrollAreaSearch)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
