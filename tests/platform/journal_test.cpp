/*
 * Tests the simulator's journal, the ordered record of what the simulated program does to the
 * desktop: events, pointer moves, scrolls, accessibility writes, notifications, URLs, and window,
 * application, menu, key and view changes, plus notes. Each test drives the simulated AppKit,
 * CoreGraphics and accessibility calls. It then reads the entries back, either directly or through
 * entriesOf, which filters the shared Journal::current() by payload type. The fixture resets the
 * program state and builds a fresh desktop before each test. It resets the journal in TearDown,
 * because sinks installed by a test capture that test's locals. Several tests also check the JSON
 * that sim::toJson writes, and the last test checks that docs/journal.md names every kind and
 * field toJson writes.
 */
#include "platform/sim/journal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/appkit/application.h"
#include "platform/appkit/menu.h"
#include "platform/appkit/window.h"
#include "platform/appkit/workspace.h"
#include "platform/desktop_builder.h"
#include "platform/foundation/notifications.h"
#include "platform/foundation/url.h"
#include "platform/program_state.h"
#include "platform/sim/activation.h"
#include "platform/sim/events.h"
#include "platform/sim/keyboard.h"
#include "platform/sim/menus.h"

namespace platform {
namespace {

using sim::Journal;
using sim::JournalEntry;
using Kind = JournalEntry::Kind;
using nlohmann::json;

// Every test shares this one process-wide journal. The fixture's reset between tests is what keeps
// entries from one test out of the next.
Journal& journal() { return Journal::current(); }

// Copies the payload of every entry whose data holds a T, in journal order. get<T> yields null for
// entries of any other kind, so those are skipped.
template <class T>
std::vector<T> entriesOf() {
    std::vector<T> out;
    for (const auto& e : journal().entries())
        if (const T* f = e.get<T>()) out.push_back(*f);
    return out;
}

// The window entries for one window number, in journal order, so a test can follow a single
// window's history.
std::vector<sim::WindowEntry> windowEntries(std::uint32_t number) {
    std::vector<sim::WindowEntry> out;
    for (const auto& w : entriesOf<sim::WindowEntry>())
        if (w.number == number) out.push_back(w);
    return out;
}

// The change names of one window's entries, such as shown then ordered. Comparing names keeps a
// failing expectation readable.
std::vector<std::string> windowChanges(std::uint32_t number) {
    std::vector<std::string> out;
    for (const auto& w : windowEntries(number)) out.push_back(sim::changeName(w.change));
    return out;
}

class JournalTest : public ::testing::Test {
protected:
    // Each test starts from reset program state and an empty desktop. Expectations on entry counts
    // and indexes depend on this.
    void SetUp() override {
        resetProgramState();
        testing::freshDesktop();
    }
    void TearDown() override {
        // Sinks here hold the test's locals; tearing down records more.
        journal().reset();
        resetProgramState();
    }
};

// --- the journal itself ------------------------------------------------------

TEST_F(JournalTest, StampsTimeAndSequenceAndKeepsInOrder) {
    // The first entry takes sequence 0 and the clock's current time, which the test expects to be
    // 0 on a fresh desktop.
    journal().record(sim::NoteEntry{"step", "first"});
    // Advancing the main run loop moves the clock that the journal stamps with, so the next
    // entry's time is 0.5 s in nanoseconds.
    RunLoop::main().advance(0.5);
    journal().record(sim::UrlEntry{"pagrove://x", false});
    ASSERT_EQ(journal().entries().size(), 2u);
    const auto& a = journal().entries()[0];
    const auto& b = journal().entries()[1];
    EXPECT_EQ(a.kind, Kind::note);
    EXPECT_EQ(a.sequence, 0u);
    EXPECT_EQ(a.time, 0);
    EXPECT_EQ(b.kind, Kind::url);
    EXPECT_EQ(b.sequence, 1u);
    EXPECT_EQ(b.time, secondsToNanoseconds(0.5));
    EXPECT_EQ(b.as<sim::UrlEntry>().text, "pagrove://x");
}

TEST_F(JournalTest, KeepingOffKeepsNothingButTheSinkSeesEverything) {
    std::vector<std::uint64_t> seen;
    // With keeping off, record still numbers each entry and passes it to the sink, but stores
    // nothing. So count() reaches 1000 while entries() stays empty, and the sink sees sequences 0
    // to 999.
    journal().setKeeping(false);
    journal().setSink([&](const JournalEntry& e) { seen.push_back(e.sequence); });
    for (int i = 0; i < 1000; ++i) journal().record(sim::PointerEntry{});
    EXPECT_TRUE(journal().entries().empty());
    EXPECT_EQ(journal().count(), 1000u);
    ASSERT_EQ(seen.size(), 1000u);
    EXPECT_EQ(seen.back(), 999u);
}

TEST_F(JournalTest, ASinkThatRecordsKeepsTheOrderOfSequence) {
    // This sink records from inside its own callback. The URL takes sequence 0, the note added by
    // the sink takes 1 before the outer record returns, and the next top-level note takes 2, so
    // the entries stay in sequence order.
    journal().setSink([](const JournalEntry& e) {
        if (e.kind == Kind::url) journal().record(sim::NoteEntry{"seen", "a URL"});
    });
    journal().record(sim::UrlEntry{"https://example.com", true});
    journal().record(sim::NoteEntry{"step", "next"});
    std::vector<std::uint64_t> order;
    for (const auto& e : journal().entries()) order.push_back(e.sequence);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(journal().entries()[1].as<sim::NoteEntry>().topic, "seen");
}

// Desktop clear() drops the entries and the count but keeps the sink and the keeping setting, so
// the second record still reaches the sink and is not stored. reset() also drops the sink and
// turns keeping back on, so the third record is stored with sequence 0 and the sink never sees it.
TEST_F(JournalTest, DesktopClearEmptiesItAndResetAlsoDropsTheSink) {
    int sunk = 0;
    journal().setSink([&](const JournalEntry&) { ++sunk; });
    journal().setKeeping(false);
    journal().record(sim::NoteEntry{});
    sim::Desktop::current().clear();
    EXPECT_EQ(journal().count(), 0u);
    journal().record(sim::NoteEntry{});   // the session's settings survive loading a desktop
    EXPECT_EQ(sunk, 2);
    EXPECT_TRUE(journal().entries().empty());
    sim::Desktop::current().reset();
    journal().record(sim::NoteEntry{});
    EXPECT_EQ(sunk, 2);
    EXPECT_EQ(journal().entries().size(), 1u);
    EXPECT_EQ(journal().entries()[0].sequence, 0u);
}

// --- events, the pointer and scrolling ---------------------------------------

TEST_F(JournalTest, AnEventRecordsEveryField) {
    // A wheel event in line units with three axes: -7, 2 and 1. It also carries user data, Shift
    // and a location, and the entry must copy each of them.
    auto wheel = CGEventCreateScrollWheelEvent2(nullptr, kCGScrollEventUnitLine, 3, -7, 2, 1);
    ASSERT_TRUE(wheel);
    wheel->setIntegerValueField(kCGEventSourceUserData, 0x5047);
    wheel->setFlags(kCGEventFlagMaskShift);
    wheel->setLocation(CGPoint{12.5, 40});
    CGEventPost(kCGSessionEventTap, *wheel);

    // Key code 38 with the autorepeat field set, posted at the HID tap rather than the session
    // tap, which checks that each entry keeps the tap it was posted to.
    auto key = CGEventCreateKeyboardEvent(nullptr, 38, true);
    key->setIntegerValueField(kCGKeyboardEventAutorepeat, 1);
    key->setFlags(kCGEventFlagMaskCommand);
    CGEventPost(kCGHIDEventTap, *key);

    const auto events = entriesOf<sim::EventEntry>();
    ASSERT_EQ(events.size(), 2u);
    const sim::EventEntry& w = events[0];
    EXPECT_EQ(w.type, kCGEventScrollWheel);
    EXPECT_EQ(w.tap, kCGSessionEventTap);
    EXPECT_EQ(w.location, (CGPoint{12.5, 40}));
    EXPECT_EQ(w.wheel1, -7);
    EXPECT_EQ(w.wheel2, 2);
    EXPECT_EQ(w.wheel3, 1);
    EXPECT_EQ(w.units, kCGScrollEventUnitLine);
    EXPECT_EQ(w.userData, 0x5047);
    EXPECT_EQ(w.flags & kCGEventFlagMaskShift, kCGEventFlagMaskShift);
    const sim::EventEntry& k = events[1];
    EXPECT_EQ(k.type, kCGEventKeyDown);
    EXPECT_EQ(k.tap, kCGHIDEventTap);
    EXPECT_EQ(k.keyCode, 38);
    EXPECT_TRUE(k.isRepeat);
    EXPECT_EQ(k.flags & kCGEventFlagMaskCommand, kCGEventFlagMaskCommand);

    // In the JSON, the event type and tap appear as their numeric enum values, units appears by
    // name, and the location is an object with x and y.
    const json j = sim::toJson(journal().entries()[0]);
    EXPECT_EQ(j.at("kind"), "event");
    EXPECT_EQ(j.at("type"), 22);
    EXPECT_EQ(j.at("tap"), 1);
    EXPECT_EQ(j.at("location").dump(), R"({"x":12.5,"y":40})");
    EXPECT_EQ(j.at("wheel1"), -7);
    EXPECT_EQ(j.at("units"), "line");
    EXPECT_EQ(j.at("userData"), 0x5047);
    // The key event's isRepeat is written under the key repeat.
    EXPECT_EQ(sim::toJson(journal().entries()[1]).at("repeat"), true);
}

TEST_F(JournalTest, PointerMovesAndTheScrollOfTheAreaReached) {
    sim::Desktop& d = sim::Desktop::current();
    testing::addApp(d, 100, "com.example.reader");
    // The list is 400 by 300 at (120, 150), so the move to (200, 200) lands inside it. Its content
    // is 1000 high and starts scrolled 50 down.
    const std::uint32_t window = testing::addWindow(d, 100, 0, CGRect(100, 100, 800, 600), "Reader");
    const std::uint32_t list = testing::addScrollArea(d, testing::windowElement(d, window),
                                                      CGRect(120, 150, 400, 300), CGSize{400, 1000}, CGPoint{0, 50});
    auto move = CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved, CGPoint{200, 200}, kCGMouseButtonLeft);
    CGEventPost(kCGHIDEventTap, *move);
    CGEventPost(kCGHIDEventTap, *move);   // not a move: already there
    // A pixel wheel of -30 moves the list's offset from 50 to 80, since a negative delta scrolls
    // further into the content.
    auto wheel = CGEventCreateScrollWheelEvent2(nullptr, kCGScrollEventUnitPixel, 1, -30, 0, 0);
    CGEventPost(kCGHIDEventTap, *wheel);
    // A +500 wheel would take the offset from 80 to -420. It is held at the top, 0, and still
    // journaled as a scroll.
    auto past = CGEventCreateScrollWheelEvent2(nullptr, kCGScrollEventUnitPixel, 1, 500, 0, 0);
    CGEventPost(kCGHIDEventTap, *past);
    // A warp is a pointer entry marked warped. The NaN warp after it records nothing and leaves
    // the pointer at (5, 6).
    sim::warpPointer(CGPoint{5, 6});
    sim::warpPointer(CGPoint{std::nan(""), 6});   // not a place: stays

