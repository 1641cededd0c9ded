/*
 * Tests for the table that turns key combinations into engine operations. KeyBindingTable feeds
 * handleKeyCombination a recording engine and overlay, so each combination is checked for exactly
 * the calls it produces. Opening the settings window shows up as a new action sent through the
 * shared application. KeyBindings instead runs the real engine on the three-areas fixture, toggled
 * on, and checks pointer, mode, targets and posted events. The passthrough cases show that an
 * unbound modified press ends the engagement and replays its key-down to the application
 * underneath.
 */
#include "engine/engine_fixture.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/application.h"

using namespace platform;
using namespace testing_support;
using K = KeyboardKey;

namespace {

class KeyBindings : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        loadFixture("three-areas.json");
        startCore();
        // Toggling once engages the engine, so each test starts with the overlay shown and the
        // engine in auto mode.
        toggle();
    }
};

// An engine and an overlay that only note which operation the table asked for.
class RecordingEngine : public PagroveEngineProtocol {
public:
    // The haze is only referenced here; the fixture owns it and must keep it alive at least as
    // long as this engine.
    explicit RecordingEngine(HazeOverWindow& haze) : haze_(haze) {}
    std::vector<std::string> calls;

    PagroveEngineMode mode() const override { return mode_; }
    void setMode(PagroveEngineMode mode) override { mode_ = mode; }
    HazeOverWindow& hazeOverWindow() const override { return haze_; }

    void fitCanvasToFocusedWindow() override { note("fitCanvasToFocusedWindow"); }
    void engage(const UniqueList<AccessibilityElement>&, bool) override { note("engage"); }
    void engageManual(const AccessibilityElement&) override { note("engageManual"); }
    void disengage() override { note("disengage"); }
    void removeAllTargets() override { note("removeAllTargets"); }

    void selectPreviousArea() override { note("selectPreviousArea"); }
    void selectNextArea() override { note("selectNextArea"); }
    void selectFirstArea() override { note("selectFirstArea"); }
    void selectLastArea() override { note("selectLastArea"); }
    void selectFirstOrMiddleArea() override { note("selectFirstOrMiddleArea"); }
    void selectLastOrMiddleArea() override { note("selectLastOrMiddleArea"); }
    void selectMiddleArea() override { note("selectMiddleArea"); }

    // Scroll operations receive a flag for each key event. The note method turns true into "(up)"
    // and false into "(down)", which is how the pattern table spells the release and press calls.
    void scrollDown(bool up) override { note("scrollDown", up); }
    void scrollUp(bool up) override { note("scrollUp", up); }
    void scrollDownFast(bool up) override { note("scrollDownFast", up); }
    void scrollUpFast(bool up) override { note("scrollUpFast", up); }
    void scrollToBottom(bool up) override { note("scrollToBottom", up); }
    void scrollToTop(bool up) override { note("scrollToTop", up); }
    void scrollLeft(bool up) override { note("scrollLeft", up); }
    void scrollRight(bool up) override { note("scrollRight", up); }
    void scrollToLeftEdge(bool up) override { note("scrollToLeftEdge", up); }
    void scrollToRightEdge(bool up) override { note("scrollToRightEdge", up); }

    // Spot moves record a bare name, spot1 to spot9, with no flag, as the table expects.
    void moveMouseToSpot1() override { note("spot1"); }
    void moveMouseToSpot2() override { note("spot2"); }
    void moveMouseToSpot3() override { note("spot3"); }
    void moveMouseToSpot4() override { note("spot4"); }
    void moveMouseToSpot5() override { note("spot5"); }
    void moveMouseToSpot6() override { note("spot6"); }
    void moveMouseToSpot7() override { note("spot7"); }
    void moveMouseToSpot8() override { note("spot8"); }
    void moveMouseToSpot9() override { note("spot9"); }

private:
    void note(const std::string& call) { calls.push_back(call); }
    void note(const std::string& call, bool isKeyUp) { calls.push_back(call + (isKeyUp ? "(up)" : "(down)")); }

