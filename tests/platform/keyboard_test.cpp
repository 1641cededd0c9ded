/*
 * Tests the simulated keyboard's routing: where each key-down, repeat and key-up goes, recorded in
 * desktop().keyDeliveries with an outcome and a receiving pid. The fixture puts another
 * application, Notes, frontmost with one window. Keys therefore reach our process through a global
 * shortcut, an open menu, a key window of ours, local monitors or the main menu, and otherwise go
 * to Notes. Further tests cover repeat timing, keys our process posts, the hardware's Fn mapping,
 * parsing chord names, refused monitors, clicking another application's window, and the keyboard
 * fields of the desktop JSON file.
 */
#include "platform/sim/keyboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/application.h"
#include "platform/appkit/menu.h"
#include "platform/appkit/ns_event.h"
#include "platform/appkit/window.h"
#include "platform/appkit/workspace.h"
#include "platform/sim/events.h"
#include "platform/desktop_builder.h"
#include "platform/program_state.h"
#include "platform/services/global_shortcuts.h"
#include "platform/sim/desktop_file.h"
#include "platform/sim/menus.h"
#include "platform/ui/hosting_view.h"

namespace platform {
namespace {

using Outcome = sim::KeyDelivery::Outcome;

constexpr CGKeyCode kJ = 38, kK = 40, kX = 7, kY = 16, kSpace = 49, kReturn = 36, kEscape = 53;
constexpr CGKeyCode kDownArrow = 125, kPageDown = 121, kF5 = 96;
constexpr CGKeyCode kUpArrow = 126, kPageUp = 116, kLeftArrow = 123, kHome = 115, kRightArrow = 124, kEnd = 119,
                    kDelete = 51, kForwardDelete = 117;
// The modifiers of the global shortcut as event flags. shortcutWithHandler registers the same pair
// as kShortcut bits.
constexpr CGEventFlags kControlCommand = kCGEventFlagMaskControl | kCGEventFlagMaskCommand;
// The pid the fixture gives the frontmost other application.
constexpr pid_t kNotes = 100;

// A panel like the overlay: does not activate us, yet can be key; counts
// the Escapes that reach it.
class KeyPanel : public NSPanel {
public:
    KeyPanel() : NSPanel(CGRect(0, 0, 200, 100), NSWindowStyleMaskNonactivatingPanel, NSBackingStoreBuffered, false) {}
    // Overridden so that a nonactivating panel can still become key.
    bool canBecomeKeyWindow() const override { return true; }
    // A key that ends in cancelOperation while this panel is key lands here; the tests use Escape
    // and Command-Escape.
    void cancelOperation() override { ++cancels; }
    int cancels = 0;
};

class KeyboardTest : public ::testing::Test {
protected:
    // Notes gets a window and is made frontmost so that, without a key window of ours, ordinary
    // keys go to it.
    void SetUp() override {
        resetProgramState();
        sim::Desktop& d = testing::freshDesktop();
        testing::addApp(d, kNotes, "com.example.notes");
        testing::addWindow(d, kNotes, 0, CGRect(0, 0, 800, 600), "Notes");
        d.setFrontmost(kNotes);
    }
    void TearDown() override { resetProgramState(); }

    sim::Desktop& desktop() { return sim::Desktop::current(); }
    sim::Keyboard& keyboard() { return sim::Keyboard::current(); }
    // Every key-down, repeat and key-up the simulator routes, in order, with its outcome,
    // receiver, time and flags.
    const std::vector<sim::KeyDelivery>& deliveries() { return desktop().keyDeliveries; }

    // A monitor for key-down and key-up that notes the key codes it sees.
    NSEventMonitorToken monitor(std::vector<CGKeyCode>& seen, bool swallow) {
        // The monitor returns null to swallow the event, which stops later monitors and the window
        // from seeing it, or returns the event itself to pass it on.
        auto token = NSEvent::addLocalMonitorForEventsMatchingMask(
            NSEventMaskKeyDown | NSEventMaskKeyUp,
            [&seen, swallow](const std::shared_ptr<NSEvent>& e) -> std::shared_ptr<NSEvent> {
                seen.push_back(e->keyCode());
                return swallow ? nullptr : e;
            });
        EXPECT_TRUE(token);
        return *token;
    }

