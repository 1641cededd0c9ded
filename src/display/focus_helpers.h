#pragma once
// The accessibility reads the display engine's lookups rest on. They keep
// nothing and ask the platform afresh on every call. A read that fails, that
// succeeds without a value, or whose value is of the wrong kind gives absent.

#include <sys/types.h>

#include <optional>

#include "platform/ax/ax.h"
#include "platform/geometry.h"

// The focused element of the whole system.
std::optional<platform::AXUIElement> focusedUIElement();

// The bounds of the element's selected text, in the top-left convention.
std::optional<platform::CGRect> selectedTextBounds(const std::optional<platform::AXUIElement>& of);

// The process identifier of the accessibility-focused application. Unlike the
// accessibility engine's query of the same name, a "no value" answer counts
// as no focused application here.
std::optional<pid_t> focusedApplicationPID();

// The focused window of the accessibility-focused application.
std::optional<platform::AXUIElement> focusedWindowElement();

// The main window of the workspace's frontmost application.
std::optional<platform::AXUIElement> frontmostMainWindowElement();
