/*
 * Reads the focused application and window through the system-wide element, and snapshots an
 * element with one read of role, position and size. It also finds a window's scroll areas:
 * scrollAreas hands the focused window to collectScrollAreas, which walks the tree with children()
 * and passes each scroll area it meets to collectInScrollArea, with hasScrollBar filtering when
 * asked. The open-up functions start repeating main-run-loop timers that set attributes on an
 * application element until a read succeeds or a tick count is reached. Missing slots become zero
 * values, and failed reads become empty results.
 */
#include "accessibility/ax_engine.h"

#include <unordered_set>

#include "platform/appkit/workspace.h"

using namespace platform;

namespace {

// A slot of a multiple-attribute read; a missing slot counts as failed.
const AXValue* slot(const AXValue::List& values, std::size_t i) { return i < values.size() ? &values[i] : nullptr; }

// p starts at (0, 0), so a missing slot gives the origin.
CGPoint pointOrZero(const AXValue* value) {
    CGPoint p{0, 0};
    if (value) AXValueGetValue(*value, &p);
    return p;
}

CGSize sizeOrZero(const AXValue* value) {
    CGSize s{0, 0};
    if (value) AXValueGetValue(*value, &s);
    return s;
}

// The entries of a children list that are user-interface elements; anything
// else an application puts in the list is skipped.
std::vector<AXUIElement> elementsOf(const std::optional<AXValue>& value) {
    std::vector<AXUIElement> out;
    // An absent value, or a value that is not a list, gives an empty vector.
    if (!value) return out;
    const AXValue::List* list = value->list();
    if (!list) return out;
    out.reserve(list->size());
    for (const AXValue& entry : *list)
        if (const AXUIElement* e = entry.element()) out.push_back(*e);
    return out;
}

}  // namespace

// --- focused application and window ------------------------------------------

std::optional<std::string> AXEngine3::focusedApplicationBundleIdentifier() const {
    // Empty when no application has the focus, or when no running application has that process
    // identifier.
    auto pid = focusedApplicationPID();
    if (!pid) return std::nullopt;
    auto app = NSRunningApplication::withProcessIdentifier(*pid);
    if (!app) return std::nullopt;
    return app->bundleIdentifier();
}

std::optional<pid_t> AXEngine3::focusedApplicationPID() const {
    const AXUIElement systemWide = AXUIElementCreateSystemWide();
    std::optional<AXValue> value;
    const AXError code = AXUIElementCopyAttributeValue(systemWide, "AXFocusedApplication", value);
    // kAXErrorNoValue is not a failure here; what decides is whether a value came back.
    if (code != kAXErrorSuccess && code != kAXErrorNoValue) return std::nullopt;
    if (!value) return std::nullopt;
    pid_t pid = -1;
    // The call's own code is not looked at: on failure the identifier stays -1.
    if (const AXUIElement* app = value->element()) AXUIElementGetPid(*app, pid);
    if (pid == -1) return std::nullopt;
    return pid;
}

std::optional<AccessibilityElement> AXEngine3::focusedWindow(pid_t pid) const {
    const AXUIElement app = AXUIElementCreateApplication(pid);
    std::optional<AXValue> value;
    // Only success counts here, unlike the focused-application read, which also accepts
    // kAXErrorNoValue.
    if (AXUIElementCopyAttributeValue(app, "AXFocusedWindow", value) != kAXErrorSuccess) return std::nullopt;
    if (!value) return std::nullopt;
    const AXUIElement* window = value->element();
    if (!window) return std::nullopt;
    return accessibilityElement(*window);
}

std::optional<AccessibilityElement> AXEngine3::focusedWindowOfFocusedApplication() const {
    auto pid = focusedApplicationPID();
    if (!pid) return std::nullopt;
    return focusedWindow(*pid);
}

std::optional<AccessibilityElement> AXEngine3::focusedWindowOfFrontmostApplication() const {
    // The workspace's frontmost application, which need not be the accessibility-focused one; the
    // AppsWithNonActivatingPanelThatDoesNotHideAutomatically list names applications for which the
    // two differ.
    auto app = NSWorkspace::sharedWorkspace().frontmostApplication();
    if (!app) return std::nullopt;
    return focusedWindow(app->processIdentifier());
}