    const auto pointer = entriesOf<sim::PointerEntry>();
    ASSERT_EQ(pointer.size(), 2u);
    // The first move starts from the origin, where the pointer sits on a fresh desktop.
    EXPECT_EQ(pointer[0].from, (CGPoint{0, 0}));
    EXPECT_EQ(pointer[0].to, (CGPoint{200, 200}));
    EXPECT_FALSE(pointer[0].warped);
    EXPECT_EQ(pointer[1].from, (CGPoint{200, 200}));
    EXPECT_EQ(pointer[1].to, (CGPoint{5, 6}));
    EXPECT_TRUE(pointer[1].warped);
    EXPECT_EQ(d.pointer, (CGPoint{5, 6}));

    const auto scrolls = entriesOf<sim::ScrollEntry>();
    ASSERT_EQ(scrolls.size(), 2u);
    EXPECT_EQ(scrolls[0].element, list);
    EXPECT_EQ(scrolls[0].pid, 100);
    EXPECT_EQ(scrolls[0].window, window);
    EXPECT_EQ(scrolls[0].frame, CGRect(120, 150, 400, 300));
    EXPECT_EQ(scrolls[0].offsetBefore, (CGPoint{0, 50}));
    EXPECT_EQ(scrolls[0].offsetAfter, (CGPoint{0, 80}));
    EXPECT_EQ(scrolls[1].offsetBefore, (CGPoint{0, 80}));
    EXPECT_EQ(scrolls[1].offsetAfter, (CGPoint{0, 0}));
    // Each scroll follows its own event.
    const auto& all = journal().entries();
    // Eight entries in total: two move events and one pointer move, each wheel event followed by
    // the scroll it caused, then the warp. Index 3 is the first wheel event and index 4 is its
    // scroll.
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all[3].kind, Kind::event);
    EXPECT_EQ(all[4].kind, Kind::scroll);
}

