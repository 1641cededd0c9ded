// Fuzzes the search for scroll areas and the drawing of what Pagrove shows:
// any bytes as a desktop file; a desktop that loads gets Pagrove started on
// it and engaged as the user does it, its front window searched the way
// `pagrove areas` does, and a picture of the desktop drawn with Pagrove's
// windows over it. Crashes, hangs, sanitizer reports and exceptions other
// than a desktop file's mistakes count as faults.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

#include "cli/areas_command.h"
#include "cli/session.h"
#include "platform/foundation/user_defaults.h"
#include "platform/program_state.h"
#include "platform/sim/desktop.h"
#include "platform/sim/desktop_file.h"
#include "platform/sim/render.h"

namespace {

// Pictures larger than this are not drawn: the time to fill one follows its
// pixels, and the fuzzer learns nothing from a big empty one that a small
// one does not show.
constexpr double kMostPixels = double(1 << 22);

// The pixels of the picture the desktop makes: its screens' bounding box,
// else its on-screen windows'.
double picturePixels(const platform::sim::Desktop& d) {
    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    auto cover = [&](platform::CGRect r) {
        r = platform::CGRectStandardize(r);
        const double right = r.origin.x + r.size.width, top = r.origin.y + r.size.height;
        if (!any) minX = r.origin.x, minY = r.origin.y, maxX = right, maxY = top;
        minX = std::min(minX, r.origin.x), minY = std::min(minY, r.origin.y);
        maxX = std::max(maxX, right), maxY = std::max(maxY, top);
        any = true;
    };
    for (const auto& s : d.screens) cover(s.frame);
    if (!any)
        for (const auto& w : d.windows)
            if (w.onScreen) cover(w.bounds);
    const double pixels = (maxX - minX) * (maxY - minY);
    return std::isfinite(pixels) ? pixels : HUGE_VAL;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    platform::resetProgramState();
    platform::UserDefaults::useVolatileStorage();
    auto& desktop = platform::sim::Desktop::current();
    try {
        platform::sim::loadDesktopJson(desktop, text, "fuzz input");
    } catch (const platform::sim::DesktopFileError&) {
        platform::resetProgramState();
        return 0;
    }
    platform::sim::applyDesktopDefaults(desktop);

    // Pagrove starts, is granted what it needs and engages on the front window.
    std::ostringstream trace;
    const auto steps = parseSessionScript("grant\nurl pagrove://toggle\n", "fuzz script");
    runSession(steps, SessionOptions{}, trace);

    std::ostringstream areas;
    printAreas(AreasOptions{false, true}, areas);
    printAreas(AreasOptions{true, false}, areas);

    if (picturePixels(desktop) <= kMostPixels) (void)platform::sim::renderDesktop();
    platform::resetProgramState();
    return 0;
}
