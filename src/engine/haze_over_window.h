#pragma once
// The dimming panel: one black, click-through panel placed directly behind
// the focused window at the normal window level, sized to that window's
// screen. It is never ordered out; hiding it means fading it to opacity 0.

#include "platform/appkit/window.h"
#include "platform/foundation/settings.h"

class HazeOverWindow : public platform::NSPanel {
public:
    HazeOverWindow();

    // Only the plain initializer makes this panel; reaching the other one is
    // a programming error.
    [[noreturn]] static void initWithContentRect(const platform::CGRect& contentRect,
                                                 platform::NSWindowStyleMask style,
                                                 platform::NSBackingStoreType backing, bool defer);

    // The bundle identifier of the application Zarnet, below whose back-most
    // window the panel goes while it is frontmost.
    static constexpr const char* kZarnetBundleIdentifier = "app.zarnet.Zarnet";

    // Sizes, dims and orders the panel behind the focused window: opacity 1
    // with `fullOpacity`, else the stored opacity.
    virtual void showBehindFocusedWindow(bool fullOpacity);

    platform::UnitIntervalSetting hazeOverWindowOpacity{"hazeOverWindowOpacity", 0.7};

private:
    void prepare(const platform::CGRect& frame, bool fullOpacity);
};