    HazeOverWindow& haze_;
    PagroveEngineMode mode_ = PagroveEngineMode::auto_;
};

class RecordingCanvas : public TheCanvasProtocol {
public:
    // A zero frame is enough because this overlay only records. hideAndDisengage is its only
    // override.
    RecordingCanvas()
        : TheCanvasProtocol(CGRect(0, 0, 0, 0), NSWindowStyleMaskNonactivatingPanel, NSBackingStoreBuffered, false) {}
    // Points into the recording engine's list, so engine and overlay calls land in one ordered
    // sequence. It must be set before the first dispatch, since hideAndDisengage dereferences it.
    std::vector<std::string>* calls = nullptr;
    // How many events had been posted when the engagement was ended.
    std::size_t postedAtHide = 0;

    void hideAndDisengage() override {
        calls->push_back("hideAndDisengage");
        // Counting posted events at this moment lets the passthrough test confirm that hiding
        // happened before the key was replayed.
        postedAtHide = sim::Desktop::current().postedEvents.size();
    }
};

class KeyBindingTable : public EngineTest {
protected:
    // There is no startCore and no toggle here: the table is tested against the recorders alone.
    void SetUp() override {
        EngineTest::SetUp();
        loadFixture("three-areas.json");
        // The haze is made first because the recording engine keeps a reference to it.
        haze = std::make_unique<HazeOverWindow>();
        recorder = std::make_unique<RecordingEngine>(*haze);
        overlay = std::make_unique<RecordingCanvas>();
        overlay->calls = &recorder->calls;
    }

    // Dispatches one combination and gives what it asked for, opening the
    // settings window included.
    std::vector<std::string> dispatch(const KeyCombination& combination, bool& handled) {
        // Calls are cleared per dispatch, so each result holds only what this one combination
        // asked for.
        recorder->calls.clear();
        // Opening settings is seen only as a change in the number of actions sent through the
        // shared application, and it is appended as a pseudo call after the recorded ones.
        const std::size_t actions = NSApplication::shared().sentActions().size();
        handled = handleKeyCombination(combination, *recorder, *overlay);
        auto calls = recorder->calls;
        if (NSApplication::shared().sentActions().size() != actions) calls.push_back("openSettingsWindow");
        return calls;
    }

    // Declared before recorder, so it is destroyed after the engine that refers to it.
    std::unique_ptr<HazeOverWindow> haze;
    std::unique_ptr<RecordingEngine> recorder;
    std::unique_ptr<RecordingCanvas> overlay;
};

// Distinct bits, so modifiers combine with | and can be toggled with ^.
enum Modifier : int { None = 0, Control = 1, Option = 2, Shift = 4, Command = 8, Fn = 16 };

// Maps the bits onto the constructor's order of fn, control, option, shift, command. For example,
// Control|Shift = 5 sets control and shift.
KeyCombination combination(K key, int modifiers, KeyCombinationAction action) {
    return KeyCombination(key, modifiers & Fn, modifiers & Control, modifiers & Option, modifiers & Shift,
                          modifiers & Command, action);
}

// Every pattern of the table once, with its modifiers; what a press asks
// for, and what a release asks for (empty: nothing).
struct Pattern {
    K key;
    int modifiers;
    std::string onPress, onRelease;
};

