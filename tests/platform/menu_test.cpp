/*
 * Tests the simulated menu layer and the desktop's side of it. The first group builds NSMenu and
 * NSMenuItem trees directly and checks automatic enabling, lookup by index, title and place, and
 * performing an item on its target or along the application's responder chain. It also checks
 * exact key-equivalent matching and the tree rules, which abort on breach. The second group drives
 * sim::Menus: opening a status item's menu (its delegate is told first), choosing by title path,
 * keys while open, and status item visibility and removal. Controller records every action and
 * sender; MenuTest builds a fresh desktop with a frontmost app and resets the singletons around
 * each test.
 */
#include "platform/appkit/menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/application.h"
#include "platform/appkit/image.h"
#include "platform/appkit/status_bar.h"
#include "platform/desktop_builder.h"
#include "platform/sim/menus.h"

namespace platform {
namespace {

using testing::addApp;
using testing::freshDesktop;

// A controller like the status menu's: answers a few actions and records
// each call with its sender.
class Controller : public NSObject, public NSMenuDelegate {
public:
    // Each action name becomes a method the controller answers. The lambdas capture a string
    // literal, which lives for the whole program, and push it with its sender so tests can compare
    // both.
    Controller() {
        for (const char* action : {"settings", "checkForUpdates", "quit", "report"})
            addMethod(action, [this, action](NSObject* sender) {
                calls.push_back(action);
                senders.push_back(sender);
            });
    }
    // Records whether the simulated menu already counted as open when the delegate was told, which
    // lets a test check the update comes before showing. It then runs the test's hook, which may
    // retitle items.
    void menuNeedsUpdate(NSMenu& menu) override {
        ++updates;
        openWhenTold.push_back(sim::Menus::current().isMenuOpen());
        if (onUpdate) onUpdate(menu);
    }
    std::vector<std::string> calls;
    std::vector<NSObject*> senders;
    int updates = 0;
    std::vector<bool> openWhenTold;
    std::function<void(NSMenu&)> onUpdate;
};

// The keyDown flag only seeds the event; setType then overwrites the type, so key-up and
// flags-changed events can be built as well. The event is returned by value.
CGEvent key(CGKeyCode code, CGEventFlags flags, CGEventType type = kCGEventKeyDown) {
    CGEventRef event = CGEventCreateKeyboardEvent(nullptr, code, type == kCGEventKeyDown);
    event->setType(type);
    event->setFlags(flags);
    return *event;
}

constexpr CGKeyCode kQ = 12, kU = 32, kComma = 43, kEscape = 53;

class MenuTest : public ::testing::Test {
protected:
    // App 100 is made frontmost so a test can check that opening the status menu leaves it in
    // front.
    void SetUp() override {
        sim::Desktop& d = freshDesktop();
        addApp(d, 100, "com.example.notes").name = "Notes";
        d.setFrontmost(100);
        NSApplication::shared().reset();
        NSStatusBar::systemStatusBar().reset();
    }
    // sim::Menus is also reset, so a menu left open or its record does not reach the next test.
    void TearDown() override {
        NSApplication::shared().reset();
        NSStatusBar::systemStatusBar().reset();
        sim::Menus::current().reset();
    }

    // The status menu's shape: Settings..., a separator, an item with a
    // two-item submenu, Check for Updates..., Quit.
    std::shared_ptr<NSMenu> statusMenu() {
        // Index layout used throughout: 0 Settings (","), 1 separator, 2 "Not working?" holding
        // the submenu, 3 Check for Updates ("u"), 4 Quit ("q"). The controller is both the target
        // of the action items and the menu's delegate.
        auto menu = std::make_shared<NSMenu>();
        menu->addItemWithTitle("Settings...", "settings", ",")->setTarget(&controller);
        menu->addItem(NSMenuItem::separatorItem());
        auto report = menu->addItemWithTitle("Not working?", std::nullopt, "");
        auto submenu = std::make_shared<NSMenu>();
        for (int i = 0; i < 2; ++i) {
            // The placeholders have a target but no action, so they stay disabled until the
            // delegate gives one an action.
            auto child = std::make_shared<NSMenuItem>("placeholder", std::nullopt, "");
            child->setTarget(&controller);
            submenu->addItem(child);
        }
        report->setSubmenu(submenu);
        menu->addItemWithTitle("Check for Updates...", "checkForUpdates", "u")->setTarget(&controller);
        menu->addItemWithTitle("Quit", "quit", "q")->setTarget(&controller);
        menu->setDelegate(&controller);
        return menu;
    }

