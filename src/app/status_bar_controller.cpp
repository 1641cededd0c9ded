/*
 * Owns the menu-bar status item and its menu. The constructor registers named actions bound to
 * member functions, then builds the item and the menu with the controller as target and as menu
 * delegate. The not-working entry and its two-item submenu start with placeholder titles. Each
 * time before the menu opens, menuNeedsUpdate renames them after the frontmost application and
 * gives the submenu items their actions. The report actions open an issue or mail URL with that
 * application's percent-encoded name, or a fixed fallback.
 */
#include "app/status_bar_controller.h"

#include "app/app_core.h"
#include "app/settings_window.h"
#include "app/updater_controller.h"
#include "platform/appkit/application.h"
#include "platform/appkit/image.h"
#include "platform/appkit/workspace.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/url.h"

using namespace platform;

namespace {

// Title used for the not-working entry and its submenu items until the menu is first updated.
const std::string kPlaceholder = "\U0001F605\uFE0F";
// Shown in the version item when the bundle has no short version string.
const std::string kWarningSign = "\u26A0\uFE0F";

}  // namespace

StatusBarController::StatusBarController() {
    // The names registered here are the action strings the menu items use below and in
    // updateNotWorkingOnItem.
    addMethod("settings", [this](NSObject*) { settings(); });
    addMethod("checkForUpdates", [this](NSObject*) { checkForUpdates(); });
    addMethod("dropAnIssueOnGitHub", [this](NSObject*) { dropAnIssueOnGitHub(); });
    addMethod("reportByEmail", [this](NSObject*) { reportByEmail(); });
    addMethod("quit", [this](NSObject*) { quit(); });
    setUpStatusItem();
    setUpMenu();
}

void StatusBarController::setUpStatusItem() {
    statusItem = NSStatusBar::systemStatusBar().statusItemWithLength(NSSquareStatusItemLength);
    if (auto* button = statusItem->button()) {
        button->setImage(NSImage::imageWithSystemSymbolName("pause.fill", "Pagrove"));
        button->setAccessibilityLabel("Pagrove status bar status item icon");
        button->setAccessibilityTitle("Pagrove");
        button->setAccessibilityHelp("access Pg' " + settingsWord() + " here");
    }
    statusItem->setVisible(!hideMenuBarIcon.get());
    // 0 sets no behaviour flags, so the item cannot be removed by the user unless the setting
    // allows it.
    statusItem->setBehavior(allowTemporaryHidingOfMenuBarIcon.get() ? NSStatusItemBehaviorRemovalAllowed : 0);
}

void StatusBarController::setUpMenu() {
    auto menu = std::make_shared<NSMenu>();

    // The order fixes the indices: 0 settings, 1 separator, 2 not-working, 3 separator, 4 version,
    // 5 updates, 6 separator, 7 quit. updateNotWorkingOnItem depends on index 2.
    menu->addItemWithTitle(settingsWord() + "...", "settings", ",")->setTarget(this);
    menu->addItem(NSMenuItem::separatorItem());

    auto notWorkingOn = menu->addItemWithTitle(notWorkingOnTitle(kPlaceholder), std::nullopt, "");
    auto reports = std::make_shared<NSMenu>();
    // Two submenu items, index 0 for the issue report and 1 for email. They have a target but no
    // action until the first menu update.
    for (int i = 0; i < 2; ++i) reports->addItemWithTitle(kPlaceholder, std::nullopt, "")->setTarget(this);
    notWorkingOn->setSubmenu(reports);
    menu->addItem(NSMenuItem::separatorItem());

    auto version = NSBundle::mainBundle().stringForInfoDictionaryKey("CFBundleShortVersionString");
    // Without an action this item has nothing to send when chosen.
    menu->addItemWithTitle("Pagrove " + version.value_or(kWarningSign), std::nullopt, "");
    menu->addItemWithTitle("Check for Updates...", "checkForUpdates", "u")->setTarget(this);
    menu->addItem(NSMenuItem::separatorItem());
    menu->addItemWithTitle("Quit", "quit", "q")->setTarget(this);

    menu->setDelegate(this);
    statusItem->setMenu(menu);
}

void StatusBarController::settings() { openSettingsWindow(); }

void StatusBarController::checkForUpdates() {
    requirePart(AppCore::shared().updaterController.get(), "update controller")
        .standardUpdaterController.checkForUpdates();
}

void StatusBarController::dropAnIssueOnGitHub() { openReportURL(issueReportPrefix(), issueReportFallback()); }

void StatusBarController::reportByEmail() { openReportURL(emailReportPrefix(), emailReportFallback()); }

void StatusBarController::quit() { NSApplication::shared().terminate(); }

void StatusBarController::menuNeedsUpdate(NSMenu& menu) { updateNotWorkingOnItem(menu); }

void StatusBarController::updateNotWorkingOnItem(NSMenu& menu) {
    // Index 2 is the not-working entry from setUpMenu; a menu without it is left as is.
    auto item = menu.itemAtIndex(2);
    if (!item) return;
    auto frontmost = NSWorkspace::sharedWorkspace().frontmostApplication();
    // With no frontmost name the item keeps its previous text, so on a first opening the
    // placeholders stay and the reports have no actions.
    if (!frontmost || !frontmost->localizedName()) return;
    item->setTitle(notWorkingOnTitle(*frontmost->localizedName()));
    if (auto submenu = item->submenu()) {
        if (auto issue = submenu->itemAtIndex(0)) {
            issue->setTitle("Drop an issue on GitHub");
            issue->setAction("dropAnIssueOnGitHub");
        }
        if (auto email = submenu->itemAtIndex(1)) {
            email->setTitle("Report by email");
            email->setAction("reportByEmail");
        }
    }
}

// For a name Foo this gives: Not working on "Foo"?
std::string notWorkingOnTitle(const std::string& name) { return "Not working on \"" + name + "\"?"; }

void openReportURL(const std::string& prefix, const std::string& fallback) {
    // The name is appended to the prefix. If no name exists or the string is not a valid URL, the
    // fallback is opened; if the fallback also fails, nothing opens.
    if (auto name = percentEncodedFrontmostAppName()) {
        if (auto url = NSURL::URLWithString(prefix + *name)) {
            NSWorkspace::sharedWorkspace().openURL(*url);
            return;
        }
    }
    if (auto url = NSURL::URLWithString(fallback)) NSWorkspace::sharedWorkspace().openURL(*url);
}

std::optional<std::string> percentEncodedFrontmostAppName() {
    auto frontmost = NSWorkspace::sharedWorkspace().frontmostApplication();
    if (!frontmost || !frontmost->localizedName()) return std::nullopt;
    return percentEncodeUnreserved(*frontmost->localizedName());
}

// The issue title uses "+" for spaces, and the encoded name is appended directly after it.
std::string issueReportPrefix() { return std::string(kIssueTrackerNewIssueAddress) + "?title=not+working+on+"; }
std::string issueReportFallback() { return kIssueTrackerNewIssueAddress; }
std::string emailReportPrefix() {
    // The mail subject uses %20 for spaces; the encoded name follows it directly.
    return std::string("mailto:") + kSupportEmailAddress + "?subject=Pagrove%20not%20working%20on%20";
}
std::string emailReportFallback() {
    // A fixed subject used when no frontmost application name is available.
    return std::string("mailto:") + kSupportEmailAddress +
           "?subject=Pagrove%20not%20working%20on%20some%20app%20we%20can't%20even%20determine%20:(%20sad";
}
