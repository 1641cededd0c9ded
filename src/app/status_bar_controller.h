#pragma once
// The status item in the menu bar and its menu: the settings, the version,
// checking for updates, reporting that Pagrove does not work with the
// application in front, and quitting.

#include <memory>
#include <optional>
#include <string>

#include "platform/appkit/menu.h"
#include "platform/appkit/object.h"
#include "platform/appkit/status_bar.h"
#include "platform/foundation/settings.h"

// Where problem reports go. The project's own placeholders; the README
// lists them.
inline constexpr const char* kIssueTrackerNewIssueAddress = "https://issues.pagrove.example/pagrove/issues/new";
inline constexpr const char* kSupportEmailAddress = "support@pagrove.example";

class StatusBarController : public platform::NSObject, public platform::NSMenuDelegate {
public:
    StatusBarController();

    // Read at the moment of use.
    platform::BoolSetting hideMenuBarIcon{"hideMenuBarIcon", false};
    platform::BoolSetting allowTemporaryHidingOfMenuBarIcon{"allowTemporaryHidingOfMenuBarIcon", false};
    std::shared_ptr<platform::NSStatusItem> statusItem;

    void setUpStatusItem();
    void setUpMenu();

    // Menu actions.
    void settings();
    void checkForUpdates();
    void dropAnIssueOnGitHub();
    void reportByEmail();
    void quit();

    // Before each opening: item 2 names the frontmost application.
    void menuNeedsUpdate(platform::NSMenu& menu) override;
    void updateNotWorkingOnItem(platform::NSMenu& menu);
};

// The not-working title: Not working on "<name>"?
std::string notWorkingOnTitle(const std::string& name);

// Opens the prefix with the frontmost application's encoded name appended,
// or the fallback when there is no name or the result is no URL.
void openReportURL(const std::string& prefix, const std::string& fallback);

// The frontmost application's name, safe inside a URL's query: control
// characters become spaces, then every UTF-8 byte but A-Z a-z 0-9 - . _ ~
// is percent-encoded, so "&", "+", "=" or "?" in a name cannot change the
// report. None when there is no frontmost application or no name.
std::optional<std::string> percentEncodedFrontmostAppName();

// The two reports' prefixes and fallbacks.
std::string issueReportPrefix();
std::string issueReportFallback();
std::string emailReportPrefix();
std::string emailReportFallback();