// --- notifications ---------------------------------------------------------------

TEST_F(JournalTest, EveryPostIsAnEntryWithItsCentreSenderKeysAndDeliveries) {
    NotificationCenter& local = NotificationCenter::defaultCenter();
    int heard = 0;
    // Observer a hears only Changed. Observer b has no name, so it hears every post on the local
    // centre.
    const auto a = local.addObserver("Changed", [&](const Notification&) { ++heard; });
    const auto b = local.addObserver(std::nullopt, [&](const Notification&) { ++heard; });
    local.postNotificationName("Changed", std::string("the store"), NotificationUserInfo{{"new", 1}, {"old", 0}});
    local.postNotificationName("Changed");
    local.postNotificationName("Other");
    // Nothing observes the workspace centre, so this post is journaled with zero deliveries.
    NSWorkspace::sharedWorkspace().notificationCenter().postNotificationName("Launched");
    // This listener takes the distributed name, which gives that post its one delivery.
    sim::DistributedListener elsewhere({"Engaged"});
    DistributedNotificationCenter::defaultCenter().postNotificationName("Engaged", std::string("pagrove"),
                                                                        std::nullopt, true);
    local.removeObserver(a);
    local.removeObserver(b);

    const auto posts = entriesOf<sim::NotificationEntry>();
    ASSERT_EQ(posts.size(), 5u);   // the same name twice is two entries
    struct Expected {
        sim::NotificationCentre centre;
        const char* name;
        const char* sender;
        std::vector<std::string> keys;
        bool hasUserInfo, deliverImmediately;
        std::uint32_t deliveries;
    };
    // Delivery counts: each Changed reaches a and b (2), and Other reaches only b (1), so heard
    // totals 2 + 2 + 1 = 5. The distributed listener's delivery counts in its entry but not in
    // heard.
    const std::vector<Expected> expected = {
        {sim::NotificationCentre::local, "Changed", "the store", {"new", "old"}, true, false, 2},
        {sim::NotificationCentre::local, "Changed", "", {}, false, false, 2},
        {sim::NotificationCentre::local, "Other", "", {}, false, false, 1},
        {sim::NotificationCentre::workspace, "Launched", "", {}, false, false, 0},
        {sim::NotificationCentre::distributed, "Engaged", "pagrove", {}, false, true, 1},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(posts[i].centre, expected[i].centre);
        EXPECT_EQ(posts[i].name, expected[i].name);
        EXPECT_EQ(posts[i].sender, expected[i].sender);
        EXPECT_EQ(posts[i].userInfoKeys, expected[i].keys);
        EXPECT_EQ(posts[i].hasUserInfo, expected[i].hasUserInfo);
        EXPECT_EQ(posts[i].deliverImmediately, expected[i].deliverImmediately);
        EXPECT_EQ(posts[i].deliveries, expected[i].deliveries);
    }
    EXPECT_EQ(heard, 5);
    // The last entry is the distributed post, and its centre is written by name.
    const json j = sim::toJson(journal().entries().back());
    EXPECT_EQ(j.at("centre"), "distributed");
    EXPECT_EQ(j.at("deliveries"), 1);
}

