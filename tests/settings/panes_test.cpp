// The settings window's panes operated through the hosting view, as the user
// operates them: what they show on an empty store, what their controls
// store, the enabled rules, and that showing them writes nothing.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/target_view.h"
#include "platform/foundation/user_defaults.h"
#include "platform/program_state.h"
#include "platform/services/launch_at_login.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/localization.h"
#include "platform/ui/node.h"
#include "settings/previews.h"
#include "settings/settings_view.h"

namespace {

using namespace platform;
using namespace platform::ui;
using Kind = ControlInfo::Kind;

// Each test starts from a reset program state and in-memory defaults, then lays out a fresh
// hosting view of the settings view once. TearDown drops the view before the second reset.
class PanesTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        // Keeps writes in memory, so store() starts empty in each test and an emptiness check
        // proves that nothing was written.
        UserDefaults::useVolatileStorage();
        host = NSHostingView::make(SettingsView());
        // Lays out the view from the current store. Tests call this again after writing defaults
        // directly, because the view reads the store only when it rebuilds.
        host->rootViewDidChange();
    }
    void TearDown() override {
        host.reset();
        resetProgramState();
    }

    std::shared_ptr<NSHostingView> host;

    void show(const std::string& tab) {
        std::string error;
        // The error text explains a failed tab switch, and ASSERT stops only this helper, so the
        // caller continues.
        ASSERT_TRUE(host->selectTab(tab, &error)) << error;
    }
    ControlInfo control(const std::string& path) {
        // A path such as "Scrollable Window>Opacity:" tells the two opacity sliders apart; a plain
        // label also matches.
        for (const ControlInfo& c : host->controls())
            if (c.path == path || c.label == path) return c;
        // A missing control is recorded as a non-fatal failure, and an empty ControlInfo is
        // returned, so later checks fail rather than crash.
        ADD_FAILURE() << "no control " << path;
        return {};
    }
    // This is a snapshot of every stored key and value, compared whole before and after.
    auto store() { return UserDefaults::standard().values(); }
    // The result is empty when the key was never written, which tests use to prove a refused
    // control stored nothing.
    std::optional<DefaultsValue> stored(const std::string& key) { return UserDefaults::standard().object(key); }
};

TEST_F(PanesTest, FourTabsInOrderWithTheirSymbols) {
    // The tab view sits inside its paddings.
    const View root = SettingsView().body();
    const detail::Node* node = &root.node();
    while (node->kind != detail::Node::Kind::tabView && !node->children.empty()) node = &node->content().node();
    ASSERT_EQ(node->kind, detail::Node::Kind::tabView);
    std::vector<std::pair<std::string, std::string>> tabs;
    // Pairs each tab's title with its symbol name, as declared in the view body rather than as
    // laid out.
    for (const TabItem& t : node->tabs) tabs.emplace_back(t.title, t.systemImage);
    EXPECT_EQ(tabs, (std::vector<std::pair<std::string, std::string>>{
                        {"General", "gearshape"}, {"Scrolling", "pause.fill"}, {"Looks", "mouth"},
                        {"Extra", "wand.and.stars"}}));

    std::vector<std::string> titles;
    // The laid-out tab controls must match the declared order, with the first tab selected at the
    // start.
    for (const ControlInfo& c : host->controls())
        if (c.kind == Kind::tab) titles.push_back(c.label);
    EXPECT_EQ(titles, (std::vector<std::string>{"General", "Scrolling", "Looks", "Extra"}));
    EXPECT_EQ(host->selectedTab(), "General");
}

