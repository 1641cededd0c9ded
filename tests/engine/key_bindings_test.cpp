#include "engine/engine_fixture.h"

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
        toggle();
    }
};

}  // namespace

TEST_F(KeyBindings, ReleasesOfNonScrollKeysAreConsumedWithoutEffect) {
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
    key(press(K::seven));
    EXPECT_EQ(pointer(), (CGPoint{248, 582}));
    EXPECT_EQ(engine().targets().count(), 1u);

    // Tab finds no primary area among the targets; Home makes the window primary.
    tap(press(K::tab));
    EXPECT_EQ(pointer(), (CGPoint{248, 582}));
    tap(press(K::home));
    EXPECT_EQ(pointer(), (CGPoint{500, 350}));
    EXPECT_TRUE(window.view->isPrimary);
}

TEST_F(KeyBindings, TheNineSpotsOfAWindow) {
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
    EXPECT_TRUE(key(press(K::d, true)));  // Control+D is bound: it scrolls, no passthrough
    key(release(K::d, true));
    EXPECT_TRUE(canvas().isVisible());
    EXPECT_EQ(events(kCGEventKeyDown), 0u);

    EXPECT_TRUE(key(press(K::l, false, false, false, true)));  // Command+L
    EXPECT_FALSE(canvas().isVisible());
    EXPECT_EQ(posts("PagroveDidDisengage"), 1u);
    ASSERT_EQ(events(kCGEventKeyDown), 1u);
    const auto& replayed = desktop().postedEvents.back();
    EXPECT_EQ(replayed.type, kCGEventKeyDown);
    EXPECT_EQ(replayed.keyCode, 37);  // l on the US layout
    EXPECT_EQ(replayed.flags, kCGEventFlagMaskCommand);
    EXPECT_EQ(replayed.receiver, 800);
    EXPECT_EQ(events(kCGEventKeyUp), 0u);  // only the press is replayed
}

TEST_F(KeyBindings, APassthroughWhoseKeyCannotBeMadeStillEnds) {
    UserDefaults::standard().set("allowPassthroughWhenUsingModifierKeys", true);
    events::failCreation(events::EventKind::keyboard, true);
    EXPECT_TRUE(key(press(K::l, true, true)));
    events::failCreation(events::EventKind::keyboard, false);
    EXPECT_FALSE(canvas().isVisible());
    EXPECT_EQ(events(kCGEventKeyDown), 0u);
}

TEST_F(KeyBindings, FnPageDownArrivesWithoutFnAndSelects) {
    // A laptop's Fn+Down is Page Down; the key monitor drops Fn for it.
    EXPECT_TRUE(key(press(K::pageDown)));
    EXPECT_EQ(engine().primaryTarget()->element.position().x, 350);
}

TEST_F(KeyBindings, ForwardingThroughTheToggleEntryRemembersTheKey) {
    EXPECT_TRUE(toggleOrHandleKey(false, press(K::tab), engine(), canvas()));
    ASSERT_TRUE(lastKeyCombination);
    EXPECT_EQ(*lastKeyCombination, press(K::tab));
    EXPECT_FALSE(toggleOrHandleKey(false, std::nullopt, engine(), canvas()));
    canvas().hideAndDisengage();
    lastKeyCombination.reset();
    EXPECT_FALSE(toggleOrHandleKey(false, press(K::tab), engine(), canvas()));
    EXPECT_FALSE(lastKeyCombination);
}