std::optional<AccessibilityElement> AXEngine3::accessibilityElement(const AXUIElement& element) const {
    std::optional<AXValue::List> values;
    // One read of three attributes, where slot i holds attribute i.
    if (AXUIElementCopyMultipleAttributeValues(element, {"AXRole", "AXPosition", "AXSize"}, 0, values) !=
        kAXErrorSuccess)
        return std::nullopt;
    if (!values) return std::nullopt;
    std::string_view roleText;
    if (const AXValue* r = slot(*values, 0))
        if (const std::string* text = r->text()) roleText = *text;
    // A missing or non-text role becomes empty text and so someOtherShit, and a missing position
    // or size becomes zero. A snapshot therefore exists whenever the read itself succeeds.
    return AccessibilityElement(accessibilityElementRoleOrOther(roleText), pointOrZero(slot(*values, 1)),
                                sizeOrZero(slot(*values, 2)));
}

// Uses the same zero defaults as accessibilityElement; an absent element gives no frame.
std::optional<CGRect> AXEngine3::frame(const std::optional<AXUIElement>& element) const {
    if (!element) return std::nullopt;
    std::optional<AXValue::List> values;
    if (AXUIElementCopyMultipleAttributeValues(*element, {"AXPosition", "AXSize"}, 0, values) != kAXErrorSuccess)
        return std::nullopt;
    if (!values) return std::nullopt;
    return CGRect(pointOrZero(slot(*values, 0)), sizeOrZero(slot(*values, 1)));
}

// --- scroll-area search --------------------------------------------------------

UniqueList<AccessibilityElement> AXEngine3::scrollAreasOfFocusedApplication(bool ignoringAreasWithoutScrollBars) const {
    auto pid = focusedApplicationPID();
    if (!pid) return {};
    return scrollAreas(*pid, ignoringAreasWithoutScrollBars);
}

UniqueList<AccessibilityElement> AXEngine3::scrollAreasOfFrontmostApplication(
    bool ignoringAreasWithoutScrollBars) const {
    auto app = NSWorkspace::sharedWorkspace().frontmostApplication();
    if (!app) return {};
    return scrollAreas(app->processIdentifier(), ignoringAreasWithoutScrollBars);
}

UniqueList<AccessibilityElement> AXEngine3::scrollAreas(pid_t pid, bool ignoringAreasWithoutScrollBars) const {
    const AXUIElement app = AXUIElementCreateApplication(pid);
    std::optional<AXValue> value;
    // Reads the focused window itself rather than calling focusedWindow, because the walk needs
    // the raw element and not a snapshot.
    if (AXUIElementCopyAttributeValue(app, "AXFocusedWindow", value) != kAXErrorSuccess || !value) return {};
    const AXUIElement* window = value->element();
    if (!window) return {};
    auto windowFrame = frame(*window);
    // The window frame bounds the walk, and children outside it are skipped.
    if (!windowFrame) return {};
    auto areas = collectScrollAreas(*window, ignoringAreasWithoutScrollBars, *windowFrame);
    if (!areas.isEmpty()) return areas;
    // Nothing found: the window itself is the one area, scroll bar or not.
    auto snapshot = accessibilityElement(*window);
    if (!snapshot) return {};
    UniqueList<AccessibilityElement> result;
    result.append(*snapshot);
    return result;
}

