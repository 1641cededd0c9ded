/*
 * Answers application and workspace queries from the simulated desktop that
 * sim::Desktop::current() returns, turning each sim::App into an NSRunningApplication through
 * snapshot. Callers therefore get values holding their own pid, bundle identifier and name, not
 * references into the desktop. Lookups by process identifier or bundle identifier consider only
 * apps the desktop reports as running. openURL decides by scheme alone and logs every request
 * twice: on the desktop's openedURLs with the main run loop's time, and in the journal.
 */
#include "platform/appkit/workspace.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/sim/desktop.h"
#include "platform/sim/journal.h"

namespace platform {
namespace {

// The app's name becomes the snapshot's localizedName; the constructor takes its strings by value,
// so the snapshot keeps its own copies.
NSRunningApplication snapshot(const sim::App& app) {
    return NSRunningApplication(app.pid, app.bundleIdentifier, app.name);
}

}  // namespace

std::optional<NSRunningApplication> NSRunningApplication::withProcessIdentifier(pid_t pid) {
    // -1 is rejected before any lookup.
    if (pid == -1) return std::nullopt;
    const auto& desktop = sim::Desktop::current();
    const sim::App* app = desktop.app(pid);
    // The desktop can know an app that is not running, so both checks are needed.
    if (!app || !desktop.isRunning(*app)) return std::nullopt;
    return snapshot(*app);
}

std::vector<NSRunningApplication> NSRunningApplication::runningApplicationsWithBundleIdentifier(
    const std::string& bundleIdentifier) {
    std::vector<NSRunningApplication> out;
    for (const sim::App* app : sim::Desktop::current().runningApps()) {
        if (app->bundleIdentifier && *app->bundleIdentifier == bundleIdentifier) out.push_back(snapshot(*app));
    }
    return out;
}

NSRunningApplication NSRunningApplication::currentApplication() {
    return snapshot(sim::Desktop::current().selfApp());
}

NSWorkspace& NSWorkspace::sharedWorkspace() {
    static NSWorkspace* const workspace = new NSWorkspace;  // never destroyed, see WindowServer::shared()
    return *workspace;
}

std::optional<NSRunningApplication> NSWorkspace::frontmostApplication() const {
    const sim::App* app = sim::Desktop::current().frontmostApp();
    if (!app) return std::nullopt;
    return snapshot(*app);
}

std::vector<NSRunningApplication> NSWorkspace::runningApplications() const {
    std::vector<NSRunningApplication> out;
    for (const sim::App* app : sim::Desktop::current().runningApps()) out.push_back(snapshot(*app));
    return out;
}

bool NSWorkspace::openURL(const NSURL& url) {
    std::string scheme(url.scheme());
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The scheme was lowercased above, so "HTTPS" counts as handled; any other scheme, such as
    // "ftp", is still recorded, with handled false.
    const bool handled = scheme == "http" || scheme == "https" || scheme == "mailto";
    sim::Desktop::current().openedURLs.push_back(sim::OpenedURL{url.absoluteString(), RunLoop::main().now(), handled});
    sim::Journal::current().record(sim::UrlEntry{url.absoluteString(), handled});
    return handled;
}

}  // namespace platform