// --- windows -------------------------------------------------------------------

TEST_F(JournalTest, OurWindowsShowMoveOrderAndGo) {
    sim::Desktop& d = sim::Desktop::current();
    NSWindow a(CGRect(100, 200, 300, 100), NSWindowStyleMaskTitled, NSBackingStoreBuffered, false);
    NSPanel panel(CGRect(0, 0, 50, 50), NSWindowStyleMaskBorderless, NSBackingStoreBuffered, false);
    NSWindow b(CGRect(0, 0, 100, 100), NSWindowStyleMaskTitled, NSBackingStoreBuffered, false);
    a.setTitle("Settings");
    // Order after each call, front to back: b; then a, b; then panel, a, b.
    b.orderFront();
    a.makeKeyAndOrderFront();
    panel.orderFront();
    panel.orderFront();   // already in front: nothing changes
    // Ordering the panel below b, the window at the back, gives a, b, panel. So the panel's index
    // becomes 2 and the window directly above it is b.
    panel.orderWindow(NSWindowBelow, b.windowNumber());
    a.setFrame(CGRect(10, 20, 300, 128), false);
    a.setFrame(CGRect(10, 20, 300, 128), false);   // the same frame: no move
    // The test expects the status level to bring the panel in front of the normal windows, so its
    // level entry has nothing above it.
    panel.setLevel(NSStatusWindowLevel);
    panel.setAlphaValue(0.25);
    // Closing the key window journals hidden, then resignedKey, then closed, in that order.
    a.close();

    EXPECT_EQ(windowChanges(a.windowNumber()),
              (std::vector<std::string>{"shown", "key", "moved", "hidden", "resignedKey", "closed"}));
    EXPECT_EQ(windowChanges(panel.windowNumber()),
              (std::vector<std::string>{"shown", "ordered", "level", "alpha"}));

    // a's first entry comes from makeKeyAndOrderFront: it is frontmost at index 0 with nothing
    // above it.
    const auto shown = windowEntries(a.windowNumber())[0];
    EXPECT_EQ(shown.title, "Settings");
    EXPECT_EQ(shown.owner, d.selfPid());
    EXPECT_EQ(shown.index, 0);
    EXPECT_EQ(shown.above, 0u);
    EXPECT_TRUE(shown.onScreen);
    // Both conventions: 900 high, so y 200 + 128 high is 572 from the top.
    EXPECT_EQ(shown.frame, CGRect(100, 200, 300, 128));
    EXPECT_EQ(shown.bounds, CGRect(100, 572, 300, 128));

    // Ordered below the window at the back: directly behind it.
    const auto ordered = windowEntries(panel.windowNumber())[1];
    EXPECT_EQ(ordered.above, b.windowNumber());
    EXPECT_EQ(ordered.index, 2);
    const auto level = windowEntries(panel.windowNumber())[2];
    EXPECT_EQ(level.level, NSStatusWindowLevel);
    EXPECT_EQ(level.above, 0u);
    EXPECT_EQ(windowEntries(panel.windowNumber())[3].alpha, 0.25);
    // The moved entry carries the new frame. The second, identical setFrame added no entry.
    EXPECT_EQ(windowEntries(a.windowNumber())[2].frame, CGRect(10, 20, 300, 128));

    // A window that goes away while on screen leaves it.
    std::uint32_t gone = 0;
    {
        // brief is destroyed while still ordered front, which journals hidden but no closed.
        NSPanel brief(CGRect(0, 0, 10, 10), NSWindowStyleMaskBorderless, NSBackingStoreBuffered, false);
        brief.orderFront();
        gone = brief.windowNumber();
    }
    EXPECT_EQ(windowChanges(gone), (std::vector<std::string>{"shown", "hidden"}));
}

