#include "settings/previews.h"

#include "app/app_core.h"
#include "engine/pagrove_engine.h"
#include "engine/the_canvas.h"
#include "engine/toggle.h"
#include "platform/program_state.h"

using platform::RunLoop;
using platform::TimerRef;

std::optional<TimerRef> colorPreviewTimer;
std::optional<TimerRef> opacityPreviewTimer;
std::optional<TimerRef> hazeOverPreviewTimer;

namespace {

void registerReset() {
    static const bool registered = [] {
        platform::registerProgramStateReset("settings previews", [] {
            for (auto* slot : {&colorPreviewTimer, &opacityPreviewTimer, &hazeOverPreviewTimer}) {
                if (*slot && **slot) (**slot)->invalidate();
                slot->reset();
            }
        });
        return true;
    }();
    (void)registered;
}

// Whether the core has every part a preview reaches: until it has started,
// a change in the pane is only stored.
bool coreHasStarted() {
    const auto& core = AppCore::shared();
    return core.pagroveEngine && core.theCanvas && core.axEngine && core.displayEngine;
}

void preview(std::optional<TimerRef>& slot, double delay) {
    if (!coreHasStarted()) return;
    auto& core = AppCore::shared();

    // Earlier outlines go first, so each change shows exactly one set.
    core.pagroveEngine->removeAllTargets();
    core.pagroveEngine->fitCanvasToFocusedWindow();
    // Every area is shown, scroll bar or not: the preview is about the look.
    const auto areas = scrollAreasToEngage(*core.axEngine, false);
    // Not made key: the settings window keeps the keyboard and a slider its drag.
    core.pagroveEngine->engage(areas, false);

    // Armed even when the engage stopped early, so nothing stays up for good.
    if (slot && *slot) (*slot)->invalidate();
    registerReset();
    slot = RunLoop::main().scheduledTimer(delay, false, [](platform::Timer&) { endAreasPreview(); });
}

}  // namespace

void previewColorChange(AreasColor color) {
    // Picking `custom` only enables the hue slider; a preview on screen runs
    // out on its own timer.
    if (color == AreasColor::custom) return;
    preview(colorPreviewTimer, colorPreviewDelay);
}

void previewHueChange(double) { preview(colorPreviewTimer, colorPreviewDelay); }

void previewOpacityChange(double) { preview(opacityPreviewTimer, opacityPreviewDelay); }

void previewHazeOverOpacityChange(double) { preview(hazeOverPreviewTimer, hazeOverPreviewDelay); }

void endAreasPreview() {
    // The core makes the overlay before the engine, so an armed timer finds it;
    // a reset core in between leaves nothing to hide.
    if (auto canvas = AppCore::shared().theCanvas) canvas->hideAndDisengage();
}
