#pragma once
// Our application as the window system sees it: launching with a delegate,
// activation, hiding, reopening, termination, and actions sent along the
// responder chain.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/url.h"

namespace platform {

class NSMenu;
class NSWindow;

// What the application asks of and tells its delegate. Every callback runs
// on the main thread.
class NSApplicationDelegate {
public:
    virtual ~NSApplicationDelegate() = default;
    // Launching has finished.
    virtual void applicationDidFinishLaunching() {}
    // URLs of a scheme the application handles were opened, all at once.
    virtual void applicationOpenURLs(const std::vector<NSURL>& /*urls*/) {}
    // The user reopened the application (clicked its icon, opened it
    // again). True lets the platform do its own reopening (activate).
    virtual bool applicationShouldHandleReopen(bool /*hasVisibleWindows*/) { return true; }
    // The last of our titled windows closed. True ends the application.
    virtual bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    // The delegate's end of the responder chain: true when it handled the
    // action.
    virtual bool performAction(const std::string& /*selector*/) { return false; }
};

class NSApplication {
public:
    static NSApplication& shared();

    // --- launching ------------------------------------------------------------
    // The delegate is kept for as long as the application (or until a
    // reset, which lets it go).
    void setDelegate(std::shared_ptr<NSApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<NSApplicationDelegate>& delegate() const { return delegate_; }
    // Launching ends: the delegate hears applicationDidFinishLaunching.
    // Once per launch; a second call does nothing.
    void finishLaunching();
    bool isLaunched() const { return launched_; }

    // --- activation -------------------------------------------------------------
    // Makes our application the frontmost one, unhidden
    // (sim::activateApplication); an open menu closes, even when we were
    // frontmost already.
    void activateIgnoringOtherApps(bool flag);
    // Hides our application: its titled windows go; panels that do not
    // activate it stay. When it was active, the application active before
    // it comes forward.
    void hide();
    void unhide();
    bool isHidden() const;
    bool isActive() const;

    // --- what the simulated user does to the application ------------------------
    // The user reopens the application (an open menu closes, as at any
    // click elsewhere): the delegate is asked, with whether
    // any titled window of ours is visible; when it answers true (or there
    // is no delegate) the application is activated. Answers the delegate's
    // answer.
    bool reopen();
    // URLs of our scheme reach the delegate, all in one list.
    void openURLs(const std::vector<NSURL>& urls);
    // A window of ours closed (NSWindow::close tells us): when it was titled
    // and no titled window of ours is left on screen, the delegate is asked
    // whether to end the application, and ends it when it says so.
    void windowDidClose(NSWindow& window);

    // --- the responder chain -----------------------------------------------------
    // Sends an action (a selector text such as "showSettingsWindow:") along
    // the responder chain: our key window (see NSWindow::respondsToAction),
    // the handlers registered here (the settings scene registers its own),
    // then the delegate. Answers whether something
    // handled it. Every action sent is remembered, handled or not.
    bool sendAction(const std::string& selector);
    // Something that answers an action (a window, the settings scene).
    void setActionHandler(const std::string& selector, std::function<void()> handler);
    const std::vector<std::string>& sentActions() const { return sent_; }
    // Whether something along the responder chain answers the action.
    bool hasHandlerForAction(const std::string& selector) const;

    // The menu bar's menus while the application is active; may be absent.
    const std::shared_ptr<NSMenu>& mainMenu() const { return mainMenu_; }
    void setMainMenu(std::shared_ptr<NSMenu> menu) { mainMenu_ = std::move(menu); }

    // Ends the application. Recorded with its time: the program that drives
    // the simulated desktop decides what ending means for it.
    void terminate();
    bool isTerminated() const { return !terminations_.empty(); }
    int terminationCount() const { return static_cast<int>(terminations_.size()); }
    std::optional<Nanoseconds> terminatedAt() const {
        return terminations_.empty() ? std::nullopt : std::optional(terminations_.front());
    }

    // The running platform version, major and minor (14.0 unless a desktop
    // says otherwise).
    int majorVersion() const;
    int minorVersion() const;

    // Forgets the delegate (which lets it go), handlers, the main menu and
    // the record; for a fresh program.
    void reset();

private:
    std::shared_ptr<NSApplicationDelegate> delegate_;
    bool launched_ = false;
    std::map<std::string, std::function<void()>> handlers_;
    std::vector<std::string> sent_;
    std::shared_ptr<NSMenu> mainMenu_;
    std::vector<Nanoseconds> terminations_;
};

}  // namespace platform
