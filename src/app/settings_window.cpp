#include "app/settings_window.h"

#include "platform/appkit/application.h"
#include "platform/appkit/menu.h"
#include "platform/ui/hosting_view.h"
#include "settings/settings_view.h"

using namespace platform;

const std::string& settingsWord() {
    static const std::string word = NSApplication::shared().majorVersion() >= 13 ? "Settings" : "Preferences";
    return word;
}

void openSettingsWindow() {
    auto& app = NSApplication::shared();
    if (app.majorVersion() >= 14 && app.mainMenu()) {
        auto first = app.mainMenu()->itemAtIndex(0);
        if (first && first->submenu()) {
            for (const auto& item : first->submenu()->itemArray()) {
                // The fixed word: the menu's title comes from the platform.
                if (item->title().rfind("Settings", 0) != 0) continue;
                if (NSMenu* menu = item->menu()) {
                    menu->performActionForItemAtIndex(menu->indexOfItem(*item));
                    app.activateIgnoringOtherApps(true);
                    return;
                }
                break;
            }
        }
    }
    app.sendAction("show" + settingsWord() + "Window:");
    app.activateIgnoringOtherApps(true);
}

void SettingsScene::install() {
    auto self = shared_from_this();
    // The handlers keep the scene; the application lets them go on reset.
    for (const char* selector : {"showSettingsWindow:", "showPreferencesWindow:"})
        NSApplication::shared().setActionHandler(selector, [self] { self->show(); });
}

void SettingsScene::show() {
    if (!window_) {
        window_ = std::make_unique<NSWindow>(
            CGRect(0, 0, 388, 300),
            NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskMiniaturizable,
            NSBackingStoreBuffered, true);
        window_->setTitle(kTitle);
        window_->setRestorable(false);
        // The window takes the size of its content.
        window_->setContentView(ui::NSHostingView::make(SettingsView()));
        window_->center();
    }
    // A hidden application shows nothing: showing its settings brings it back.
    NSApplication::shared().unhide();
    window_->makeKeyAndOrderFront();
}