// The walk is depth-first in the order the platform lists children. It keeps
// its own stack rather than recursing, so that a very deep tree cannot
// overflow the program's stack, and it walks every element at most once per
// search, so that a tree that leads back to an ancestor cannot make it loop.
UniqueList<AccessibilityElement> AXEngine3::collectScrollAreas(const AXUIElement& element,
                                                               bool ignoringAreasWithoutScrollBars,
                                                               const CGRect& windowFrame) const {
    // One element being walked: its children, the index of the next child to look at, and the
    // areas found below it so far.
    struct Frame {
        AXUIElement element;
        std::vector<AXUIElement> children;
        std::size_t next = 0;
        UniqueList<AccessibilityElement> result;
    };
    std::vector<Frame> stack;
    std::unordered_set<AXUIElement> walked;

    // Starts the walk of one element: either its result is known at once, or
    // a frame is pushed whose children are walked next.
    auto enter = [&](const AXUIElement& e) -> std::optional<UniqueList<AccessibilityElement>> {
        // Marked before its snapshot is read, so an element whose read fails is never entered
        // again either.
        walked.insert(e);
        auto snapshot = accessibilityElement(e);
        // A failed snapshot ends this branch with nothing found.
        if (!snapshot) return UniqueList<AccessibilityElement>{};
        if (snapshot->role() == AccessibilityElementRole::scrollArea)
            return collectInScrollArea(e, *snapshot, ignoringAreasWithoutScrollBars);
        stack.push_back(Frame{e, children(e, snapshot->role()), 0, {}});
        return std::nullopt;
    };

    // When the root is a scroll area or cannot be read, no frame is pushed and its result returns
    // here. Otherwise the stack is non-empty as the loop starts, so stack.back() is valid.
    if (auto done = enter(element)) return *done;
    for (;;) {
        Frame& top = stack.back();
        // All children are done, so this frame's areas move into its parent frame's result; the
        // root frame's areas are the result of the whole walk.
        if (top.next >= top.children.size()) {
            UniqueList<AccessibilityElement> finished = std::move(top.result);
            stack.pop_back();
            if (stack.empty()) return finished;
            stack.back().result.append(finished);
            continue;
        }
        // Copied by value because enter() may push onto the stack, which can reallocate it and
        // leave top dangling.
        const AXUIElement child = top.children[top.next++];
        std::optional<AXValue::List> values;
        if (AXUIElementCopyMultipleAttributeValues(child, {"AXPosition", "AXSize"}, 0, values) != kAXErrorSuccess ||
            !values) {
            // A failed read ends the scan of this element's children; what was
            // found so far stays.
            top.next = top.children.size();
            continue;
        }
        const CGRect childFrame(pointOrZero(slot(*values, 0)), sizeOrZero(slot(*values, 1)));
        // Skips a child lying wholly outside the window, such as one whose top edge is below the
        // window's bottom edge.
        if (!CGRectIntersectsRect(windowFrame, childFrame)) continue;
        // Written negated so that a NaN height is skipped too, along with any height of 1 or less,
        // such as the 0 from a missing size.
        if (!(CGRectGetHeight(childFrame) > 1.0)) continue;
        // A child equal to the element being walked is skipped.
        if (CFEqual(child, top.element)) continue;
        if (walked.count(child)) continue;
        // A result known at once (a scroll area or a failed read) goes into the current frame;
        // otherwise enter pushed a frame, which becomes top on the next turn.
        if (auto done = enter(child)) stack.back().result.append(*done);
    }
}

UniqueList<AccessibilityElement> AXEngine3::collectInScrollArea(const AXUIElement& element,
                                                                const AccessibilityElement& snapshot,
                                                                bool ignoringAreasWithoutScrollBars) const {
    UniqueList<AccessibilityElement> result;
    for (const AXUIElement& child : children(element, AccessibilityElementRole::scrollArea)) {
        std::optional<AXValue> role;
        // Children whose role cannot be read as text are skipped.
        if (AXUIElementCopyAttributeValue(child, "AXRole", role) != kAXErrorSuccess || !role) continue;
        const std::string* text = role->text();
        if (!text) continue;
        if (accessibilityElementRoleOrOther(*text) != AccessibilityElementRole::scrollArea) continue;
        auto childSnapshot = accessibilityElement(child);
        // Returns at once with the areas found before this child, so even an empty result does not
        // fall back to the element itself.
        if (!childSnapshot) return result;
        // An unknown answer (nullopt) from hasScrollBar counts as no scroll bar.
        if (ignoringAreasWithoutScrollBars && hasScrollBar(child) != std::optional<bool>(true)) continue;
        result.append(*childSnapshot);
    }
    // With no qualifying inner area, the result is the element itself, when not filtering or when
    // it has a scroll bar.
    if (result.isEmpty()) {
        if (!ignoringAreasWithoutScrollBars || hasScrollBar(element) == std::optional<bool>(true))
            result.append(snapshot);
    }
    return result;
}

std::vector<AXUIElement> AXEngine3::children(const AXUIElement& element, AccessibilityElementRole role) const {
    std::optional<AXValue> value;
    // Tables and outlines list rows: the visible rows, or all rows when the visible-rows attribute
    // has no value. With any other code, whatever value was read is used.
    if (role == AccessibilityElementRole::table || role == AccessibilityElementRole::outline) {
        const AXError code = AXUIElementCopyAttributeValue(element, "AXVisibleRows", value);
        if (code == kAXErrorNoValue) {
            std::optional<AXValue> rows;
            if (AXUIElementCopyAttributeValue(element, "AXRows", rows) != kAXErrorSuccess || !rows) return {};
            return elementsOf(rows);
        }
        return elementsOf(value);
    }
    const AXError code = AXUIElementCopyAttributeValue(element, "AXVisibleChildren", value);
    // For other roles, a failed read or an empty visible-children list falls through to children
    // in navigation order, while success with no value or a non-list value gives no children.
    if (code == kAXErrorSuccess) {
        if (!value) return {};
        const AXValue::List* list = value->list();
        if (!list) return {};
        if (!list->empty()) return elementsOf(value);
    }
    std::optional<AXValue> navigation;
    if (AXUIElementCopyAttributeValue(element, "AXChildrenInNavigationOrder", navigation) != kAXErrorSuccess ||
        !navigation)
        return {};
    return elementsOf(navigation);
}

