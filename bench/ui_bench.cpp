// Inline markdown and layout of the declarative toolkit. The markdown
// benchmark reads texts full of delimiters without partners, the worst case
// for the search for partners: time per byte should stay flat as the text
// grows. The layout benchmark lays out the permission panel, which the
// delegate does each time it shows the panel.

#include <benchmark/benchmark.h>

#include <string>

#include "app/splash_screen_view.h"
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

}  // namespace

BENCHMARK(BM_MarkdownWithoutPartners)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_LayOutThePermissionPanel)->Unit(benchmark::kMillisecond);
