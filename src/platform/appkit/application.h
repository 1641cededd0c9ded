#pragma once
// Our application as the window system sees it: activation, hiding, and
// actions sent to the first responder.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class NSMenu;

class NSApplication {
public:
    static NSApplication& shared();

    // Makes our application the frontmost one.
    void activateIgnoringOtherApps(bool flag);
    // Hides our application: its titled windows go; panels that do not
    // activate it stay.
    void hide();
    void unhide();
    bool isHidden() const;
    bool isActive() const;

    // Sends an action (a selector text such as "showSettingsWindow:") along
    // the responder chain. Answers whether something handled it. Every
    // action sent is remembered, handled or not.
    bool sendAction(const std::string& selector);
    // Something that answers an action (a window, the settings scene).
    void setActionHandler(const std::string& selector, std::function<void()> handler);
    const std::vector<std::string>& sentActions() const { return sent_; }
    // Whether something along the responder chain answers the action.
    bool hasHandlerForAction(const std::string& selector) const;

    // The menu bar's menus while the application is active; may be absent.
    const std::shared_ptr<NSMenu>& mainMenu() const { return mainMenu_; }
    void setMainMenu(std::shared_ptr<NSMenu> menu) { mainMenu_ = std::move(menu); }

    // Ends the application. Recorded only: the program that drives the
    // simulated desktop decides what ending means for it.
    void terminate() { ++terminations_; }
    bool isTerminated() const { return terminations_ > 0; }
    int terminationCount() const { return terminations_; }

    // The running platform version, major and minor (14.0 unless a desktop
    // says otherwise).
    int majorVersion() const;
    int minorVersion() const;

    // Forgets handlers, the main menu and the record; for a fresh desktop.
    void reset();

private:
    std::map<std::string, std::function<void()>> handlers_;
    std::vector<std::string> sent_;
    std::shared_ptr<NSMenu> mainMenu_;
    int terminations_ = 0;
};

}  // namespace platform