// Each key-and-modifier pair appears once in the table, so a lookup finds at most one bound entry.
// Built on first use and kept.
const std::vector<Pattern>& patterns() {
    static const std::vector<Pattern> table = {
        {K::downArrow, None, "selectNextArea", ""},
        {K::tab, None, "selectNextArea", ""},
        {K::n, Control, "selectNextArea", ""},
        {K::upArrow, None, "selectPreviousArea", ""},
        {K::tab, Shift, "selectPreviousArea", ""},
        {K::p, Control, "selectPreviousArea", ""},
        {K::downArrow, Option, "selectLastArea", ""},
        {K::downArrow, Command, "selectLastArea", ""},
        {K::end, None, "selectLastArea", ""},
        {K::upArrow, Option, "selectFirstArea", ""},
        {K::upArrow, Command, "selectFirstArea", ""},
        {K::home, None, "selectFirstArea", ""},
        {K::downArrow, Control, "selectLastOrMiddleArea", ""},
        {K::pageDown, None, "selectLastOrMiddleArea", ""},
        {K::upArrow, Control, "selectFirstOrMiddleArea", ""},
        {K::pageUp, None, "selectFirstOrMiddleArea", ""},
        {K::j, None, "scrollDown(down)", "scrollDown(up)"},
        {K::k, None, "scrollUp(down)", "scrollUp(up)"},
        {K::d, None, "scrollDownFast(down)", "scrollDownFast(up)"},
        {K::d, Control, "scrollDownFast(down)", "scrollDownFast(up)"},
        {K::f, None, "scrollDownFast(down)", "scrollDownFast(up)"},
        {K::f, Control, "scrollDownFast(down)", "scrollDownFast(up)"},
        {K::u, None, "scrollUpFast(down)", "scrollUpFast(up)"},
        {K::u, Control, "scrollUpFast(down)", "scrollUpFast(up)"},
        {K::b, None, "scrollUpFast(down)", "scrollUpFast(up)"},
        {K::b, Control, "scrollUpFast(down)", "scrollUpFast(up)"},
        {K::g, Shift, "scrollToBottom(down)", "scrollToBottom(up)"},
        {K::g, None, "scrollToTop(down)", "scrollToTop(up)"},  // after a g
        {K::h, None, "scrollLeft(down)", "scrollLeft(up)"},
        {K::l, None, "scrollRight(down)", "scrollRight(up)"},
        {K::zero, None, "scrollToLeftEdge(down)", "scrollToLeftEdge(up)"},
        {K::four, Shift, "scrollToRightEdge(down)", "scrollToRightEdge(up)"},
        {K::one, None, "spot1", ""},
        {K::two, None, "spot2", ""},
        {K::three, None, "spot3", ""},
        {K::four, None, "spot4", ""},
        {K::five, None, "spot5", ""},
        {K::six, None, "spot6", ""},
        {K::seven, None, "spot7", ""},
        {K::eight, None, "spot8", ""},
        {K::nine, None, "spot9", ""},
        {K::comma, Command, "openSettingsWindow", ""},
        {K::escape, None, "hideAndDisengage", ""},
        {K::return_, None, "hideAndDisengage", ""},
        {K::i, None, "hideAndDisengage", ""},
    };
    return table;
}

// An empty string stands for no call expected.
std::vector<std::string> asCalls(const std::string& call) {
    return call.empty() ? std::vector<std::string>{} : std::vector<std::string>{call};
}

// Prefixes come in a fixed order: Fn, Control, Option, Shift, Command. For example, Control|Shift
// on tab gives "Control+Shift+" followed by the key's raw value.
std::string describe(K key, int modifiers) {
    std::string text;
    for (auto [bit, name] : {std::pair{Fn, "Fn+"}, {Control, "Control+"}, {Option, "Option+"}, {Shift, "Shift+"},
                             {Command, "Command+"}}) {
        if (modifiers & bit) text += name;
    }
    return text + std::string(key.rawValue());
}

}  // namespace

TEST_F(KeyBindingTable, EveryPatternAsksForItsOperationOnPressAndOnRelease) {
    recorder->setMode(PagroveEngineMode::manual);  // so that a digit only moves the pointer
    // Releases of non-scroll keys expect no call but are still expected to be handled.
    for (const Pattern& p : patterns()) {
        for (auto action : {KeyCombinationAction::press, KeyCombinationAction::release}) {
            const KeyCombination k = combination(p.key, p.modifiers, action);
            lastKeyCombination = k;  // g scrolls only right after a g
            bool handled = false;
            EXPECT_EQ(dispatch(k, handled), asCalls(action == KeyCombinationAction::press ? p.onPress : p.onRelease))
                << describe(p.key, p.modifiers) << (action == KeyCombinationAction::press ? " press" : " release");
            EXPECT_TRUE(handled) << describe(p.key, p.modifiers);
        }
    }
}

