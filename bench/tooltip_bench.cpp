// Pointer moves over one of our windows showing growing numbers of controls
// with help tags: what each move costs our views (time per control should
// fall as they grow: a move looks at the laid-out controls once and lays
// nothing out again).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/appkit/window.h"
#include "platform/events/cg_event.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/sim/desktop.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/stored.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/view.h"
#include "streamed_session.h"

using namespace platform;
using namespace platform::ui;

namespace {

void PointerMovesOverControlsWithHelpTags(benchmark::State& state) {
    auto& d = sim::Desktop::current();
    d.reset();
    bench::streamLikeASession();
    d.screens.push_back(sim::Screen{CGRect(0, 0, 4000, 4000)});
    UserDefaults::useVolatileStorage();
    const auto count = static_cast<std::size_t>(state.range(0));
    auto window = std::make_unique<NSWindow>(CGRect(0, 0, 100, 100), NSWindowStyleMaskTitled,
                                             NSBackingStoreBuffered, true);
    auto view = std::make_shared<NSHostingView>([count] {
        Views rows;
        for (std::size_t i = 0; i < count; ++i)
            rows.push_back(Toggle("Toggle " + std::to_string(i), storedBool("t" + std::to_string(i), false))
                               .help("Tag " + std::to_string(i)));
        return VStack(HorizontalAlignment::leading, 0.0, std::move(rows));
    });
    window->setContentView(view);
    window->orderFront();
    // Between the first two toggles: each move leaves one tag's control
    // for another's.
    const auto controls = view->controls();
    CGPoint points[2];
    for (int i = 0; i < 2; ++i) {
        const CGRect f = controls[std::min<std::size_t>(i, controls.size() - 1)].frame;
        points[i] = screenPointOf(*view, CGPoint{CGRectGetMidX(f), CGRectGetMidY(f)}).value_or(CGPoint{});
    }
    auto move0 = CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved, points[0], kCGMouseButtonLeft);
    auto move1 = CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved, points[1], kCGMouseButtonLeft);
    bool flip = false;
    for (auto _ : state) {
        CGEventPost(kCGHIDEventTap, flip ? *move1 : *move0);
        flip = !flip;
    }
    // The last move's delay runs out: a tag shows.
    RunLoop::main().advance(kHelpTagDelay);
    if (!view->shownHelpTag()) state.SkipWithError("no help tag showed");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    window.reset();
    view.reset();
    RunLoop::main().reset();
}
BENCHMARK(PointerMovesOverControlsWithHelpTags)->RangeMultiplier(8)->Range(2, 1024);

}  // namespace
