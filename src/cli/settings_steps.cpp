#include "cli/settings_steps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>

#include "app/settings_window.h"
#include "cli/clicks.h"
#include "cli/key_names.h"
#include "cli/quoted_text.h"
#include "cli/script.h"
#include "cli/trace.h"
#include "platform/appkit/window.h"
#include "platform/events/cg_event.h"
#include "platform/foundation/run_loop.h"
#include "platform/sim/events.h"
#include "platform/sim/menus.h"
#include "platform/sim/render.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/tooltip.h"
#include "settings/settings_view.h"

using namespace platform;

namespace {

std::string joined(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to && i < words.size(); ++i) out += (out.empty() ? "" : " ") + words[i];
    return out;
}

std::optional<double> number(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// "Color:>VoiceOver" or "Section>Label:>Option": the path and the option,
// cut at the last '>'.
std::optional<std::pair<std::string, std::string>> pathAndOption(const std::string& text) {
    const auto cut = text.rfind('>');
    if (cut == std::string::npos || cut == 0 || cut + 1 == text.size()) return std::nullopt;
    return std::pair{text.substr(0, cut), text.substr(cut + 1)};
}

// What a control shows now, for the trace: the one the step named.
std::string shown(ui::NSHostingView& view, const std::string& path, ui::ControlInfo::Kind kind) {
    if (const auto control = view.controlNamed(path, kind))
        return inQuotes(control->path) + " shows " + inQuotes(control->value);
    return inQuotes(path) + " is no longer shown";
}

// What the shortcut recorder shows now.
std::string recorderShows(ui::NSHostingView& view) {
    for (const auto& control : view.controls())
        if (control.kind == ui::ControlInfo::Kind::recorder)
            return control.value.empty() ? "no shortcut is recorded" : "the shortcut shows " + inQuotes(control.value);
    return "the recorder is no longer shown";
}

const ui::ControlInfo& itself(const ui::ControlInfo& c) { return c; }

}  // namespace

struct SettingsPanes {
    struct Pane {
        std::string tab;
        // What the tab shows, its tab buttons left out.
        std::vector<ui::ControlInfo> controls;
    };
    std::vector<Pane> panes;
};

