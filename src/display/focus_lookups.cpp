#include <string>
#include <string_view>

#include "display/display_engine.h"
#include "display/focus_helpers.h"
#include "platform/appkit/screen.h"
#include "platform/appkit/workspace.h"

using namespace platform;

namespace {

// One attribute read. It counts only when it succeeds with a value.
std::optional<AXValue> read(const AXUIElement& element, std::string_view attribute) {
    std::optional<AXValue> value;
    if (AXUIElementCopyAttributeValue(element, attribute, value) != kAXErrorSuccess) return std::nullopt;
    return value;
}

// Other applications answer whatever they like, so every value is checked
// for its kind before use; a value of the wrong kind is a failed read.
std::optional<AXUIElement> readElement(const AXUIElement& element, std::string_view attribute) {
    const std::optional<AXValue> value = read(element, attribute);
    if (!value) return std::nullopt;
    const AXUIElement* found = value->element();
    if (!found) return std::nullopt;
    return *found;
}

std::optional<CGPoint> readPoint(const AXUIElement& element, std::string_view attribute) {
    const std::optional<AXValue> value = read(element, attribute);
    CGPoint point;
    if (!value || !AXValueGetValue(*value, &point)) return std::nullopt;
    return point;
}

std::optional<CGSize> readSize(const AXUIElement& element, std::string_view attribute) {
    const std::optional<AXValue> value = read(element, attribute);
    CGSize size;
    if (!value || !AXValueGetValue(*value, &size)) return std::nullopt;
    return size;
}

// An error reads as "not full screen"; an answer without a value leaves the
// state unknown; anything but a Boolean counts like an error.
std::optional<bool> fullScreenState(const AXUIElement& window) {
    std::optional<AXValue> value;
    if (AXUIElementCopyAttributeValue(window, "AXFullScreen", value) != kAXErrorSuccess) return false;
    if (!value) return std::nullopt;
    if (const bool* state = value->boolean()) return *state;
    return false;
}

}  // namespace

// --- helpers ---------------------------------------------------------------

std::optional<AXUIElement> focusedUIElement() {
    const AXUIElement systemWide = AXUIElementCreateSystemWide();
    return readElement(systemWide, "AXFocusedUIElement");
}

std::optional<CGRect> selectedTextBounds(const std::optional<AXUIElement>& of) {
    if (!of) return std::nullopt;
    const std::optional<AXValue> range = read(*of, "AXSelectedTextRange");
    if (!range) return std::nullopt;
    // The range goes back exactly as it came; the application judges it.
    std::optional<AXValue> bounds;
    if (AXUIElementCopyParameterizedAttributeValue(*of, "AXBoundsForRange", *range, bounds) != kAXErrorSuccess)
        return std::nullopt;
    CGRect rect;
    if (!bounds || !AXValueGetValue(*bounds, &rect)) return std::nullopt;
    return rect;
}

std::optional<pid_t> focusedApplicationPID() {
    const std::optional<AXUIElement> application =
        readElement(AXUIElementCreateSystemWide(), "AXFocusedApplication");
    if (!application) return std::nullopt;
    pid_t pid = -1;
    // The call's own code is not looked at: on failure the identifier stays -1.
    AXUIElementGetPid(*application, pid);
    if (pid == -1) return std::nullopt;
    return pid;
}

std::optional<AXUIElement> focusedWindowElement() {
    const std::optional<pid_t> pid = focusedApplicationPID();
    if (!pid) return std::nullopt;
    const AXUIElement application = AXUIElementCreateApplication(*pid);
    return readElement(application, "AXFocusedWindow");
}

std::optional<AXUIElement> frontmostMainWindowElement() {
    const std::optional<NSRunningApplication> frontmost = NSWorkspace::sharedWorkspace().frontmostApplication();
    if (!frontmost) return std::nullopt;
    const AXUIElement application = AXUIElementCreateApplication(frontmost->processIdentifier());
    return readElement(application, "AXMainWindow");
}

