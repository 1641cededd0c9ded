// Applications run from their launch to their quit, and their windows are
// in the world only meanwhile: the window list, the wheel's and the click's
// hit test leave them out. A launch that takes the front, and the quit of
// the application in front, are activations like any other.

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/appkit/workspace.h"
#include "platform/events/window_list.h"
#include "platform/foundation/notifications.h"
#include "platform/foundation/run_loop.h"
#include "platform/sim/activation.h"
#include "platform/sim/events.h"
#include "platform/sim/journal.h"
#include "support/desktop_fixture.h"

namespace platform {
namespace {

using testing_support::loadDesktop;
using testing_support::loadFixture;

std::vector<std::int64_t> listed(CGWindowListOption option, CGWindowID relativeTo = kCGNullWindowID) {
    std::vector<std::int64_t> out;
    const auto list = CGWindowListCopyWindowInfo(option, relativeTo);
    if (!list) return out;
    for (const auto& e : *list) out.push_back(*e.valueForKey(kCGWindowNumber)->integerValue());
    return out;
}

// The number of the window a wheel or a click at the pointer reaches, 0 for none.
std::uint32_t windowUnderPointer() {
    const sim::Desktop& d = sim::Desktop::current();
    const auto index = sim::windowAt(d, d.pointer);
    return index ? d.windows[*index].number : 0;
}

// What the journal says of applications, as "pid change" texts.
std::vector<std::string> applicationChanges() {
    std::vector<std::string> out;
    for (const auto* e : sim::Journal::current().entriesOf(sim::JournalEntry::Kind::application)) {
        const auto& a = e->as<sim::ApplicationEntry>();
        out.push_back(std::to_string(a.pid) + " " + sim::changeName(a.change));
    }
    return out;
}

class ApplicationLifetime : public testing_support::DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        observer = NSWorkspace::sharedWorkspace().notificationCenter().addObserver(
            NSWorkspaceDidActivateApplicationNotification, [this](const Notification& n) {
                const auto& app =
                    std::any_cast<const NSRunningApplication&>(n.userInfo->at(NSWorkspaceApplicationKey));
                posted.emplace_back(RunLoop::main().nowSeconds(), app.processIdentifier());
            });
    }
    void TearDown() override { NSWorkspace::sharedWorkspace().notificationCenter().removeObserver(observer); }
    std::optional<pid_t> front() {
        const sim::App* app = desktop().frontmostApp();
        return app ? std::optional<pid_t>(app->pid) : std::nullopt;
    }

    NotificationObserver observer;
    std::vector<std::pair<double, pid_t>> posted;   // activations heard: when, which
};

// Late (window 2, over the editor's window 1) launches at 5 s; the editor,
// in front, quits at 1 s, and Gone (window 3, over Files' window 2) at 3 s. Every list, and the hit test, has
// them only while they run; a window that does not exist is no reference.
TEST_F(ApplicationLifetime, WindowsAreInTheWorldOnlyWhileTheirApplicationRuns) {
    struct Case {
        const char* fixture;
        double at;
        std::vector<std::int64_t> onScreen;
        std::uint32_t underPointer;
    } cases[] = {
        {"late-launch.json", 0, {1}, 1},
        {"late-launch.json", 4.999, {1}, 1},
        {"late-launch.json", 5, {2, 1}, 2},
        {"quitting.json", 0.5, {1, 3, 2}, 1},
        {"quitting.json", 2, {3, 2}, 3},
        {"quitting.json", 3, {2}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " at " + std::to_string(c.at));
        desktop().reset();
        loadFixture(c.fixture);
        RunLoop::main().advance(c.at);
        // Our own windows are none yet: only the desktop's are listed.
        EXPECT_EQ(listed(kCGWindowListOptionOnScreenOnly), c.onScreen);
        EXPECT_EQ(listed(kCGWindowListOptionAll), c.onScreen);
        EXPECT_EQ(windowUnderPointer(), c.underPointer);
    }

    // A window that does not exist selects nothing, in front of it or behind.
    desktop().reset();
    loadFixture("late-launch.json");
    EXPECT_TRUE(listed(kCGWindowListOptionOnScreenBelowWindow | kCGWindowListOptionIncludingWindow, 2).empty());
    EXPECT_EQ(listed(kCGWindowListOptionOnScreenBelowWindow | kCGWindowListOptionIncludingWindow, 1),
              (std::vector<std::int64_t>{1}));
}

// A click reaches only a window on screen; on any other it changes nothing.
TEST_F(ApplicationLifetime, AClickOnAWindowThatIsNotInTheWorldChangesNothing) {
    using Kind = sim::ClickOutcome::Kind;
    struct Case {
        const char* fixture;
        double at;
        std::uint32_t window;
        Kind kind;
    } cases[] = {
        {"late-launch.json", 0, 2, Kind::notRunning},
        {"quitting.json", 3.5, 3, Kind::notRunning},
        {"quitting.json", 1.5, 1, Kind::notRunning},
        {"late-launch.json", 0, 99, Kind::noWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " window " + std::to_string(c.window));
        desktop().reset();
        loadFixture(c.fixture);
        RunLoop::main().advance(c.at);
        const auto frontBefore = front();
        const auto entriesBefore = sim::Journal::current().entries().size();
        std::vector<std::uint32_t> orderBefore;
        for (const auto& w : desktop().windows) orderBefore.push_back(w.number);

        EXPECT_EQ(sim::clickWindow(c.window).kind, c.kind);
        std::vector<std::uint32_t> order;
        for (const auto& w : desktop().windows) order.push_back(w.number);
        EXPECT_EQ(order, orderBefore);
        EXPECT_EQ(front(), frontBefore);
        EXPECT_EQ(sim::Journal::current().entries().size(), entriesBefore);
    }

    // Once it runs, the same click takes it to the front.
    desktop().reset();
    loadFixture("late-launch.json");
    RunLoop::main().advance(6);
    const sim::ClickOutcome click = sim::clickWindow(2);
    EXPECT_EQ(click.kind, Kind::clicked);
    EXPECT_EQ(click.receiver, 2u);
    EXPECT_EQ(front(), 600);
}

