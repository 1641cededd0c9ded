/*
 * Builds the application shell. The constructor makes the shared delegate, installs it and runs
 * the launch-at-login migration. body installs the settings scene's action handlers and builds the
 * main menu, whose first item's submenu holds the settings item that openSettingsWindow searches
 * for. main runs these in order, then finishLaunching, which reaches the delegate's setUp.
 */
#include "app/pagrove_app.h"

#include "platform/appkit/application.h"
#include "platform/appkit/menu.h"
#include "platform/services/launch_at_login.h"

using namespace platform;

PagroveApp::PagroveApp() : appDelegate(std::make_shared<AppDelegate>()) {
    NSApplication::shared().setDelegate(appDelegate);
    LaunchAtLogin::shared().migrateIfNeeded();
}

std::shared_ptr<SettingsScene> PagroveApp::body() {
    auto scene = std::make_shared<SettingsScene>();
    scene->install();

    auto& app = NSApplication::shared();
    auto appMenu = std::make_shared<NSMenu>("Pagrove");
    appMenu->addItemWithTitle("About Pagrove", std::nullopt, "");
    appMenu->addItem(NSMenuItem::separatorItem());
    // The selector is "showSettingsWindow:" from platform version 13 on and
    // "showPreferencesWindow:" before; SettingsScene::install answers both.
    appMenu->addItemWithTitle(settingsWord() + "...", "show" + settingsWord() + "Window:", ",");
    appMenu->addItem(NSMenuItem::separatorItem());
    appMenu->addItemWithTitle("Hide Pagrove", "hide:", "h");
    appMenu->addItemWithTitle("Quit Pagrove", "terminate:", "q");
    app.setActionHandler("hide:", [] { NSApplication::shared().hide(); });
    app.setActionHandler("terminate:", [] { NSApplication::shared().terminate(); });

    // Close goes to the key window along the responder chain, so it is
    // enabled only while a window that can close is key.
    auto fileMenu = std::make_shared<NSMenu>("File");
    fileMenu->addItemWithTitle("Close", "performClose:", "w");

    auto mainMenu = std::make_shared<NSMenu>("Main Menu");
    // This must stay at index 0: openSettingsWindow looks for the settings item in item 0's
    // submenu.
    mainMenu->addItemWithTitle("Pagrove", std::nullopt, "")->setSubmenu(appMenu);
    mainMenu->addItemWithTitle("File", std::nullopt, "")->setSubmenu(fileMenu);
    app.setMainMenu(mainMenu);
    return scene;
}

void PagroveApp::main() {
    PagroveApp app;
    // The returned scene is dropped here; the action handlers that install registered keep it
    // alive.
    app.body();
    NSApplication::shared().finishLaunching();
}