// Every control of every pane on an empty store, in order: what it shows and
// whether it can be operated. Nothing is written by showing them.
TEST_F(PanesTest, DefaultsOnAnEmptyStore) {
    // An empty path skips the path check, since the shortcut recorder is matched only by kind.
    // enabled is true unless stated.
    struct Expected {
        Kind kind;
        std::string path, value;
        bool enabled = true;
    };
    // std::map visits tabs alphabetically (Extra, General, Looks, Scrolling), not in display
    // order. Hue is expected disabled because the default colour is not custom.
    const std::map<std::string, std::vector<Expected>> panes{
        {"General",
         {{Kind::toggle, "Launch at login", "off"},
          {Kind::toggle, "Automatically check for updates", "on"},
          {Kind::recorder, "", "\u2303\u2318Space"}}},
        {"Scrolling", {{Kind::slider, "Speed:", "3"}}},
        {"Looks",
         {{Kind::toggle, "Hide it", "off"},
          {Kind::toggle, "Allow for temporary removal", "off"},
          {Kind::picker, "Color:", "macOS Search color"},
          {Kind::slider, "Hue:", "0.28", false},
          {Kind::slider, "Non Primary Areas>Opacity:", "0.5"},
          {Kind::toggle, "Make the Window with Scrollable Areas stand out", "on"},
          {Kind::slider, "Scrollable Window>Opacity:", "0.7"}}},
        {"Extra",
         {{Kind::toggle, "Allow cycling through Areas", "off"},
          {Kind::toggle, "When possible, ignore Areas that don't have Scroll Bars", "off"},
          {Kind::toggle, "Allow passthrough when using modifier keys", "off"}}},
    };
    for (const auto& [tab, expected] : panes) {
        show(tab);
        std::vector<ControlInfo> shown;
        // Tab controls are present on every pane, so they are left out of each pane's list.
        for (const ControlInfo& c : host->controls())
            if (c.kind != Kind::tab) shown.push_back(c);
        ASSERT_EQ(shown.size(), expected.size()) << tab;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE(tab + " " + expected[i].path);
            EXPECT_EQ(shown[i].kind, expected[i].kind);
            if (!expected[i].path.empty()) {
                EXPECT_EQ(shown[i].path, expected[i].path);
            }
            EXPECT_EQ(shown[i].value, expected[i].value);
            EXPECT_EQ(shown[i].enabled, expected[i].enabled);
        }
    }
    // Showing all four panes and reading every control wrote no key.
    EXPECT_TRUE(store().empty());
}

// "mauve" matches no colour, so the picker falls back to showing the search colour, and the hue
// slider stays disabled as for any non-custom colour.
TEST_F(PanesTest, AnUnknownStoredColourShowsAsTheSearchColour) {
    UserDefaults::standard().set("areasColor", "mauve");
    show("Looks");
    EXPECT_EQ(control("Color:").value, "macOS Search color");
    EXPECT_FALSE(control("Hue:").enabled);
    // Picking the option it already shows is no change: the text stays.
    ASSERT_TRUE(host->pick("Color:", "macOS Search color"));
    // Picking the option already shown writes nothing, so the unrecognised text survives until a
    // different option is picked.
    EXPECT_EQ(stored("areasColor"), DefaultsValue(std::string("mauve")));
    ASSERT_TRUE(host->pick("Color:", "VoiceOver"));
    // The stored value is the option's raw name, not its label.
    EXPECT_EQ(stored("areasColor"), DefaultsValue(std::string("voiceOver")));
}

// The pane's hue default is not the outlines': the slider shows 0.28 while
// an outline draws 0.5, until the slider first moves.
TEST_F(PanesTest, TheHueSliderAndTheOutlinesAgreeOnceTheSliderMoves) {
    // The custom colour enables the hue slider.
    UserDefaults::standard().set("areasColor", "custom");
    show("Looks");
    const TargetView outline(CGRect(0, 0, 100, 100), true, false);
    EXPECT_EQ(control("Hue:").value, "0.28");
    // With no stored hue, the outline falls back to 0.5 while the slider shows 0.28.
    EXPECT_EQ(outline.areasCustomColorHue.get(), 0.5);
    ASSERT_TRUE(host->setSlider("Hue:", 0.65));
    EXPECT_EQ(control("Hue:").value, "0.65");
    // The outline was built before the move yet reads 0.65, so it reads the store on each get
    // rather than at construction.
    EXPECT_EQ(outline.areasCustomColorHue.get(), 0.65);
}

// Showing a pane, switching tabs and rebuilding write nothing and start no
// preview, whatever the store holds (odd values included).
TEST_F(PanesTest, ShowingAndSwitchingWriteNothing) {
    auto& defaults = UserDefaults::standard();
    // The values are of mismatched types or out of range, so any view that corrected them on
    // display would change the snapshot.
    defaults.set("areasColor", "mauve");
    defaults.set("scrollingSpeed", "warp");
    defaults.set("areasCustomColorHue", 7.5);
    defaults.set("hazeOverWindowOpacity", "dim");
    defaults.set("toggleHazeOverWindow", 1);
    const auto before = store();
    // Looks is repeated at the end to cover reselecting the current tab.
    for (const char* tab : {"Scrolling", "Looks", "Extra", "General", "Looks", "Looks"}) {
        show(tab);
        // Reads controls and elements on each round, and rebuilds, so that a write made by layout
        // or lookup would also show.
        host->controls();
        host->rootViewDidChange();
        host->elements();
    }
    EXPECT_EQ(store(), before);
    EXPECT_EQ(host->actionCount(), 0u);
    // None of the three preview timers was started by showing panes.
    EXPECT_FALSE(colorPreviewTimer || opacityPreviewTimer || hazeOverPreviewTimer);
}

