#pragma once
// Small helpers that build simulated desktops for the window, event, window
// list and picture tests.

#include <cstdint>
#include <string>

#include "platform/sim/desktop.h"

namespace platform::testing {

// A desktop with one 1440 x 900 screen and nothing else.
inline sim::Desktop& freshDesktop() {
    sim::Desktop& d = sim::Desktop::current();
    d.reset();
    d.screens.push_back(sim::Screen{CGRect(0, 0, 1440, 900)});
    return d;
}

inline sim::App& addApp(sim::Desktop& d, pid_t pid, const std::string& bundleIdentifier) {
    sim::App& a = d.addApp(pid);
    a.bundleIdentifier = bundleIdentifier;
    a.name = bundleIdentifier;
    return a;
}

// Adds a window at the back of the list, with a window element under its
// application's element; answers its number.
inline std::uint32_t addWindow(sim::Desktop& d, pid_t owner, int layer, const CGRect& topLeftBounds,
                               const std::string& title = "") {
    sim::Window w;
    w.number = d.nextWindowNumber();
    w.owner = owner;
    w.layer = layer;
    w.bounds = topLeftBounds;
    w.title = title;
    const sim::App* app = d.app(owner);
    w.element = d.addElement(owner, "AXWindow", app ? app->element : 0);
    d.element(w.element).window = d.windows.size();
    d.windows.push_back(w);
    return w.number;
}

inline std::uint32_t windowElement(sim::Desktop& d, std::uint32_t number) {
    return d.windowNumbered(number)->element;
}

// A scroll area (top-left frame) under `parent` with the given content size.
inline std::uint32_t addScrollArea(sim::Desktop& d, std::uint32_t parent, const CGRect& frame, CGSize content,
                                   CGPoint offset = {}) {
    const pid_t pid = d.element(parent).pid;
    const std::uint32_t id = d.addElement(pid, "AXScrollArea", parent);
    sim::Element& e = d.element(id);
    e.set(sim::attrs::position, sim::Answer{kAXErrorSuccess, AXValue(frame.origin)});
    e.set(sim::attrs::size, sim::Answer{kAXErrorSuccess, AXValue(frame.size)});
    e.contentSize = content;
    e.contentOffset = offset;
    return id;
}

}  // namespace platform::testing