TEST_F(KeyBindingTable, AModifierMoreOrLessMakesAnotherKey) {
    // Each pattern with one modifier added or taken away matches only what the
    // table binds to that very combination; everything else is unbound.
    recorder->setMode(PagroveEngineMode::manual);
    for (const Pattern& p : patterns()) {
        for (int bit : {Control, Option, Shift, Command, Fn}) {
            // XOR adds the bit if it is absent and removes it if it is present. For example,
            // Control+N (1) with Control toggled becomes plain N (0).
            const int modifiers = p.modifiers ^ bit;
            const Pattern* bound = nullptr;
            for (const Pattern& other : patterns()) {
                // The press must do what the table binds to the new combination. If nothing is
                // bound, it must do nothing and go unhandled.
                if (other.key == p.key && other.modifiers == modifiers) bound = &other;
            }
            const KeyCombination k = combination(p.key, modifiers, KeyCombinationAction::press);
            // Remembering this same combination makes G count as the second of a pair, so G with
            // Shift removed matches scrollToTop as in the table.
            lastKeyCombination = k;
            bool handled = false;
            EXPECT_EQ(dispatch(k, handled), asCalls(bound ? bound->onPress : "")) << describe(p.key, modifiers);
            EXPECT_EQ(handled, bound != nullptr) << describe(p.key, modifiers);
        }
    }
}

TEST_F(KeyBindingTable, OnlyAPressWithAModifierOtherThanShiftIsPassedThrough) {
    // With passthrough allowed, only the cases marked passed should reach the application.
    UserDefaults::standard().set("allowPassthroughWhenUsingModifierKeys", true);
    using A = KeyCombinationAction;
    struct Case {
        int modifiers;
        A action;
        bool passed;
        CGEventFlags flags;
    };
    // L is unbound with any of these modifiers. Shift alone, a release and a whole keystroke are
    // not passed.
    const Case cases[] = {
        {Fn, A::press, true, kCGEventFlagMaskSecondaryFn},
        {Option, A::press, true, kCGEventFlagMaskAlternate},
        {Control | Shift, A::press, true, kCGEventFlagMaskControl | kCGEventFlagMaskShift},
        {Shift, A::press, false, 0},
        {Command, A::release, false, 0},
        {Command, A::both, false, 0},  // a whole keystroke counts as a release
    };
    for (const Case& c : cases) {
        const std::string what = describe(K::l, c.modifiers) + " action " + std::to_string(static_cast<int>(c.action));
        const std::size_t before = desktop().postedEvents.size();
        bool handled = false;
        const auto calls = dispatch(combination(K::l, c.modifiers, c.action), handled);
        EXPECT_EQ(handled, c.passed) << what;
        if (!c.passed) {
            // Not handled: the engagement stays and nothing reaches the application.
            EXPECT_TRUE(calls.empty()) << what;
            EXPECT_EQ(desktop().postedEvents.size(), before) << what;
            continue;
        }
        // The engagement ends first, then the one key-down is replayed.
        EXPECT_EQ(calls, std::vector<std::string>{"hideAndDisengage"}) << what;
        // The count at hiding equals the count before dispatch, so hiding came before the replayed
        // key-down was posted.
        EXPECT_EQ(overlay->postedAtHide, before) << what;
        ASSERT_EQ(desktop().postedEvents.size(), before + 1) << what;
        const auto& replayed = desktop().postedEvents.back();
        EXPECT_EQ(replayed.type, kCGEventKeyDown) << what;
        // 37 is the key code the replay uses for L.
        EXPECT_EQ(replayed.keyCode, 37) << what;
        EXPECT_EQ(replayed.flags, c.flags) << what;
        EXPECT_EQ(replayed.tap, kCGHIDEventTap) << what;
    }
}