// Every toggle stores true, then false: switching off never removes the key.
TEST_F(PanesTest, TogglesStoreTrueAndFalse) {
    struct Row {
        std::string tab, path, key;
        bool initially;
    };
    // initially is what the toggle shows on an empty store.
    const std::vector<Row> rows{
        {"General", "Automatically check for updates", "updates.automaticChecks", true},
        {"Looks", "Hide it", "hideMenuBarIcon", false},
        {"Looks", "Allow for temporary removal", "allowTemporaryHidingOfMenuBarIcon", false},
        {"Looks", "Make the Window with Scrollable Areas stand out", "toggleHazeOverWindow", true},
        {"Extra", "Allow cycling through Areas", "allowCyclingThroughAreas", false},
        {"Extra", "When possible, ignore Areas that don't have Scroll Bars", "ignoreAreasWithoutScrollBars", false},
        {"Extra", "Allow passthrough when using modifier keys", "allowPassthroughWhenUsingModifierKeys", false},
    };
    // The keys accumulate across rows, so the store holds exactly row index + 1 entries (&row −
    // rows.data() is the index). The third row leaves 3 keys.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        show(row.tab);
        // Sets the opposite value first, so each key ends up explicitly holding its initial value,
        // with false stored rather than removed.
        for (bool on : {!row.initially, row.initially}) {
            std::string error;
            ASSERT_TRUE(host->setToggle(row.path, on, &error)) << error;
            EXPECT_EQ(stored(row.key), DefaultsValue(on));
            EXPECT_EQ(control(row.path).value, on ? "on" : "off");
        }
        // Each toggle writes its own key only.
        EXPECT_EQ(store().size(), static_cast<std::size_t>(&row - rows.data() + 1));
    }
}

TEST_F(PanesTest, TheLaunchAtLoginToggleRegistersTheApplication) {
    show("General");
    ASSERT_TRUE(host->setToggle("Launch at login", true));
    EXPECT_TRUE(LaunchAtLogin::shared().isEnabled());
    ASSERT_TRUE(host->setToggle("Launch at login", false));
    EXPECT_FALSE(LaunchAtLogin::shared().isEnabled());
    // The registration lives in the LaunchAtLogin service, so the defaults store stays empty.
    EXPECT_TRUE(store().empty());  // the registration is the system's
}

TEST_F(PanesTest, TheSpeedSliderStoresTheStepsNames) {
    show("Scrolling");
    const ControlInfo slider = control("Speed:");
    EXPECT_EQ(slider.minimum, 1);
    EXPECT_EQ(slider.maximum, 5);
    EXPECT_EQ(slider.step, 1.0);
    EXPECT_EQ(slider.help, "How fast do you like it? \U0001F440\uFE0F");
    // Values 1 to 5 map to slowest, slower, default, faster and fastest. The order is shuffled, so
    // each write replaces a different name, and the shown value is the integer as text.
    for (const auto& [value, name] : std::vector<std::pair<double, std::string>>{
             {5, "fastest"}, {1, "slowest"}, {2, "slower"}, {4, "faster"}, {3, "default"}}) {
        std::string error;
        ASSERT_TRUE(host->setSlider("Speed:", value, &error)) << error;
        EXPECT_EQ(stored("scrollingSpeed"), DefaultsValue(name));
        EXPECT_EQ(control("Speed:").value, std::to_string(static_cast<int>(value)));
    }
    std::string error;
    // 6 is past the maximum, so the call is refused and the last stored name stays.
    EXPECT_FALSE(host->setSlider("Speed:", 6, &error));
    EXPECT_EQ(stored("scrollingSpeed"), DefaultsValue(std::string("default")));

    // A stored name of no speed stands at 3; the next move replaces it.
    UserDefaults::standard().set("scrollingSpeed", "warp");
    // The rebuild makes the view read the outside write; an unknown name shows as 3.
    host->rootViewDidChange();
    EXPECT_EQ(control("Speed:").value, "3");
    ASSERT_TRUE(host->setSlider("Speed:", 4));
    EXPECT_EQ(stored("scrollingSpeed"), DefaultsValue(std::string("faster")));
}

