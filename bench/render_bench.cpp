// A picture of a window with one scroll area whose content grows from a
// page to 1e30 points, wide and high, scrolled half way: the time per
// picture should stay flat, as only what is in view is drawn.

#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/sim/desktop.h"
#include "platform/sim/render.h"
#include "streamed_session.h"

using namespace platform;

namespace {

void buildDesktop(double content) {
    auto& d = sim::Desktop::current();
    d.reset();
    bench::streamLikeASession();
    d.screens.push_back(sim::Screen{CGRect(0, 0, 1440, 900)});
    sim::App& app = d.addApp(1);
    app.bundleIdentifier = "org.example.Reader";
    sim::Window w;
    w.number = d.nextWindowNumber();
    w.owner = 1;
    w.bounds = CGRect(100, 100, 800, 600);
    w.element = d.addElement(1, "AXWindow", app.element);
    d.element(w.element).window = d.windows.size();
    d.windows.push_back(w);
    const std::uint32_t area = d.addElement(1, "AXScrollArea", w.element);
    d.element(area).set(sim::attrs::position, {kAXErrorSuccess, AXValue(CGPoint{100, 122})});
    d.element(area).set(sim::attrs::size, {kAXErrorSuccess, AXValue(CGSize{800, 578})});
    d.element(area).contentSize = CGSize{content, content};
    d.element(area).contentOffset = CGPoint{content / 2, content / 2};
    d.setFrontmost(1);
}

void BM_PictureOfLargeContent(benchmark::State& state) {
    buildDesktop(std::pow(10.0, static_cast<double>(state.range(0))));
    for (auto _ : state) {
        auto picture = sim::renderDesktop();
        benchmark::DoNotOptimize(picture);
    }
    state.counters["content_log10"] = static_cast<double>(state.range(0));
}

}  // namespace

BENCHMARK(BM_PictureOfLargeContent)->Arg(3)->Arg(6)->Arg(12)->Arg(30)->Unit(benchmark::kMillisecond);