TEST_F(KeyBindings, ReleasesOfNonScrollKeysAreConsumedWithoutEffect) {
    // Releases of Tab, 3, Command+comma and Escape are consumed. The overlay stays, the mode stays
    // auto and the primary area stays at x 100.
    for (const KeyCombination& k : {release(K::tab), release(K::three), release(K::comma, false, false, false, true),
                                    release(K::escape)}) {
        EXPECT_TRUE(key(k));
    }
    EXPECT_TRUE(canvas().isVisible());
    EXPECT_EQ(engine().mode(), PagroveEngineMode::auto_);
    EXPECT_EQ(engine().primaryTarget()->element.position().x, 100);
}

TEST_F(KeyBindings, UnboundKeysAreNotHandled) {
    EXPECT_FALSE(key(press(K::j, false, false, true)));  // Shift+J is not j, and Shift alone is no passthrough
    EXPECT_FALSE(key(press(K::l, false, false, false, true)));  // Command+L without passthrough
    EXPECT_TRUE(canvas().isVisible());
}

TEST_F(KeyBindings, DigitsSwitchToManualModeAndParkThePointer) {
    const auto moves = events(kCGEventMouseMoved);
    // Digit 3 switches to manual mode and makes the focused window the only target: 800 by 600,
    // manual and not primary. It also posts exactly one mouse move.
    EXPECT_TRUE(key(press(K::three)));
    EXPECT_EQ(engine().mode(), PagroveEngineMode::manual);
    ASSERT_EQ(engine().targets().count(), 1u);
    const Target& window = engine().targets()[0];
    EXPECT_EQ(window.element.size(), (CGSize{800, 600}));
    EXPECT_TRUE(window.view->isManual);
    EXPECT_FALSE(window.view->isPrimary);
    EXPECT_EQ(canvas().contentView()->subviews().size(), 1u);
    EXPECT_EQ(engine().primaryTarget()->element.position().x, 100);  // left as it was
    EXPECT_EQ(pointer(), (CGPoint{832, 146}));
    EXPECT_EQ(events(kCGEventMouseMoved), moves + 1);

    key(release(K::three));
    // Digit 7 moves the pointer to another spot of the same window without adding a target.
    key(press(K::seven));
    EXPECT_EQ(pointer(), (CGPoint{248, 582}));
    EXPECT_EQ(engine().targets().count(), 1u);

    // Tab finds no primary area among the targets; Home makes the window primary.
    tap(press(K::tab));
    EXPECT_EQ(pointer(), (CGPoint{248, 582}));
    tap(press(K::home));
    // Once Home makes the window primary, selecting it moves the pointer to 500, 350.
    EXPECT_EQ(pointer(), (CGPoint{500, 350}));
    EXPECT_TRUE(window.view->isPrimary);
}

TEST_F(KeyBindings, TheNineSpotsOfAWindow) {
    // Spots run in three rows of three, at y 146, 350 and 582, each row left to right. All nine
    // are tapped in one engagement.
    const CGPoint spots[] = {{168, 146}, {500, 146}, {832, 146}, {208, 350}, {420, 350},
                             {792, 350}, {248, 582}, {580, 582}, {752, 582}};
    const K digits[] = {K::one, K::two, K::three, K::four, K::five, K::six, K::seven, K::eight, K::nine};
    for (int i = 0; i < 9; ++i) {
        tap(press(digits[i]));
        EXPECT_EQ(pointer(), spots[i]) << "spot " << i + 1;
    }
}