// The hue slider follows the stored colour; the dimming slider the dimming
// toggle. A disabled slider refuses and stores nothing.
TEST_F(PanesTest, EnabledRules) {
    show("Looks");
    // Custom appears twice, with other options between, so the hue slider's enabled state is
    // checked switching both on and off.
    const std::vector<std::pair<std::string, bool>> options{
        {"custom", true},       {"macOS Accent color", false}, {"custom", true},  {"macOS Highlight color", false},
        {"VoiceOver", false},   {"Pellam Pastel Pink", false}, {"Mimbo's Favorite Blue", false},
        {"Q.'s Flamboyant Fuchsia", false}, {"macOS Search color", false},
    };
    for (const auto& [option, enabled] : options) {
        ASSERT_TRUE(host->pick("Color:", option));
        EXPECT_EQ(control("Color:").value, option);
        EXPECT_EQ(control("Hue:").enabled, enabled) << option;
    }
    std::string error;
    // A disabled slider refuses with an error mentioning "disabled" and creates no key.
    EXPECT_FALSE(host->setSlider("Hue:", 0.9, &error));
    EXPECT_NE(error.find("disabled"), std::string::npos) << error;
    EXPECT_FALSE(stored("areasCustomColorHue"));
    ASSERT_TRUE(host->pick("Color:", "custom"));
    ASSERT_TRUE(host->setSlider("Hue:", 0.9));
    EXPECT_EQ(stored("areasCustomColorHue"), DefaultsValue(0.9));

    // Switching the toggle off disables the scrollable-window opacity slider, and then a set on it
    // is refused.
    ASSERT_TRUE(host->setToggle("Make the Window with Scrollable Areas stand out", false));
    EXPECT_FALSE(control("Scrollable Window>Opacity:").enabled);
    EXPECT_FALSE(host->setSlider("Scrollable Window>Opacity:", 0.2));
    EXPECT_FALSE(stored("hazeOverWindowOpacity"));
    // The other opacity slider does not depend on it.
    ASSERT_TRUE(host->setSlider("Non Primary Areas>Opacity:", 0.25));
    EXPECT_EQ(stored("nonPrimaryAreasOpacity"), DefaultsValue(0.25));
    // An outside write counts at the next rebuild.
    UserDefaults::standard().set("toggleHazeOverWindow", true);
    // A direct store write re-enables the slider only after the view rebuilds.
    host->rootViewDidChange();
    ASSERT_TRUE(host->setSlider("Scrollable Window>Opacity:", 0.2));
    EXPECT_EQ(stored("hazeOverWindowOpacity"), DefaultsValue(0.2));
}

TEST_F(PanesTest, ColourPickerOptionsAndHelpTags) {
    show("Looks");
    // The options are listed in the picker's display order, with custom last.
    EXPECT_EQ(control("Color:").options,
              (std::vector<std::string>{"macOS Search color", "macOS Accent color", "macOS Highlight color",
                                        "VoiceOver", "Pellam Pastel Pink", "Mimbo's Favorite Blue",
                                        "Q.'s Flamboyant Fuchsia", "custom"}));
    // Each option stores its case's raw value.
    const std::vector<std::pair<std::string, std::string>> tags{
        {"macOS Accent color", "accent"}, {"macOS Highlight color", "highlight"}, {"VoiceOver", "voiceOver"},
        {"Pellam Pastel Pink", "pellamPastelPink"}, {"Mimbo's Favorite Blue", "mimbosFavoriteBlue"},
        {"Q.'s Flamboyant Fuchsia", "qsFlamboyantFuchsia"}, {"custom", "custom"},
        {"macOS Search color", "findHighlight"}};
    for (const auto& [label, raw] : tags) {
        ASSERT_TRUE(host->pick("Color:", label));
        EXPECT_EQ(stored("areasColor"), DefaultsValue(raw));
    }
    EXPECT_EQ(control("Hue:").help, "This is all for hue \u2764\uFE0F");
    EXPECT_EQ(control("Non Primary Areas>Opacity:").help, "Wanna see-through? \U0001F440\uFE0F");
    EXPECT_EQ(control("Scrollable Window>Opacity:").help, "How much do you wanna fade out?...");
    EXPECT_EQ(control("Make the Window with Scrollable Areas stand out").help,
              "Involves darkening the background so that the Window looks really good");
}

// --- texts ----------------------------------------------------------------------------

const LaidOutElement* textStartingWith(NSHostingView& host, const std::string& start) {
    // rfind(start, 0) == 0 is a prefix test. The first matching text element is returned, or
    // nullptr.
    for (const LaidOutElement& e : host.elements())
        if (e.kind == LaidOutElement::Kind::text && e.text.rfind(start, 0) == 0) return &e;
    return nullptr;
}