TEST_F(JournalTest, AFadeIsOneEntryWithItsStartAndTarget) {
    NSPanel panel(CGRect(0, 0, 50, 50), NSWindowStyleMaskBorderless, NSBackingStoreBuffered, false);
    panel.orderFront();
    panel.setAlphaValue(0.5);
    // A half-second animation from 0.5 down to 0. Advancing a full second lets it finish, and the
    // whole animation becomes a single fade entry.
    panel.animator(0.5).setAlphaValue(0);
    RunLoop::main().advance(1);
    EXPECT_EQ(panel.alphaValue(), 0);
    const auto entries = windowEntries(panel.windowNumber());
    ASSERT_EQ(entries.size(), 3u);   // shown, alpha, fade: not thirty steps
    EXPECT_EQ(entries[2].change, sim::WindowChange::fade);
    EXPECT_EQ(entries[2].fadeFrom, 0.5);
    EXPECT_EQ(entries[2].fadeTo, 0);
    EXPECT_EQ(entries[2].fadeDuration, 0.5);
    // The fade values are written as plain JSON numbers, 0.5 and 0.
    const json j = sim::toJson(journal().entries().back());
    EXPECT_EQ(j.at("fadeFrom").dump(), "0.5");
    EXPECT_EQ(j.at("fadeTo").dump(), "0");
}

