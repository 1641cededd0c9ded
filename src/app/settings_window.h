#pragma once
// The settings window: the application's one settings scene, and opening
// it, shared by the menus, the delegate and the Command-comma binding.

#include <memory>
#include <string>

#include "platform/appkit/window.h"

// "Settings" from platform version 13 on, "Preferences" before; computed once.
const std::string& settingsWord();

// Brings the settings window forward and activates the application: through
// the application menu's settings item from platform version 14 on, else
// (or without that item) by sending the show action along the responder
// chain.
void openSettingsWindow();

// The settings scene: a titled window, made on its first showing and kept.
// Installing it makes it answer "showSettingsWindow:" and
// "showPreferencesWindow:" along the responder chain (the handlers hold it,
// so it lives as long as the application keeps them).
class SettingsScene : public std::enable_shared_from_this<SettingsScene> {
public:
    static constexpr const char* kTitle = "Pagrove Settings";

    void install();
    // Makes the window (once), puts it in front and makes it key.
    void show();
    // Null until first shown.
    platform::NSWindow* window() const { return window_.get(); }

private:
    std::unique_ptr<platform::NSWindow> window_;
};
