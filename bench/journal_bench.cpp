// What the desktop's journal costs per posted event: a held scroll key at
// the fastest speed posts about 4,167 wheel events a second, each journaled
// with the scroll it made. Streamed to a sink (as a session does) nothing
// accumulates; kept (as tests do) each entry costs its size.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "platform/events/cg_event.h"
#include "platform/sim/desktop.h"
#include "platform/sim/events.h"
#include "platform/sim/journal.h"

using namespace platform;

namespace {

// One window with one scroll area under the pointer, tall enough never to
// reach its end.
void setUpDesktop() {
    sim::Desktop& d = sim::Desktop::current();
    d.reset();
    d.keepPostedEvents = false;
    d.screens.push_back(sim::Screen{CGRect(0, 0, 1440, 900)});
    sim::App& app = d.addApp(100);
    app.bundleIdentifier = "com.example.reader";
    sim::Window w;
    w.number = d.nextWindowNumber();
    w.owner = 100;
    w.bounds = CGRect(0, 0, 800, 600);
    w.element = d.addElement(100, "AXWindow", app.element);
    d.element(w.element).window = d.windows.size();
    d.windows.push_back(w);
    const std::uint32_t area = d.addElement(100, "AXScrollArea", w.element);
    d.element(area).name = "list";
    d.element(area).set(sim::attrs::position, sim::Answer{kAXErrorSuccess, AXValue(CGPoint{0, 0})});
    d.element(area).set(sim::attrs::size, sim::Answer{kAXErrorSuccess, AXValue(CGSize{800, 600})});
    d.element(area).contentSize = CGSize{800, 1e12};
    d.pointer = CGPoint{400, 300};
}

void postWheels(benchmark::State& state) {
    auto wheel = CGEventCreateScrollWheelEvent2(nullptr, kCGScrollEventUnitPixel, 1, -1, 0, 0);
    for (auto _ : state) CGEventPost(kCGHIDEventTap, *wheel);
    state.SetItemsProcessed(state.iterations());
}

void BM_WheelEventStreamed(benchmark::State& state) {
    setUpDesktop();
    std::size_t seen = 0;
    sim::Journal::current().setKeeping(false);
    sim::Journal::current().setSink([&](const sim::JournalEntry&) { ++seen; });
    postWheels(state);
    benchmark::DoNotOptimize(seen);
    state.counters["kept"] = static_cast<double>(sim::Journal::current().entries().size());
    sim::Desktop::current().reset();
}
BENCHMARK(BM_WheelEventStreamed);

void BM_WheelEventKept(benchmark::State& state) {
    setUpDesktop();
    postWheels(state);
    const auto& journal = sim::Journal::current();
    state.counters["bytesPerEvent"] =
        static_cast<double>(journal.entries().capacity() * sizeof(sim::JournalEntry)) /
        static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    sim::Desktop::current().reset();
}
BENCHMARK(BM_WheelEventKept);

}  // namespace
