// Our own windows in the accessibility tree: exporting a layout of growing
// numbers of scroll views (time per scroll view should stay flat: the
// export is linear in what is laid out, and the desktop does not grow from
// one layout to the next), and wheel events over one of our scroll views
// (time per event, the view told of each move).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/window.h"
#include "platform/events/cg_event.h"
#include "platform/sim/desktop.h"
#include "platform/sim/own_windows.h"
#include "streamed_session.h"

using namespace platform;

namespace {

constexpr std::uint64_t kSource = 1ULL << 40;

std::unique_ptr<NSWindow> shownWindow() {
    auto& d = sim::Desktop::current();
    d.reset();
    bench::streamLikeASession();
    d.screens.push_back(sim::Screen{CGRect(0, 0, 4000, 4000)});
    auto window = std::make_unique<NSWindow>(CGRect(0, 0, 3000, 3000), NSWindowStyleMaskTitled,
                                             NSBackingStoreBuffered, true);
    window->orderFront();
    return window;
}

// `count` scroll views, every other one inside the one before.
std::vector<sim::OwnScrollArea> areas(std::size_t count) {
    std::vector<sim::OwnScrollArea> out;
    for (std::size_t i = 0; i < count; ++i) {
        sim::OwnScrollArea a;
        a.path = "0/c." + std::to_string(i);
        if (i % 2) {
            a.parentPath = out.back().path;
            a.path = a.parentPath + "/c";
        }
        a.frame = CGRect(static_cast<double>(i % 100) * 10, 28 + static_cast<double>(i / 100) * 10, 10, 10);
        a.contentSize = CGSize{10, 1000};
        a.showsScrollBar = i % 3 == 0;
        a.text = "Line " + std::to_string(i);
        out.push_back(std::move(a));
    }
    return out;
}

void ExportScrollViews(benchmark::State& state) {
    const auto window = shownWindow();
    const auto laidOut = areas(static_cast<std::size_t>(state.range(0)));
    const std::uint32_t number = window->windowNumber();
    for (auto _ : state) {
        sim::setOwnScrollAreas(number, kSource, laidOut);
        benchmark::DoNotOptimize(sim::ownWindowElement(number));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    state.counters["elements"] = static_cast<double>(sim::Desktop::current().elements.size());
}
BENCHMARK(ExportScrollViews)->RangeMultiplier(8)->Range(1, 32768);

void WheelOverOurScrollView(benchmark::State& state) {
    const auto window = shownWindow();
    sim::setOwnScrollAreas(window->windowNumber(), kSource, areas(1));
    std::size_t told = 0;
    sim::setOwnScrollHandler([&](std::uint64_t, const std::string&) { ++told; });
    // Inside the scroll view, 28 points below the window's top edge.
    const CGRect frame = window->frame();
    const double top = sim::Desktop::current().primaryHeight() - (frame.origin.y + frame.size.height);
    auto move = CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved, CGPoint{5, top + 33}, kCGMouseButtonLeft);
    CGEventPost(kCGHIDEventTap, *move);
    auto down = CGEventCreateScrollWheelEvent2(nullptr, kCGScrollEventUnitPixel, 1, -1, 0, 0);
    auto up = CGEventCreateScrollWheelEvent2(nullptr, kCGScrollEventUnitPixel, 1, 1, 0, 0);
    bool forth = true;
    for (auto _ : state) {
        CGEventPost(kCGHIDEventTap, forth ? *down : *up);
        forth = !forth;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["told"] = static_cast<double>(told);
    sim::setOwnScrollHandler({});
}
BENCHMARK(WheelOverOurScrollView);

}  // namespace