// A window that ignores the mouse lets a click through at its centre to the
// topmost window there that takes clicks, in front of it or behind; with
// none, nothing does.
TEST_F(ApplicationLifetime, AClickOnAWindowThatIgnoresTheMouseGoesToTheWindowThatTakesItThere) {
    loadFixture("quitting.json");
    RunLoop::main().advance(0.5);
    // Gone's window, behind the editor's and over Files'.
    desktop().windowNumbered(3)->ignoresMouseEvents = true;
    sim::ClickOutcome click = sim::clickWindow(3);
    EXPECT_EQ(click.kind, sim::ClickOutcome::Kind::passedThrough);
    EXPECT_EQ(click.point, (CGPoint{500, 400}));
    EXPECT_EQ(click.receiver, 1u);
    EXPECT_EQ(front(), 500);

    // The editor has quit: Files' window, behind Gone's, takes the click.
    RunLoop::main().advance(1);
    click = sim::clickWindow(3);
    EXPECT_EQ(click.receiver, 2u);
    EXPECT_EQ(front(), 700);

    desktop().windowNumbered(2)->ignoresMouseEvents = true;
    click = sim::clickWindow(3);
    EXPECT_EQ(click.kind, sim::ClickOutcome::Kind::passedThrough);
    EXPECT_EQ(click.receiver, 0u);
}

// An application in front at its launch is activated then: traced, raised,
// given the focus and posted, once, at its moment.
TEST_F(ApplicationLifetime, AnApplicationThatLaunchesInFrontIsActivatedAtItsLaunch) {
    loadFixture("browser-launch.json");
    EXPECT_EQ(front(), std::nullopt);
    std::optional<AXValue> focused;
    EXPECT_EQ(desktop().read(desktop().handle(0), sim::attrs::focusedApplication, focused), kAXErrorNoValue);

    RunLoop::main().advance(1.999);
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(applicationChanges().empty());
    RunLoop::main().advance(0.001);
    EXPECT_EQ(front(), 501);
    EXPECT_EQ(posted, (std::vector<std::pair<double, pid_t>>{{2, 501}}));
    EXPECT_EQ(applicationChanges(), (std::vector<std::string>{"501 launched", "501 activated"}));
    EXPECT_EQ(desktop().windows.front().owner, 501);
    ASSERT_EQ(desktop().read(desktop().handle(0), sim::attrs::focusedApplication, focused), kAXErrorSuccess);
    ASSERT_NE(focused->element(), nullptr);
    EXPECT_EQ(focused->element()->pid, 501);

    RunLoop::main().advance(10);
    EXPECT_EQ(posted.size(), 1u);
}

// When the application in front quits, the latest other one activated that
// still runs comes to the front; failing that, the owner of the frontmost
// normal window; failing that, none.
TEST_F(ApplicationLifetime, WhenTheApplicationInFrontQuitsAnotherBecomesActive) {
    struct Case {
        const char* how;
        std::vector<pid_t> activatedFirst;   // before the editor quits at 1 s
        std::optional<pid_t> next;
    } cases[] = {
        {"no other was active: Files' window is next", {}, 700},
        {"Gone was active before the editor", {800, 500}, 800},
        {"Files, then Gone, were active before", {700, 800, 500}, 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        desktop().reset();
        loadFixture("quitting.json");
        posted.clear();
        for (pid_t pid : c.activatedFirst) ASSERT_TRUE(sim::activateApplication(pid));
        posted.clear();
        RunLoop::main().advance(1);
        EXPECT_EQ(front(), c.next);
        EXPECT_EQ(posted, (std::vector<std::pair<double, pid_t>>{{1, *c.next}}));
        const auto changes = applicationChanges();
        ASSERT_GE(changes.size(), 2u);
        EXPECT_EQ(changes[changes.size() - 2], "500 terminated");
        EXPECT_EQ(changes.back(), std::to_string(*c.next) + " activated");
    }

    // Gone, the one left in front, quits with no other window of the
    // normal level: nobody is in front, and nothing is posted.
    desktop().reset();
    loadDesktop(R"({"apps": [
        {"pid": 500, "name": "Editor", "frontmost": true, "quitAt": 1, "windows": [{"AXWindow": [0, 0, 100, 100]}]},
        {"pid": 800, "name": "Palette", "windows": [{"AXWindow": [0, 0, 100, 100], "layer": 3}]}]})");
    posted.clear();
    RunLoop::main().advance(2);
    EXPECT_EQ(front(), std::nullopt);
    EXPECT_EQ(desktop().frontmost, std::nullopt);
    EXPECT_TRUE(posted.empty());
}

// An activation of an application not running does nothing: not before
// its launch, nor once it has quit.
TEST_F(ApplicationLifetime, AnApplicationNotRunningIsNotActivated) {
    loadDesktop(R"({"apps": [
        {"pid": 600, "name": "Brief", "launchAt": 3, "quitAt": 4, "windows": [{"AXWindow": [0, 0, 100, 100]}]}]})");
    EXPECT_FALSE(sim::activateApplication(600));
    RunLoop::main().advance(5);
    EXPECT_FALSE(sim::activateApplication(600));
    EXPECT_EQ(front(), std::nullopt);
    EXPECT_EQ(applicationChanges(), (std::vector<std::string>{"600 launched", "600 terminated"}));
    EXPECT_TRUE(posted.empty());
}

}  // namespace
}  // namespace platform
