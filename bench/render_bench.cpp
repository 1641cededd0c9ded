// A picture of a window with one scroll area whose content grows from a
// page to 1e30 points, wide and high, scrolled half way: the time per
// picture should stay flat, as only what is in view is drawn.
//
// Engaging over a window with N large scroll areas (1000 by 800 each), as
// the pagrove program does it, and then a picture of the screen: time and
// the heap the engagement holds should grow with N alone, not with the
// areas' size, and stay small per area.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <cmath>
#include <sstream>
#include <string>

#include "app/app_core.h"
#include "cli/session.h"
#include "engine/pagrove_engine.h"
#include "platform/foundation/user_defaults.h"
#include "platform/program_state.h"
#include "platform/sim/desktop.h"
#include "platform/sim/desktop_file.h"
#include "platform/sim/render.h"
#include "fresh_program.h"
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

// A window over most of the screen with `count` areas of 1000 by 800,
// staggered so that each shows at a place of its own.
std::string manyAreasDesktop(long count) {
    std::ostringstream out;
    out << R"({"screens": [[0, 0, 1440, 900]], "trusted": true, "apps": [{"pid": 1, "bundleId": "org.example.Reader",)"
        << R"( "name": "Reader", "frontmost": true, "windows": [{"AXWindow": [0, 25, 1440, 875], "children": [)";
    for (long i = 0; i < count; ++i) {
        out << (i ? "," : "") << R"({"AXScrollArea": [)" << i % 440 << ", " << 25 + (i / 440) % 75
            << R"(, 1000, 800], "bars": "v", "content": [1000, 5000]})";
    }
    out << "]}]}]}";
    return out.str();
}

std::size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;  // large blocks (images) are mapped on their own
}

double viewsIn(const NSView& view) {
    double n = 1;
    for (const auto& sub : view.subviews()) n += viewsIn(*sub);
    return n;
}

// state.range(1): 1 to take a picture of the screen after engaging, timed
// with it.
void BM_EngageOverManyAreas(benchmark::State& state) {
    const std::string json = manyAreasDesktop(state.range(0));
    const bool picture = state.range(1) != 0;
    const auto steps = parseSessionScript("shortcut\n", "benchmark");
    double held = 0, outlines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench::freshProgram(json);
        const double before = static_cast<double>(heapInUse());
        state.ResumeTiming();
        std::ostringstream trace;
        runSession(steps, SessionOptions{}, trace);
        if (picture) {
            auto shot = sim::renderDesktop();
            benchmark::DoNotOptimize(shot);
        }
        state.PauseTiming();
        held = static_cast<double>(heapInUse()) - before;
        outlines = AppCore::shared().theCanvas ? viewsIn(*AppCore::shared().theCanvas->contentView()) - 1 : 0;
        state.ResumeTiming();
    }
    bench::freshProgram(manyAreasDesktop(0));
    state.counters["outline_views"] = outlines;
    state.counters["heap_held_bytes"] = held;
    state.counters["heap_bytes_per_area"] = held / static_cast<double>(state.range(0));
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["process_peak_rss_bytes"] = static_cast<double>(usage.ru_maxrss) * 1024;
}

}  // namespace

BENCHMARK(BM_EngageOverManyAreas)
    ->ArgNames({"areas", "picture"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureOfLargeContent)->Arg(3)->Arg(6)->Arg(12)->Arg(30)->Unit(benchmark::kMillisecond);