TEST_F(JournalTest, AnotherApplicationsWindowRaisedByAClickOrAnActivation) {
    sim::Desktop& d = sim::Desktop::current();
    testing::addApp(d, 100, "com.example.notes");
    testing::addApp(d, 200, "com.example.mail");
    const std::uint32_t notes = testing::addWindow(d, 100, 0, CGRect(0, 0, 400, 400));
    const std::uint32_t mail = testing::addWindow(d, 200, 0, CGRect(50, 50, 400, 400));
    const std::uint32_t mail2 = testing::addWindow(d, 200, 0, CGRect(60, 60, 400, 400));
    // Front to back: notes, mail, mail2. Activating mail raises both its
    // windows, keeping their order.
    sim::activateApplication(200);
    // Activating app 200 raises mail2 first, then puts mail in front of it, so each is at index 0
    // when its entry is written. notes moves back without an entry of its own.
    EXPECT_EQ(windowChanges(mail2), (std::vector<std::string>{"ordered"}));
    EXPECT_EQ(windowChanges(mail), (std::vector<std::string>{"ordered"}));
    EXPECT_EQ(windowEntries(mail)[0].index, 0);
    EXPECT_EQ(windowEntries(mail2)[0].index, 0);   // raised first, then mail in front of it
    EXPECT_TRUE(windowEntries(notes).empty());
    // Clicking raises only notes, and mail2 gets no second entry.
    sim::clickWindow(notes);
    EXPECT_EQ(windowChanges(notes), (std::vector<std::string>{"ordered"}));
    EXPECT_EQ(windowEntries(notes)[0].index, 0);
    EXPECT_EQ(windowChanges(mail2).size(), 1u);   // stayed where it was
}

// --- applications, URLs, menus, keys, writes ------------------------------------

TEST_F(JournalTest, ApplicationsActivatedHiddenAndTerminated) {
    sim::Desktop& d = sim::Desktop::current();
    testing::addApp(d, 100, "com.example.notes").name = "Notes";
    NSApplication& app = NSApplication::shared();
    // finishLaunching journals our own launch under our pid.
    app.finishLaunching();
    sim::activateApplication(100);
    sim::activateApplication(100);   // already active: nothing
    app.activateIgnoringOtherApps(true);
    // Hiding us journals hidden and then the activation of app 100, which was active before us.
    // Unhiding journals only unhidden, with no reactivation of us.
    app.hide();
    app.unhide();
    app.terminate();
    std::vector<std::pair<std::string, pid_t>> seen;
    for (const auto& e : entriesOf<sim::ApplicationEntry>()) seen.emplace_back(sim::changeName(e.change), e.pid);
    const pid_t self = d.selfPid();
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, pid_t>>{{"launched", self},
                                                                {"activated", 100},
                                                                {"activated", self},
                                                                {"hidden", self},
                                                                {"activated", 100},
                                                                {"unhidden", self},
                                                                {"terminated", self}}));
    // Entry 1 is the first activation of app 100, and it carries that app's name and bundle
    // identifier from the desktop.
    const auto notes = entriesOf<sim::ApplicationEntry>()[1];
    EXPECT_EQ(notes.name, "Notes");
    EXPECT_EQ(notes.bundleIdentifier, "com.example.notes");
}

