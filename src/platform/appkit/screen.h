#pragma once
// Displays as the window system reports them, in the bottom-left convention:
// the first screen is the primary one (its top-left corner is the origin of
// the top-left convention).

#include <optional>
#include <vector>

#include "platform/geometry.h"

namespace platform {

class NSScreen {
public:
    explicit NSScreen(CGRect frame) : frame_(frame) {}
    const CGRect& frame() const { return frame_; }

    static std::vector<NSScreen> screens();
    static std::optional<NSScreen> mainScreen();
    static bool screensHaveSeparateSpaces();

private:
    CGRect frame_;
};

// The pointer's location in the bottom-left convention.
CGPoint NSEventMouseLocation();

}  // namespace platform