TEST_F(KeyBindings, ADigitWithoutAWindowFlashesAndLeavesTheOverlayEmpty) {
    auto& app = desktop().element(desktop().app(800)->element);
    // Reading app 800's focused window gives no value, so digit 5 still switches to manual mode
    // and is handled. The targets stay empty, the haze's target alpha is 0 and no mouse move is
    // posted.
    app.set(sim::attrs::focusedWindow, {kAXErrorNoValue, std::nullopt});
    const auto moves = events(kCGEventMouseMoved);
    EXPECT_TRUE(key(press(K::five)));
    EXPECT_EQ(engine().mode(), PagroveEngineMode::manual);
    EXPECT_TRUE(engine().targets().isEmpty());
    EXPECT_TRUE(canvas().isVisible());
    EXPECT_EQ(engine().hazeOverWindow().targetAlphaValue(), 0);
    EXPECT_EQ(events(kCGEventMouseMoved), moves);
}

TEST_F(KeyBindings, PassthroughReplaysModifiedKeysToTheApplicationUnderneath) {
    UserDefaults::standard().set("allowPassthroughWhenUsingModifierKeys", true);
    // A bound modified key is never passed through, so no key-down is posted and the overlay
    // stays.
    EXPECT_TRUE(key(press(K::d, true)));  // Control+D is bound: it scrolls, no passthrough
    key(release(K::d, true));
    EXPECT_TRUE(canvas().isVisible());
    EXPECT_EQ(events(kCGEventKeyDown), 0u);

    // Command+L is unbound, so the engagement ends, the did-disengage notification is posted once,
    // and the press is replayed.
    EXPECT_TRUE(key(press(K::l, false, false, false, true)));  // Command+L
    EXPECT_FALSE(canvas().isVisible());
    EXPECT_EQ(posts("PagroveDidDisengage"), 1u);
    ASSERT_EQ(events(kCGEventKeyDown), 1u);
    const auto& replayed = desktop().postedEvents.back();
    EXPECT_EQ(replayed.type, kCGEventKeyDown);
    EXPECT_EQ(replayed.keyCode, 37);  // l on the US layout
    EXPECT_EQ(replayed.flags, kCGEventFlagMaskCommand);
    // The replay goes to process 800, the fixture's focused application.
    EXPECT_EQ(replayed.receiver, 800);
    EXPECT_EQ(events(kCGEventKeyUp), 0u);  // only the press is replayed
}

TEST_F(KeyBindings, APassthroughWhoseKeyCannotBeMadeStillEnds) {
    UserDefaults::standard().set("allowPassthroughWhenUsingModifierKeys", true);
    // Keyboard event creation fails only around this press. The press still counts as handled and
    // the overlay still hides, but no key-down is posted.
    events::failCreation(events::EventKind::keyboard, true);
    EXPECT_TRUE(key(press(K::l, true, true)));
    events::failCreation(events::EventKind::keyboard, false);
    EXPECT_FALSE(canvas().isVisible());
    EXPECT_EQ(events(kCGEventKeyDown), 0u);
}

TEST_F(KeyBindings, FnPageDownArrivesWithoutFnAndSelects) {
    // A laptop's Fn+Down is Page Down; the key monitor drops Fn for it.
    EXPECT_TRUE(key(press(K::pageDown)));
    // Starting from the primary area at x 100, Page Down makes the area at x 350 primary.
    EXPECT_EQ(engine().primaryTarget()->element.position().x, 350);
}

TEST_F(KeyBindings, ForwardingThroughTheToggleEntryRemembersTheKey) {
    // Once engaged, the toggle entry forwards a key and remembers it.
    EXPECT_TRUE(toggleOrHandleKey(false, press(K::tab), engine(), canvas()));
    ASSERT_TRUE(lastKeyCombination);
    EXPECT_EQ(*lastKeyCombination, press(K::tab));
    // With neither a key nor a toggle, the entry returns false.
    EXPECT_FALSE(toggleOrHandleKey(false, std::nullopt, engine(), canvas()));
    canvas().hideAndDisengage();
    lastKeyCombination.reset();
    // After disengaging, a key is neither handled nor remembered.
    EXPECT_FALSE(toggleOrHandleKey(false, press(K::tab), engine(), canvas()));
    EXPECT_FALSE(lastKeyCombination);
}