TEST_F(JournalTest, UrlsMenusKeysAndWrites) {
    sim::Desktop& d = sim::Desktop::current();
    testing::addApp(d, 100, "com.example.notes");
    d.setFrontmost(100);
    // Both URLs are journaled. The test expects the first to be handled and the second not.
    NSWorkspace::sharedWorkspace().openURL(*NSURL::URLWithString("https://example.com/a?b=1"));
    NSWorkspace::sharedWorkspace().openURL(*NSURL::URLWithString("pagrove://settings"));

    auto menu = std::make_shared<NSMenu>("Status");
    menu->setAutoenablesItems(false);
    auto sub = std::make_shared<NSMenu>("More");
    sub->setAutoenablesItems(false);
    sub->addItemWithTitle("Report", "report", "");
    // The More item has no action and holds the Report submenu. chooseItem takes a path whose
    // titles are joined with >.
    menu->addItemWithTitle("More", std::nullopt, "")->setSubmenu(sub);
    sim::Menus::current().openMenu(menu, "Pagrove");
    sim::Menus::current().chooseItem("More>Report");
    sim::Menus::current().openMenu(menu, "Pagrove");
    sim::Keyboard::current().tap(53);   // Escape closes the open menu
    sim::Keyboard::current().tap(38);   // j, to the frontmost application

    // A window element under app 100, named main, so that the write entry can report its role and
    // its name.
    const std::uint32_t element = d.addElement(100, "AXWindow", d.app(100)->element);
    d.element(element).name = "main";
    AXUIElementSetAttributeValue(d.handle(element), "AXPosition", AXValue(CGPoint{1080000, 0.1}));
    // App 100 has no element 99999, so this write fails with kAXErrorInvalidUIElement, yet it is
    // still journaled together with its value.
    AXUIElementSetAttributeValue(AXUIElement{AXUIElement::Kind::element, 100, 99999}, "AXFocused", AXValue(true));

    const auto urls = entriesOf<sim::UrlEntry>();
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0].text, "https://example.com/a?b=1");
    EXPECT_TRUE(urls[0].handled);
    EXPECT_FALSE(urls[1].handled);

    std::vector<std::string> menus;
    for (const auto& m : entriesOf<sim::MenuEntry>()) menus.push_back(std::string(sim::changeName(m.change)) + " " + m.path);
    EXPECT_EQ(menus, (std::vector<std::string>{"opened Pagrove", "chosen More>Report", "opened Pagrove",
                                               "closed Pagrove"}));

    const auto keys = entriesOf<sim::KeyEntry>();
    // Each tap gives a key-down and a key-up, so there are four entries: Escape down and up, then
    // j down and up.
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].keyCode, 53);
    // The open menu belongs to our process, so the Escape's receiver is selfPid.
    EXPECT_EQ(keys[0].outcome, sim::KeyOutcome::menu);
    EXPECT_EQ(keys[0].receiver, d.selfPid());
    EXPECT_EQ(keys[2].keyCode, 38);
    EXPECT_TRUE(keys[2].keyDown);
    EXPECT_FALSE(keys[2].posted);
    EXPECT_EQ(keys[2].receiver, 100);
    EXPECT_EQ(keys[2].outcome, sim::KeyOutcome::otherApplication);
    EXPECT_FALSE(keys[3].keyDown);
    // The journal's own entriesOf(Kind) selects entries by kind, and its items are dereferenced to
    // whole entries for toJson. A key-up is written with phase up.
    EXPECT_EQ(sim::toJson(*journal().entriesOf(Kind::key)[3]).at("phase"), "up");

    const auto writes = entriesOf<sim::WriteEntry>();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].pid, 100);
    EXPECT_EQ(writes[0].element, element);
    EXPECT_EQ(writes[0].elementName, "main");
    EXPECT_EQ(writes[0].role, "AXWindow");
    EXPECT_EQ(writes[0].attribute, "AXPosition");
    EXPECT_EQ(writes[0].value, "point(1080000, 0.1)");   // exact, no six-digit rounding
    EXPECT_EQ(writes[0].code, kAXErrorSuccess);
    EXPECT_EQ(writes[1].code, kAXErrorInvalidUIElement);
    EXPECT_EQ(writes[1].value, "true");
}

// --- views -----------------------------------------------------------------------

class Described : public NSView {
public:
    using NSView::NSView;
    // Overriding description makes this view's entries read marker, while plain NSView entries
    // read view.
    std::string description() const override { return "marker"; }
};