// --- lookups ---------------------------------------------------------------

FocusedMouse DisplayEngineProtocol::focusedMouse() const {
    if (const auto& cached = focusedMouseCache()) return *cached;
    // The mouse location is already bottom-left: no conversion.
    const CGPoint location = NSEventMouseLocation();
    focusedMouseCache() = FocusedMouse(location.x, location.y);
    return *focusedMouseCache();
}

std::optional<FocusedCaret> DisplayEngineProtocol::focusedCaret() const {
    const std::optional<AXUIElement> element = focusedUIElement();
    if (!element) return std::nullopt;
    const std::optional<CGRect> bounds = selectedTextBounds(element);
    if (!bounds) return std::nullopt;
    // The caret asks the platform for the screens itself, not screens().
    const std::vector<NSScreen> platformScreens = NSScreen::screens();
    if (platformScreens.empty()) return std::nullopt;
    const double h0 = CGRectGetHeight(platformScreens.front().frame());
    return FocusedCaret(CGRectGetMinX(*bounds), h0 - CGRectGetMinY(*bounds));
}

std::optional<FocusedInput> DisplayEngineProtocol::focusedInput() const {
    if (const auto& cached = focusedInputCache()) return cached;
    const std::optional<AXUIElement> focused = focusedUIElement();
    if (!focused) return std::nullopt;
    const std::optional<Screen> primary = primaryScreen();
    if (!primary) return std::nullopt;
    const double h0 = CGRectGetHeight(primary->frame());

    // A text area's own position is that of its text, which scrolls; its
    // parent stays where the input is.
    AXUIElement chosen = *focused;
    const std::optional<AXValue> role = read(*focused, "AXRole");
    const std::string* roleText = role ? role->text() : nullptr;
    if (roleText && *roleText == "AXTextArea") {
        const std::optional<AXUIElement> parent = readElement(*focused, "AXParent");
        if (!parent) return std::nullopt;
        chosen = *parent;
    }
    const std::optional<CGPoint> position = readPoint(chosen, "AXPosition");
    if (!position) return std::nullopt;

    focusedInputCache() = FocusedInput(position->x, h0 - position->y);
    return focusedInputCache();
}

std::optional<FocusedWindow> DisplayEngineProtocol::focusedWindow() const {
    return windowLookup(&focusedWindowElement, &DisplayEngineProtocol::focusedWindowCache);
}

std::optional<FocusedWindow> DisplayEngineProtocol::frontmostMainWindow() const {
    return windowLookup(&frontmostMainWindowElement, &DisplayEngineProtocol::frontmostMainWindowCache);
}

std::optional<FocusedWindow> DisplayEngineProtocol::windowLookup(
    std::optional<AXUIElement> (*windowElement)(),
    std::optional<FocusedWindow>& (DisplayEngineProtocol::*cache)() const) const {
    if (const auto& cached = (this->*cache)()) return cached;
    const std::optional<AXUIElement> window = windowElement();
    if (!window) return std::nullopt;
    const std::optional<CGPoint> topLeft = readPoint(*window, "AXPosition");
    if (!topLeft) return std::nullopt;
    const std::optional<CGSize> size = readSize(*window, "AXSize");
    if (!size) return std::nullopt;
    const std::optional<Screen> primary = primaryScreen();
    if (!primary) return std::nullopt;
    // A window whose number is refused is still a window; 0 stands for none.
    const std::optional<CGWindowID> identifier = windowNumber(*window);
    const std::int64_t number = identifier ? static_cast<std::int64_t>(*identifier) : 0;
    const double h0 = CGRectGetHeight(primary->frame());
    const std::optional<bool> isInFullScreenMode = fullScreenState(*window);

    (this->*cache)() = FocusedWindow(number, topLeft->x, h0 - topLeft->y, size->width, size->height,
                                     isInFullScreenMode);
    return (this->*cache)();
}
