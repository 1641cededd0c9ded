#include "app/settings_window.h"

#include "platform/appkit/application.h"

using platform::NSApplication;

const std::string& settingsWord() {
    static const std::string word = NSApplication::shared().majorVersion() >= 13 ? "Settings" : "Preferences";
    return word;
}

void openSettingsWindow() {
    // There is no application menu to go through, so the window is asked for
    // along the responder chain.
    NSApplication::shared().sendAction("show" + settingsWord() + "Window:");
    NSApplication::shared().activateIgnoringOtherApps(true);
}
