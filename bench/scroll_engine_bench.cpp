// The cost of scrolling: one tick of the scroll timer (the timer firing and
// posting the reused event into the simulated desktop), handling one key
// event through the key-binding entry, and running one minute of scrolling
// at the fastest speed on the simulated desktop.

#include <benchmark/benchmark.h>

#include "app/app_core.h"
#include "engine/key_bindings.h"
#include "engine/toggle.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/sim/desktop_file.h"
#include "ordinary_window.h"
#include "streamed_session.h"

using namespace platform;

namespace {

const char* kDesktop = R"({"apps": [{"pid": 1, "bundleId": "org.example.Reader", "frontmost": true, "windows": [
    {"AXWindow": [100, 50, 800, 600], "children": [
      {"AXScrollArea": [100, 80, 400, 570], "bars": "v", "content": [400, 1000000000]},
      {"AXScrollArea": [500, 80, 400, 570], "bars": "v", "content": [400, 5000]}]}]}]})";

// An engaged engine on a fresh desktop, the journal streamed and posted
// events only counted.
struct Engaged {
    explicit Engaged(const std::string& desktop = kDesktop) {
        UserDefaults::useVolatileStorage();
        UserDefaults::standard().set("scrollingSpeed", "fastest");
        sim::loadDesktopJson(sim::Desktop::current(), desktop, "benchmark desktop");
        // The journal streams as in a session; kept, it would be what a
        // tick measures.
        bench::streamLikeASession();
        DisplayEngine().resetCaches();
        auto& core = AppCore::shared();
        core.startScrollingParts();
        toggleOrHandleKey(true, std::nullopt, *core.pagroveEngine, *core.theCanvas);
    }
    ~Engaged() {
        if (scrollTimer) scrollTimer->invalidate();
        auto& core = AppCore::shared();
        core.theCanvas->hideAndDisengage();
        core.pagroveEngine.reset();
        core.theCanvas.reset();
    }
    bool key(KeyboardKey k, KeyCombinationAction action, bool shift = false) {
        auto& core = AppCore::shared();
        return toggleOrHandleKey(false, KeyCombination(k, false, false, false, shift, false, action),
                                 *core.pagroveEngine, *core.theCanvas);
    }
};

void BM_ScrollTick(benchmark::State& state) {
    Engaged engaged;
    engaged.key(KeyboardKey::j, KeyCombinationAction::press);
    const double interval = scrollTickInterval(ScrollingSpeed::fastest);
    const std::size_t before = sim::Desktop::current().postedEventCount;
    for (auto _ : state) RunLoop::main().advance(interval);
    state.counters["events_per_tick"] =
        static_cast<double>(sim::Desktop::current().postedEventCount - before) / static_cast<double>(state.iterations());
    engaged.key(KeyboardKey::j, KeyCombinationAction::release);
}

// The same tick on a window of state.range(0) ordinary elements: it should
// cost the same whatever the size of the window.
void BM_ScrollTickOnAWindowOf(benchmark::State& state) {
    std::size_t elements = 0;
    Engaged engaged(bench::ordinaryWindow(static_cast<std::size_t>(state.range(0)), elements,
                                          R"("bundleId": "org.example.Big", )"));
    engaged.key(KeyboardKey::j, KeyCombinationAction::press);
    const double interval = scrollTickInterval(ScrollingSpeed::fastest);
    const std::size_t before = sim::Desktop::current().postedEventCount;
    for (auto _ : state) RunLoop::main().advance(interval);
    state.counters["elements"] = static_cast<double>(elements);
    state.counters["events_per_tick"] =
        static_cast<double>(sim::Desktop::current().postedEventCount - before) / static_cast<double>(state.iterations());
    engaged.key(KeyboardKey::j, KeyCombinationAction::release);
}

void BM_HandleKeyEvent(benchmark::State& state) {
    Engaged engaged;
    // Tab and Shift+Tab move the primary area and the pointer back and
    // forth; their releases are consumed.
    for (auto _ : state) {
        engaged.key(KeyboardKey::tab, KeyCombinationAction::press);
        engaged.key(KeyboardKey::tab, KeyCombinationAction::release);
        engaged.key(KeyboardKey::tab, KeyCombinationAction::press, true);
        engaged.key(KeyboardKey::tab, KeyCombinationAction::release, true);
    }
    state.SetItemsProcessed(4 * state.iterations());
}

void BM_OneMinuteOfFastestScrolling(benchmark::State& state) {
    Engaged engaged;
    std::size_t posted = 0;
    for (auto _ : state) {
        const std::size_t before = sim::Desktop::current().postedEventCount;
        engaged.key(KeyboardKey::j, KeyCombinationAction::press);
        RunLoop::main().advance(60);
        engaged.key(KeyboardKey::j, KeyCombinationAction::release);
        posted = sim::Desktop::current().postedEventCount - before;
    }
    state.counters["events_posted"] = static_cast<double>(posted);
}

}  // namespace

BENCHMARK(BM_ScrollTick);
BENCHMARK(BM_ScrollTickOnAWindowOf)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_HandleKeyEvent);
BENCHMARK(BM_OneMinuteOfFastestScrolling)->Unit(benchmark::kMillisecond);