std::optional<bool> AXEngine3::hasScrollBar(const AXUIElement& element) const {
    std::optional<AXValue> value;
    // Checks the vertical bar first and answers true as soon as one bar exists; any failed read
    // gives an unknown answer.
    if (AXUIElementCopyAttributeValue(element, "AXVerticalScrollBar", value) != kAXErrorSuccess) return std::nullopt;
    if (value) return true;
    if (AXUIElementCopyAttributeValue(element, "AXHorizontalScrollBar", value) != kAXErrorSuccess) return std::nullopt;
    return value.has_value();
}

// --- opening up accessibility trees ------------------------------------------

void AXEngine3::startOpenUpTimer(pid_t pid, double interval, OpenUpTick tick) const {
    const AXUIElement app = AXUIElementCreateApplication(pid);
    // Held by the closure, so the count survives from one tick to the next.
    auto counter = std::make_shared<std::int64_t>(0);
    // Only the run loop holds the timer: once started, only its own ticks
    // can stop it.
    TimerRef timer = RunLoop::main().scheduledTimer(
        interval, true, [app, counter, tick = std::move(tick)](Timer& t) { tick(t, app, *counter); });
    // Runs the first tick at once instead of one interval later.
    timer->fire();
}

void AXEngine3::openUpAXTreeWithEnhancedUserInterface(pid_t pid) const {
    // Stops once the attribute reads back true; otherwise sets it. The counter runs 0 to 11 across
    // the sets, so there are at most 12 sets and the timer stops by the 13th tick.
    startOpenUpTimer(pid, 0.28, [](Timer& timer, const AXUIElement& app, std::int64_t& counter) {
        std::optional<AXValue> value;
        AXUIElementCopyAttributeValue(app, "AXEnhancedUserInterface", value);
        if (value && value->boolean() && *value->boolean()) {
            timer.invalidate();
            return;
        }
        if (counter == 12) {
            timer.invalidate();
            return;
        }
        AXUIElementSetAttributeValue(app, "AXEnhancedUserInterface", AXValue(true));
        counter += 1;
    });
}

void AXEngine3::openUpAXTreeWithManualAccessibility(pid_t pid) const {
    // Sets the attribute on every tick, then stops once the focused window can be read, or
    // unconditionally after 16 sets.
    startOpenUpTimer(pid, 0.44, [](Timer& timer, const AXUIElement& app, std::int64_t& counter) {
        AXUIElementSetAttributeValue(app, "AXManualAccessibility", AXValue(true));
        counter += 1;
        std::optional<AXValue> value;
        if (AXUIElementCopyAttributeValue(app, "AXFocusedWindow", value) == kAXErrorSuccess) {
            timer.invalidate();
            return;
        }
        if (counter == 16) timer.invalidate();
    });
}

void AXEngine3::openUpAXTreeWithBothAttributes(pid_t pid) const {
    // Sets both attributes on each tick and stops once the focused element can be read, after at
    // most 6 ticks.
    startOpenUpTimer(pid, 0.88, [](Timer& timer, const AXUIElement& app, std::int64_t& counter) {
        AXUIElementSetAttributeValue(app, "AXEnhancedUserInterface", AXValue(true));
        AXUIElementSetAttributeValue(app, "AXManualAccessibility", AXValue(true));
        counter += 1;
        std::optional<AXValue> value;
        if (AXUIElementCopyAttributeValue(app, "AXFocusedUIElement", value) == kAXErrorSuccess) {
            timer.invalidate();
            return;
        }
        if (counter == 6) timer.invalidate();
    });
}

void AXEngine3::openUpAXTreeOfNewTeamsHelper() const {
    auto counter = std::make_shared<std::int64_t>(0);
    // The helper process may start after us, so it is looked up afresh on
    // every tick, with a fresh application element.
    TimerRef timer = RunLoop::main().scheduledTimer(0.88, true, [counter](Timer& t) {
        // Only the first helper found is asked; ticks with no helper still count toward the limit
        // of 12.
        auto helpers = NSRunningApplication::runningApplicationsWithBundleIdentifier("com.microsoft.teams2.helper");
        if (!helpers.empty()) {
            const AXUIElement app = AXUIElementCreateApplication(helpers.front().processIdentifier());
            std::optional<AXValue> role;
            // The error code is ignored; only whether a role value came back matters.
            AXUIElementCopyAttributeValue(app, "AXRole", role);
            if (role) t.invalidate();
        }
        *counter += 1;
        if (*counter == 12) t.invalidate();
    });
    timer->fire();
}
