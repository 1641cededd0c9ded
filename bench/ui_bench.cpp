// Inline markdown and layout of the declarative toolkit. The markdown
// benchmark reads texts full of delimiters without partners, the worst case
// for the search for partners: time per byte should stay flat as the text
// grows. The layout benchmark lays out the permission panel, which the
// delegate does each time it shows the panel. The settings window's
// benchmarks time what a user waits for there: a switch to another tab, and
// a move of the Looks pane's hue slider (whose preview engages the outlines
// on the focused window), each with the display pass that shows it.

#include <benchmark/benchmark.h>

#include <string>

#include "app/pagrove_app.h"
#include "app/settings_window.h"
#include "app/splash_screen_view.h"
#include "platform/appkit/window.h"
#include "platform/foundation/user_defaults.h"
#include "platform/program_state.h"
#include "platform/sim/desktop.h"
#include "platform/sim/desktop_file.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/markdown.h"

using namespace platform::ui;

namespace {

void BM_MarkdownWithoutPartners(benchmark::State& state) {
    std::string text;
    while (text.size() < static_cast<std::size_t>(state.range(0))) text += "*a _b **c ";
    for (auto _ : state) {
        auto runs = parseInlineMarkdown(text);
        benchmark::DoNotOptimize(runs);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["time_per_byte"] = benchmark::Counter(
        static_cast<double>(text.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LayOutThePermissionPanel(benchmark::State& state) {
    for (auto _ : state) {
        NSHostingView host([] { return View(SplashScreenView()).ignoresSafeArea(); });
        host.setFrame(platform::CGRect(platform::CGPoint{}, host.fittingSize()));
        benchmark::DoNotOptimize(host.elements().size());
    }
}

const char* kSettingsDesktop = R"({"screens": [[0, 0, 1440, 900]], "trusted": true, "apps": [
  {"pid": 500, "bundleId": "org.example.Notes", "name": "Notes", "frontmost": true, "windows": [
    {"AXWindow": [100, 50, 800, 600], "children": [
      {"AXScrollArea": [100, 50, 400, 600], "bars": "v", "content": [400, 5000]},
      {"AXScrollArea": [500, 50, 400, 600], "bars": "v", "content": [400, 5000]}]}]}]})";

// Launches (the core starts) and opens the settings window; its hosting
// view, or null.
NSHostingView* openSettings() {
    platform::resetProgramState();
    platform::UserDefaults::useVolatileStorage();
    platform::sim::loadDesktopJson(platform::sim::Desktop::current(), kSettingsDesktop, "benchmark desktop");
    PagroveApp::main();
    openSettingsWindow();
    for (platform::NSWindow* w : platform::WindowServer::shared().windows())
        if (w->title() == SettingsScene::kTitle && w->contentView())
            if (auto views = hostingViewsInTree(*w->contentView()); !views.empty()) return views.front();
    return nullptr;
}

void showChange(NSHostingView& view) {
    if (platform::NSWindow* w = view.window()) w->displayIfNeeded();
}

void BM_SettingsTabSwitch(benchmark::State& state) {
    NSHostingView* view = openSettings();
    if (!view) {
        state.SkipWithError("the settings window did not open");
        return;
    }
    const char* tabs[] = {"General", "Scrolling", "Looks", "Extra"};
    std::size_t next = 1;
    for (auto _ : state) {
        std::string error;
        if (!view->selectTab(tabs[next], &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        showChange(*view);
        next = (next + 1) % 4;
    }
    platform::resetProgramState();
}

void BM_LivePreviewChange(benchmark::State& state) {
    NSHostingView* view = openSettings();
    std::string error;
    if (!view || !view->selectTab("Looks", &error) || !view->pick("Color:", "custom", &error)) {
        state.SkipWithError(view ? error.c_str() : "the settings window did not open");
        return;
    }
    showChange(*view);
    double hue = 0.25;
    for (auto _ : state) {
        if (!view->setSlider("Hue:", hue, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        showChange(*view);
        hue = hue == 0.25 ? 0.75 : 0.25;
    }
    platform::resetProgramState();
}

}  // namespace

BENCHMARK(BM_SettingsTabSwitch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LivePreviewChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkdownWithoutPartners)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_LayOutThePermissionPanel)->Unit(benchmark::kMillisecond);