TEST_F(JournalTest, ViewsComingIntoAndLeavingOurWindows) {
    NSPanel panel(CGRect(100, 200, 400, 300), NSWindowStyleMaskBorderless, NSBackingStoreBuffered, false);
    auto group = std::make_shared<NSView>(CGRect(10, 20, 200, 200));
    auto loose = std::make_shared<Described>(CGRect(1, 1, 5, 5));
    group->addSubview(loose);   // not in a window yet: nothing
    EXPECT_TRUE(journal().entries().empty());
    // Adding group to the window's content view journals group alone; loose, already inside group,
    // gets no entry.
    panel.contentView()->addSubview(group);
    auto marker = std::make_shared<Described>(CGRect(5, 6, 30, 40));
    group->addSubview(marker);
    marker->removeFromSuperview();
    // Clearing the content view's subviews journals group's removal, and again nothing for loose.
    panel.contentView()->setSubviews({});

    const auto views = entriesOf<sim::ViewEntry>();
    std::vector<std::string> seen;
    for (const auto& v : views) seen.push_back(std::string(sim::changeName(v.change)) + " " + v.description);
    EXPECT_EQ(seen, (std::vector<std::string>{"added view", "added marker", "removed marker", "removed view"}));
    const sim::ViewEntry& added = views[1];
    EXPECT_EQ(added.window, panel.windowNumber());
    // marker sits at (5, 6) inside group at (10, 20), which gives (15, 26) in the window. The
    // panel at (100, 200) puts it at (115, 226) on screen. Bounds flip y to 900 - 226 - 40 = 634.
    EXPECT_EQ(added.frame, CGRect(15, 26, 30, 40));
    EXPECT_EQ(added.screenFrame, CGRect(115, 226, 30, 40));
    EXPECT_EQ(added.screenBounds, CGRect(115, 900 - 226 - 40, 30, 40));
}

// --- the JSON and numbers -------------------------------------------------------

TEST_F(JournalTest, NumbersPrintExactly) {
    // Whole numbers print with no decimal point; 999999999999999 (15 digits) prints in full, but
    // 1e15 prints in exponent form. NaN and infinity print as words.
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "0"}, {-3, "-3"}, {1083040, "1083040"}, {0.1, "0.1"}, {-2.5, "-2.5"},
        {999999999999999, "999999999999999"}, {1e15, "1e+15"}, {1e300, "1e+300"},
        {std::nan(""), "nan"}, {-INFINITY, "-inf"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(sim::numberText(value), text) << text;

    sim::WindowEntry w;
    // A NaN height becomes JSON null. dump lists keys alphabetically, because nlohmann::json's
    // default object type sorts its keys.
    w.frame = CGRect(0, 1083040, 0.5, std::nan(""));
    const json j = sim::toJson(JournalEntry(w));
    EXPECT_EQ(j.at("frame").dump(), R"({"height":null,"width":0.5,"x":0,"y":1083040})");
    EXPECT_FALSE(j.contains("fadeFrom"));   // only a fade has them
    EXPECT_EQ(j.at("kind"), "window");
}

// docs/journal.md names every kind and every field toJson writes.
TEST_F(JournalTest, TheDocumentationListsEveryKindAndField) {
    std::ifstream file(std::string(PAGROVE_SOURCE_DIR) + "/docs/journal.md");
    ASSERT_TRUE(file);
    const std::string doc((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    sim::WindowEntry fade;
    fade.change = sim::WindowChange::fade;   // the only one with the fade fields
    const std::vector<JournalEntry> kinds = {
        sim::EventEntry{}, sim::PointerEntry{}, sim::ScrollEntry{}, sim::WriteEntry{}, sim::NotificationEntry{},
        sim::UrlEntry{}, fade, sim::ApplicationEntry{}, sim::MenuEntry{}, sim::KeyEntry{}, sim::ViewEntry{},
        sim::NoteEntry{},
    };
    // This fails when a new alternative is added to JournalEntry::Data without an example here, so
    // the documentation check covers every kind.
    ASSERT_EQ(kinds.size(), std::variant_size_v<JournalEntry::Data>);
    for (const auto& entry : kinds) {
        const json j = sim::toJson(entry);
        const std::string kind = j.at("kind");
        // Each kind needs a heading of the form ## `kind`, and each key needs a table row that
        // starts | `key`. The search runs over the whole file, so a key listed under a different
        // kind still passes.
        EXPECT_NE(doc.find("## `" + kind + "`"), std::string::npos) << kind;
        for (const auto& [key, value] : j.items()) {
            EXPECT_NE(doc.find("| `" + key + "`"), std::string::npos) << kind << "." << key;
        }
    }
}

}  // namespace
}  // namespace platform
