#pragma once
// Windows and panels of our own process. Each one is a window of the
// simulated desktop too: while it is ordered in it stands in
// sim::Desktop::windows at its place in the stacking order (owner our
// process, layer its level, bounds in the top-left convention), so the
// window list and the pictures see it; ordered out it stays listed but off
// screen, at the back.
//
// Frames are in the bottom-left convention (y up, origin at the primary
// screen's bottom-left corner).
//
// Key status is desktop-wide: at most one window is key, ours or another
// application's. A non-activating panel becomes key without making our
// application frontmost. Whenever a window of ours stops being key, for
// whatever reason, its delegate hears windowDidResignKey once.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/graphics.h"
#include "platform/appkit/view.h"
#include "platform/foundation/run_loop.h"
#include "platform/geometry.h"

namespace platform {

using NSWindowStyleMask = std::uint64_t;
inline constexpr NSWindowStyleMask NSWindowStyleMaskBorderless = 0;
inline constexpr NSWindowStyleMask NSWindowStyleMaskTitled = 1 << 0;
inline constexpr NSWindowStyleMask NSWindowStyleMaskClosable = 1 << 1;
inline constexpr NSWindowStyleMask NSWindowStyleMaskMiniaturizable = 1 << 2;
inline constexpr NSWindowStyleMask NSWindowStyleMaskResizable = 1 << 3;
inline constexpr NSWindowStyleMask NSWindowStyleMaskNonactivatingPanel = 1 << 7;
inline constexpr NSWindowStyleMask NSWindowStyleMaskFullSizeContentView = 1 << 15;

enum NSBackingStoreType : std::uint32_t {
    NSBackingStoreRetained = 0,
    NSBackingStoreNonretained = 1,
    NSBackingStoreBuffered = 2,
};

using NSWindowLevel = int;
inline constexpr NSWindowLevel NSNormalWindowLevel = 0;
inline constexpr NSWindowLevel NSFloatingWindowLevel = 3;
inline constexpr NSWindowLevel NSStatusWindowLevel = 25;

enum NSWindowOrderingMode : int {
    NSWindowAbove = 1,
    NSWindowOut = 0,
    NSWindowBelow = -1,
};

using NSWindowCollectionBehavior = std::uint64_t;
inline constexpr NSWindowCollectionBehavior NSWindowCollectionBehaviorDefault = 0;
inline constexpr NSWindowCollectionBehavior NSWindowCollectionBehaviorCanJoinAllSpaces = 1 << 0;
inline constexpr NSWindowCollectionBehavior NSWindowCollectionBehaviorMoveToActiveSpace = 1 << 1;
inline constexpr NSWindowCollectionBehavior NSWindowCollectionBehaviorManaged = 1 << 2;
inline constexpr NSWindowCollectionBehavior NSWindowCollectionBehaviorTransient = 1 << 3;
inline constexpr NSWindowCollectionBehavior NSWindowCollectionBehaviorStationary = 1 << 4;

enum NSWindowAnimationBehavior : int {
    NSWindowAnimationBehaviorDefault = 0,
    NSWindowAnimationBehaviorNone = 2,
    NSWindowAnimationBehaviorDocumentWindow = 3,
    NSWindowAnimationBehaviorUtilityWindow = 4,
    NSWindowAnimationBehaviorAlertPanel = 5,
};

enum NSWindowTitleVisibility : int {
    NSWindowTitleVisible = 0,
    NSWindowTitleHidden = 1,
};

class NSWindow;

// What a window tells whoever it reports to. Held weakly by the window.
class NSWindowDelegate {
public:
    virtual ~NSWindowDelegate() = default;
    virtual void windowDidBecomeKey(NSWindow&) {}
    virtual void windowDidResignKey(NSWindow&) {}
    virtual void windowWillClose(NSWindow&) {}
};

// The animating proxy of a window: changes made through it are animated on
// the main run loop's clock.
class NSWindowAnimator {
public:
    // Fades the opacity to `alpha` over the animator's duration.
    void setAlphaValue(double alpha);

private:
    friend class NSWindow;
    NSWindowAnimator(NSWindow& window, double duration) : window_(window), duration_(duration) {}
    NSWindow& window_;
    double duration_;
};

class NSWindow {
public:
    // The duration of an animated change when nobody says otherwise.
    static constexpr double kDefaultAnimationDuration = 0.25;
    // The height of a title bar.
    static constexpr double kTitleBarHeight = 28;