namespace {

using Kind = ui::ControlInfo::Kind;

SettingsPanes layOutPanes() {
    SettingsPanes out;
    const auto view = ui::NSHostingView::make(SettingsView());
    for (const auto& control : view->controls())
        if (control.kind == Kind::tab) out.panes.push_back({control.label, {}});
    for (auto& pane : out.panes) {
        view->selectTab(pane.tab);
        for (auto& control : view->controls())
            if (control.kind != Kind::tab) pane.controls.push_back(std::move(control));
    }
    return out;
}

// The panes for a step's check, kept with the step for its run.
const SettingsPanes& panesOf(const StepCheck& c) {
    c.step.settingsPanes = c.settings.panes();
    return *c.step.settingsPanes;
}

const char* kindName(std::optional<Kind> kind) {
    if (!kind) return "control";
    switch (*kind) {
        case Kind::tab: return "tab";
        case Kind::toggle: return "toggle";
        case Kind::slider: return "slider";
        case Kind::picker: return "picker";
        case Kind::recorder: return "recorder";
        case Kind::button: return "button";
    }
    return "control";
}

std::string listed(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

// What is wrong with naming a control of that kind (any kind when none).
// The window finds a control by its name among those of the tab shown, so
// the name is taken on each pane as it would be there: it is fine where it
// names one control on some pane (which one is shown is for the run to
// find), and wrong where it names none on any, or several on every pane
// that has it. For a picker the option is checked, for a slider the value.
std::optional<std::string> controlProblem(const SettingsPanes& panes, const std::string& name, std::optional<Kind> kind,
                                          const std::string* option = nullptr, std::optional<double> value = {}) {
    std::vector<const ui::ControlInfo*> named;
    std::vector<std::pair<const std::string*, std::vector<const ui::ControlInfo*>>> several;
    std::optional<std::pair<const std::string*, const ui::ControlInfo*>> otherKind;
    for (const auto& pane : panes.panes) {
        const auto found = ui::controlsNamed(pane.controls, name, kind, itself);
        if (found.size() == 1) named.push_back(found.front());
        else if (found.size() > 1) several.emplace_back(&pane.tab, found);
        else if (kind && !otherKind)
            if (const auto other = ui::controlsNamed(pane.controls, name, std::nullopt, itself); !other.empty())
                otherKind.emplace(&pane.tab, other.front());
    }
    if (named.empty() && several.empty()) {
        if (otherKind)
            return inQuotes(name) + " is a " + kindName(otherKind->second->kind) + " (on the " +
                   inQuotes(*otherKind->first) + " tab), not a " + kindName(kind);
        // The controls of that kind, so the right name is at hand.
        std::vector<std::string> known;
        for (const auto& pane : panes.panes)
            for (const auto& c : pane.controls)
                if ((!kind || c.kind == *kind) && c.kind != Kind::button && !c.label.empty())
                    known.push_back(inQuotes(c.path) + " (" + pane.tab + ")");
        return "no " + std::string(kindName(kind)) + " " + inQuotes(name) + " in the settings window; " +
               (kind ? std::string("the ") + kindName(kind) + "s are " : "they are ") + listed(known);
    }
    if (named.empty()) {
        // Their paths tell them apart.
        std::vector<std::string> paths;
        for (const auto& [tab, found] : several)
            for (const auto* c : found) paths.push_back(inQuotes(c->path));
        const std::string where = several.size() == 1 ? " (on the " + inQuotes(*several.front().first) + " tab)" : "";
        return inQuotes(name) + " names more than one " + kindName(kind) + where + ": " + listed(paths) +
               "; name one by its section's header and label, as listed";
    }
    if (value && std::none_of(named.begin(), named.end(), [&](const ui::ControlInfo* c) {
            return *value >= c->minimum && *value <= c->maximum;
        }))
        return exactNumber(*value) + " is not between " + exactNumber(named.front()->minimum) + " and " +
               exactNumber(named.front()->maximum) + " (the range of " + inQuotes(named.front()->path) + ")";
    if (option && std::none_of(named.begin(), named.end(), [&](const ui::ControlInfo* c) {
            return std::find(c->options.begin(), c->options.end(), *option) != c->options.end();
        })) {
        std::vector<std::string> options;
        for (const auto& o : named.front()->options) options.push_back(inQuotes(o));
        return "no option " + inQuotes(*option) + " for " + inQuotes(named.front()->path) + "; the options are " +
               listed(options);
    }
    return std::nullopt;
}

// The tab that shows a control a name names, from the panes the step was
// checked against; none when no tab does (or the step was not checked).
std::optional<std::string> tabOf(const SessionStep& step, const std::string& name, std::optional<Kind> kind) {
    if (!step.settingsPanes) return std::nullopt;
    for (const auto& pane : step.settingsPanes->panes) {
        const bool shows = name.empty() ? std::any_of(pane.controls.begin(), pane.controls.end(),
                                                      [&](const ui::ControlInfo& c) { return kind && c.kind == *kind; })
                                        : !ui::controlsNamed(pane.controls, name, kind, itself).empty();
        if (shows) return pane.tab;
    }
    return std::nullopt;
}

// What enables a control the settings window shows disabled, by its label
// and the section it is in.
std::string whatEnables(const std::string& path) {
    static const std::pair<const char*, const char*> hints[] = {
        {"Hue:", "pick Color:>custom"},
        {"Scrollable Window>Opacity:", "toggle Make the Window with Scrollable Areas stand out on"},
    };
    for (const auto& [control, step] : hints)
        if (path == control || (path.size() > std::strlen(control) &&
                                path.compare(path.size() - std::strlen(control), std::string::npos, control) == 0 &&
                                path[path.size() - std::strlen(control) - 1] == '>'))
            return std::string(" (the step \"") + step + "\" enables it)";
    return "";
}

// The window's refusal, told with what the user needs to go on: the tab a
// control is on, what enables a disabled one, the options of a picker.
std::string explained(ui::NSHostingView& view, const SessionStep& step, const std::string& name,
                      std::optional<Kind> kind, const std::string& error) {
    const bool noControl = error.rfind("no control ", 0) == 0 || (name.empty() && error.rfind("no ", 0) == 0);
    if (noControl)
        if (const auto tab = tabOf(step, name, kind); tab && *tab != view.selectedTab()) {
            // The recorder is named by no label.
            const std::string what = name.empty() ? "the shortcut " + std::string(kindName(kind)) : inQuotes(name);
            return what + " is on the " + inQuotes(*tab) + " tab, not on the " + inQuotes(view.selectedTab()) +
                   " tab shown (the step \"tab " + *tab + "\" shows it)";
        }
    if (error.rfind("no option ", 0) == 0)
        if (const auto control = view.controlNamed(name, kind)) {
            std::vector<std::string> options;
            for (const auto& o : control->options) options.push_back(inQuotes(o));
            return error + " for " + inQuotes(control->path) + "; the options are " + listed(options);
        }
    const std::string disabled = " is disabled";
    if (error.size() > disabled.size() && error.compare(error.size() - disabled.size(), disabled.size(), disabled) == 0) {
        const std::string path = error.substr(1, error.size() - disabled.size() - 2);
        return error + whatEnables(path);
    }
    return error;
}

StepOutcome failed(std::string problem) { return StepOutcome{{}, std::move(problem)}; }

const char* const kNotOpen = "the settings window is not open (the step \"settings\" opens it)";

// The settings window's view, for a step that works a control: working one
// is a click in the window, so an open menu closes, and the window comes
// forward and takes the keys. Null, with the reason in `refused`, when the
// window is not open or the control cannot be clicked.
ui::NSHostingView* clickedWindow(const SessionStep& step, std::string& refused) {
    ui::NSHostingView* view = settingsHostingView();
    if (!view) {
        refused = kNotOpen;
        return nullptr;
    }
    // A control under another window, or off screen, cannot be clicked.
    if (auto reason = clickSettingsControl(*view, step.verb, step.arguments)) {
        refused = std::move(*reason);
        return nullptr;
    }
    view = settingsHostingView();
    if (!view) refused = kNotOpen;
    return view;
}

}  // namespace

const std::shared_ptr<const SettingsPanes>& SettingsStepCheck::panes() {
    if (!panes_) panes_ = std::make_shared<const SettingsPanes>(layOutPanes());
    return panes_;
}

ui::NSHostingView* settingsHostingView() {
    for (NSWindow* window : WindowServer::shared().windows()) {
        if (window->title() != SettingsScene::kTitle || !window->isVisible() || !window->contentView()) continue;
        auto views = ui::hostingViewsInTree(*window->contentView());
        if (!views.empty()) return views.front();
    }
    return nullptr;
}

void checkTab(const StepCheck& c) {
    const auto& a = c.step.arguments;
    if (a.empty()) c.fail("\"tab\" takes a tab's title, such as Looks");
    const SettingsPanes& panes = panesOf(c);
    const std::string title = joined(a, 0, a.size());
    for (const auto& pane : panes.panes)
        if (pane.tab == title) return;
    std::vector<std::string> tabs;
    for (const auto& pane : panes.panes) tabs.push_back(pane.tab);
    c.fail("no tab " + inQuotes(title) + " in the settings window; the tabs are " + listed(tabs));
}

void checkToggle(const StepCheck& c) {
    const auto& a = c.step.arguments;
    if (a.size() < 2 || (a.back() != "on" && a.back() != "off"))
        c.fail("\"toggle\" takes a toggle's label and on or off, such as toggle Hide it on");
    if (auto problem = controlProblem(panesOf(c), joined(a, 0, a.size() - 1), Kind::toggle)) c.fail(*problem);
}

void checkSlide(const StepCheck& c) {
    const auto& a = c.step.arguments;
    if (a.size() < 2) c.fail("\"slide\" takes a slider's label and a number, such as slide Hue: 0.5");
    const auto value = number(a.back());
    if (!value) c.fail(inQuotes(a.back()) + " is not a number");
    if (auto problem = controlProblem(panesOf(c), joined(a, 0, a.size() - 1), Kind::slider, nullptr, value))
        c.fail(*problem);
}

void checkPick(const StepCheck& c) {
    const auto& a = c.step.arguments;
    const auto picked = pathAndOption(joined(a, 0, a.size()));
    if (!picked) c.fail("\"pick\" takes a picker's label, '>' and an option, such as pick Color:>VoiceOver");
    if (auto problem = controlProblem(panesOf(c), picked->first, Kind::picker, &picked->second)) c.fail(*problem);
}

void checkRecord(const StepCheck& c) {
    c.expect(1, "a key, such as cmd+shift+k");
    c.key(0);
    panesOf(c);
}

void checkHover(const StepCheck& c) {
    const auto& a = c.step.arguments;
    if (a.empty()) c.fail("\"hover\" takes a control's label, such as hover Speed:");
    const std::string name = joined(a, 0, a.size());
    const SettingsPanes& panes = panesOf(c);
    // A tab's button can be hovered too: every pane shows them.
    for (const auto& pane : panes.panes)
        if (pane.tab == name) return;
    if (auto problem = controlProblem(panes, name, std::nullopt)) c.fail(*problem);
}

void checkClearShortcut(const StepCheck& c) {
    c.expect(0, "nothing");
    panesOf(c);
}

void checkPicture(const StepCheck& c) {
    c.expect(1, "a name");
    c.pictureName(0, "picture");
}

StepOutcome runSettings(const SessionStep&, const std::filesystem::path&) {
    // As the user does: the status item's menu, then its settings item.
    auto& menus = sim::Menus::current();
    std::string error;
    if (!menus.openStatusItemMenu(0, &error) || !menus.chooseItem(settingsWord() + "...", &error))
        return failed(error);
    // Its number, for the steps that name a window by one.
    if (const auto* view = settingsHostingView(); view && view->window()) {
        const std::string number = std::to_string(view->window()->windowNumber());
        return {{"the settings window is window " + number + " (\"close " + number + "\" closes it)"}, {}};
    }
    return {};
}

StepOutcome runTab(const SessionStep& step, const std::filesystem::path&) {
    std::string refused;
    ui::NSHostingView* view = clickedWindow(step, refused);
    if (!view) return failed(refused);
    std::string error;
    if (!view->selectTab(joined(step.arguments, 0, step.arguments.size()), &error)) return failed(error);
    return {{"tab " + inQuotes(view->selectedTab()) + " shows"}, {}};
}

StepOutcome runToggle(const SessionStep& step, const std::filesystem::path&) {
    std::string refused;
    ui::NSHostingView* view = clickedWindow(step, refused);
    if (!view) return failed(refused);
    const auto& a = step.arguments;
    const std::string path = joined(a, 0, a.size() - 1);
    std::string error;
    if (!view->setToggle(path, a.back() == "on", &error))
        return failed(explained(*view, step, path, Kind::toggle, error));
    return {{shown(*view, path, Kind::toggle)}, {}};
}

StepOutcome runSlide(const SessionStep& step, const std::filesystem::path&) {
    std::string refused;
    ui::NSHostingView* view = clickedWindow(step, refused);
    if (!view) return failed(refused);
    const auto& a = step.arguments;
    const std::string path = joined(a, 0, a.size() - 1);
    std::string error;
    if (!view->setSlider(path, *number(a.back()), &error))
        return failed(explained(*view, step, path, Kind::slider, error));
    return {{shown(*view, path, Kind::slider)}, {}};
}

StepOutcome runPick(const SessionStep& step, const std::filesystem::path&) {
    std::string refused;
    ui::NSHostingView* view = clickedWindow(step, refused);
    if (!view) return failed(refused);
    const auto [path, option] = *pathAndOption(joined(step.arguments, 0, step.arguments.size()));
    std::string error;
    if (!view->pick(path, option, &error)) return failed(explained(*view, step, path, Kind::picker, error));
    return {{shown(*view, path, Kind::picker)}, {}};
}

StepOutcome runRecord(const SessionStep& step, const std::filesystem::path&) {
    std::string refused;
    ui::NSHostingView* view = clickedWindow(step, refused);
    if (!view) return failed(refused);
    std::string error;
    if (!view->beginRecording("", &error)) return failed(explained(*view, step, "", Kind::recorder, error));
    // The key goes through the keyboard's routing to our key window.
    if (const auto key = parseKey(step.arguments.at(0))) sim::Keyboard::current().tap(key->keyCode, key->modifiers);
    if (view->isRecording()) {
        // In our key window the key did reach it: a plain key makes no
        // shortcut, and the recorder waits for another.
        const NSWindow* window = view->window();
        if (window && window->isKeyWindow())
            return {{"the recorder still records: the key makes no shortcut", recorderShows(*view)}, {}};
        return {{recorderShows(*view)}, "the recorder still records: the key did not reach it"};
    }
    return {{recorderShows(*view)}, {}};
}

StepOutcome runHover(const SessionStep& step, const std::filesystem::path&) {
    // Resting the pointer is no click: the window stays where it is.
    ui::NSHostingView* view = settingsHostingView();
    if (!view) return failed(kNotOpen);
    const std::string path = joined(step.arguments, 0, step.arguments.size());
    std::string error;
    const auto control = view->controlNamed(path, std::nullopt, &error);
    if (!control) return failed(explained(*view, step, path, std::nullopt, error));
    const CGPoint middle{control->frame.origin.x + control->frame.size.width / 2,
                         control->frame.origin.y + control->frame.size.height / 2};
    const auto onScreen = ui::screenPointOf(*view, middle);
    if (!onScreen) return failed("the settings window is not on screen");
    // The user's pointer moves there, then rests.
    if (auto moved = CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved, *onScreen, kCGMouseButtonLeft))
        CGEventPost(kCGHIDEventTap, *moved);
    RunLoop::main().advance(ui::kHelpTagDelay);
    view = settingsHostingView();
    const auto tag = view ? view->shownHelpTag() : std::nullopt;
    if (tag) return {{"help tag " + inQuotes(tag->text) + " shows"}, {}};
    return {{"no help tag shows over " + inQuotes(control->path)}, {}};
}

StepOutcome runClearShortcut(const SessionStep& step, const std::filesystem::path&) {
    std::string refused;
    ui::NSHostingView* view = clickedWindow(step, refused);
    if (!view) return failed(refused);
    std::string error;
    if (!view->clearRecorder("", &error)) return failed(explained(*view, step, "", Kind::recorder, error));
    return {{recorderShows(*view)}, {}};
}

StepOutcome runPicture(const SessionStep& step, const std::filesystem::path& outputDirectory) {
    // A picture is taken of the window as it stands: no click.
    const ui::NSHostingView* view = settingsHostingView();
    if (!view) return failed(kNotOpen);
    std::error_code ec;
    std::filesystem::create_directories(outputDirectory, ec);
    const auto path = outputDirectory / (step.arguments.at(0) + ".png");
    if (ec) return failed("could not write " + path.string() + ": " + ec.message());
    std::string why;
    // The window as it shows, title bar and all.
    const NSWindow* window = view->window();
    const auto picture = window ? sim::renderOwnWindow(window->windowNumber()) : std::nullopt;
    if (!picture) return failed("the settings window is not on screen");
    if (!picture->writePNG(path, &why)) return failed("could not write " + path.string() + ": " + why);
    return {{"wrote " + path.string()}, {}};
}
