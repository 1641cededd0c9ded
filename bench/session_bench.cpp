// The cost of a whole session, as the pagrove program runs it: launch, the
// shortcut, a key held at the fastest speed, Escape, with the journal
// streaming into the readable trace. Reports the time per posted event and
// the memory the session holds on to per event; and that a step costs the
// same however long the history before it is (100 taps of Tab after holds
// from a second to an hour); what a long session of taps or menus still
// holds at its end; and the two views alone, per tick.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

#include "app/app_core.h"
#include "cli/session.h"
#include "cli/trace.h"
#include "engine/pagrove_engine.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/program_state.h"
#include "platform/sim/desktop.h"
#include "platform/sim/desktop_file.h"
#include "platform/sim/journal.h"
#include "fresh_program.h"
#include "timing_sink.h"
#include "ordinary_window.h"

using namespace platform;

namespace {

const char* kDesktop = R"({"apps": [{"pid": 1, "bundleId": "org.example.Reader", "name": "Reader", "frontmost": true,
  "windows": [{"AXWindow": [100, 50, 800, 600], "children": [
    {"AXScrollArea": [100, 80, 400, 570], "bars": "v", "content": [400, 1000000000]},
    {"AXScrollArea": [500, 80, 400, 570], "bars": "v", "content": [400, 5000]}]}]}]})";

// Every session on a desktop of its own, as a new program would have it.
void freshDesktop() { bench::freshProgram(kDesktop); }

std::size_t heapInUse() { return mallinfo2().uordblks; }

// Holds of at most ten minutes, one a step, adding up to `seconds`.
std::string holds(long seconds) {
    std::string out;
    for (; seconds > 0; seconds -= 600) out += "hold j " + std::to_string(seconds < 600 ? seconds : 600) + "\n";
    return out;
}

// One session on a fresh desktop: the events it posted and the heap it
// still holds once it is over.
struct SessionCost {
    double events = 0, heldBytes = 0;
};

SessionCost runOnce(const std::vector<SessionStep>& steps, benchmark::State* state, bool json = false) {
    if (state) state->PauseTiming();
    freshDesktop();
    const double heapBefore = static_cast<double>(heapInUse());
    if (state) state->ResumeTiming();
    bench::TimingSink sink("", "");
    std::ostream out(&sink);
    SessionOptions options;
    options.json = json;
    runSession(steps, options, out);
    if (state) state->PauseTiming();
    SessionCost cost{static_cast<double>(sim::Desktop::current().postedEventCount),
                     static_cast<double>(heapInUse()) - heapBefore};
    if (state) state->ResumeTiming();
    return cost;
}

