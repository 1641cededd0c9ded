/*
 * Mirrors our own titled, on-screen windows and the scroll areas laid out in them as elements of
 * the current desktop's accessibility tree, keeping the bookkeeping in a registry that starts
 * afresh with each desktop generation. The public calls change the registry and then refresh a
 * window. A refresh builds the window, scroll-area, text and scroll-bar elements under our
 * application element, or releases them all when the window is untitled or off screen. Released
 * element ids go on a free list that allocate reuses before the desktop adds new elements. While
 * an area has an element, its scroll offset lives on that element; on release it is copied into
 * the record, so it outlives ordering out and back in.
 */
#include "platform/sim/own_windows.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/appkit/window.h"

namespace platform::sim {
namespace {

// The width of a scroll bar along the area's trailing edge.
constexpr double kScrollBarWidth = 15;

// One scroll area as the registry holds it. Each element id is kNoElement until build makes it,
// and `offset` only counts while `element` is kNoElement.
struct AreaRecord {
    std::uint64_t source = 0;
    OwnScrollArea area;
    std::uint32_t element = kNoElement, text = kNoElement, bar = kNoElement;
    CGPoint offset;   // held here while the window has no element
};

// One of our windows. `element` and `builtFor` are set together by build and cleared together by
// unexport.
struct WindowRecord {
    std::uint32_t number = 0;
    std::uint32_t element = kNoElement;
    std::optional<CGRect> builtFor;      // the window bounds the elements were placed for
    std::vector<AreaRecord> areas;       // sources in ascending order, each in its own order
};

// The registry's state for one desktop generation. The handler is not cleared when the generation
// changes.
struct Registry {
    std::uint64_t generation = 0;
    std::vector<WindowRecord> windows;
    std::vector<std::uint32_t> free;     // released elements, for reuse
    OwnScrollHandler handler;
};

// Never destroyed, see WindowServer::shared(). What it holds belongs to the
// desktop of one generation: a reset desktop starts it afresh.
Registry& registry() {
    static Registry* const r = new Registry;
    const std::uint64_t generation = Desktop::current().generation;
    // The old ids belong to the old desktop, so records and free ids are dropped without being
    // released.
    if (r->generation != generation) {
        r->generation = generation;
        r->windows.clear();
        r->free.clear();
    }
    return *r;
}

// Linear search by window number. The pointer stays good only until `r.windows` grows or shrinks.
WindowRecord* findWindow(Registry& r, std::uint32_t number) {
    for (auto& w : r.windows)
        if (w.number == number) return &w;
    return nullptr;
}

WindowRecord& ensureWindow(Registry& r, std::uint32_t number) {
    if (WindowRecord* w = findWindow(r, number)) return *w;
    WindowRecord record;
    record.number = number;
    r.windows.push_back(std::move(record));
    return r.windows.back();
}

// Index in the desktop's window list of the window with this number owned by the application
// marked isSelf. Returns none when there is no such application or the window belongs to another
// process.
std::optional<std::size_t> entryOf(const Desktop& d, std::uint32_t number) {
    const App* self = nullptr;
    for (const auto& a : d.apps)
        if (a.isSelf) self = &a;
    if (!self) return std::nullopt;
    for (std::size_t i = 0; i < d.windows.size(); ++i)
        if (d.windows[i].number == number && d.windows[i].owner == self->pid) return i;
    return std::nullopt;
}

// Reuses a freed id when one is still within the desktop's element table. Its slot gets a fresh
// element with only id, pid, role and parent, so no old attribute survives. Otherwise the desktop
// adds a new element.
std::uint32_t allocate(Registry& r, Desktop& d, const char* role, std::uint32_t parent) {
    const pid_t self = d.selfPid();
    while (!r.free.empty()) {
        const std::uint32_t id = r.free.back();
        r.free.pop_back();
        if (id >= d.elements.size()) continue;
        Element fresh;
        fresh.id = id;
        fresh.pid = self;
        fresh.role = role;
        fresh.parent = parent;
        d.elements[id] = std::move(fresh);
        noteTreeStructureChange();
        return id;
    }
    return d.addElement(self, role, parent);
}

// The element answers no more (it belongs to no process) until reused.
void release(Registry& r, Desktop& d, std::uint32_t& id) {
    if (id == kNoElement || id >= d.elements.size()) {
        id = kNoElement;
        return;
    }
    // The slot keeps only its id: no pid, role or attributes.
    Element gone;
    gone.id = id;
    d.elements[id] = std::move(gone);
    noteTreeStructureChange();
    r.free.push_back(id);
    id = kNoElement;
}

void releaseArea(Registry& r, Desktop& d, AreaRecord& a) {
    // Saves how far the area was scrolled before its element goes, so the next build can restore
    // it.
    if (a.element != kNoElement && a.element < d.elements.size()) a.offset = d.elements[a.element].contentOffset;
    release(r, d, a.text);
    release(r, d, a.bar);
    release(r, d, a.element);
}

// Releases every element of the window. The entry's element is cleared only when it still names
// ours, and `builtFor` is reset so the next refresh rebuilds.
void unexport(Registry& r, Desktop& d, WindowRecord& w) {
    for (auto& a : w.areas) releaseArea(r, d, a);
    if (w.element != kNoElement) {
        if (const auto i = entryOf(d, w.number); i && d.windows[*i].element == w.element)
            d.windows[*i].element = kNoElement;
        release(r, d, w.element);
    }
    w.builtFor.reset();
}

// Re-parents an element; a change is one of the tree's structure.
void setParent(Element& e, std::uint32_t parent) {
    if (e.parent == parent) return;
    e.parent = parent;
    noteTreeStructureChange();
}

// Keeps an offset between 0 and content minus visible. For example, content 1000 and visible 300
// turn 850 into 700. Content 200 in 300 gives 0, and NaN or infinity gives 0.
double within(double offset, double content, double visible) {
    if (!std::isfinite(offset)) return 0;
    return std::clamp(offset, 0.0, std::max(0.0, content - visible));
}

// The text sits at the area's origin moved back by the offset. An area at y 70 scrolled by 100
// puts its text at y -30, and the text is as large as the whole content.
void placeText(Desktop& d, const AreaRecord& a, CGPoint areaOrigin) {
    const CGPoint offset = d.element(a.element).contentOffset;
    Element& text = d.element(a.text);
    text.set(attrs::position, Answer{kAXErrorSuccess, AXValue(CGPoint{areaOrigin.x - offset.x, areaOrigin.y - offset.y})});
    text.set(attrs::size, Answer{kAXErrorSuccess, AXValue(a.area.contentSize)});
}

// Makes or updates every element of a window that is on screen at `index`.
void build(Registry& r, Desktop& d, WindowRecord& w, std::size_t index) {
    const std::uint32_t appElement = d.selfApp().element;
    // Every element first: making one may move the others in memory.
    if (w.element == kNoElement) w.element = allocate(r, d, "AXWindow", appElement);
    for (auto& a : w.areas) {
        if (a.element == kNoElement) {
            a.element = allocate(r, d, "AXScrollArea", w.element);
            d.element(a.element).contentOffset = a.offset;
        }
        if (a.text == kNoElement) a.text = allocate(r, d, "AXStaticText", a.element);
        if (a.area.showsScrollBar && a.bar == kNoElement) a.bar = allocate(r, d, "AXScrollBar", a.element);
        // An area that stopped showing its scroll bar loses that element.
        if (!a.area.showsScrollBar) release(r, d, a.bar);
    }

    // The entry and element references are taken only now, after every allocation.
    Window& entry = d.windows[index];
    entry.element = w.element;
    Element& we = d.element(w.element);
    we.window = index;
    setParent(we, appElement);
    we.set(attrs::fullScreen, Answer{kAXErrorSuccess, AXValue(false)});
    we.set(attr("AXSubrole"), Answer{kAXErrorSuccess, AXValue("AXStandardWindow")});
    const CGPoint origin = entry.bounds.origin;
    // Lets refresh skip a rebuild while the bounds stay the same.
    w.builtFor = entry.bounds;

    // Handles of each parent's children, keyed by the parent's element id.
    std::unordered_map<std::uint32_t, AXValue::List> children;
    // An enclosing area comes before those it encloses, so a parent is
    // looked for among the areas before: no loop can form.
    std::map<std::pair<std::uint64_t, std::string_view>, std::uint32_t> earlier;
    for (auto& a : w.areas) {
        std::uint32_t parent = w.element;
        if (!a.area.parentPath.empty()) {
            // A parent path not found among the earlier areas leaves the area directly under the
            // window.
            if (auto found = earlier.find({a.source, a.area.parentPath}); found != earlier.end()) parent = found->second;
        }
        // The key views the area's own path string, which stays put while build runs. For a
        // duplicate path, emplace keeps the first area.
        earlier.emplace(std::pair<std::uint64_t, std::string_view>{a.source, a.area.path}, a.element);
        const CGRect f = a.area.frame;
        // Window coordinates to screen: a window at (100, 50) and a frame at (10, 20) give (110,
        // 70).
        const CGPoint at{origin.x + f.origin.x, origin.y + f.origin.y};
        Element& e = d.element(a.element);
        setParent(e, parent);
        e.contentSize = a.area.contentSize;
        // The offset is brought back within content that may have shrunk.
        e.contentOffset = CGPoint{within(e.contentOffset.x, a.area.contentSize.width, f.size.width),
                                  within(e.contentOffset.y, a.area.contentSize.height, f.size.height)};
        e.set(attrs::position, Answer{kAXErrorSuccess, AXValue(at)});
        e.set(attrs::size, Answer{kAXErrorSuccess, AXValue(f.size)});
        e.set(attrs::verticalScrollBar, a.bar == kNoElement ? Answer{kAXErrorSuccess, std::nullopt}
                                                            : Answer{kAXErrorSuccess, AXValue(d.handle(a.bar))});
        e.set(attrs::horizontalScrollBar, Answer{kAXErrorSuccess, std::nullopt});

        Element& text = d.element(a.text);
        setParent(text, a.element);
        text.set(attr("AXValue"), Answer{kAXErrorSuccess, AXValue(a.area.text)});
        placeText(d, a, at);

        children[parent].emplace_back(d.handle(a.element));
        // The text goes first in its area's list. Enclosed areas follow, because they come later
        // in the loop, and the bar comes last.
        children[a.element].insert(children[a.element].begin(), AXValue(d.handle(a.text)));
    }
    // Scroll bars after the content, as a scroll view lists them.
    for (auto& a : w.areas) {
        if (a.bar == kNoElement) continue;
        const CGRect f = a.area.frame;
        Element& bar = d.element(a.bar);
        setParent(bar, a.element);
        // The bar hugs the trailing edge: a frame 300 wide starting at x 10 puts it 295 from the
        // window's left.
        bar.set(attrs::position, Answer{kAXErrorSuccess, AXValue(CGPoint{origin.x + f.origin.x + f.size.width - kScrollBarWidth,
                                                                          origin.y + f.origin.y})});
        bar.set(attrs::size, Answer{kAXErrorSuccess, AXValue(CGSize{std::min(kScrollBarWidth, f.size.width), f.size.height})});
        bar.set(attr("AXOrientation"), Answer{kAXErrorSuccess, AXValue("AXVerticalOrientation")});
        children[a.element].emplace_back(d.handle(a.bar));
    }

    // One shared list answers all three child attributes.
    auto setChildren = [&](std::uint32_t id, AXValue::List list) {
        const AXValue shared(std::move(list));
        Element& e = d.element(id);
        for (AttrId at : {attrs::children, attrs::visibleChildren, attrs::childrenInNavigationOrder})
            e.set(at, Answer{kAXErrorSuccess, shared});
    };
    // operator[] yields an empty list for a window without areas, so its children read as empty.
    setChildren(w.element, std::move(children[w.element]));
    for (auto& a : w.areas) setChildren(a.element, std::move(children[a.element]));
}

// Brings the window's elements in line with its entry: built when it is a
// titled window on screen, gone otherwise.
void refresh(Registry& r, Desktop& d, WindowRecord& w, bool titled, bool force) {
    const auto index = entryOf(d, w.number);
    const bool shown = titled && index && d.windows[*index].onScreen;
    if (!shown) {
        unexport(r, d, w);
        return;
    }
    // Bounds unchanged and not forced: the entry's index may have moved with reordering, so only
    // the links are renewed.
    if (!force && w.element != kNoElement && w.builtFor && *w.builtFor == d.windows[*index].bounds) {
        d.windows[*index].element = w.element;
        d.element(w.element).window = *index;
        return;
    }
    build(r, d, w, *index);
}

// False also when the window server knows no window with this number.
bool isTitled(std::uint32_t number) {
    const NSWindow* window = WindowServer::shared().windowWithNumber(number);
    return window && (window->styleMask() & NSWindowStyleMaskTitled);
}

}  // namespace

void syncOwnWindow(std::uint32_t number, bool titled) {
    Registry& r = registry();
    Desktop& d = Desktop::current();
    WindowRecord* w = findWindow(r, number);
    if (!w) {
        const auto index = entryOf(d, number);
        // No record is made for a window that would not be shown. One that already has areas
        // already has a record.
        if (!titled || !index || !d.windows[*index].onScreen) return;
        w = &ensureWindow(r, number);
    }
    refresh(r, d, *w, titled, false);
}

void forgetOwnWindow(std::uint32_t number) {
    Registry& r = registry();
    Desktop& d = Desktop::current();
    // Erasing the record drops the areas of every source shown in it.
    for (std::size_t i = 0; i < r.windows.size(); ++i) {
        if (r.windows[i].number != number) continue;
        unexport(r, d, r.windows[i]);
        r.windows.erase(r.windows.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

void setOwnScrollAreas(std::uint32_t number, std::uint64_t source, std::vector<OwnScrollArea> areas) {
    Registry& r = registry();
    Desktop& d = Desktop::current();
    // A source shows in one window at a time.
    for (auto& w : r.windows) {
        if (w.number == number) continue;
        const auto before = w.areas.size();
        for (auto& a : w.areas)
            if (a.source == source) releaseArea(r, d, a);
        std::erase_if(w.areas, [&](const AreaRecord& a) { return a.source == source; });
        if (w.areas.size() != before && w.element != kNoElement) refresh(r, d, w, isTitled(w.number), true);
    }
    WindowRecord& w = ensureWindow(r, number);
    std::vector<AreaRecord> kept;
    std::vector<AreaRecord> old;
    // Other sources' areas are kept as they are, and this source's old ones are matched by path.
    for (auto& a : w.areas) (a.source == source ? old : kept).push_back(std::move(a));
    std::vector<AreaRecord> fresh;
    fresh.reserve(areas.size());
    // The same view keeps its element and how far it is scrolled.
    std::unordered_map<std::string, std::size_t> byPath;
    // With duplicate old paths, the first one wins.
    for (std::size_t i = 0; i < old.size(); ++i) byPath.emplace(old[i].area.path, i);
    std::vector<bool> taken(old.size(), false);
    for (auto& area : areas) {
        AreaRecord rec;
        rec.source = source;
        // `taken` stops two new areas from claiming one old record. A second duplicate path starts
        // with a fresh record and no elements.
        if (auto same = byPath.find(area.path); same != byPath.end() && !taken[same->second]) {
            taken[same->second] = true;
            rec = std::move(old[same->second]);
        }
        rec.area = std::move(area);
        fresh.push_back(std::move(rec));
    }
    // Old areas with no new counterpart give up their elements.
    for (std::size_t i = 0; i < old.size(); ++i)
        if (!taken[i]) releaseArea(r, d, old[i]);
    // Keeps sources ascending: with kept sources 2, 2, 7, source 5 goes in at position 2.
    auto at = std::find_if(kept.begin(), kept.end(), [&](const AreaRecord& a) { return a.source > source; });
    const auto position = at - kept.begin();
    kept.insert(kept.begin() + position, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    w.areas = std::move(kept);
    // Offsets held while off screen are brought within the new content too.
    for (auto& a : w.areas) {
        // Areas with elements are clamped by build instead.
        if (a.element != kNoElement) continue;
        a.offset = CGPoint{within(a.offset.x, a.area.contentSize.width, a.area.frame.size.width),
                           within(a.offset.y, a.area.contentSize.height, a.area.frame.size.height)};
    }
    // Forced, because the areas changed even if the bounds did not.
    refresh(r, d, w, isTitled(number), true);
}

// Same removal as setOwnScrollAreas does for other windows, but across every window.
void forgetOwnScrollAreas(std::uint64_t source) {
    Registry& r = registry();
    Desktop& d = Desktop::current();
    for (auto& w : r.windows) {
        const auto before = w.areas.size();
        for (auto& a : w.areas)
            if (a.source == source) releaseArea(r, d, a);
        std::erase_if(w.areas, [&](const AreaRecord& a) { return a.source == source; });
        if (w.areas.size() != before && w.element != kNoElement) refresh(r, d, w, isTitled(w.number), true);
    }
}

// Returns the first matching area's offset: the element's while exported, else the held one.
std::optional<CGPoint> ownScrollOffset(std::uint64_t source, const std::string& path) {
    Registry& r = registry();
    const Desktop& d = Desktop::current();
    for (const auto& w : r.windows) {
        for (const auto& a : w.areas) {
            if (a.source != source || a.area.path != path) continue;
            if (a.element != kNoElement && a.element < d.elements.size()) return d.elements[a.element].contentOffset;
            return a.offset;
        }
    }
    return std::nullopt;
}

void setOwnScrollHandler(OwnScrollHandler handler) { registry().handler = std::move(handler); }

// Only the first area with this element is handled. The text is moved to the new offset before the
// handler is told.
void ownScrollAreaScrolled(std::uint32_t element) {
    Registry& r = registry();
    Desktop& d = Desktop::current();
    for (const auto& w : r.windows) {
        for (const auto& a : w.areas) {
            if (a.element != element) continue;
            // Without an entry the origin is unknown, so the text is left where it was.
            if (const auto index = entryOf(d, w.number); index && a.text != kNoElement) {
                const CGPoint origin = d.windows[*index].bounds.origin;
                placeText(d, a, CGPoint{origin.x + a.area.frame.origin.x, origin.y + a.area.frame.origin.y});
            }
            // The handler may lay the view out again, which changes the
            // registry: hand it copies.
            const OwnScrollHandler handler = r.handler;
            const std::uint64_t source = a.source;
            const std::string path = a.area.path;
            if (handler) handler(source, path);
            // The handler may have changed the registry, so the loop must not go on.
            return;
        }
    }
}

// The window list is read front to back. Only entries whose element matches the registry's current
// element count, which skips stale ids.
std::optional<Answer> ownApplicationAnswer(const Desktop& d, AttrId attribute) {
    if (attribute != attrs::windows && attribute != attrs::focusedWindow && attribute != attrs::mainWindow)
        return std::nullopt;
    Registry& r = registry();
    // Front to back, as the window list stands.
    AXValue::List shown;
    std::optional<std::uint32_t> key;
    const NSWindow* keyWindow = WindowServer::shared().keyWindow();
    for (const Window& entry : d.windows) {
        if (entry.element == kNoElement || !entry.onScreen) continue;
        const WindowRecord* w = findWindow(r, entry.number);
        // A record whose element differs from the entry's is not ours to list.
        if (!w || w->element != entry.element) continue;
        shown.emplace_back(d.handle(w->element));
        if (keyWindow && WindowServer::shared().windowWithNumber(entry.number) == keyWindow) key = w->element;
    }
    if (attribute == attrs::windows) return Answer{kAXErrorSuccess, AXValue(std::move(shown))};
    // The key window when it is listed, else the frontmost listed window, else noValue.
    if (key) return Answer{kAXErrorSuccess, AXValue(d.handle(*key))};
    if (!shown.empty()) return Answer{kAXErrorSuccess, shown.front()};
    return Answer{kAXErrorNoValue, std::nullopt};
}

// The window's element, kNoElement for an unknown window or one not exported.
std::uint32_t ownWindowElement(std::uint32_t number) {
    const WindowRecord* w = findWindow(registry(), number);
    return w ? w->element : kNoElement;
}

// The first area with this source and path, kNoElement when none or when not exported.
std::uint32_t ownScrollAreaElement(std::uint64_t source, const std::string& path) {
    for (const auto& w : registry().windows)
        for (const auto& a : w.areas)
            if (a.source == source && a.area.path == path) return a.element;
    return kNoElement;
}

}  // namespace platform::sim