    void shortcutWithHandler(int& calls) {
        // Registers control+command+space under the name toggleWith. The test with the held chord
        // shows the handler runs once per press, not once per repeat.
        GlobalShortcuts::shared().addKeyDownHandler(
            ShortcutName("toggleWith", Shortcut{kSpace, kShortcutControlBit | kShortcutCommandBit}), [&calls] { ++calls; });
    }
};

// Where a key goes, stop by stop, for the situations the routing tells apart.
TEST_F(KeyboardTest, EachKeyGoesToTheFirstStopThatTakesIt) {
    std::vector<CGKeyCode> seen;
    monitor(seen, false);
    int toggles = 0;
    shortcutWithHandler(toggles);

    // Another application frontmost, no key window of ours: it gets the key.
    keyboard().tap(kJ);
    // The shortcut is taken whichever application is frontmost.
    keyboard().tap(kSpace, kControlCommand);
    // While switched off, the shortcut is an ordinary key.
    GlobalShortcuts::shared().setEnabled(false);
    keyboard().tap(kSpace, kControlCommand);
    GlobalShortcuts::shared().setEnabled(true);
    // An open menu takes every key but the shortcut, and stays open.
    sim::Menus::current().openMenu(std::make_shared<NSMenu>(), "menu");
    keyboard().tap(kSpace, kControlCommand);
    keyboard().tap(kJ);
    EXPECT_TRUE(sim::Menus::current().isMenuOpen());
    sim::Menus::current().closeMenu();

    struct Row {
        CGKeyCode key;
        bool down;
        Outcome outcome;
        pid_t receiver;
    };
    const pid_t self = desktop().selfPid();
    // Each tap gives a down and an up with the same outcome. In order: plain j goes to Notes; the
    // shortcut comes to us; the switched-off shortcut goes to Notes; the shortcut with the menu
    // open comes to us; j goes to the menu.
    const std::vector<Row> expected = {
        {kJ, true, Outcome::otherApplication, kNotes},      {kJ, false, Outcome::otherApplication, kNotes},
        {kSpace, true, Outcome::shortcut, self},            {kSpace, false, Outcome::shortcut, self},
        {kSpace, true, Outcome::otherApplication, kNotes},  {kSpace, false, Outcome::otherApplication, kNotes},
        {kSpace, true, Outcome::shortcut, self},            {kSpace, false, Outcome::shortcut, self},
        {kJ, true, Outcome::menu, self},                    {kJ, false, Outcome::menu, self},
    };
    ASSERT_EQ(deliveries().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(deliveries()[i].keyCode, expected[i].key);
        EXPECT_EQ(deliveries()[i].keyDown, expected[i].down);
        EXPECT_EQ(deliveries()[i].outcome, expected[i].outcome);
        EXPECT_EQ(deliveries()[i].receiver, expected[i].receiver);
    }
    // Two toggles: the shortcut fired once before the menu opened and once while it was open, but
    // not while it was switched off.
    EXPECT_EQ(toggles, 2);
    EXPECT_TRUE(seen.empty()) << "no key reached our application";
}

TEST_F(KeyboardTest, OurKeyPanelTakesKeysWhileAnotherApplicationStaysFrontmost) {
    KeyPanel overlay;
    overlay.orderFront();
    overlay.makeKeyWindow();
    ASSERT_TRUE(overlay.isKeyWindow());
    std::vector<CGKeyCode> first, second;
    monitor(first, false);
    monitor(second, false);

    // tap sends J down and then up, while press sends only Escape down. That makes three
    // deliveries, with the monitors seeing J twice.
    keyboard().tap(kJ);
    keyboard().press(kEscape);

    // The nonactivating panel takes the keys, yet Notes stays frontmost.
    EXPECT_EQ(desktop().frontmost, kNotes);
    EXPECT_EQ(first, (std::vector<CGKeyCode>{kJ, kJ, kEscape}));
    EXPECT_EQ(second, first) << "monitors run in install order, each seeing what the one before let through";
    ASSERT_EQ(deliveries().size(), 3u);
    EXPECT_EQ(deliveries()[0].receiver, desktop().selfPid());
    EXPECT_EQ(deliveries()[0].outcome, Outcome::window);
    EXPECT_EQ(deliveries()[2].outcome, Outcome::cancelOperation);
    EXPECT_EQ(overlay.cancels, 1);
}

TEST_F(KeyboardTest, AMonitorThatSwallowsStopsTheKeyBeforeLaterMonitorsAndTheWindow) {
    KeyPanel overlay;
    overlay.orderFront();
    overlay.makeKeyWindow();
    std::vector<CGKeyCode> first, second;
    monitor(first, true);
    monitor(second, false);

    keyboard().press(kEscape);

    EXPECT_EQ(first, std::vector<CGKeyCode>{kEscape});
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(overlay.cancels, 0);
    ASSERT_EQ(deliveries().size(), 1u);
    // The delivery records the monitor as the stop, and nothing after it sees the key.
    EXPECT_EQ(deliveries()[0].outcome, Outcome::monitor);
}

// Past our monitors, a key-down meets the main menu's key equivalents
// before the key window; Close goes along the responder chain to the key
// window, so it takes Command-W only while a window that can close is key.
TEST_F(KeyboardTest, TheMainMenuTakesItsKeyEquivalentsAfterTheMonitorsAndBeforeTheKeyWindow) {
    constexpr CGKeyCode kQ = 12, kW = 13;
    int quits = 0;
    NSApplication::shared().setActionHandler("terminate:", [&quits] { ++quits; });
    auto appMenu = std::make_shared<NSMenu>("App");
    // Quit's key equivalent q runs terminate: through the action handler, which quits counts.
    appMenu->addItemWithTitle("Quit", "terminate:", "q");
    auto fileMenu = std::make_shared<NSMenu>("File");
    fileMenu->addItemWithTitle("Close", "performClose:", "w");
    auto mainMenu = std::make_shared<NSMenu>("Main Menu");
    mainMenu->addItemWithTitle("App", std::nullopt, "")->setSubmenu(appMenu);
    mainMenu->addItemWithTitle("File", std::nullopt, "")->setSubmenu(fileMenu);
    NSApplication::shared().setMainMenu(mainMenu);

    bool swallow = true;
    ASSERT_TRUE(NSEvent::addLocalMonitorForEventsMatchingMask(
        NSEventMaskKeyDown | NSEventMaskKeyUp,
        [&swallow](const std::shared_ptr<NSEvent>& e) { return swallow ? nullptr : e; }));
    KeyPanel overlay;   // can be key, has no close button
    overlay.orderFront();
    overlay.makeKeyWindow();

    keyboard().tap(kQ, kCGEventFlagMaskCommand);   // swallowed by the monitor
    swallow = false;
    keyboard().tap(kQ, kCGEventFlagMaskCommand);
    keyboard().tap(kW, kCGEventFlagMaskCommand);   // Close disabled: on to the window
    // Command-Escape matches no key equivalent, so the key panel receives cancelOperation.
    keyboard().tap(kEscape, kCGEventFlagMaskCommand);
    NSWindow window(CGRect(100, 100, 300, 200), NSWindowStyleMaskTitled | NSWindowStyleMaskClosable,
                    NSBackingStoreBuffered, false);
    // A closable titled window is now key, so Command-W matches Close and closes that window.
    window.makeKeyAndOrderFront();
    keyboard().press(kW, kCGEventFlagMaskCommand);

    EXPECT_EQ(quits, 1);
    EXPECT_EQ(overlay.cancels, 1);
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_FALSE(window.isVisible());
    // One outcome per key-down, in the order of the five taps and presses above.
    const std::vector<Outcome> downs = {Outcome::monitor, Outcome::keyEquivalent, Outcome::window,
                                        Outcome::cancelOperation, Outcome::keyEquivalent};
    std::vector<Outcome> seen;
    for (const auto& k : deliveries())
        if (k.keyDown) seen.push_back(k.outcome);
    EXPECT_EQ(seen, downs);
    // Both menu uses are recorded, as App>Quit and File>Close, and each is marked as made by key
    // equivalent.
    const auto& record = sim::Menus::current().record();
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record[0].what, "App>Quit");
    EXPECT_EQ(record[1].what, "File>Close");
    EXPECT_TRUE(record[0].byKeyEquivalent && record[1].byKeyEquivalent);
}

TEST_F(KeyboardTest, ReturnPressesTheKeyWindowsDefaultButton) {
    int grants = 0, quits = 0;
    NSWindow window(CGRect(100, 100, 300, 200), NSWindowStyleMaskTitled, NSBackingStoreBuffered, false);
    // Grant carries the default-action shortcut, so Return presses it. Quit has no shortcut.
    window.setContentView(std::make_shared<ui::NSHostingView>(ui::VStack({
        ui::Button("Grant", [&] { ++grants; }).keyboardShortcut(ui::KeyboardShortcut::defaultAction()),
        ui::Button("Quit", [&] { ++quits; }),
    })));
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(window.isKeyWindow());

    keyboard().tap(kReturn);
    keyboard().tap(kJ);

    EXPECT_EQ(grants, 1);
    EXPECT_EQ(quits, 0);
    // Four deliveries: Return down and up, then j down and up.
    ASSERT_EQ(deliveries().size(), 4u);
    EXPECT_EQ(deliveries()[0].outcome, Outcome::defaultButton);
    EXPECT_EQ(deliveries()[1].outcome, Outcome::window) << "the release only reaches the window";
    EXPECT_EQ(deliveries()[2].outcome, Outcome::window);
}

TEST_F(KeyboardTest, AHeldKeyRepeatsAfterTheDelayThenEveryInterval) {
    // Held 0.7 s with the default timing, the first repeat comes at 0.375 s and later ones every
    // 0.09 s: 0.465, 0.555, 0.645. The next would fall at 0.735, after the release at 0.7.
    keyboard().press(kJ);
    RunLoop::main().advance(0.7);
    keyboard().release(kJ);
    RunLoop::main().advance(1);

    std::vector<Nanoseconds> downs;
    for (const auto& k : deliveries()) {
        if (k.keyDown) {
            // Only the first key-down is not a repeat.
            EXPECT_EQ(k.isRepeat, !downs.empty());
            downs.push_back(k.time);
        }
    }
    const std::vector<Nanoseconds> expected = {0, secondsToNanoseconds(0.375), secondsToNanoseconds(0.465),
                                               secondsToNanoseconds(0.555), secondsToNanoseconds(0.645)};
    EXPECT_EQ(downs, expected);
    EXPECT_FALSE(deliveries().back().keyDown);
    EXPECT_EQ(deliveries().back().time, secondsToNanoseconds(0.7));
}

TEST_F(KeyboardTest, OnlyTheKeyPressedLastRepeatsAndRepeatingCanBeOff) {
    keyboard().press(kJ);
    RunLoop::main().advance(0.1);
    // Pressing k at 0.1 s stops j from repeating. k repeats from its own press: 0.1 + 0.375 =
    // 0.475, then 0.565, both before the clock reaches 0.6.
    keyboard().press(kK);
    RunLoop::main().advance(0.5);
    std::size_t jRepeats = 0, kRepeats = 0;
    for (const auto& k : deliveries()) {
        if (k.isRepeat) (k.keyCode == kJ ? jRepeats : kRepeats)++;
    }
    EXPECT_EQ(jRepeats, 0u);
    EXPECT_EQ(kRepeats, 2u);  // 0.475 and 0.565
    keyboard().releaseAll();

    desktop().keyDeliveries.clear();
    // With repeat off, a key held for two seconds gives only its key-down.
    desktop().keyRepeat.enabled = false;
    keyboard().press(kJ);
    RunLoop::main().advance(2);
    EXPECT_EQ(deliveries().size(), 1u);
    keyboard().release(kJ);
}

TEST_F(KeyboardTest, TheShortcutSwallowsItsRepeatsAndRelease) {
    int toggles = 0;
    shortcutWithHandler(toggles);
    // Held for a full second, the chord repeats several times. The shortcut takes every repeat and
    // the release, but the handler runs only once.
    keyboard().press(kSpace, kControlCommand);
    RunLoop::main().advance(1);
    keyboard().release(kSpace);
    EXPECT_EQ(toggles, 1);
    ASSERT_GT(deliveries().size(), 3u);
    for (const auto& k : deliveries()) EXPECT_EQ(k.outcome, Outcome::shortcut);
}

// Keys our process posts wait for the key being handled, then go to
// whoever has the key window then, never into our own monitors.
TEST_F(KeyboardTest, PostedKeysComeAfterTheCurrentKeyAndNeverIntoOurMonitors) {
    // The monitor lambda captures overlay by reference and orders it out while a key is being
    // handled.
    auto overlay = std::make_unique<KeyPanel>();
    overlay->orderFront();
    overlay->makeKeyWindow();
    std::vector<CGKeyCode> seen;
    std::vector<std::size_t> deliveredWhenPosting;
    NSEvent::addLocalMonitorForEventsMatchingMask(
        NSEventMaskKeyDown, [&](const std::shared_ptr<NSEvent>& e) -> std::shared_ptr<NSEvent> {
            seen.push_back(e->keyCode());
            if (e->keyCode() == kX) {
                // Passthrough as the engine does it: give up the overlay, replay the key.
                overlay->orderOut();
                // The delivery count at the moment of posting: J and K are already recorded, X is
                // not yet.
                deliveredWhenPosting.push_back(desktop().keyDeliveries.size());
                CGEventPost(kCGHIDEventTap, *CGEventCreateKeyboardEvent(nullptr, kY, true));
            }
            // K, posted while J is being handled, is delivered after J and bypasses our monitors
            // on its way to our key panel.
            if (e->keyCode() == kJ) CGEventPost(kCGHIDEventTap, *CGEventCreateKeyboardEvent(nullptr, kK, true));
            return nullptr;
        });

    keyboard().press(kJ);  // our overlay is key: the posted K comes back to us, past the monitor
    keyboard().press(kX);  // the overlay goes first: the posted Y reaches Notes

    EXPECT_EQ(seen, (std::vector<CGKeyCode>{kJ, kX}));
    // Four deliveries: J (swallowed), K (posted, to our panel), X (swallowed), Y (posted, to
    // Notes). Each press and each post sends only a key-down.
    ASSERT_EQ(deliveries().size(), 4u);
    EXPECT_EQ(deliveries()[0].keyCode, kJ);
    EXPECT_EQ(deliveries()[0].outcome, Outcome::monitor);
    EXPECT_EQ(deliveries()[1].keyCode, kK);
    EXPECT_TRUE(deliveries()[1].posted);
    EXPECT_EQ(deliveries()[1].outcome, Outcome::window);
    EXPECT_EQ(deliveries()[1].receiver, desktop().selfPid());
    EXPECT_EQ(deliveries()[3].keyCode, kY);
    EXPECT_EQ(deliveries()[3].outcome, Outcome::otherApplication);
    EXPECT_EQ(deliveries()[3].receiver, kNotes);
    EXPECT_EQ(deliveredWhenPosting, std::vector<std::size_t>{2u}) << "X itself was not recorded yet";
    keyboard().releaseAll();
}

TEST_F(KeyboardTest, TheHardwareMarksNavigationKeysWithFnAndALaptopMakesFnDownPageDown) {
    struct Case {
        CGKeyCode key;
        CGEventFlags held;
        CGKeyCode sent;
        bool fn;
    } cases[] = {
        {kDownArrow, kCGEventFlagMaskSecondaryFn, kPageDown, true},
        {kUpArrow, kCGEventFlagMaskSecondaryFn, kPageUp, true},
        {kLeftArrow, kCGEventFlagMaskSecondaryFn, kHome, true},
        {kRightArrow, kCGEventFlagMaskSecondaryFn, kEnd, true},
        {kDelete, kCGEventFlagMaskSecondaryFn, kForwardDelete, true},
        {kDelete, 0, kDelete, false},
        {kPageDown, 0, kPageDown, true},
        {kDownArrow, 0, kDownArrow, true},
        {kF5, 0, kF5, true},
        {kJ, 0, kJ, false},
        {kJ, kCGEventFlagMaskSecondaryFn, kJ, true},
    };
    // With Fn held, hardwareEvent turns the arrows and Delete into page, home, end and
    // forward-delete codes. It also sets the Fn flag on navigation and function keys when Fn is
    // not held; j gets the flag only when Fn is held.
    for (const Case& c : cases) {
        const sim::KeyChord chord = sim::Keyboard::hardwareEvent(c.key, c.held);
        EXPECT_EQ(chord.keyCode, c.sent) << c.key;
        EXPECT_EQ((chord.modifiers & kCGEventFlagMaskSecondaryFn) != 0, c.fn) << c.key;
    }
    keyboard().press(kDownArrow, kCGEventFlagMaskSecondaryFn);
    keyboard().release(kDownArrow);
    ASSERT_EQ(deliveries().size(), 2u);
    EXPECT_EQ(deliveries()[1].keyCode, kPageDown) << "the release is of the key that went down";
}

TEST_F(KeyboardTest, KeyChordsAreParsedFromNames) {
    auto chord = sim::parseKeyChord("control+command+space");
    ASSERT_TRUE(chord);
    EXPECT_EQ(chord->keyCode, kSpace);
    EXPECT_EQ(chord->modifiers, kControlCommand);
    EXPECT_EQ(sim::parseKeyChord("fn+downArrow")->keyCode, kDownArrow);
    // Each of these is refused: empty text, a bare plus, a trailing plus, an unknown modifier, an
    // unknown key, and two non-modifier keys.
    for (const char* bad : {"", "+", "control+", "hyper+j", "nokey", "j+k"}) EXPECT_FALSE(sim::parseKeyChord(bad)) << bad;
}

TEST_F(KeyboardTest, ADesktopThatRefusesMonitorsGivesNoToken) {
    // While monitors are refused, adding one returns no token and installs nothing.
    desktop().refusesLocalMonitors = true;
    auto token = NSEvent::addLocalMonitorForEventsMatchingMask(NSEventMaskKeyDown,
                                                              [](const std::shared_ptr<NSEvent>& e) { return e; });
    EXPECT_FALSE(token);
    EXPECT_EQ(NSEvent::localMonitorCount(), 0u);
    desktop().refusesLocalMonitors = false;
    auto kept = NSEvent::addLocalMonitorForEventsMatchingMask(NSEventMaskKeyDown,
                                                             [](const std::shared_ptr<NSEvent>& e) { return e; });
    ASSERT_TRUE(kept);
    EXPECT_EQ(NSEvent::localMonitorCount(), 1u);
    NSEvent::removeMonitor(*kept);
    // A second removal of the same token leaves the count at 0.
    NSEvent::removeMonitor(*kept);
    EXPECT_EQ(NSEvent::localMonitorCount(), 0u);
}

// The desktop file's keyboard and activation fields, and its mistakes.
TEST(KeyboardDesktopFile, SetsTheRepeatTheMonitorsTheFocusPinAndTheNotificationFault) {
    // A plain TEST rather than the fixture, so it resets the program state itself at both ends.
    resetProgramState();
    sim::Desktop& d = sim::Desktop::current();
    // Loads one frontmost app, the repeat timing, monitor refusal, a pinned focus and an
    // activation-notification fault from one JSON document.
    sim::loadDesktopJson(d, R"({
        "apps": [{"pid": 100, "bundleId": "com.example.notes", "frontmost": true}],
        "keyboard": {"repeatDelay": 0.5, "repeatInterval": 0.05, "refuseLocalMonitors": true},
        "focusPinned": true, "activationNotification": "notAnApplication"})", "test");
    EXPECT_EQ(d.keyRepeat.delay, 0.5);
    EXPECT_EQ(d.keyRepeat.interval, 0.05);
    EXPECT_TRUE(d.keyRepeat.enabled);
    EXPECT_TRUE(d.refusesLocalMonitors);
    EXPECT_TRUE(d.focusPinned);
    EXPECT_EQ(d.activationInfoFault, sim::ActivationInfoFault::notAnApplication);
    // The app the file marks frontmost counts as the first activation.
    EXPECT_EQ(d.activationHistory, std::vector<pid_t>{100});