// state.range(0): 1 for the JSON lines, 0 for the readable trace.
void BM_MinuteAtTheFastestSpeed(benchmark::State& state) {
    const bool json = state.range(0) != 0;
    freshDesktop();
    const auto script = [](const char* seconds) {
        return parseSessionScript(std::string("set scrollingSpeed fastest\nshortcut\nhold j ") + seconds +
                                      "\ntap escape\n",
                                  "benchmark");
    };
    const auto minute = script("60");
    // A one-second session first: what a session holds whatever its length
    // (the pictures of our windows, caches), so that what grows with the
    // events can be told apart.
    const SessionCost second = runOnce(script("1"), nullptr, json);
    SessionCost cost;
    double totalEvents = 0;
    for (auto _ : state) {
        cost = runOnce(minute, &state, json);
        totalEvents += cost.events;
    }
    state.counters["events"] = cost.events;
    state.counters["time_per_event"] =
        benchmark::Counter(totalEvents, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["journal_entries_kept"] = static_cast<double>(sim::Journal::current().entries().size());
    state.counters["heap_held_bytes"] = cost.heldBytes;
    state.counters["heap_bytes_per_event"] = (cost.heldBytes - second.heldBytes) / (cost.events - second.events);
}

// 100 taps of Tab, timed alone, after a hold of state.range(0) seconds in
// the same session: the taps must not cost more after a longer history.
void BM_HundredTapsAfterAHold(benchmark::State& state) {
    std::string script = "set scrollingSpeed fastest\nshortcut\n" + holds(state.range(0));
    for (int i = 0; i < 100; ++i) script += "tap tab\n";
    script += "tap escape\n";
    freshDesktop();
    const auto steps = parseSessionScript(script, "benchmark");
    for (auto _ : state) {
        freshDesktop();
        bench::TimingSink sink("tap tab", "tap escape");
        std::ostream out(&sink);
        runSession(steps, SessionOptions{}, out);
        if (!sink.started || !sink.ended) {
            state.SkipWithError("the taps were not traced");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(*sink.ended - *sink.started).count());
    }
    state.counters["history_events"] = static_cast<double>(sim::Desktop::current().postedEventCount);
}

// What a long session of one step over and over still holds once it is
// over: state.range(0) steps, taps of J (each key's repeat timer, cancelled
// at its release) or, with state.range(1) = 1, the status menu opened and
// closed with Escape. Both must hold about as much after 100,000 as after
// 1,000.
void BM_HeapHeldAfterManySteps(benchmark::State& state) {
    const std::string step = state.range(1) ? "menu\ntap escape\n" : "tap j\n";
    std::string script;
    for (std::int64_t i = 0; i < state.range(0); ++i) script += step;
    freshDesktop();
    const auto steps = parseSessionScript(script, "benchmark");
    SessionCost cost;
    for (auto _ : state) cost = runOnce(steps, &state);
    state.counters["heap_held_bytes"] = cost.heldBytes;
    state.counters["heap_bytes_per_step"] = cost.heldBytes / static_cast<double>(state.range(0));
    state.counters["run_loop_queue"] = static_cast<double>(RunLoop::main().queuedEntries());
}

// A key held for a minute at the fastest speed on a window of
// state.range(0) ordinary elements, timed from the hold to its end: the
// time per event should not grow with the window.
void BM_HeldKeyOnAWindowOf(benchmark::State& state) {
    std::size_t elements = 0;
    const std::string desktop = bench::ordinaryWindow(static_cast<std::size_t>(state.range(0)), elements,
                                                      R"("bundleId": "org.example.Big", )");
    bench::freshProgram(desktop);
    const auto steps = parseSessionScript("set scrollingSpeed fastest\nshortcut\nhold j 60\ntap escape\n", "benchmark");
    double events = 0;
    for (auto _ : state) {
        bench::freshProgram(desktop);
        bench::TimingSink sink("hold j 60", "tap escape");
        std::ostream out(&sink);
        runSession(steps, SessionOptions{}, out);
        if (!sink.started || !sink.ended) {
            state.SkipWithError("the hold was not traced");
            return;
        }
        events = static_cast<double>(sim::Desktop::current().postedEventCount);
        state.SetIterationTime(std::chrono::duration<double>(*sink.ended - *sink.started).count());
    }
    state.counters["elements"] = static_cast<double>(elements);
    state.counters["events"] = events;
    state.counters["time_per_event"] =
        benchmark::Counter(events, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The views alone: one held key's tick, an event and the scroll it made,
// fed to the readable trace or the JSON lines (state.range(0) 1), written
// into a stream that goes nowhere. The pointer rests at a fractional place,
// as it does at the centre of an area of odd height.
void BM_ViewOfOneTick(benchmark::State& state) {
    freshDesktop();
    bench::TimingSink sink("", "");
    std::ostream out(&sink);
    const auto view = makeJournalView(state.range(0) != 0, out);
    sim::EventEntry event;
    event.type = kCGEventScrollWheel;
    event.location = {481, 466.5};
    event.wheel1 = -1;
    event.wheelCount = 2;
    event.userData = 1;
    sim::ScrollEntry scroll;
    scroll.element = 11;
    scroll.pid = 301;
    scroll.window = 1;
    scroll.frame = {321, 112, 320, 708};
    sim::JournalEntry eventEntry(event), scrollEntry(scroll);
    eventEntry.time = scrollEntry.time = 1'000'000;
    std::uint64_t sequence = 1000;
    for (auto _ : state) {
        eventEntry.sequence = sequence++;
        scrollEntry.sequence = sequence++;
        scrollEntry.time = eventEntry.time += 240'000;
        std::get<sim::ScrollEntry>(scrollEntry.data).offsetAfter.y += 1;
        view->entry(eventEntry);
        view->entry(scrollEntry);
    }
    view->finish();
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_HeapHeldAfterManySteps)->ArgNames({"steps", "menu"})->Args({1000, 0})->Args({100000, 0})
    ->Args({1000, 1})->Args({30000, 1})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewOfOneTick)->ArgName("json")->Arg(0)->Arg(1);
BENCHMARK(BM_MinuteAtTheFastestSpeed)->ArgName("json")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeldKeyOnAWindowOf)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HundredTapsAfterAHold)->Arg(1)->Arg(60)->Arg(600)->Arg(3600)->UseManualTime()->Iterations(3)
    ->Unit(benchmark::kMillisecond);