    // `contentRect` in the bottom-left convention. The window starts ordered
    // out, with a content view the size of the content rectangle.
    NSWindow(const CGRect& contentRect, NSWindowStyleMask style, NSBackingStoreType backing, bool defer);
    virtual ~NSWindow();
    NSWindow(const NSWindow&) = delete;
    NSWindow& operator=(const NSWindow&) = delete;

    // The window's number on the desktop; stays the same for its life
    // (unless the simulated desktop itself is reset).
    std::uint32_t windowNumber() const;

    // --- geometry ---------------------------------------------------------------
    CGRect frame() const { return frame_; }
    // Moves and resizes the window (and its content view); with `display`
    // the window is drawn at once.
    void setFrame(const CGRect& frame, bool display);
    CGRect contentRectForFrameRect(const CGRect& frame) const;
    CGRect frameRectForContentRect(const CGRect& contentRect) const;
    // Puts the window in the middle of the main screen.
    void center();

    NSWindowStyleMask styleMask() const { return style_; }
    void setStyleMask(NSWindowStyleMask style);
    NSBackingStoreType backingType() const { return backing_; }
    bool isDeferred() const { return defer_; }

    NSWindowLevel level() const { return level_; }
    // A window that is ordered in moves to the front of its new level; the
    // level it already has changes nothing, not even its place.
    void setLevel(NSWindowLevel level);

    // --- order and key status ---------------------------------------------------
    // The front of the window's level, whether or not our application is
    // active.
    void orderFront();
    void orderFrontRegardless();
    // The back of the window's level.
    void orderBack();
    // Off screen. A key window gives up key status, after it has been
    // marked not visible.
    void orderOut();
    // Directly above or below the window numbered `relativeTo` (of any
    // application). Number 0, an unknown or off-screen window, or this
    // window itself mean the front (above) or back (below) of the level; a
    // window of another level gives the nearest place within ours.
    // NSWindowOut orders out. Numbers that no window can have (negative, or
    // past 32 bits) count as unknown.
    void orderWindow(NSWindowOrderingMode place, std::int64_t relativeTo);
    // Ordered front, then made key if it can become key.
    void makeKeyAndOrderFront();
    // Key status for a visible window that can become key.
    void makeKeyWindow();
    // Ordered in. Stays true at opacity 0; titled windows are not visible
    // while the application is hidden.
    bool isVisible() const;
    bool isKeyWindow() const;
    // Titled or resizable windows can become key; borderless ones cannot,
    // unless a subclass says so.
    virtual bool canBecomeKeyWindow() const;
    // Sent by the key routing for Escape when it reaches this window.
    virtual void cancelOperation() {}
    // Tells the delegate, orders out, then tells the application (which
    // may end when this was its last titled window).
    void close();
    // As a click on the close button: closes the window when it has one
    // (closable style); false, with nothing done, when it has none.
    bool performClose();

    // The window's place in the responder chain, which starts at the key
    // window: whether it answers an action (a selector text such as
    // "performClose:"), and performing it. It answers "performClose:" when
    // it has a close button.
    virtual bool respondsToAction(const std::string& selector) const;
    // False when it does not answer the action.
    virtual bool performAction(const std::string& selector);

    NSWindowDelegate* delegate() const { return delegate_; }
    void setDelegate(NSWindowDelegate* delegate) { delegate_ = delegate; }

    // --- look -----------------------------------------------------------------
    // The opacity now. During an animated fade this moves towards the
    // target; setting it directly ends any fade.
    double alphaValue() const { return alpha_; }
    void setAlphaValue(double alpha);
    // Where the opacity is going: the end of a running fade, otherwise the
    // opacity itself.
    double targetAlphaValue() const;
    bool isAnimatingAlpha() const;
    NSWindowAnimator animator(double duration = kDefaultAnimationDuration) { return NSWindowAnimator(*this, duration); }