    sim::Keyboard::current().press(kJ);
    RunLoop::main().advance(0.6);
    sim::Keyboard::current().release(kJ);
    ASSERT_EQ(d.keyDeliveries.size(), 5u);  // 0, 0.5, 0.55, 0.6 and the release
    EXPECT_EQ(d.keyDeliveries[2].time, secondsToNanoseconds(0.55));

    struct Bad {
        const char* json;
        const char* says;
    } bad[] = {
        {R"({"keyboard": {"repeatInterval": 0}})", "/keyboard/repeatInterval"},
        {R"({"keyboard": {"repeatDelay": "nan"}})", "/keyboard/repeatDelay"},
        {R"({"keyboard": {"repeat": 1}})", "/keyboard/repeat:"},
        {R"({"keyboard": {"speed": 1}})", "speed"},
        {R"({"activationNotification": "none"})", "activationNotification"},
        {R"({"focusPinned": "yes"})", "focusPinned"},
    };
    for (const Bad& b : bad) {
        try {
            sim::loadDesktopJson(d, b.json, "bad");
            ADD_FAILURE() << b.json << " was accepted";
        } catch (const sim::DesktopFileError& e) {
            EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
        }
    }
    resetProgramState();
}

TEST_F(KeyboardTest, ClickingAnotherApplicationsWindowActivatesItAndTakesOurKey) {
    std::vector<Notification> heard;
    NSWorkspace::sharedWorkspace().notificationCenter().addObserver(
        NSWorkspaceDidActivateApplicationNotification, [&](const Notification& n) { heard.push_back(n); });
    // Beside the notes window, on the screen: a user can reach it.
    desktop().screens.push_back(sim::Screen{CGRect(0, 0, 1440, 900)});
    testing::addApp(desktop(), 200, "com.example.mail");
    const std::uint32_t mail = testing::addWindow(desktop(), 200, 0, CGRect(900, 0, 400, 300), "Mail");
    KeyPanel overlay;
    overlay.orderFront();
    overlay.makeKeyWindow();

    // The click activates Mail, which takes key status away from our panel and posts one workspace
    // activation notification.
    sim::clickWindow(mail);

    EXPECT_EQ(desktop().frontmost, 200);
    EXPECT_FALSE(overlay.isKeyWindow());
    ASSERT_EQ(heard.size(), 1u);
    keyboard().tap(kJ);
    // With Mail frontmost and no key window of ours, the next key goes to Mail.
    EXPECT_EQ(deliveries().back().receiver, 200);
}

}  // namespace
}  // namespace platform