TEST_F(PanesTest, InlineMarkdownIsRenderedNotShown) {
    struct Case {
        std::string tab, start, emphasised;
        bool bold;
    };
    // Each case names a text by its opening words and the phrase that must be emphasised: bold for
    // the first two, italic for the third.
    for (const Case& c : std::vector<Case>{
             {"Looks", "This Area will be by default the Primary", "the Primary Area", true},
             {"Looks", "This Area will be by default a Non Primary", "a Non Primary Area", true},
             {"Extra", "By default Pagrove grabs", "currently", false}}) {
        SCOPED_TRACE(c.emphasised);
        show(c.tab);
        const LaidOutElement* text = textStartingWith(*host, c.start);
        ASSERT_TRUE(text);
        // No "*" or "_" survives in the displayed text, so the markup was consumed, not shown.
        EXPECT_EQ(text->text.find_first_of("*_"), std::string::npos);
        bool found = false;
        for (const TextRun& run : text->runs)
            if (run.text == c.emphasised) found = (c.bold ? run.bold : run.italic);
        EXPECT_TRUE(found);
    }
    show("Looks");
    // The whole text is compared, blank lines included, to check that rendering kept the line
    // breaks.
    EXPECT_EQ(textStartingWith(*host, "This Area will be by default the Primary")->text,
              "This Area will be by default the Primary Area when you start Pagrove.\n\n\n\n\n\nhehe.");
}

TEST_F(PanesTest, TheTryMeAreaHoldsTheSampleText) {
    show("Scrolling");
    ASSERT_TRUE(textStartingWith(*host, "Try Me"));
    const LaidOutElement* sample = textStartingWith(*host, "On the morning the ferry");
    ASSERT_TRUE(sample);
    // size counts the std::string's bytes, not the characters on screen.
    EXPECT_EQ(sample->text.size(), 14074u);
    // Far taller than the 588 pt area it scrolls in.
    EXPECT_GT(sample->frame.size.height, 3 * 588);
}

// A caption wraps within the pane and grows in height; it never truncates,
// and the rows below make room for it.
TEST_F(PanesTest, CaptionsGrowInsteadOfTruncating) {
    struct Case {
        std::string tab, caption, below;
    };
    const std::string cycling =
        "By default Pagrove stops at the first and last Areas when navigating. Switch this option ON if you'd "
        "rather cycle through those Areas instead.";
    const std::string updates =
        "You may want to disable automatic checks if you're updating through other tools like Homebrew.";
    for (const Case& c : std::vector<Case>{{"Extra", cycling, "When possible, ignore Areas"},
                                           {"General", updates, "Start Scrolling with:"}}) {
        SCOPED_TRACE(c.tab);
        show(c.tab);
        // This is a copy, because the rebuild below replaces the laid-out elements. The first 20
        // characters are enough to find the caption.
        const LaidOutElement before = *textStartingWith(*host, c.caption.substr(0, 20));
        // The gap is measured from the caption's bottom edge to the next row's origin. These
        // frames grow downward, as the non-negative check on the gap requires.
        const auto gapBelow = [&](const LaidOutElement& caption) {
            return textStartingWith(*host, c.below)->frame.origin.y - (caption.frame.origin.y + caption.frame.size.height);
        };
        const double gapBefore = gapBelow(before);
        std::string longer;
        // Six sentences make the caption far longer than the original, so it must wrap onto more
        // lines.
        for (int i = 0; i < 6; ++i) longer += "A longer translation of the caption, sentence " + std::to_string(i) + ". ";
        // Maps the caption's source text to the longer string; the rebuild below makes the view
        // use it.
        StringTable::standard().setString(c.caption, longer);
        host->rootViewDidChange();
        const LaidOutElement* after = textStartingWith(*host, "A longer translation");
        ASSERT_TRUE(after);
        EXPECT_EQ(after->text, longer);
        EXPECT_GT(after->lineCount, before.lineCount);
        EXPECT_GT(after->frame.size.height, before.frame.size.height);
        // The caption wraps within the pane width rather than widening.
        EXPECT_LE(after->frame.size.width, kPaneWidth);
        // The row below keeps its distance from the caption's last line.
        EXPECT_NEAR(gapBelow(*after), gapBefore, 0.5);
        EXPECT_GE(gapBefore, 0);
        // Clears the table, so the next case finds its caption by its original words.
        StringTable::standard().removeAll();
    }
}

}  // namespace