    std::shared_ptr<NSStatusItem> statusItem(std::shared_ptr<NSMenu> menu) {
        auto item = NSStatusBar::systemStatusBar().statusItemWithLength(NSSquareStatusItemLength);
        // This accessibility title is what shownMenuName() reports for the opened menu, as the
        // later tests check.
        item->button()->setAccessibilityTitle("Pagrove");
        item->setMenu(std::move(menu));
        return item;
    }

    // An empty path lists the open top menu; a path names a submenu. A failed lookup fails the
    // test with the simulator's error and returns an empty list.
    std::vector<std::string> titles(std::string_view submenu = {}) {
        std::vector<std::string> out;
        std::string error;
        auto items = sim::Menus::current().items(submenu, &error);
        EXPECT_TRUE(items) << error;
        if (items)
            for (const auto& item : *items) out.push_back(item.title);
        return out;
    }

    Controller controller;
};

// --- items and automatic enabling ---------------------------------------------

TEST_F(MenuTest, AutomaticEnablingFollowsSubmenuActionAndTarget) {
    // Gives the responder chain an answer for this selector, so target-less items with it count as
    // enabled.
    NSApplication::shared().setActionHandler("showSettingsWindow:", [] {});
    NSObject bystander;   // answers nothing
    // Owned separately so it can be destroyed after the items take it as their target.
    auto gone = std::make_unique<Controller>();

    struct Case {
        const char* what;
        std::optional<std::string> action;
        NSObject* target;
        bool submenu;
        bool enabled;
    };
    // Enabled only with a submenu, or with a non-empty action that the target answers, or, with no
    // target or a destroyed one, that the responder chain answers.
    const std::vector<Case> cases = {
        {"no action", std::nullopt, nullptr, false, false},
        {"no action, a target", std::nullopt, &controller, false, false},
        {"an empty action", std::string(), &controller, false, false},
        {"no action, a submenu", std::nullopt, nullptr, true, true},
        {"an action its target answers", "quit", &controller, false, true},
        {"an action its target does not answer", "quit", &bystander, false, false},
        {"no target, the responder chain answers", "showSettingsWindow:", nullptr, false, true},
        {"no target, nothing answers", "showPreferencesWindow:", nullptr, false, false},
        {"a target that has gone, the chain answers", "showSettingsWindow:", gone.get(), false, true},
        {"a target that has gone, nothing answers", "quit", gone.get(), false, false},
    };
    NSMenu menu;
    for (const Case& c : cases) {
        auto item = menu.addItemWithTitle(c.what, c.action, "");
        item->setTarget(c.target);
        if (c.submenu) item->setSubmenu(std::make_shared<NSMenu>());
    }
    // Destroyed after the items were built, so the lost target is only seen when enabling is
    // judged.
    gone.reset();
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(menu.itemAtIndex(static_cast<std::int64_t>(i))->isEnabled(), cases[i].enabled) << cases[i].what;

    auto separator = NSMenuItem::separatorItem();
    menu.addItem(separator);
    EXPECT_FALSE(separator->isEnabled());
    EXPECT_TRUE(separator->isSeparatorItem());

    // Without automatic enabling an item keeps the state it was given.
    menu.setAutoenablesItems(false);
    // Item 0 has no action yet reports enabled: with automatic enabling off, an item's own state
    // is used, and it starts enabled.
    EXPECT_TRUE(menu.itemAtIndex(0)->isEnabled());
    menu.itemAtIndex(4)->setEnabled(false);
    EXPECT_FALSE(menu.itemAtIndex(4)->isEnabled());
    // A disabled item is not performed, even though its target answers "quit".
    EXPECT_FALSE(menu.performActionForItemAtIndex(4));
    EXPECT_TRUE(controller.calls.empty());
}

TEST_F(MenuTest, ItemsByIndexTitleAndPlace) {
    auto menu = statusMenu();
    EXPECT_EQ(menu->numberOfItems(), 5);
    // Negative, past-the-end, huge and minimum indexes all give nullptr rather than aborting.
    for (std::int64_t out : {std::int64_t{-1}, std::int64_t{5}, std::int64_t{1} << 40, INT64_MIN})
        EXPECT_EQ(menu->itemAtIndex(out), nullptr) << out;
    auto quit = menu->itemWithTitle("Quit");
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(menu->indexOfItem(*quit), 4);
    EXPECT_EQ(quit->menu(), menu.get());
    EXPECT_EQ(quit->keyEquivalent(), "q");
    // Only a plain key was given; the Command mask comes by default.
    EXPECT_EQ(quit->keyEquivalentModifierMask(), NSEventModifierFlagCommand);
    EXPECT_EQ(menu->itemWithTitle("Nothing"), nullptr);

    NSMenuItem stranger("Quit", "quit", "q");
    // Lookup goes by identity: an equal but separate item is not found.
    EXPECT_EQ(menu->indexOfItem(stranger), -1);
    EXPECT_EQ(stranger.menu(), nullptr);

    auto submenu = menu->itemAtIndex(2)->submenu();
    EXPECT_EQ(submenu->supermenu(), menu.get());
    EXPECT_EQ(menu->supermenu(), nullptr);

    // Taken out, an item belongs to no menu and may join another.
    menu->removeItemAtIndex(4);
    // An index past the end is ignored; the count below is still 4.
    menu->removeItemAtIndex(99);
    EXPECT_EQ(quit->menu(), nullptr);
    EXPECT_EQ(menu->numberOfItems(), 4);
    NSMenu other;
    other.addItem(quit);
    EXPECT_EQ(quit->menu(), &other);
    // Dropping the menu drops the item that held the submenu, and the submenu no longer reports a
    // supermenu, so a child does not keep its parent alive.
    menu.reset();   // the submenu's item goes with its menu
    EXPECT_EQ(submenu->supermenu(), nullptr);
}

TEST_F(MenuTest, PerformingSendsToTheTargetOrAlongTheResponderChain) {
    auto menu = statusMenu();
    EXPECT_TRUE(menu->performActionForItemAtIndex(4));
    ASSERT_EQ(controller.calls, std::vector<std::string>{"quit"});
    // The sender is the chosen item itself.
    EXPECT_EQ(controller.senders[0], menu->itemAtIndex(4).get());

    // A separator, a submenu holder and an out-of-range index all refuse, and the controller hears
    // nothing.
    EXPECT_FALSE(menu->performActionForItemAtIndex(1));   // separator
    EXPECT_FALSE(menu->performActionForItemAtIndex(2));   // submenu holder
    EXPECT_FALSE(menu->performActionForItemAtIndex(7));
    EXPECT_EQ(controller.calls.size(), 1u);

    // The main menu's settings item has no target: the application's
    // responder chain answers it, once something attached the action.
    auto mainMenu = std::make_shared<NSMenu>();
    auto appMenu = std::make_shared<NSMenu>("Pagrove");
    appMenu->addItemWithTitle("About Pagrove", std::nullopt, "");
    appMenu->addItemWithTitle("Settings...", "showSettingsWindow:", ",");
    mainMenu->addItemWithTitle("Pagrove", std::nullopt, "")->setSubmenu(appMenu);
    NSApplication::shared().setMainMenu(mainMenu);
    ASSERT_EQ(NSApplication::shared().mainMenu(), mainMenu);

    // No handler yet: a target-less item is neither performed nor sent along the chain.
    EXPECT_FALSE(appMenu->performActionForItemAtIndex(1));
    EXPECT_TRUE(NSApplication::shared().sentActions().empty());
    int shown = 0;
    NSApplication::shared().setActionHandler("showSettingsWindow:", [&] { ++shown; });
    // Reached through the application's main menu to show that the installed tree is the one
    // performed; the chain records the selector it sent.
    EXPECT_TRUE(NSApplication::shared().mainMenu()->itemAtIndex(0)->submenu()->performActionForItemAtIndex(1));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(NSApplication::shared().sentActions(), std::vector<std::string>{"showSettingsWindow:"});

    NSApplication::shared().reset();
    EXPECT_EQ(NSApplication::shared().mainMenu(), nullptr);
}

TEST_F(MenuTest, KeyEquivalentsMatchCharacterAndModifiersExactly) {
    auto menu = statusMenu();
    auto help = std::make_shared<NSMenu>();
    help->addItemWithTitle("Shifted", "report", "R")->setTarget(&controller);
    auto options = help->addItemWithTitle("Optioned", "report", "o");
    options->setTarget(&controller);
    options->setKeyEquivalentModifierMask(NSEventModifierFlagCommand | NSEventModifierFlagOption);
    menu->addItemWithTitle("Help", std::nullopt, "")->setSubmenu(help);

    const NSEventModifierFlags cmd = NSEventModifierFlagCommand, shift = NSEventModifierFlagShift;
    // Matching needs the exact character and the exact modifier set, searched through submenus.
    // Caps Lock is ignored; an extra Control or Shift, or a missing Option, fails. "R" with Shift
    // matches the shifted item but "r" with Command alone does not.
    EXPECT_EQ(menu->itemForKeyEquivalent("q", cmd), menu->itemAtIndex(4).get());
    EXPECT_EQ(menu->itemForKeyEquivalent("q", cmd | NSEventModifierFlagCapsLock), menu->itemAtIndex(4).get());
    EXPECT_EQ(menu->itemForKeyEquivalent("q", 0), nullptr);
    EXPECT_EQ(menu->itemForKeyEquivalent("Q", cmd | shift), nullptr);
    EXPECT_EQ(menu->itemForKeyEquivalent("q", cmd | NSEventModifierFlagControl), nullptr);
    EXPECT_EQ(menu->itemForKeyEquivalent("", cmd), nullptr);
    EXPECT_EQ(menu->itemForKeyEquivalent("R", cmd | shift), help->itemAtIndex(0).get());
    EXPECT_EQ(menu->itemForKeyEquivalent("r", cmd), nullptr);
    EXPECT_EQ(menu->itemForKeyEquivalent("o", cmd | NSEventModifierFlagOption), help->itemAtIndex(1).get());
    EXPECT_EQ(menu->itemForKeyEquivalent("o", cmd), nullptr);

    // A disabled item's key equivalent does nothing.
    menu->itemAtIndex(4)->setTarget(nullptr);
    EXPECT_FALSE(menu->performKeyEquivalent("q", cmd));
    EXPECT_TRUE(menu->performKeyEquivalent("u", cmd));
    EXPECT_EQ(controller.calls, std::vector<std::string>{"checkForUpdates"});
}

using MenuDeathTest = MenuTest;

TEST_F(MenuDeathTest, MenusStayTrees) {
    auto menu = std::make_shared<NSMenu>();
    auto item = menu->addItemWithTitle("Item", std::nullopt, "");
    // An item already in one menu cannot be added to another.
    EXPECT_DEATH(NSMenu().addItem(item), "one menu only");
    auto shared = std::make_shared<NSMenu>();
    NSMenuItem first("First", std::nullopt, "");
    first.setSubmenu(shared);
    NSMenuItem second("Second", std::nullopt, "");
    // A menu can be the submenu of one item only.
    EXPECT_DEATH(second.setSubmenu(shared), "submenu of one item only");
    EXPECT_DEATH(item->setSubmenu(menu), "its own submenu");
    // Deeper: the menu under its own grandchild.
    auto child = std::make_shared<NSMenu>();
    item->setSubmenu(child);
    auto grandchild = child->addItemWithTitle("Grandchild", std::nullopt, "");
    EXPECT_DEATH(grandchild->setSubmenu(menu), "its own submenu");
    auto loose = std::make_shared<NSMenuItem>("Loose", std::nullopt, "");
    auto outer = std::make_shared<NSMenu>();
    loose->setSubmenu(outer);
    auto inner = std::make_shared<NSMenu>();
    outer->addItemWithTitle("Inner", std::nullopt, "")->setSubmenu(inner);
    // loose holds outer, which holds inner; putting loose into inner would make inner its own
    // ancestor.
    EXPECT_DEATH(inner->addItem(loose), "its own submenu");
}

// --- the simulated desktop's side -------------------------------------------------

TEST_F(MenuTest, TheDelegateHearsEachOpeningFirstAndTheTitlesShowWhatItDid) {
    int openings = 0;
    // The counter in the title shows the delegate runs on every opening. Giving the second child
    // an action makes it enabled.
    controller.onUpdate = [&](NSMenu& menu) {
        ++openings;
        auto item = menu.itemAtIndex(2);
        item->setTitle("Not working on \"Notes " + std::to_string(openings) + "\"?");
        auto child = item->submenu()->itemAtIndex(1);
        child->setTitle("Report by email");
        child->setAction("report");
    };
    auto item = statusItem(statusMenu());
    auto& menus = sim::Menus::current();
    EXPECT_FALSE(menus.isMenuOpen());
    auto items = menus.items();
    // With nothing open, items() gives an empty result.
    EXPECT_FALSE(items);

    ASSERT_TRUE(menus.openStatusItemMenu());
    EXPECT_EQ(controller.updates, 1);
    // The delegate was told before the menu counted as open.
    EXPECT_EQ(controller.openWhenTold, std::vector<bool>{false});
    EXPECT_EQ(titles(), (std::vector<std::string>{"Settings...", "", "Not working on \"Notes 1\"?",
                                                  "Check for Updates...", "Quit"}));
    // Placeholders without an action stay disabled; the updated one is not.
    auto children = menus.items("Not working on \"Notes 1\"?");
    ASSERT_TRUE(children);
    EXPECT_FALSE((*children)[0].enabled);
    EXPECT_TRUE((*children)[1].enabled);
    // Opening does not bring our application forward.
    EXPECT_EQ(sim::Desktop::current().frontmost, pid_t{100});

    menus.closeMenu();
    ASSERT_TRUE(menus.openStatusItemMenu());
    EXPECT_EQ(controller.updates, 2);
    EXPECT_EQ(titles()[2], "Not working on \"Notes 2\"?");
    EXPECT_EQ(menus.shownMenuName(), "Pagrove");
    // Releasing the last reference takes the item off the bar, as the visibility test checks.
    item.reset();
}

TEST_F(MenuTest, ChoosingByTitleOrPathPerformsAndCloses) {
    controller.onUpdate = [](NSMenu& menu) {
        auto child = menu.itemAtIndex(2)->submenu()->itemAtIndex(1);
        child->setTitle("Report by email");
        child->setAction("report");
    };
    auto item = statusItem(statusMenu());
    auto& menus = sim::Menus::current();
    std::string error;

    EXPECT_FALSE(menus.chooseItem("Quit", &error));
    // Choosing needs an open menu and says so.
    EXPECT_EQ(error, "no menu is open");

    // Moves the simulated clock so the record's first opening is stamped at two seconds.
    RunLoop::main().advanceTo(secondsToNanoseconds(2));
    ASSERT_TRUE(menus.openStatusItemMenu());
    // Refusals leave the menu open and run nothing.
    struct Refusal {
        const char* path;
        const char* error;
    };
    // Refusals cover an unknown title, an empty one, a submenu holder, a disabled child, and a
    // path through an item with no submenu, which is reported as a whole title not found.
    for (const Refusal& r : std::vector<Refusal>{
             {"Nothing", "the menu \"Pagrove\" has no item \"Nothing\""},
             {"", "the menu \"Pagrove\" has no item \"\""},
             {"Not working?", "the item \"Not working?\" opens a submenu: choose one of its items"},
             {"Not working?>placeholder", "the item \"Not working?>placeholder\" is disabled"},
             {"Quit>Now", "the menu \"Pagrove\" has no item \"Quit>Now\""},
         }) {
        EXPECT_FALSE(menus.chooseItem(r.path, &error)) << r.path;
        EXPECT_EQ(error, r.error);
        EXPECT_TRUE(menus.isMenuOpen());
    }
    EXPECT_TRUE(controller.calls.empty());

    // Path steps are separated by '>'. Choosing performs with the item as sender and closes the
    // menu.
    ASSERT_TRUE(menus.chooseItem("Not working?>Report by email", &error)) << error;
    EXPECT_FALSE(menus.isMenuOpen());
    ASSERT_EQ(controller.calls, std::vector<std::string>{"report"});
    EXPECT_EQ(controller.senders[0], item->menu()->itemAtIndex(2)->submenu()->itemAtIndex(1).get());

    // An abbreviated step, and a title that holds the separator itself.
    item->menu()->itemAtIndex(2)->setTitle("Not working on \"A>B\"?");
    ASSERT_TRUE(menus.openStatusItemMenu());
    // A title that holds '>' still matches whole. A step ending in "..." matches a title by its
    // prefix, so "Check for ..." reaches "Check for Updates...".
    ASSERT_TRUE(menus.chooseItem("Not working on \"A>B\"?>Report by email", &error)) << error;
    ASSERT_TRUE(menus.openStatusItemMenu());
    ASSERT_TRUE(menus.chooseItem("Not working on ...>Report by email", &error)) << error;
    ASSERT_TRUE(menus.openStatusItemMenu());
    ASSERT_TRUE(menus.chooseItem("Check for ...", &error)) << error;
    EXPECT_EQ(controller.calls, (std::vector<std::string>{"report", "report", "report", "checkForUpdates"}));

    const auto& record = menus.record();
    // Four openings and four choices: choosing closes without a separate closed entry, and each
    // entry holds the full title, not the abbreviation.
    ASSERT_EQ(record.size(), 8u);
    EXPECT_EQ(record[0].kind, sim::MenuEvent::Kind::opened);
    EXPECT_EQ(record[0].what, "Pagrove");
    EXPECT_EQ(record[0].time, secondsToNanoseconds(2));
    EXPECT_EQ(record[1].kind, sim::MenuEvent::Kind::chosen);
    EXPECT_EQ(record[1].what, "Not working?>Report by email");
    EXPECT_FALSE(record[1].byKeyEquivalent);
    EXPECT_EQ(record[5].what, "Not working on \"A>B\"?>Report by email");
    EXPECT_EQ(record[7].what, "Check for Updates...");

    // A desktop reset closes everything and forgets the record.
    ASSERT_TRUE(menus.openStatusItemMenu());
    // A fresh desktop also resets sim::Menus.
    freshDesktop();
    EXPECT_FALSE(sim::Menus::current().isMenuOpen());
    EXPECT_TRUE(sim::Menus::current().record().empty());
}

TEST_F(MenuTest, KeyEquivalentsWorkOnlyWhileTheMenuIsOpen) {
    auto item = statusItem(statusMenu());
    auto& menus = sim::Menus::current();
    const CGEventFlags cmd = kCGEventFlagMaskCommand;

    // Closed: the keys are not the menu's, and nothing is chosen.
    EXPECT_FALSE(menus.handleKeyWhileMenuOpen(key(kQ, cmd)));
    EXPECT_FALSE(menus.handleKeyWhileMenuOpen(key(kQ, cmd, kCGEventKeyUp)));
    EXPECT_TRUE(controller.calls.empty());

    // Open: every key is the menu's; only Command and a key equivalent
    // choose.
    ASSERT_TRUE(menus.openStatusItemMenu());
    // While open every key event is taken, key-up and flags-changed included, but only Command
    // plus an exact equivalent chooses; a mouse move is not taken.
    EXPECT_TRUE(menus.handleKeyWhileMenuOpen(key(kQ, 0)));
    EXPECT_TRUE(menus.handleKeyWhileMenuOpen(key(kQ, cmd | kCGEventFlagMaskShift)));
    EXPECT_TRUE(menus.handleKeyWhileMenuOpen(key(kQ, cmd, kCGEventKeyUp)));
    EXPECT_TRUE(menus.handleKeyWhileMenuOpen(key(0, cmd, kCGEventFlagsChanged)));
    EXPECT_FALSE(menus.handleKeyWhileMenuOpen(CGEvent(kCGEventMouseMoved)));
    EXPECT_TRUE(menus.isMenuOpen());
    EXPECT_TRUE(controller.calls.empty());

    EXPECT_TRUE(menus.handleKeyWhileMenuOpen(key(kU, cmd)));
    EXPECT_FALSE(menus.isMenuOpen());
    // The choice closed the menu, so the matching key-up is no longer taken.
    EXPECT_FALSE(menus.handleKeyWhileMenuOpen(key(kU, cmd, kCGEventKeyUp)));

    ASSERT_TRUE(menus.openStatusItemMenu());
    EXPECT_TRUE(menus.handleKeyWhileMenuOpen(key(kComma, cmd)));
    ASSERT_TRUE(menus.openStatusItemMenu());
    // Escape closes without choosing and leaves a closed entry in the record.
    EXPECT_TRUE(menus.handleKeyWhileMenuOpen(key(kEscape, 0)));
    EXPECT_FALSE(menus.isMenuOpen());
    ASSERT_TRUE(menus.openStatusItemMenu());
    EXPECT_TRUE(menus.handleKeyWhileMenuOpen(key(kQ, cmd)));
    EXPECT_EQ(controller.calls, (std::vector<std::string>{"checkForUpdates", "settings", "quit"}));

    const auto& record = menus.record();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.back().kind, sim::MenuEvent::Kind::chosen);
    EXPECT_EQ(record.back().what, "Quit");
    EXPECT_TRUE(record.back().byKeyEquivalent);
    // The record ends closed (Escape), opened, chosen, so the closing sits three from the end.
    EXPECT_EQ(record[record.size() - 3].kind, sim::MenuEvent::Kind::closed);   // by Escape
}

TEST_F(MenuTest, StatusItemsVisibilityBehaviourAndButtons) {
    auto& bar = NSStatusBar::systemStatusBar();
    auto& menus = sim::Menus::current();
    auto item = bar.statusItemWithLength(NSSquareStatusItemLength);
    // The square length reads as -2 here; the variable length below reads as -1.
    EXPECT_EQ(item->length(), -2);
    EXPECT_EQ(item->statusBar(), &bar);
    ASSERT_NE(item->button(), nullptr);
    EXPECT_TRUE(item->button()->title().empty());
    EXPECT_TRUE(item->button()->toolTip().empty());
    EXPECT_FALSE(item->button()->image());
    EXPECT_TRUE(item->isVisible());
    EXPECT_EQ(item->behavior(), 0u);
    EXPECT_EQ(item->menu(), nullptr);
    // With no accessibility title the item is named by its index in the bar.
    EXPECT_EQ(sim::Menus::nameOf(*item, 0), "status item 0");

    std::string error;
    EXPECT_FALSE(menus.openStatusItemMenu(0, &error));
    EXPECT_EQ(error, "the status item \"status item 0\" has no menu");

    // Hidden, the item keeps its menu but the menu bar does not show it.
    item->setMenu(statusMenu());
    item->setVisible(false);
    EXPECT_TRUE(menus.menuBarItems().empty());
    // A hidden item is not in the bar's list, cannot be opened, and its delegate is not told.
    EXPECT_FALSE(menus.openStatusItemMenu(0, &error));
    EXPECT_EQ(error, "the menu bar shows no status item");
    EXPECT_EQ(controller.updates, 0);
    item->setVisible(true);
    ASSERT_EQ(menus.menuBarItems().size(), 1u);
    // Indexes count shown items only, and the error says how many there are.
    EXPECT_FALSE(menus.openStatusItemMenu(1, &error));
    EXPECT_EQ(error, "the menu bar shows one status item, at 0: there is none at 1");

    // Dragged out only when removal is allowed.
    EXPECT_FALSE(menus.dragStatusItemOut());
    EXPECT_TRUE(item->isVisible());
    item->setBehavior(NSStatusItemBehaviorRemovalAllowed);
    EXPECT_EQ(item->behavior(), 2u);
    ASSERT_TRUE(menus.openStatusItemMenu());
    // Dragging out hides the item and closes its open menu but does not end the application.
    EXPECT_TRUE(menus.dragStatusItemOut());
    EXPECT_FALSE(item->isVisible());
    EXPECT_FALSE(menus.isMenuOpen());
    EXPECT_FALSE(NSApplication::shared().isTerminated());

    // Removed, or let go by its owner, it leaves the bar.
    item->setVisible(true);
    bar.removeStatusItem(*item);
    EXPECT_EQ(item->statusBar(), nullptr);
    EXPECT_TRUE(bar.statusItems().empty());
    auto second = bar.statusItemWithLength(NSVariableStatusItemLength);
    EXPECT_EQ(second->length(), -1);
    ASSERT_EQ(bar.statusItems().size(), 1u);
    second.reset();
    EXPECT_TRUE(bar.statusItems().empty());

    // A desktop can make items come without a button.
    menus.statusItemsComeWithoutButton = true;
    auto bare = bar.statusItemWithLength(NSSquareStatusItemLength);
    EXPECT_EQ(bare->button(), nullptr);
    bare->setMenu(statusMenu());
    EXPECT_TRUE(menus.openStatusItemMenu(0, &error)) << error;
    EXPECT_EQ(menus.shownMenuName(), "status item 0");
    freshDesktop();
    EXPECT_FALSE(sim::Menus::current().statusItemsComeWithoutButton);
    EXPECT_NE(bar.statusItemWithLength(NSSquareStatusItemLength)->button(), nullptr);
}

TEST(SystemSymbols, KnownNamesGiveImagesAndOthersNone) {
    for (const char* name : {"pause.fill", "gearshape", "mouth", "wand.and.stars"}) {
        auto image = NSImage::imageWithSystemSymbolName(name, "Pagrove");
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->symbolName(), name);
        EXPECT_EQ(image->accessibilityDescription(), "Pagrove");
        EXPECT_GT(image->size().width, 0);
    }
    // Names must match exactly: no prefix, trailing space or other letter case.
    for (const char* name : {"", "pause", "pause.fill ", "Pause.Fill", "gear"})
        EXPECT_FALSE(NSImage::imageWithSystemSymbolName(name, std::nullopt)) << name;
    // The view is six characters long, embedded NUL included, and does not match even though its
    // text up to the NUL names a known symbol.
    EXPECT_FALSE(NSImage::imageWithSystemSymbolName(std::string_view("mouth\0", 6), std::nullopt));
}

}  // namespace
}  // namespace platform
