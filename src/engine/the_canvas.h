#pragma once
// The overlay: one transparent, click-through, non-activating panel laid
// over the focused window, holding one outline per area. It can become the
// key window without activating us, so we get the keyboard while the other
// application stays frontmost. Hiding it is the one road back to idle.

#include <string>

#include "platform/appkit/window.h"

// The overlay as the core and the engine hold it: a panel that can end an
// engagement.
class TheCanvasProtocol : public platform::NSPanel {
public:
    using platform::NSPanel::NSPanel;
    virtual void hideAndDisengage() = 0;
};

class TheCanvas : public TheCanvasProtocol, public platform::NSWindowDelegate {
public:
    TheCanvas();

    // The panel is only made by the plain constructor.
    [[noreturn]] static void initWithContentRect(const platform::CGRect& contentRect,
                                                 platform::NSWindowStyleMask style,
                                                 platform::NSBackingStoreType backing, bool defer);

    bool canBecomeKeyWindow() const override { return true; }
    void windowDidResignKey(platform::NSWindow& window) override;
    void cancelOperation() override;
    void hideAndDisengage() override;
};

// The distributed notifications that announce engaging and disengaging.
const std::string& pagroveDidEngageNotification();
const std::string& pagroveDidDisengageNotification();
