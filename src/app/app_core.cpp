#include "app/app_core.h"

#include "engine/pagrove_engine.h"
#include "engine/the_canvas.h"

void AppCore::makeEngineIfNeeded() {
    if (pagroveEngine) return;
    requirePart(axEngine ? &*axEngine : nullptr, "accessibility engine");
    requirePart(displayEngine ? &*displayEngine : nullptr, "display engine");
    requirePart(theCanvas.get(), "overlay");
    pagroveEngine = std::make_shared<PagroveEngine>(std::make_shared<DisplayEngine>(), theCanvas);
}

void AppCore::startScrollingParts() {
    if (!axEngine) axEngine = AXEngine3();
    if (!displayEngine) displayEngine = DisplayEngine();
    if (!theCanvas) theCanvas = std::make_shared<TheCanvas>();
    makeEngineIfNeeded();
}
