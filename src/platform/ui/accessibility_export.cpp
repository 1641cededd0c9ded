/*
 * Mirrors each hosting view's laid-out scroll views into the simulated desktop as scroll areas of
 * its window. The first export gives each view a record with its own source number. After each
 * layout, exportScrollAreas converts the scroll and text elements into window-coordinate areas and
 * registers them under that number. Offsets are read back through exportedScrollOffset. A wheel in
 * the simulator reaches the view through the scroll handler, which is installed once when the
 * registry is first made. forgetExportedScrollAreas must be called before the view is destroyed,
 * since records are keyed by the view's address.
 */
#include "platform/ui/accessibility_export.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "platform/appkit/window.h"
#include "platform/sim/own_windows.h"
#include "platform/ui/hosting_view.h"

namespace platform::ui {
namespace {

struct Export {
    // Source numbers only ever increase, so each view keeps a number no other view has had.
    std::uint64_t source = 0;
    // Where the view's areas went last: its window, that window's number on
    // which desktop, and the view's top-left corner in it.
    const NSWindow* window = nullptr;
    std::uint32_t number = 0;
    std::uint64_t generation = 0;
    CGPoint origin;
    // Whether areas are currently registered with the simulator under source; cleared when the
    // view leaves its window.
    bool placed = false;
    bool nested = false;   // an area lies in another
};

struct Exports {
    std::unordered_map<NSHostingView*, Export> views;
    std::uint64_t nextSource = 1;
};

// Never destroyed, see WindowServer::shared().
Exports& exports() {
    // Built on the first call. The handler it installs calls exports() again only when a wheel
    // moves, after this initialisation has finished.
    static Exports* const all = [] {
        auto* made = new Exports;
        // A wheel moved one of our areas: its view lays out from the new
        // offset and draws again.
        sim::setOwnScrollHandler([](std::uint64_t source, const std::string&) {
            // Scans every view for the matching source; since sources are unique, the first match
            // is the only one.
            for (auto& [view, e] : exports().views) {
                if (e.source != source) continue;
                view->scrollOffsetsDidChange();
                return;
            }
        });
        return made;
    }();
    return *all;
}

Export& exportOf(NSHostingView& view) {
    Exports& all = exports();
    // An existing view keeps its record and source; only a new one draws the next number.
    auto [it, added] = all.views.try_emplace(&view);
    if (added) it->second.source = all.nextSource++;
    return it->second;
}

}  // namespace

// Walks up from the view, adding each frame's offset. Under a parent that is not flipped, y is
// measured from the bottom, so it is turned into parentHeight - (y + height): a child at y 10 and
// height 20 in a 100-high parent sits 70 from the top. The topmost ancestor must be the window's
// content view. The content rect's place inside the window frame, such as the title bar above it,
// is then added.
std::optional<CGPoint> originInWindow(const NSView& view, const NSWindow& window) {
    CGPoint at;
    const NSView* v = &view;
    while (const NSView* up = v->superview()) {
        const CGRect f = v->frame();
        at.x += f.origin.x;
        at.y += up->isFlipped() ? f.origin.y : up->bounds().size.height - (f.origin.y + f.size.height);
        v = up;
    }
    if (window.contentView().get() != v) return std::nullopt;
    const CGRect f = v->frame();
    const CGRect frame = window.frame();
    const CGRect content = window.contentRectForFrameRect(frame);
    at.x += f.origin.x + content.origin.x - frame.origin.x;
    // The first term is the gap from the frame's top to the content's top (for example, 28 for a
    // 500-high frame with 472-high content sharing its bottom). The second term is the content
    // view's own distance from the content top.
    at.y += (frame.origin.y + frame.size.height) - (content.origin.y + content.size.height) +
            (content.size.height - (f.origin.y + f.size.height));
    return at;
}

void exportScrollAreas(NSHostingView& view, const std::vector<LaidOutElement>& elements, bool freshLayout) {
    Export& e = exportOf(view);
    NSWindow* window = view.window();
    const std::optional<CGPoint> origin = window ? originInWindow(view, *window) : std::nullopt;
    // No window, or not in its content: any areas registered earlier are withdrawn once, and the
    // view counts as unplaced.
    if (!origin) {
        if (e.placed) sim::forgetOwnScrollAreas(e.source);
        e.placed = false;
        return;
    }
    const std::uint32_t number = window->windowNumber();
    const std::uint64_t generation = sim::Desktop::current().generation;
    // The desktop generation is compared so that loading a new desktop forces a fresh export even
    // when nothing about the view changed.
    if (!freshLayout && e.placed && e.window == window && e.number == number && e.generation == generation &&
        e.origin == *origin)
        return;

    std::vector<sim::OwnScrollArea> areas;
    std::unordered_map<std::string_view, std::size_t> byPath;
    // The nearest scroll view that an element at `path` lies in, looked up
    // by the path's own prefixes rather than by a scan of every area.
    auto enclosing = [&](std::string_view path) -> std::optional<std::size_t> {
        // Tries the path's prefixes from the longest, cutting at each '.' or '/'. For "a.b/c" it
        // tries "a.b" and then "a", so the nearest enclosing area wins. An area is found only if
        // it came earlier in elements.
        for (std::size_t cut = path.size(); cut-- > 0;) {
            if (path[cut] != '.' && path[cut] != '/') continue;
            if (auto found = byPath.find(path.substr(0, cut)); found != byPath.end()) return found->second;
        }
        return std::nullopt;
    };
    for (const LaidOutElement& el : elements) {
        if (el.kind == LaidOutElement::Kind::scrollArea) {
            sim::OwnScrollArea a;
            a.path = el.path;
            // Element frames are relative to the view, so the view's origin is added to put them
            // in window coordinates.
            a.frame = CGRect(origin->x + el.frame.origin.x, origin->y + el.frame.origin.y, el.frame.size.width,
                             el.frame.size.height);
            a.contentSize = el.contentSize;
            a.showsScrollBar = el.showsIndicators;
            if (const auto outer = enclosing(el.path)) a.parentPath = areas[*outer].path;
            // Keys are views of el.path inside elements, valid while this call runs. For a
            // repeated path, emplace keeps the first area's index.
            byPath.emplace(el.path, areas.size());
            areas.push_back(std::move(a));
        } else if (el.kind == LaidOutElement::Kind::text) {
            // What a scroll view says is the texts in it.
            if (const auto in = enclosing(el.path)) {
                std::string& text = areas[*in].text;
                if (!text.empty()) text += '\n';
                text += el.text;
            }
        }
    }
    // Recorded for exportsNestedScrollAreas, which answers from the last successful export.
    e.nested = std::any_of(areas.begin(), areas.end(), [](const sim::OwnScrollArea& a) { return !a.parentPath.empty(); });
    sim::setOwnScrollAreas(number, e.source, std::move(areas));
    e.window = window;
    e.number = number;
    e.generation = generation;
    e.origin = *origin;
    e.placed = true;
}

CGPoint exportedScrollOffset(const NSHostingView& view, const std::string& path) {
    const Exports& all = exports();
    // The const_cast only adapts the key type for the lookup; nothing is changed.
    auto it = all.views.find(const_cast<NSHostingView*>(&view));
    if (it == all.views.end()) return CGPoint{};
    // Zero both for a view never exported and for a path the simulator has no offset for.
    return sim::ownScrollOffset(it->second.source, path).value_or(CGPoint{});
}

bool exportsNestedScrollAreas(const NSHostingView& view) {
    const Exports& all = exports();
    auto it = all.views.find(const_cast<NSHostingView*>(&view));
    return it != all.views.end() && it->second.placed && it->second.nested;
}

void forgetExportedScrollAreas(const NSHostingView& view) {
    Exports& all = exports();
    auto it = all.views.find(const_cast<NSHostingView*>(&view));
    if (it == all.views.end()) return;
    // Withdraws the areas and drops the record, so a later export of the same address starts over
    // with a new source.
    sim::forgetOwnScrollAreas(it->second.source);
    all.views.erase(it);
}

}  // namespace platform::ui