    bool ignoresMouseEvents() const { return ignoresMouseEvents_; }
    void setIgnoresMouseEvents(bool ignores);
    NSColor backgroundColor() const { return background_; }
    void setBackgroundColor(const NSColor& color) { background_ = color; }
    bool hasShadow() const { return hasShadow_; }
    void setHasShadow(bool shadow) { hasShadow_ = shadow; }
    NSWindowCollectionBehavior collectionBehavior() const { return collectionBehavior_; }
    void setCollectionBehavior(NSWindowCollectionBehavior behavior) { collectionBehavior_ = behavior; }
    NSWindowAnimationBehavior animationBehavior() const { return animationBehavior_; }
    void setAnimationBehavior(NSWindowAnimationBehavior behavior) { animationBehavior_ = behavior; }

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    NSWindowTitleVisibility titleVisibility() const { return titleVisibility_; }
    void setTitleVisibility(NSWindowTitleVisibility visibility) { titleVisibility_ = visibility; }
    bool titlebarAppearsTransparent() const { return titlebarTransparent_; }
    void setTitlebarAppearsTransparent(bool transparent) { titlebarTransparent_ = transparent; }
    bool isMovableByWindowBackground() const { return movableByBackground_; }
    void setMovableByWindowBackground(bool movable) { movableByBackground_ = movable; }
    bool isRestorable() const { return restorable_; }
    void setRestorable(bool restorable) { restorable_ = restorable; }

    // --- content ----------------------------------------------------------------
    // May be null once someone has removed it.
    const std::shared_ptr<NSView>& contentView() const { return contentView_; }
    void setContentView(std::shared_ptr<NSView> view);
    // Draws the content views that need display / all of them.
    void displayIfNeeded();
    void display();

private:
    friend class NSWindowAnimator;
    friend class WindowServer;
    enum class Place { front, back, relative };

    // The window's entry in the simulated desktop's list, made afresh when
    // the desktop was reset since.
    std::size_t entryIndex() const;
    void syncEntry() const;
    void place(Place where, NSWindowOrderingMode mode = NSWindowAbove, std::uint32_t relativeTo = 0);
    void startFade(double to, double duration);
    void stopFade();
    void layoutContentView();

    CGRect frame_;
    NSWindowStyleMask style_;
    NSBackingStoreType backing_;
    bool defer_;
    NSWindowLevel level_ = NSNormalWindowLevel;
    bool visible_ = false;
    double alpha_ = 1;
    bool ignoresMouseEvents_ = false;
    NSColor background_ = NSColor::colorWithWhite(0.93, 1);
    bool hasShadow_ = true;
    NSWindowCollectionBehavior collectionBehavior_ = NSWindowCollectionBehaviorDefault;
    NSWindowAnimationBehavior animationBehavior_ = NSWindowAnimationBehaviorDefault;
    std::string title_;
    NSWindowTitleVisibility titleVisibility_ = NSWindowTitleVisible;
    bool titlebarTransparent_ = false;
    bool movableByBackground_ = false;
    bool restorable_ = true;
    std::shared_ptr<NSView> contentView_;
    NSWindowDelegate* delegate_ = nullptr;

    mutable std::uint32_t number_ = 0;
    mutable std::uint64_t generation_ = 0;

    TimerRef fade_;
    double fadeFrom_ = 0, fadeTo_ = 0;
    int fadeStep_ = 0, fadeSteps_ = 0;
};

class NSPanel : public NSWindow {
public:
    using NSWindow::NSWindow;
};

// Our process's side of the window server: its windows, the key window and
// whether the application is hidden.
class WindowServer {
public:
    static WindowServer& shared();

    // The key window when it is one of ours; null when another application
    // has key status (or nobody has).
    NSWindow* keyWindow() const { return key_; }
    // Every window of ours, in the order they were made.
    const std::vector<NSWindow*>& windows() const { return windows_; }
    // Our window with that number on the present desktop, if any.
    NSWindow* windowWithNumber(std::uint32_t number) const;

    // Another application's window became key (the user clicked it, or
    // that application was activated): ours stops being key.
    void otherApplicationTookKey();
    // Our application became the active one: unless one of ours is key
    // already, the window that was key when another application took key
    // status becomes key again, if it still shows and can.
    void applicationBecameActive();

    // A hidden application shows none of its titled windows; panels that do
    // not activate it stay where they are.
    bool isApplicationHidden() const;
    void setApplicationHidden(bool hidden);

private:
    friend class NSWindow;
    void setKey(NSWindow* window);
    // Our frontmost window that can be key, while our application is active.
    NSWindow* nextKeyWindow() const;

    std::vector<NSWindow*> windows_;
    NSWindow* key_ = nullptr;
    // Our key window when another application took key status.
    NSWindow* keyWhenDeactivated_ = nullptr;
};

}  // namespace platform
