#include "platform/appkit/window.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/appkit/application.h"
#include "platform/sim/desktop.h"
#include "platform/sim/journal.h"
#include "platform/sim/own_windows.h"

namespace platform {
namespace {

sim::Desktop& desktop() { return sim::Desktop::current(); }

// Bottom-left frame to top-left bounds and back: y' = H0 - (y + h).
CGRect toTopLeft(const CGRect& frame) {
    const CGRect f = CGRectStandardize(frame);
    return CGRect(f.origin.x, desktop().primaryHeight() - (f.origin.y + f.size.height), f.size.width,
                  f.size.height);
}

double unitAlpha(double a) { return std::isnan(a) ? 0 : std::clamp(a, 0.0, 1.0); }

// Eased in and out, as the platform's default timing is.
double ease(double t) { return t * t * (3 - 2 * t); }

// Steps of a fade: about sixty a second.
constexpr double kFadeStepsPerSecond = 60;

// Journals an ordering call by what it changed: the window came on screen,
// or it stands elsewhere in the list than before.
void journalOrdering(std::uint32_t number, bool wasShown, std::optional<std::size_t> wasAt) {
    const auto at = sim::windowIndex(number);
    if (!at || !desktop().windows[*at].onScreen) return;
    if (!wasShown) {
        sim::recordWindow(sim::WindowChange::shown, number);
    } else if (at != wasAt) {
        sim::recordWindow(sim::WindowChange::ordered, number);
    }
}

// Tells every view of the window's content that the window no longer takes
// the keys. The views are gathered first and kept alive: a view may change
// the tree it hears this in.
void tellLostKeyboard(const NSWindow& window) {
    if (!window.contentView()) return;
    std::vector<std::shared_ptr<NSView>> views{window.contentView()};
    for (std::size_t i = 0; i < views.size(); ++i)
        for (const auto& sub : views[i]->subviews()) views.push_back(sub);
    for (const auto& view : views) view->windowDidLoseKeyboard();
}

}  // namespace

// --- NSWindowAnimator ---------------------------------------------------------

void NSWindowAnimator::setAlphaValue(double alpha) { window_.startFade(unitAlpha(alpha), duration_); }

// --- NSWindow -------------------------------------------------------------------

NSWindow::NSWindow(const CGRect& contentRect, NSWindowStyleMask style, NSBackingStoreType backing, bool defer)
    : style_(style), backing_(backing), defer_(defer) {
    frame_ = frameRectForContentRect(contentRect);
    contentView_ = std::make_shared<NSView>();
    contentView_->window_ = this;
    layoutContentView();
    WindowServer::shared().windows_.push_back(this);
    entryIndex();
}

NSWindow::~NSWindow() {
    stopFade();
    WindowServer& server = WindowServer::shared();
    if (server.key_ == this) server.key_ = nullptr;
    if (server.keyWhenDeactivated_ == this) server.keyWhenDeactivated_ = nullptr;
    auto& ws = server.windows_;
    ws.erase(std::remove(ws.begin(), ws.end(), this), ws.end());
    if (contentView_ && contentView_->window_ == this) contentView_->window_ = nullptr;
    sim::Desktop& d = desktop();
    if (generation_ == d.generation) {
        sim::forgetOwnWindow(number_);
        for (std::size_t i = 0; i < d.windows.size(); ++i) {
            if (d.windows[i].number == number_ && d.windows[i].owner == d.selfPid()) {
                // Gone from the screen without being ordered out first.
                if (d.windows[i].onScreen) sim::recordWindow(sim::WindowChange::hidden, number_);
                d.removeWindow(i);
                break;
            }
        }
    }
}

std::uint32_t NSWindow::windowNumber() const {
    entryIndex();
    return number_;
}

std::size_t NSWindow::entryIndex() const {
    sim::Desktop& d = desktop();
    const pid_t self = d.selfPid();
    if (generation_ == d.generation) {
        for (std::size_t i = 0; i < d.windows.size(); ++i) {
            if (d.windows[i].number == number_ && d.windows[i].owner == self) return i;
        }
    }
    // New, or the desktop was reset under us: take a fresh number, listed at
    // the back until ordered.
    sim::Window w;
    w.number = d.nextWindowNumber();
    w.owner = self;
    d.windows.push_back(w);
    number_ = w.number;
    generation_ = d.generation;
    syncEntry();
    const std::size_t index = d.windows.size() - 1;
    if (visible_) const_cast<NSWindow*>(this)->place(Place::front);
    return visible_ ? entryIndex() : index;
}

void NSWindow::syncEntry() const {
    sim::Desktop& d = desktop();
    sim::Window* w = nullptr;
    if (generation_ == d.generation) {
        for (auto& candidate : d.windows)
            if (candidate.number == number_ && candidate.owner == d.selfPid()) w = &candidate;
    }
    if (!w) {
        entryIndex();
        return;
    }
    w->layer = level_;
    w->bounds = toTopLeft(frame_);
    w->alpha = alpha_;
    w->onScreen = isVisible();
    w->title = title_;
    w->ignoresMouseEvents = ignoresMouseEvents_;
    // Titled windows on screen are in the accessibility tree too.
    sim::syncOwnWindow(number_, (style_ & NSWindowStyleMaskTitled) != 0);
}

void NSWindow::place(Place where, NSWindowOrderingMode mode, std::uint32_t relativeTo) {
    sim::Desktop& d = desktop();
    const std::size_t me = entryIndex();
    // Positions among the other windows; the final index equals it.
    std::vector<std::size_t> others;
    others.reserve(d.windows.size());
    for (std::size_t i = 0; i < d.windows.size(); ++i)
        if (i != me) others.push_back(i);

    auto frontOfLevel = [&] {
        std::optional<std::size_t> lastOn;
        for (std::size_t k = 0; k < others.size(); ++k) {
            const sim::Window& w = d.windows[others[k]];
            if (!w.onScreen) continue;
            if (w.layer <= level_) return k;
            lastOn = k;
        }
        return lastOn ? *lastOn + 1 : std::size_t{0};
    };
    auto backOfLevel = [&] {
        std::size_t pos = 0;
        for (std::size_t k = 0; k < others.size(); ++k) {
            const sim::Window& w = d.windows[others[k]];
            if (w.onScreen && w.layer >= level_) pos = k + 1;
        }
        return pos;
    };

    std::size_t pos = others.size();
    switch (where) {
        case Place::front: pos = frontOfLevel(); break;
        case Place::back: pos = backOfLevel(); break;
        case Place::relative: {
            std::optional<std::size_t> found;
            for (std::size_t k = 0; k < others.size(); ++k) {
                const sim::Window& w = d.windows[others[k]];
                if (relativeTo != 0 && w.number == relativeTo && w.onScreen) found = k;
            }
            if (!found) {
                pos = mode == NSWindowBelow ? backOfLevel() : frontOfLevel();
                break;
            }
            const int layer = d.windows[others[*found]].layer;
            if (layer > level_) {
                pos = frontOfLevel();
            } else if (layer < level_) {
                pos = backOfLevel();
            } else {
                pos = mode == NSWindowBelow ? *found + 1 : *found;
            }
            break;
        }
    }
    d.moveWindow(me, pos);
}

void NSWindow::setFrame(const CGRect& frame, bool display) {
    const bool moved = !(frame == frame_);
    frame_ = frame;
    layoutContentView();
    syncEntry();
    if (moved) sim::recordWindow(sim::WindowChange::moved, number_);
    if (display) displayIfNeeded();
}

CGRect NSWindow::contentRectForFrameRect(const CGRect& frame) const {
    if ((style_ & NSWindowStyleMaskTitled) && !(style_ & NSWindowStyleMaskFullSizeContentView)) {
        return CGRect(frame.origin.x, frame.origin.y, frame.size.width,
                      std::max(0.0, frame.size.height - kTitleBarHeight));
    }
    return frame;
}

CGRect NSWindow::frameRectForContentRect(const CGRect& contentRect) const {
    if ((style_ & NSWindowStyleMaskTitled) && !(style_ & NSWindowStyleMaskFullSizeContentView)) {
        return CGRect(contentRect.origin.x, contentRect.origin.y, contentRect.size.width,
                      contentRect.size.height + kTitleBarHeight);
    }
    return contentRect;
}

void NSWindow::layoutContentView() {
    if (!contentView_) return;
    const CGRect content = contentRectForFrameRect(frame_);
    contentView_->setFrame(CGRect(0, 0, content.size.width, content.size.height));
}

void NSWindow::center() {
    const sim::Desktop& d = desktop();
    if (d.screens.empty()) return;
    std::size_t i = d.mainScreen && *d.mainScreen < d.screens.size() ? *d.mainScreen : 0;
    const CGRect s = d.screens[i].frame;
    setFrame(CGRect(CGRectGetMidX(s) - frame_.size.width / 2, CGRectGetMidY(s) - frame_.size.height / 2,
                    frame_.size.width, frame_.size.height),
             false);
}

void NSWindow::setStyleMask(NSWindowStyleMask style) {
    style_ = style;
    layoutContentView();
    syncEntry();
}

void NSWindow::setLevel(NSWindowLevel level) {
    // Setting the level a window already has leaves it where it stands:
    // panels that set their level on every show keep their place.
    if (level == level_) return;
    level_ = level;
    syncEntry();
    if (visible_) place(Place::front);
    sim::recordWindow(sim::WindowChange::level, number_);
}

void NSWindow::orderFront() {
    const bool wasShown = isVisible();
    const auto wasAt = sim::windowIndex(windowNumber());
    visible_ = true;
    syncEntry();
    place(Place::front);
    journalOrdering(number_, wasShown, wasAt);
    displayIfNeeded();
}

void NSWindow::orderFrontRegardless() { orderFront(); }

void NSWindow::orderBack() {
    const bool wasShown = isVisible();
    const auto wasAt = sim::windowIndex(windowNumber());
    visible_ = true;
    syncEntry();
    place(Place::back);
    journalOrdering(number_, wasShown, wasAt);
    displayIfNeeded();
}

void NSWindow::orderOut() {
    sim::Desktop& d = desktop();
    const bool wasVisible = visible_;
    const bool wasShown = isVisible();
    visible_ = false;
    syncEntry();
    if (wasVisible) d.moveWindow(entryIndex(), d.windows.size() - 1);
    if (wasShown) sim::recordWindow(sim::WindowChange::hidden, number_);
    WindowServer& server = WindowServer::shared();
    if (server.key_ == this) server.setKey(server.nextKeyWindow());
    else if (wasVisible) tellLostKeyboard(*this);
}

void NSWindow::orderWindow(NSWindowOrderingMode mode, std::int64_t relativeTo) {
    if (mode == NSWindowOut) {
        orderOut();
        return;
    }
    const bool wasShown = isVisible();
    const auto wasAt = sim::windowIndex(windowNumber());
    visible_ = true;
    syncEntry();
    const bool possible = relativeTo > 0 && relativeTo <= std::int64_t{UINT32_MAX} && relativeTo != windowNumber();
    place(Place::relative, mode, possible ? static_cast<std::uint32_t>(relativeTo) : 0);
    journalOrdering(number_, wasShown, wasAt);
    displayIfNeeded();
}

void NSWindow::makeKeyAndOrderFront() {
    orderFront();
    makeKeyWindow();
}

void NSWindow::makeKeyWindow() {
    if (!isVisible() || !canBecomeKeyWindow()) return;
    WindowServer::shared().setKey(this);
}

bool NSWindow::isVisible() const {
    if (!visible_) return false;
    if ((style_ & NSWindowStyleMaskTitled) && WindowServer::shared().isApplicationHidden()) return false;
    return true;
}

bool NSWindow::isKeyWindow() const { return WindowServer::shared().keyWindow() == this; }

bool NSWindow::canBecomeKeyWindow() const {
    return (style_ & (NSWindowStyleMaskTitled | NSWindowStyleMaskResizable)) != 0;
}

void NSWindow::close() {
    if (delegate_) delegate_->windowWillClose(*this);
    orderOut();
    sim::recordWindow(sim::WindowChange::closed, number_);
    // The application decides what the last window closing means.
    NSApplication::shared().windowDidClose(*this);
}

bool NSWindow::performClose() {
    if (!(style_ & NSWindowStyleMaskClosable)) return false;
    close();
    return true;
}

bool NSWindow::respondsToAction(const std::string& selector) const {
    return selector == "performClose:" && (style_ & NSWindowStyleMaskClosable);
}

bool NSWindow::performAction(const std::string& selector) {
    if (selector == "performClose:") return performClose();
    return false;
}

void NSWindow::setAlphaValue(double alpha) {
    stopFade();
    alpha_ = unitAlpha(alpha);
    syncEntry();
    sim::recordWindow(sim::WindowChange::alpha, number_);
}

double NSWindow::targetAlphaValue() const { return isAnimatingAlpha() ? fadeTo_ : alpha_; }

bool NSWindow::isAnimatingAlpha() const { return fade_ && fade_->isValid(); }

void NSWindow::startFade(double to, double duration) {
    stopFade();
    // One entry for the whole fade, not one for each of its steps.
    sim::recordWindowFade(windowNumber(), alpha_, to, duration);
    const Nanoseconds total = secondsToNanoseconds(duration);
    const int steps = static_cast<int>(std::max<long long>(1, std::llround(duration * kFadeStepsPerSecond)));
    if (total <= 0) {
        alpha_ = to;
        syncEntry();
        return;
    }
    fadeFrom_ = alpha_;
    fadeTo_ = to;
    fadeStep_ = 0;
    fadeSteps_ = steps;
    // Whole nanoseconds rounded down, so the last step falls within the
    // duration and a clock moved on by exactly the duration sees the end.
    const double interval = static_cast<double>(total / steps) / 1e9;
    fade_ = RunLoop::main().scheduledTimer(interval, true, [this](Timer& timer) {
        ++fadeStep_;
        if (fadeStep_ >= fadeSteps_) {
            alpha_ = fadeTo_;
            timer.invalidate();
        } else {
            const double t = ease(static_cast<double>(fadeStep_) / fadeSteps_);
            alpha_ = fadeFrom_ + (fadeTo_ - fadeFrom_) * t;
        }
        syncEntry();
    });
}

void NSWindow::stopFade() {
    if (fade_) fade_->invalidate();
    fade_.reset();
}

void NSWindow::setIgnoresMouseEvents(bool ignores) {
    ignoresMouseEvents_ = ignores;
    syncEntry();
}

void NSWindow::setTitle(const std::string& title) {
    title_ = title;
    syncEntry();
}

void NSWindow::setContentView(std::shared_ptr<NSView> view) {
    if (contentView_ && contentView_->window_ == this) contentView_->window_ = nullptr;
    contentView_ = std::move(view);
    if (!contentView_) return;
    contentView_->removeFromSuperview();
    contentView_->window_ = this;
    contentView_->needsDisplay_ = true;
    layoutContentView();
}

void NSWindow::displayIfNeeded() {
    if (contentView_) contentView_->displayIfNeeded();
}

void NSWindow::display() {
    if (contentView_) contentView_->display();
}

// --- WindowServer ---------------------------------------------------------------

WindowServer& WindowServer::shared() {
    // Program-wide objects are made on first use and never destroyed. Torn
    // down at exit in reverse order of making, one could reach another
    // already gone: a panel held by the application core removing itself
    // from this window list. The memory stays reachable from the static
    // pointer, so leak checkers do not count it.
    static WindowServer* const server = new WindowServer;
    return *server;
}

NSWindow* WindowServer::windowWithNumber(std::uint32_t number) const {
    const std::uint64_t generation = desktop().generation;
    for (NSWindow* w : windows_)
        if (w->generation_ == generation && w->number_ == number) return w;
    return nullptr;
}

void WindowServer::setKey(NSWindow* window) {
    NSWindow* old = key_;
    if (old == window) return;
    // The new key window is in place before the old one hears of its loss,
    // so a delegate that looks sees the truth.
    key_ = window;
    const std::uint64_t generation = desktop().generation;
    if (old && old->generation_ == generation) sim::recordWindow(sim::WindowChange::resignedKey, old->number_);
    if (window && window->generation_ == generation) sim::recordWindow(sim::WindowChange::key, window->number_);
    if (old) tellLostKeyboard(*old);
    if (old && old->delegate_) old->delegate_->windowDidResignKey(*old);
    if (window && key_ == window && window->delegate_) window->delegate_->windowDidBecomeKey(*window);
}

// While our application is the active one, the key window going away
// hands key status to our frontmost window that can take it, as the user
// expects of a settings window under a panel that closes.
NSWindow* WindowServer::nextKeyWindow() const {
    sim::Desktop& d = desktop();
    if (!d.frontmost || *d.frontmost != d.selfPid()) return nullptr;
    for (const auto& entry : d.windows) {
        if (entry.owner != d.selfPid() || !entry.onScreen) continue;
        for (NSWindow* w : windows_)
            if (w != key_ && w->generation_ == d.generation && w->number_ == entry.number && w->isVisible() &&
                w->canBecomeKeyWindow())
                return w;
    }
    return nullptr;
}

void WindowServer::otherApplicationTookKey() {
    if (key_) keyWhenDeactivated_ = key_;
    setKey(nullptr);
}

void WindowServer::applicationBecameActive() {
    NSWindow* again = keyWhenDeactivated_;
    keyWhenDeactivated_ = nullptr;
    if (key_ || !again || again->generation_ != desktop().generation) return;
    if (again->isVisible() && again->canBecomeKeyWindow()) setKey(again);
}

bool WindowServer::isApplicationHidden() const {
    const sim::App* self = nullptr;
    for (const auto& a : desktop().apps)
        if (a.isSelf) self = &a;
    return self && self->hidden;
}

void WindowServer::setApplicationHidden(bool hidden) {
    const bool changed = desktop().selfApp().hidden != hidden;
    desktop().selfApp().hidden = hidden;
    if (changed) {
        sim::recordApplication(hidden ? sim::ApplicationChange::hidden : sim::ApplicationChange::unhidden,
                               desktop().selfPid());
    }
    // A delegate told of lost key status may close windows: walk a copy.
    const std::vector<NSWindow*> windows = windows_;
    for (NSWindow* w : windows) {
        if (std::find(windows_.begin(), windows_.end(), w) == windows_.end()) continue;
        w->syncEntry();
        if (changed && w->visible_ && (w->style_ & NSWindowStyleMaskTitled)) {
            sim::recordWindow(hidden ? sim::WindowChange::hidden : sim::WindowChange::shown, w->windowNumber());
        }
        if (hidden && key_ == w && !w->isVisible()) setKey(nullptr);
        else if (changed && hidden && w->visible_ && !w->isVisible()) tellLostKeyboard(*w);
    }
}

}  // namespace platform
