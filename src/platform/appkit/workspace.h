#pragma once
// The workspace: running applications, the frontmost one, and opening URLs.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/notifications.h"
#include "platform/foundation/url.h"

namespace platform {

// A running application as the workspace reports it: a snapshot of its
// process identifier and names.
class NSRunningApplication {
public:
    NSRunningApplication(pid_t pid, std::optional<std::string> bundleIdentifier,
                         std::optional<std::string> localizedName)
        : pid_(pid), bundleIdentifier_(std::move(bundleIdentifier)), localizedName_(std::move(localizedName)) {}

    pid_t processIdentifier() const { return pid_; }
    const std::optional<std::string>& bundleIdentifier() const { return bundleIdentifier_; }
    const std::optional<std::string>& localizedName() const { return localizedName_; }

    // The running application with that process identifier; none for -1 or
    // a process that does not run.
    static std::optional<NSRunningApplication> withProcessIdentifier(pid_t pid);
    // The running applications with that bundle identifier, in launch order.
    static std::vector<NSRunningApplication> runningApplicationsWithBundleIdentifier(const std::string& bundleIdentifier);
    static NSRunningApplication currentApplication();

private:
    pid_t pid_;
    std::optional<std::string> bundleIdentifier_;
    std::optional<std::string> localizedName_;
};

// Posted on the workspace's centre when an application becomes the active
// one; its user information holds the NSRunningApplication under
// NSWorkspaceApplicationKey.
inline constexpr const char* NSWorkspaceDidActivateApplicationNotification =
    "NSWorkspaceDidActivateApplicationNotification";
inline constexpr const char* NSWorkspaceApplicationKey = "NSWorkspaceApplicationKey";

class NSWorkspace {
public:
    static NSWorkspace& sharedWorkspace();
    // The workspace's own notification centre (not the default one).
    NotificationCenter& notificationCenter() { return notificationCenter_; }
    std::optional<NSRunningApplication> frontmostApplication() const;
    std::vector<NSRunningApplication> runningApplications() const;

    // Hands the URL to the application that handles its scheme: the web
    // browser for "http" and "https", the mail program for "mailto" (any
    // case). Answers whether one does. Every request is recorded in
    // sim::Desktop::openedURLs.
    bool openURL(const NSURL& url);

private:
    NotificationCenter notificationCenter_{NotificationCenter::Journaled::workspace};
};

}  // namespace platform
