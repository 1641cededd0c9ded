/*
 * Exercises settings controls hosted in an NSHostingView: each test builds a view tree from a body
 * closure, operates its controls by path (setToggle, pick, setSlider, selectTab, beginRecording),
 * and checks the UserDefaults store, the change actions, the controls() listing, laid-out elements
 * and drawn pixels. Bindings made by storedBool, storedDouble and storedString read and write the
 * standard store. A write to the store, from an operation or from outside, rebuilds the body of
 * every live view, and that rebuild is what updates shown values and enabled rules. SetUp gives
 * each test a fresh desktop and volatile, empty defaults, so the tests share no stored values.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/window.h"
#include "platform/desktop_builder.h"
#include "platform/foundation/user_defaults.h"
#include "platform/program_state.h"
#include "platform/sim/keyboard.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/stored.h"
#include "platform/ui/view.h"

namespace platform::ui {
namespace {

// Key codes fed to handleKeyDown and the simulated keyboard: a recording ends with Escape, with
// Delete (which also clears), or with a chord that has a modifier, and kF5 shows a function key
// being taken without one.
constexpr std::uint16_t kA = 0, kJ = 38, kEscape = 53, kDelete = 51, kF5 = 96;
// Modifier flag masks; kCommand is 1048576 in decimal, which is why the recorder logs below expect
// "record 0 1048576" and "record 38 1048576".
constexpr std::uint64_t kCommand = 0x100000, kShift = 0x20000;

// The standard store; after SetUp's useVolatileStorage its writes do not outlive the test.
UserDefaults& store() { return UserDefaults::standard(); }

class ControlsTest : public ::testing::Test {
protected:
    // Program state is reset first, so the desktop and the volatile store are set up from nothing
    // and every test starts with store().values() empty.
    void SetUp() override {
        resetProgramState();
        testing::freshDesktop();
        UserDefaults::useVolatileStorage();
    }
    // Resetting again after each test keeps this test's state out of the next one.
    void TearDown() override { resetProgramState(); }

    // Exact match on the full path, first match wins. The pointer points into `all`, so the vector
    // must outlive it; valueOf keeps controls() in a local for that reason.
    static const ControlInfo* find(const std::vector<ControlInfo>& all, const std::string& path) {
        for (const ControlInfo& c : all)
            if (c.path == path) return &c;
        return nullptr;
    }
    static std::string valueOf(NSHostingView& view, const std::string& path) {
        const auto all = view.controls();
        const ControlInfo* c = find(all, path);
        return c ? c->value : "<none>";
    }
    // The view gets the given width and the height it fits at the moment it is built, at the
    // origin, with no window.
    static std::shared_ptr<NSHostingView> host(std::function<View()> body, double width = 388) {
        auto view = std::make_shared<NSHostingView>(std::move(body));
        view->setFrame(CGRect(0, 0, width, view->fittingSize().height));
        return view;
    }
};

// --- change semantics --------------------------------------------------------------

// Each control, operated twice to a new value and once to the value it has:
// the store holds the new value when the change action runs, and an equal
// value runs nothing.
TEST_F(ControlsTest, AChangeIsStoredBeforeItsActionRunsAndAnEqualValueIsNoChange) {
    // One entry per action call, taken inside the action, so it shows the store at that moment.
    struct Seen {
        std::string value;     // as stored when the action ran
        std::string argument;  // as handed to it
    };
    std::vector<Seen> seen;
    // Renders a stored value as text: "absent" for no key, "true"/"false" for a bool,
    // std::to_string for a double (0.75 becomes "0.750000"), and otherwise the value must hold a
    // string.
    auto stored = [](const std::string& key) {
        const auto v = store().object(key);
        if (!v) return std::string("absent");
        if (auto b = std::get_if<bool>(&*v)) return std::string(*b ? "true" : "false");
        if (auto d = std::get_if<double>(&*v)) return std::to_string(*d);
        return std::get<std::string>(*v);
    };
    // Each action reads its own key back; if the write came after the action, `value` would still
    // show the old or absent value.
    auto view = host([&] {
        return Form({
            Toggle("Dim", storedBool("dim", true), [&](bool on) { seen.push_back({stored("dim"), on ? "on" : "off"}); }),
            Picker("Color:", storedString("color", "a"), {{"Alpha", "a"}, {"Beta", "b"}},
                   [&](const std::string& tag) { seen.push_back({stored("color"), tag}); }),
            Slider(storedDouble("level", 0.25), 0, 1, std::nullopt, Text("Level:"), std::nullopt, std::nullopt,
                   [&](double v) { seen.push_back({stored("level"), std::to_string(v)}); }),
        });
    });

    // The shown values on an empty store are the defaults; nothing is written.
    EXPECT_EQ(valueOf(*view, "Dim"), "on");
    // A picker reports the title of the option, "Alpha", not its tag "a".
    EXPECT_EQ(valueOf(*view, "Color:"), "Alpha");
    EXPECT_EQ(valueOf(*view, "Level:"), "0.25");
    // Showing defaults writes nothing: the bindings read their default without storing it.
    EXPECT_TRUE(store().values().empty());

    // Equal to what is shown: no write, no action.
    EXPECT_TRUE(view->setToggle("Dim", true));
    // Setting the value already shown still returns true; it is a success that changes nothing.
    EXPECT_TRUE(view->pick("Color:", "Alpha"));
    EXPECT_TRUE(view->setSlider("Level:", 0.25));
    EXPECT_TRUE(store().values().empty());
    EXPECT_TRUE(seen.empty());
    // actionCount stays 0, so equal values are skipped before any action runs.
    EXPECT_EQ(view->actionCount(), 0u);

    EXPECT_TRUE(view->setToggle("Dim", false));
    EXPECT_TRUE(view->pick("Color:", "Beta"));
    EXPECT_TRUE(view->setSlider("Level:", 0.75));
    ASSERT_EQ(seen.size(), 3u);
    // The toggle went from on to off, and the store holds an explicit false.
    EXPECT_EQ(seen[0].value, "false") << "switching off writes false, it does not remove the key";
    EXPECT_EQ(seen[0].argument, "off");
    EXPECT_EQ(seen[1].value, "b");
    EXPECT_EQ(seen[1].argument, "b");
    // Both sides go through std::to_string, so the check is "0.750000" against "0.750000".
    EXPECT_EQ(seen[2].value, std::to_string(0.75));
    EXPECT_EQ(seen[2].argument, std::to_string(0.75));
    // The view follows.
    EXPECT_EQ(valueOf(*view, "Dim"), "off");
    EXPECT_EQ(valueOf(*view, "Color:"), "Beta");
    EXPECT_EQ(valueOf(*view, "Level:"), "0.75");
    // One action counted per real change, three in all.
    EXPECT_EQ(view->actionCount(), 3u);
}

// Values written straight into the store reach the view through a rebuild and never run a change
// action.
TEST_F(ControlsTest, AValueWrittenFromOutsideRunsNoActionButIsShown) {
    int actions = 0, bodies = 0;
    auto view = host([&] {
        ++bodies;
        // The enabled rule is read in the body, so it only updates when the body is built again.
        const bool custom = storedString("color", "a").get() == "custom";
        return VStack({
            Picker("Color:", storedString("color", "a"), {{"Alpha", "a"}, {"custom", "custom"}},
                   [&](const std::string&) { ++actions; }),
            Slider(storedDouble("hue", 0.28), 0, 1, std::nullopt, Text("Hue:"), std::nullopt, std::nullopt,
                   [&](double) { ++actions; })
                .disabled(!custom),
        });
    });
    // With color at its default "a", the hue slider starts disabled.
    EXPECT_FALSE(find(view->controls(), "Hue:")->enabled);
    // Rebuilds counted from here on are caused by the writes below.
    const int before = bodies;

    // Direct writes, not control operations: these are the outside changes.
    store().set("color", "custom");
    store().set("hue", 0.5);

    EXPECT_EQ(actions, 0);
    // Only a rebuild can have picked up the new color, so the body count must have risen.
    EXPECT_GT(bodies, before) << "a change of the defaults builds the tree afresh";
    EXPECT_EQ(valueOf(*view, "Color:"), "custom");
    EXPECT_EQ(valueOf(*view, "Hue:"), "0.5");
    EXPECT_TRUE(find(view->controls(), "Hue:")->enabled) << "the enabled rule follows the store";

    // Removing the key sends the binding back to its default "a", so hue is disabled again and
    // still no action runs.
    store().removeObject("color");
    EXPECT_FALSE(find(view->controls(), "Hue:")->enabled);
    EXPECT_EQ(actions, 0);
}

// A view that is gone is not told of changes any more.
TEST_F(ControlsTest, AViewThatIsGoneStopsObservingTheDefaults) {
    // The counter outlives the view in the inner block.
    int bodies = 0;
    {
        // The view is destroyed at the end of this block.
        auto view = host([&] {
            ++bodies;
            return Toggle("T", storedBool("t", false));
        });
        const int before = bodies;
        // While the view lives, a write rebuilds its body.
        store().set("t", true);
        EXPECT_GT(bodies, before);
    }
    const int after = bodies;
    // After the view is gone, the same key changing must not run its body closure, which still
    // captures `bodies` by reference.
    store().set("t", false);
    EXPECT_EQ(bodies, after);
}

// A stored value of another type reads as the binding's default, and
// reading writes nothing.
TEST_F(ControlsTest, StoredBindingsReadTheDefaultForAbsentOrOtherTypedValues) {
    // Each key holds a type its binding does not expect: a string for a bool, a bool for a double,
    // a double for a string.
    store().set("flag", "yes");
    store().set("level", true);
    store().set("name", 3.5);
    // Each mistyped value reads as the binding's default.
    EXPECT_EQ(storedBool("flag", true).get(), true);
    EXPECT_EQ(storedDouble("level", 0.28).get(), 0.28);
    EXPECT_EQ(storedString("name", "findHighlight").get(), "findHighlight");
    EXPECT_EQ(storedDouble("absent", 0.7).get(), 0.7);
    // Reading an absent key does not create it.
    EXPECT_FALSE(store().hasValue("absent"));
    EXPECT_EQ(store().stringValue("flag"), "yes") << "reading leaves the odd value alone";

    // An integer value is read by a double binding as its number, unlike the bool above.
    store().set("count", 4);
    EXPECT_EQ(storedDouble("count", 0).get(), 4) << "an integer reads as a number";
    // Writing through the binding replaces the stored string "yes" with a real bool.
    storedBool("flag", true).set(false);
    EXPECT_EQ(store().boolValue("flag"), false);
}

// --- refusals ------------------------------------------------------------------------

TEST_F(ControlsTest, OperationsThatCannotBeDoneAnswerWhyAndChangeNothing) {
    // Every action in the form bumps this one counter; none may run.
    int actions = 0;
    auto view = host([&] {
        return Form({
            Toggle("Dim", storedBool("dim", false), [&](bool) { ++actions; }),
            Slider(storedDouble("speed", 3), 1, 5, 1, Text("Speed:"), Text("slowest"), Text("fastest"),
                   [&](double) { ++actions; }),
            Slider(storedDouble("hue", 0.28), 0, 1, std::nullopt, Text("Hue:"), std::nullopt, std::nullopt,
                   [&](double) { ++actions; })
                .disabled(true),
            Picker("Color:", storedString("color", "a"), {{"Alpha", "a"}}, [&](const std::string&) { ++actions; }),
            Toggle("Locked", storedBool("locked", false), [&](bool) { ++actions; }).disabled(true),
        });
    });
    // An operation that takes an optional place for the error text, and the exact text it must
    // produce.
    struct Case {
        std::function<bool(std::string*)> operate;
        std::string error;
    };
    // NaN fails every range comparison, so it gets its own message rather than "not between".
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Speed is bounded 1 to 5, hue and Locked are disabled, the only picker option is Alpha,
    // "Speed:" is a slider, and this form has no recorder and no tab view, so each case is
    // refused.
    const std::vector<Case> cases = {
        {[&](std::string* e) { return view->setToggle("Nope", true, e); }, "no control \"Nope\""},
        {[&](std::string* e) { return view->setSlider("Hue:", 0.5, e); }, "\"Hue:\" is disabled"},
        {[&](std::string* e) { return view->setToggle("Locked", true, e); }, "\"Locked\" is disabled"},
        {[&](std::string* e) { return view->setSlider("Speed:", 0.3, e); }, "0.3 is not between 1 and 5"},
        {[&](std::string* e) { return view->setSlider("Speed:", 5.5, e); }, "5.5 is not between 1 and 5"},
        {[&](std::string* e) { return view->setSlider("Speed:", nan, e); }, "nan is not a number between 1 and 5"},
        {[&](std::string* e) { return view->pick("Color:", "Gamma", e); }, "no option \"Gamma\""},
        {[&](std::string* e) { return view->setToggle("Speed:", true, e); }, "\"Speed:\" is a slider, not a toggle"},
        {[&](std::string* e) { return view->beginRecording("", e); }, "no recorder"},
        {[&](std::string* e) { return view->selectTab("General", e); }, "no control \"General\""},
    };
    // Each operation runs twice, once with a place for the error and once with nullptr, so a null
    // error pointer must be accepted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::string error;
        EXPECT_FALSE(c.operate(&error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(c.operate(nullptr)) << "no place for the error is fine too";
    }
    // After twenty refused operations nothing ran and nothing was stored.
    EXPECT_EQ(actions, 0);
    EXPECT_TRUE(store().values().empty());
}

// A slider with step 1 over 1 to 5 stores the moved value rounded to the nearest step.
TEST_F(ControlsTest, ASliderWithAStepStopsAtTheNearestStep) {
    std::vector<double> changes;
    auto view = host([&] {
        return Slider(storedDouble("speed", 3), 1, 5, 1, Text("Speed:"), std::nullopt, std::nullopt,
                      [&](double v) { changes.push_back(v); });
    });
    struct Case {
        double moved, stored;
    };
    // Traced: 2.4 to 2, 2.6 to 3, 1 stays 1, 4.5 rounds up to 5, 5 equals the stored 5, and 3.49
    // rounds down to 3.
    for (const Case& c : std::vector<Case>{{2.4, 2}, {2.6, 3}, {1, 1}, {4.5, 5}, {5, 5}, {3.49, 3}}) {
        SCOPED_TRACE(c.moved);
        EXPECT_TRUE(view->setSlider("Speed:", c.moved));
        EXPECT_EQ(store().numberValue("speed"), c.stored);
    }
    // 2.6 and 3.49 both land on 3, and 4.5 and 5 on 5: no second change.
    EXPECT_EQ(changes, (std::vector<double>{2, 3, 1, 5, 3}));
    // The lone slider reports its step and bounds through controls().
    const auto all = view->controls();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].step, 1);
    EXPECT_EQ(all[0].minimum, 1);
    EXPECT_EQ(all[0].maximum, 5);
}

// --- pickers ----------------------------------------------------------------------------

TEST_F(ControlsTest, APickerShowsTheOptionOfTheStoredTagAndTheBindingDecidesForOthers) {
    // Options are (title, tag) pairs; the picker shows titles and stores tags.
    const std::vector<PickerOption> options = {{"macOS Search color", "findHighlight"}, {"custom", "custom"}};
    // A binding that reads an unknown tag as its default, and one that
    // shows what is stored.
    auto fallback = Binding<std::string>(
        [] {
            // Any value other than "custom", absent included, reads as "findHighlight", so this
            // binding never reports an unknown tag.
            const std::string v = store().stringValue("color").value_or("findHighlight");
            return v == "custom" ? v : std::string("findHighlight");
        },
        [](const std::string& v) { store().set("color", DefaultsValue(v)); });
    // Both pickers share the key "color"; only how their bindings read it differs.
    auto view = host([&] {
        return VStack({Picker("Color:", fallback, options), Picker("Raw:", storedString("color", "findHighlight"), options)});
    });
    // A tag that no option has.
    store().set("color", "no such colour");
    // The fallback binding turns it into the first option.
    EXPECT_EQ(valueOf(*view, "Color:"), "macOS Search color");
    // The raw binding reads the unknown tag, and no option matches it, so nothing is shown.
    EXPECT_EQ(valueOf(*view, "Raw:"), "") << "a tag no option has shows no option";
    // options lists the titles in their given order.
    EXPECT_EQ(find(view->controls(), "Color:")->options, (std::vector<std::string>{"macOS Search color", "custom"}));

    // Picking the option shown replaces the unknown text through the binding
    // only when the binding reads something else.
    EXPECT_TRUE(view->pick("Raw:", "macOS Search color"));
    // The raw picker read "no such colour", not the tag picked, so it counted as a change and
    // wrote "findHighlight".
    EXPECT_EQ(store().stringValue("color"), "findHighlight");
}

// --- tabs -------------------------------------------------------------------------------

TEST_F(ControlsTest, ShowingATabWritesNothingAndListsOnlyItsControls) {
    // Counters for actions and for rebuilds of the body.
    int actions = 0, bodies = 0;
    auto view = host([&] {
        ++bodies;
        // Each tab is a title, a system symbol name and the content of its pane.
        return TabView({
            {"General", "gearshape", Toggle("Launch", storedBool("launch", false), [&](bool) { ++actions; })},
            {"Scrolling", "pause.fill",
             Slider(storedDouble("speed", 3), 1, 5, 1, Text("Speed:"), std::nullopt, std::nullopt,
                    [&](double) { ++actions; })},
            {"Looks", "mouth", Toggle("Hide it", storedBool("hide", false), [&](bool) { ++actions; })},
        });
    });
    // Paths in the order controls() lists them.
    auto labels = [&] {
        std::vector<std::string> out;
        for (const ControlInfo& c : view->controls()) out.push_back(c.path);
        return out;
    };
    // The first tab is selected at the start.
    EXPECT_EQ(view->selectedTab(), "General");
    // The tab buttons come first, then only the controls of the selected pane.
    EXPECT_EQ(labels(), (std::vector<std::string>{"General", "Scrolling", "Looks", "Launch"}));
    // The tab buttons sit in a row above the pane.
    const auto shown = view->controls();
    // The three tab buttons sit side by side within 0.001, and the first one's bottom lies above
    // Launch's top.
    EXPECT_LT(shown[0].frame.origin.x + shown[0].frame.size.width, shown[1].frame.origin.x + 0.001);
    EXPECT_LT(shown[1].frame.origin.x + shown[1].frame.size.width, shown[2].frame.origin.x + 0.001);
    EXPECT_LT(shown[0].frame.origin.y + shown[0].frame.size.height, shown[3].frame.origin.y);

    // Selecting another tab swaps the listed pane controls.
    EXPECT_TRUE(view->selectTab("Looks"));
    EXPECT_EQ(view->selectedTab(), "Looks");
    EXPECT_EQ(labels(), (std::vector<std::string>{"General", "Scrolling", "Looks", "Hide it"}));
    std::string error;
    // A control on a hidden tab cannot be operated, and the error names the tab that is shown.
    EXPECT_FALSE(view->setToggle("Launch", true, &error)) << "a control of another tab is not shown";
    EXPECT_EQ(error, "no control \"Launch\" on the \"Looks\" tab");

    // The selection survives rebuilds, and the tab titles and symbols are shown.
    view->rootViewDidChange();
    // The selection is held by the view, not by the body, so a rebuild keeps "Looks".
    EXPECT_EQ(view->selectedTab(), "Looks");
    std::vector<std::string> symbols;
    // Collects the symbol images drawn for the tab buttons.
    for (const LaidOutElement& e : view->elements())
        if (e.kind == LaidOutElement::Kind::image && e.systemSymbol) symbols.push_back(e.text);
    EXPECT_EQ(symbols, (std::vector<std::string>{"gearshape", "pause.fill", "mouth"}));

    // Selecting the tab already shown succeeds too.
    EXPECT_TRUE(view->selectTab("Scrolling"));
    EXPECT_TRUE(view->selectTab("Scrolling"));
    // Selecting tabs runs no action and stores nothing.
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(view->actionCount(), 0u);
    EXPECT_TRUE(store().values().empty());
    // The speed default of 3 is shown as "3", not in std::to_string form.
    EXPECT_EQ(valueOf(*view, "Speed:"), "3");
}

// --- paths ----------------------------------------------------------------------------

TEST_F(ControlsTest, ControlsSharingALabelAreNamedByTheirSections) {
    // Makes sliders that share the label "Opacity:" but write different keys.
    auto opacity = [](const std::string& key) {
        return Slider(storedDouble(key, 0.5), 0, 1, std::nullopt, Text("Opacity:"), Text("transparent"), Text("opaque"))
            .help("Wanna see-through?");
    };
    // Two sections each hold an Opacity slider; the recorder has no label.
    auto view = host([&] {
        return Form({
            Section(Text("Non Primary Areas").font(Font::title()), {opacity("nonPrimary")}),
            Divider(),
            Section(Text("Scrollable Window").font(Font::title()),
                    {Toggle("Stand out", storedBool("standOut", true)), opacity("haze")}),
            Recorder("⌃⌘Space", {}),
        });
    });
    // Paths in listing order.
    std::vector<std::string> paths;
    for (const ControlInfo& c : view->controls()) paths.push_back(c.path);
    // A label shared with another control is prefixed "Header>" by its section; the unique "Stand
    // out" is listed bare although it sits in a section, and the recorder's path is empty.
    EXPECT_EQ(paths, (std::vector<std::string>{"Non Primary Areas>Opacity:", "Stand out", "Scrollable Window>Opacity:", ""}));
    const auto all = view->controls();
    ASSERT_TRUE(find(all, "Non Primary Areas>Opacity:"));
    EXPECT_EQ(find(all, "Non Primary Areas>Opacity:")->help, "Wanna see-through?");

    // The qualified path reaches the haze slider alone; nonPrimary stays unwritten.
    EXPECT_TRUE(view->setSlider("Scrollable Window>Opacity:", 0.25));
    EXPECT_EQ(store().numberValue("haze"), 0.25);
    EXPECT_FALSE(store().hasValue("nonPrimary"));
    std::string error;
    // A bare shared label is refused, and the error lists every qualified path it could mean.
    EXPECT_FALSE(view->setSlider("Opacity:", 0.3, &error));
    EXPECT_EQ(error, "\"Opacity:\" names more than one control: \"Non Primary Areas>Opacity:\", "
                     "\"Scrollable Window>Opacity:\"");
    // A unique label may carry its section too.
    EXPECT_TRUE(view->setToggle("Scrollable Window>Stand out", false));
    // The unique toggle answers to its section-qualified path as well.
    EXPECT_EQ(store().boolValue("standOut"), false);
    // The empty path finds the recorder, whose value is its shortcut text.
    EXPECT_EQ(valueOf(*view, ""), "⌃⌘Space");

    // Looked up as any kind (as the pointer rests on one), by the same rule:
    // the shared label names neither, and a header the control is not
    // under names nothing, however its label ends.
    EXPECT_FALSE(view->controlNamed("Opacity:", std::nullopt, &error));
    EXPECT_EQ(error, "\"Opacity:\" names more than one control: \"Non Primary Areas>Opacity:\", "
                     "\"Scrollable Window>Opacity:\"");
    // The lookup sees the 0.25 written above.
    const auto haze = view->controlNamed("Scrollable Window>Opacity:");
    ASSERT_TRUE(haze);
    EXPECT_EQ(haze->value, "0.25");
    // An unknown header, the header of another section, and a partial header "Window" all fail, so
    // a header must match the whole section title of that very control.
    for (const char* name : {"Bogus>Opacity:", "Non Primary Areas>Stand out", "Window>Opacity:"}) {
        EXPECT_FALSE(view->controlNamed(name, std::nullopt, &error)) << name;
        EXPECT_EQ(error, "no control \"" + std::string(name) + "\"") << name;
        EXPECT_FALSE(view->setSlider(name, 0.3)) << name;
    }
}

// --- the recorder ----------------------------------------------------------------------

struct RecorderLog {
    // Every recorder callback is logged as a string, in call order, so a test can compare the
    // whole sequence.
    std::vector<std::string> calls;
    // The callbacks are positional: record, clear, begin, end. They capture `this`, so the log
    // must outlive any view holding them; in each test below it is declared first.
    RecorderActions actions() {
        return RecorderActions{
            [this](std::uint16_t key, std::uint64_t flags) {
                // Key and flags in decimal, e.g. "record 0 1048576" for command-A.
                calls.push_back("record " + std::to_string(key) + " " + std::to_string(flags));
            },
            [this] { calls.push_back("clear"); },
            [this] { calls.push_back("begin"); },
            [this] { calls.push_back("end"); },
        };
    }
};

TEST_F(ControlsTest, ARecordingTakesTheNextChordAndEscapeOrDeleteEndIt) {
    RecorderLog log;
    // The recorder's text is captured by reference, so changing it shows after a rebuild.
    std::string shown = "⌃⌘Space";
    auto view = host([&] { return HStack({Text("Start Scrolling with:"), Recorder(shown, log.actions())}); });

    // Outside a recording the key is refused and falls through.
    EXPECT_FALSE(view->handleKeyDown(kA, kCommand)) << "no recording: the key is not taken";
    EXPECT_TRUE(view->beginRecording(""));
    EXPECT_TRUE(view->isRecording());
    // A plain key and shift-A are taken, record nothing, and leave the recording going; only the
    // command chord records and ends it.
    EXPECT_TRUE(view->handleKeyDown(kA, 0)) << "a plain key is taken but makes no shortcut";
    EXPECT_TRUE(view->handleKeyDown(kA, kShift));
    EXPECT_TRUE(view->isRecording());
    EXPECT_TRUE(view->handleKeyDown(kA, kCommand));
    EXPECT_FALSE(view->isRecording());

    EXPECT_TRUE(view->beginRecording(""));
    // F5 alone records "96 0"; each later beginRecording opens a new begin/end bracket.
    EXPECT_TRUE(view->handleKeyDown(kF5, 0)) << "a function key needs no modifier";
    EXPECT_TRUE(view->beginRecording(""));
    // Escape ends with no record; Delete logs a clear before its end.
    EXPECT_TRUE(view->handleKeyDown(kEscape, 0));
    EXPECT_TRUE(view->beginRecording(""));
    EXPECT_TRUE(view->handleKeyDown(kDelete, 0));
    // Four brackets: command-A, F5, Escape and Delete.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"begin", "record 0 1048576", "end", "begin", "record 96 0", "end",
                                                   "begin", "end", "begin", "clear", "end"}));

    // Clearing from its button, outside a recording, needs no bracket; with
    // nothing shown there is nothing to clear.
    log.calls.clear();
    // The clear button outside a recording logs only "clear", with no begin/end around it.
    EXPECT_TRUE(view->clearRecorder(""));
    // With the shown text emptied and the tree rebuilt, clearing still succeeds but calls nothing,
    // so the log keeps one "clear".
    shown.clear();
    view->rootViewDidChange();
    EXPECT_TRUE(view->clearRecorder(""));
    EXPECT_EQ(log.calls, std::vector<std::string>{"clear"});
    EXPECT_EQ(valueOf(*view, ""), "");
}

TEST_F(ControlsTest, ARecordingEndsWhenItsTabGoesOrItsViewIsGone) {
    RecorderLog log;
    {
        // The view is destroyed at the end of this block, during its second recording.
        auto view = host([&] {
            return TabView({{"General", "gearshape", Recorder("x", log.actions())},
                            {"Extra", "wand.and.stars", Text("nothing")}});
        });
        // Switching away from the recorder's tab ends the recording, which logs "end".
        EXPECT_TRUE(view->beginRecording(""));
        EXPECT_TRUE(view->selectTab("Extra"));
        EXPECT_FALSE(view->isRecording());
        EXPECT_TRUE(view->selectTab("General"));
        // This recording is still open when the view is destroyed, which produces the final "end".
        EXPECT_TRUE(view->beginRecording(""));
    }
    EXPECT_EQ(log.calls, (std::vector<std::string>{"begin", "end", "begin", "end"}))
        << "a view that goes while recording gives the global shortcut back";
}

// Keys reach a recording through the keyboard's routing to our key window,
// Escape included, before the window's cancel operation.
TEST_F(ControlsTest, TheKeyWindowsRecordingTakesKeysBeforeEscapeHandling) {
    // Counts cancelOperation calls, to see whether Escape reached the window.
    class Window : public NSWindow {
    public:
        Window() : NSWindow(CGRect(100, 100, 300, 200), NSWindowStyleMaskTitled, NSBackingStoreBuffered, false) {}
        void cancelOperation() override { ++cancels; }
        int cancels = 0;
    };
    RecorderLog log;
    // The window and the view both live to the end of the test.
    Window window;
    auto view = std::make_shared<NSHostingView>([&] { return Recorder("x", log.actions()); });
    window.setContentView(view);
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(window.isKeyWindow());
    sim::Keyboard& keyboard = sim::Keyboard::current();

    // The first Escape is taken by the recording and never reaches cancelOperation.
    ASSERT_TRUE(view->beginRecording(""));
    keyboard.tap(kEscape);
    EXPECT_EQ(window.cancels, 0);
    keyboard.tap(kEscape);
    EXPECT_EQ(window.cancels, 1) << "once the recording is over, Escape is the window's again";

    ASSERT_TRUE(view->beginRecording(""));
    // Command-J goes through the keyboard to the key window and records key 38 with the command
    // flag.
    keyboard.tap(kJ, kCommand);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"begin", "end", "begin", "record 38 1048576", "end"}));
}

// --- scroll views ------------------------------------------------------------------

TEST_F(ControlsTest, AScrollViewClipsItsContentAndShiftsItByTheOffset) {
    // Forty lines with no trailing newline, far taller than the 100-point scroll frame.
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += "line " + std::to_string(i) + (i < 39 ? "\n" : "");
    // Read by the provider at each scrollOffsetsDidChange; the test changes it and then calls
    // that.
    CGPoint offset{0, 0};
    auto view = std::make_shared<NSHostingView>([&] {
        return VStack(HorizontalAlignment::leading, 0,
                      {Text("Try Me"), ScrollView(true, TextVerbatim(lines)).frame(200, 100)});
    });
    // The provider gets a string and ignores it here, so every scroll view gets the same offset.
    view->setScrollOffsetProvider([&](const std::string&) { return offset; });
    view->setFrame(CGRect(0, 0, 200, view->fittingSize().height));

    // The first scroll area among the laid-out elements, or a default-constructed element when
    // there is none; the ASSERT below catches that case.
    auto area = [&] {
        for (const LaidOutElement& e : view->elements())
            if (e.kind == LaidOutElement::Kind::scrollArea) return e;
        return LaidOutElement{};
    };
    // The top of the long text, or -1 when it is not laid out.
    auto textTop = [&] {
        for (const LaidOutElement& e : view->elements())
            if (e.kind == LaidOutElement::Kind::text && e.text == lines) return e.frame.origin.y;
        return -1.0;
    };
    const LaidOutElement a = area();
    ASSERT_EQ(a.kind, LaidOutElement::Kind::scrollArea);
    EXPECT_EQ(a.frame.size, (CGSize{200, 100}));
    // Forty lines make content over 400 tall, so it can scroll.
    EXPECT_GT(a.contentSize.height, 400);
    EXPECT_TRUE(a.showsIndicators);
    EXPECT_FALSE(a.path.empty());
    const double top = textTop();
    // At offset 0 the content starts at the top of the frame.
    EXPECT_DOUBLE_EQ(top, a.frame.origin.y);

    struct Case {
        double asked, shown;
    };
    // The largest offset that still fills the frame: the content height less the 100-point frame.
    const double most = a.contentSize.height - 100;
    // 50 is kept; -10 clamps to 0; 1e300 clamps to the largest offset; NaN shows as 0.
    for (const Case& c : std::vector<Case>{{50, 50}, {-10, 0}, {1e300, most}, {std::nan(""), 0}}) {
        SCOPED_TRACE(c.asked);
        offset.y = c.asked;
        view->scrollOffsetsDidChange();
        EXPECT_DOUBLE_EQ(area().contentOffset.y, c.shown);
        // The text moves up by exactly the offset shown.
        EXPECT_DOUBLE_EQ(textTop(), top - c.shown);
    }

    // Drawn: nothing of the content shows below the scroll view's frame.
    offset.y = 0;
    // Back to the top before drawing.
    view->scrollOffsetsDidChange();
    auto context = NSGraphicsContext::imageContext(view->bounds().size, true);
    {
        // The scope makes the context current for the draw.
        NSGraphicsContext::Scope scope(context);
        view->draw(view->bounds());
    }
    cairo_surface_t* surface = context->surface();
    // Flush before reading the pixels directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Whether any pixel in the rectangle has an alpha byte above 60, byte 3 of each 4-byte pixel.
    auto inked = [&](int y0, int y1, int x0, int x1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (data[y * stride + x * 4 + 3] > 60) return true;
        return false;
    };
    // Pixel rows of the scroll frame, 100 rows from its top.
    const int frameTop = int(a.frame.origin.y), frameBottom = int(a.frame.origin.y + 100);
    EXPECT_TRUE(inked(frameTop, frameBottom, 0, 150)) << "the first lines show";
    // Rows from just below the frame to the bottom of the view must be blank.
    EXPECT_FALSE(inked(frameBottom + 1, int(view->bounds().size.height), 0, 200)) << "the rest is clipped";
    // Columns 193 to 198 lie at the right edge of the 200-wide frame; at offset 0 the knob is near
    // the top and not near the bottom.
    EXPECT_TRUE(inked(frameTop + 2, frameTop + 30, 193, 198)) << "the indicator's knob is at the top";
    EXPECT_FALSE(inked(frameBottom - 20, frameBottom - 2, 193, 198));
}

// --- drawing --------------------------------------------------------------------------

TEST_F(ControlsTest, APictureOfAFormShowsEveryControlAndDisabledOnesLighter) {
    // Constant bindings keep the store out of the picture; only layout and drawing are checked.
    auto view = host(
        [&] {
            return Form({
                TabView({{"General", "gearshape",
                          VStack(HorizontalAlignment::leading,
                                 {Toggle("On", Binding<bool>::constant(true)),
                                  Toggle("Off and disabled", Binding<bool>::constant(true)).disabled(true),
                                  Picker("Color:", Binding<std::string>::constant("a"), {{"Alpha", "a"}}),
                                  Slider(Binding<double>::constant(3), 1, 5, 1, Text("Speed:"), Text("slowest"),
                                         Text("fastest")),
                                  Divider(), Recorder("⌃⌘Space", {})})},
                         {"Extra", "wand.and.stars", Text("x")}}),
            });
        },
        388);
    const auto all = view->controls();
    const ControlInfo* on = find(all, "On");
    const ControlInfo* off = find(all, "Off and disabled");
    ASSERT_TRUE(on && off);
    EXPECT_FALSE(off->enabled);

    // Scale 1, so pixel coordinates match control frames in points.
    const auto file = std::filesystem::temp_directory_path() / "pagrove-controls-form.png";
    ASSERT_TRUE(view->writePNG(file, 1));
    cairo_surface_t* surface = cairo_image_surface_create_from_png(file.c_str());
    ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Pixels are premultiplied BGRA: the middle of each check box.
    auto pixel = [&](const ControlInfo& c) {
        // 7 and 8 points into a toggle's frame.
        const int x = int(c.frame.origin.x + 7), y = int(c.frame.origin.y + 8);
        const unsigned char* p = data + y * stride + x * 4;
        // Reordered as red, green, blue, alpha.
        return std::vector<int>{p[2], p[1], p[0], p[3]};
    };
    const auto enabled = pixel(*on), disabled = pixel(*off);
    // Index 2 is blue.
    EXPECT_GT(enabled[2], 200) << "an enabled check box that is on is the accent blue";
    // Both toggles are on; the disabled one's box is drawn with less alpha.
    EXPECT_LT(disabled[3], enabled[3]) << "a disabled one is lighter";
    // The texts of the disabled toggle are greyed with it.
    for (const LaidOutElement& e : view->elements()) {
        // Each toggle's label is checked against the alpha of its text colour.
        if (e.text == "Off and disabled") {
            EXPECT_LT(e.color.alpha, 0.5);
        } else if (e.text == "On") {
            EXPECT_GT(e.color.alpha, 0.5);
        }
    }
    // The surface and the temporary file are released.
    cairo_surface_destroy(surface);
    std::filesystem::remove(file);
}

// An opacity modifier draws its content that much lighter; none at 0.
TEST_F(ControlsTest, OpacityDrawsTheContentLighter) {
    // With spacing 10, rows 0, 11 and 22 assume each divider is one point tall, giving full, zero
    // and half opacity in turn.
    auto view = host([] { return VStack(HorizontalAlignment::leading, 10, {Divider(), Divider().opacity(0), Divider().opacity(0.5)}); },
                     100);
    auto context = NSGraphicsContext::imageContext(view->bounds().size, true);
    {
        NSGraphicsContext::Scope scope(context);
        view->draw(view->bounds());
    }
    cairo_surface_t* surface = context->surface();
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // The alpha byte at column 50, the middle of the 100-wide view.
    auto alpha = [&](int y) { return int(data[y * stride + 50 * 4 + 3]); };
    EXPECT_GT(alpha(0), 0);
    // Opacity 0 leaves the row blank.
    EXPECT_EQ(alpha(11), 0);
    EXPECT_GT(alpha(22), 0);
    // Half opacity is drawn, but lighter than the plain divider.
    EXPECT_LT(alpha(22), alpha(0));
}

}  // namespace
}  // namespace platform::ui
