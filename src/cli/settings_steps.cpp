#include "cli/settings_steps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>

#include "app/settings_window.h"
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

// What a control shows now, for the trace: the one with that path, else
// the one with its last label (a unique label may be named with its
// section's header too).
std::optional<ui::ControlInfo> named(ui::NSHostingView& view, const std::string& path) {
    const auto controls = view.controls();
    const std::string label = path.substr(path.rfind('>') == std::string::npos ? 0 : path.rfind('>') + 1);
    for (const bool exact : {true, false})
        for (const auto& control : controls)
            if (exact ? control.path == path : control.label == label) return control;
    return std::nullopt;
}

std::string shown(ui::NSHostingView& view, const std::string& path) {
    if (const auto control = named(view, path)) return inQuotes(control->path) + " shows " + inQuotes(control->value);
    return inQuotes(path) + " is no longer shown";
}

// What the shortcut recorder shows now.
std::string recorderShows(ui::NSHostingView& view) {
    for (const auto& control : view.controls())
        if (control.kind == ui::ControlInfo::Kind::recorder)
            return control.value.empty() ? "no shortcut is recorded" : "the shortcut shows " + inQuotes(control.value);
    return "the recorder is no longer shown";
}

struct PaneControl {
    std::string tab;
    ui::ControlInfo info;
};

}  // namespace

// The settings window's panes as the user would find them: every tab's
// title and every control on each, laid out from the settings window's own
// content for the current desktop and settings. A script's names are
// checked against it before anything runs.
struct SettingsStepCheck::Panes {
    std::vector<std::string> tabs;
    std::vector<PaneControl> controls;
};

namespace {

using Panes = SettingsStepCheck::Panes;

Panes settingsPanes() {
    Panes panes;
    const auto view = ui::NSHostingView::make(SettingsView());
    for (const auto& control : view->controls())
        if (control.kind == ui::ControlInfo::Kind::tab) panes.tabs.push_back(control.label);
    for (const auto& tab : panes.tabs) {
        view->selectTab(tab);
        for (auto& control : view->controls())
            if (control.kind != ui::ControlInfo::Kind::tab) panes.controls.push_back({tab, std::move(control)});
    }
    return panes;
}

// Whether `name` names the control: its path, its label, or its label after
// a section's header.
bool names(const std::string& name, const ui::ControlInfo& c) {
    if (name == c.path || name == c.label) return true;
    return name.size() > c.label.size() + 1 && name.compare(name.size() - c.label.size(), c.label.size(), c.label) == 0 &&
           name[name.size() - c.label.size() - 1] == '>';
}

const char* kindName(ui::ControlInfo::Kind kind) {
    switch (kind) {
        case ui::ControlInfo::Kind::tab: return "tab";
        case ui::ControlInfo::Kind::toggle: return "toggle";
        case ui::ControlInfo::Kind::slider: return "slider";
        case ui::ControlInfo::Kind::picker: return "picker";
        case ui::ControlInfo::Kind::recorder: return "recorder";
        case ui::ControlInfo::Kind::button: return "button";
    }
    return "control";
}

std::string listed(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

std::string tabsListed(const Panes& panes) { return "the tabs are " + listed(panes.tabs); }

// What is wrong with naming a control of that kind (any kind when none),
// checked against every pane; for a picker, also the option.
std::optional<std::string> controlProblem(const Panes& panes, const std::string& name,
                                          std::optional<ui::ControlInfo::Kind> kind,
                                          const std::string* option = nullptr, std::optional<double> value = {}) {
    std::vector<const PaneControl*> found, otherKind;
    for (const auto& c : panes.controls) {
        if (!names(name, c.info)) continue;
        (!kind || c.info.kind == *kind ? found : otherKind).push_back(&c);
    }
    if (found.empty()) {
        if (!otherKind.empty())
            return inQuotes(name) + " is a " + kindName(otherKind.front()->info.kind) + " (on the " +
                   inQuotes(otherKind.front()->tab) + " tab), not a " + kindName(*kind);
        // The controls of that kind, so the right name is at hand.
        std::vector<std::string> known;
        for (const auto& c : panes.controls)
            if ((!kind || c.info.kind == *kind) && c.info.kind != ui::ControlInfo::Kind::button && !c.info.label.empty())
                known.push_back(inQuotes(c.info.path) + " (" + c.tab + ")");
        return "no " + std::string(kind ? kindName(*kind) : "control") + " " + inQuotes(name) +
               " in the settings window; " + (kind ? std::string("the ") + kindName(*kind) + "s are " : "they are ") +
               listed(known);
    }
    // A bare label that several controls of the kind share on each tab that
    // has it names none of them: the window refuses it whatever the state,
    // as the controls a tab shows stay the same. Their paths tell them apart.
    if (kind && found.size() > 1) {
        std::vector<std::string> tabs;
        bool everywhere = true;
        for (const auto* c : found) {
            if (c->info.label != name || c->info.path == name) everywhere = false;
            if (std::find(tabs.begin(), tabs.end(), c->tab) == tabs.end()) tabs.push_back(c->tab);
        }
        for (const auto& tab : tabs)
            everywhere = everywhere && std::count_if(found.begin(), found.end(),
                                                     [&](const PaneControl* c) { return c->tab == tab; }) > 1;
        if (everywhere) {
            std::vector<std::string> paths;
            for (const auto* c : found) paths.push_back(inQuotes(c->info.path));
            const std::string& tab = tabs.front();
            const std::string where = tabs.size() == 1 ? " (on the " + inQuotes(tab) + " tab)" : "";
            return inQuotes(name) + " names more than one " + kindName(*kind) + where + ": " + listed(paths) +
                   "; name one by its section's header and label, as listed";
        }
    }
    // A slider's range, where every slider so named has the same.
    if (value && found.size() == 1 && (*value < found.front()->info.minimum || *value > found.front()->info.maximum))
        return exactNumber(*value) + " is not between " + exactNumber(found.front()->info.minimum) + " and " +
               exactNumber(found.front()->info.maximum) + " (the range of " + inQuotes(found.front()->info.path) + ")";
    if (option) {
        for (const auto* c : found)
            for (const auto& o : c->info.options)
                if (o == *option) return std::nullopt;
        std::vector<std::string> options;
        for (const auto& o : found.front()->info.options) options.push_back(inQuotes(o));
        return "no option " + inQuotes(*option) + " for " + inQuotes(found.front()->info.path) + "; the options are " +
               listed(options);
    }
    return std::nullopt;
}

// The tab that shows a control the shown tab does not, for a message.
std::optional<std::string> tabOf(const std::string& name) {
    for (const auto& c : settingsPanes().controls)
        if (names(name, c.info)) return c.tab;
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

// The toolkit's refusal, told with what the user needs to go on: the tab a
// control is on, what enables a disabled one, the options of a picker.
std::string explained(ui::NSHostingView& view, const std::string& name, const std::string& error) {
    if (error.rfind("no control ", 0) == 0 || error.rfind("no option ", 0) == 0) {
        if (error.rfind("no control ", 0) == 0)
            if (const auto tab = tabOf(name); tab && *tab != view.selectedTab())
                return inQuotes(name) + " is on the " + inQuotes(*tab) + " tab, not on the " +
                       inQuotes(view.selectedTab()) + " tab shown (the step \"tab " + *tab + "\" shows it)";
        if (error.rfind("no option ", 0) == 0)
            if (const auto control = named(view, name)) {
                std::vector<std::string> options;
                for (const auto& o : control->options) options.push_back(inQuotes(o));
                return error + " for " + inQuotes(control->path) + "; the options are " + listed(options);
            }
    }
    // The recorder, named by no label.
    if (name.empty() && error.rfind("no recorder", 0) == 0)
        for (const auto& c : settingsPanes().controls)
            if (c.info.kind == ui::ControlInfo::Kind::recorder)
                return "the shortcut recorder is on the " + inQuotes(c.tab) + " tab, not on the " +
                       inQuotes(view.selectedTab()) + " tab shown (the step \"tab " + c.tab + "\" shows it)";
    const std::string disabled = " is disabled";
    if (error.size() > disabled.size() && error.compare(error.size() - disabled.size(), disabled.size(), disabled) == 0) {
        const std::string path = error.substr(1, error.size() - disabled.size() - 2);
        return error + whatEnables(path);
    }
    return error;
}

}  // namespace

SettingsStepCheck::SettingsStepCheck() = default;
SettingsStepCheck::~SettingsStepCheck() = default;

const SettingsStepCheck::Panes& SettingsStepCheck::panes() {
    if (!panes_) panes_ = std::make_unique<Panes>(settingsPanes());
    return *panes_;
}

std::optional<std::string> SettingsStepCheck::problem(const SessionStep& step) {
    const auto& a = step.arguments;
    const std::string& verb = step.verb;
    using Kind = ui::ControlInfo::Kind;
    if (verb == "settings" || verb == "clear-shortcut") {
        if (!a.empty()) return inQuotes(verb) + " takes nothing";
    } else if (verb == "tab") {
        if (a.empty()) return "\"tab\" takes a tab's title, such as Looks";
        const Panes& panes = this->panes();
        const std::string title = joined(a, 0, a.size());
        if (std::find(panes.tabs.begin(), panes.tabs.end(), title) == panes.tabs.end())
            return "no tab " + inQuotes(title) + " in the settings window; " + tabsListed(panes);
    } else if (verb == "toggle") {
        if (a.size() < 2 || (a.back() != "on" && a.back() != "off"))
            return "\"toggle\" takes a toggle's label and on or off, such as toggle Hide it on";
        return controlProblem(panes(), joined(a, 0, a.size() - 1), Kind::toggle);
    } else if (verb == "slide") {
        if (a.size() < 2) return "\"slide\" takes a slider's label and a number, such as slide Hue: 0.5";
        if (!number(a.back())) return inQuotes(a.back()) + " is not a number";
        return controlProblem(panes(), joined(a, 0, a.size() - 1), Kind::slider, nullptr, number(a.back()));
    } else if (verb == "pick") {
        const auto picked = pathAndOption(joined(a, 0, a.size()));
        if (!picked) return "\"pick\" takes a picker's label, '>' and an option, such as pick Color:>VoiceOver";
        return controlProblem(panes(), picked->first, Kind::picker, &picked->second);
    } else if (verb == "hover") {
        if (a.empty()) return "\"hover\" takes a control's label, such as hover Speed:";
        const std::string name = joined(a, 0, a.size());
        // A tab's button can be hovered too.
        const Panes& panes = this->panes();
        if (std::find(panes.tabs.begin(), panes.tabs.end(), name) != panes.tabs.end()) return std::nullopt;
        return controlProblem(panes, name, std::nullopt);
    } else if (verb == "record") {
        if (a.size() != 1) return "\"record\" takes a key, such as cmd+shift+j";
    } else if (verb == "picture") {
        if (a.size() != 1) return "\"picture\" takes a name";
        const std::string& name = a[0];
        // A bare name: it never leaves the output folder.
        if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") !=
                std::string::npos || name.front() == '.')
            return inQuotes(name) + " is not a picture name: ASCII letters, digits, '-', '_' and '.', not starting "
                                    "with '.'";
        if (name.size() > 200) return inQuotes(name) + " is not a picture name: it is at most 200 characters long";
    }
    return std::nullopt;
}

ui::NSHostingView* settingsHostingView() {
    for (NSWindow* window : WindowServer::shared().windows()) {
        if (window->title() != SettingsScene::kTitle || !window->isVisible() || !window->contentView()) continue;
        auto views = ui::hostingViewsInTree(*window->contentView());
        if (!views.empty()) return views.front();
    }
    return nullptr;
}

StepOutcome runSettingsStep(const SessionStep& step, const std::filesystem::path& outputDirectory) {
    const auto& a = step.arguments;
    std::string error;
    const auto failed = [](std::string problem) { return StepOutcome{{}, std::move(problem)}; };
    if (step.verb == "settings") {
        // As the user does: the status item's menu, then its settings item.
        auto& menus = sim::Menus::current();
        if (!menus.openStatusItemMenu(0, &error) || !menus.chooseItem(settingsWord() + "...", &error))
            return failed(error);
        // Its number, for the steps that name a window by one.
        if (const auto* view = settingsHostingView(); view && view->window()) {
            const std::string number = std::to_string(view->window()->windowNumber());
            return {{"the settings window is window " + number + " (\"close " + number + "\" closes it)"}, {}};
        }
        return {};
    }

    ui::NSHostingView* view = settingsHostingView();
    if (!view) return failed("the settings window is not open (the step \"settings\" opens it)");
    // Working a control is a click in the window: an open menu closes, and
    // the window comes forward and takes the keys.
    if (step.verb != "hover" && step.verb != "picture") {
        if (NSWindow* window = view->window()) sim::clickWindow(window->windowNumber());
        view = settingsHostingView();
        if (!view) return failed("the settings window is not open (the step \"settings\" opens it)");
    }

    if (step.verb == "tab") {
        const std::string title = joined(a, 0, a.size());
        if (!view->selectTab(title, &error)) return failed(error);
        return {{"tab " + inQuotes(view->selectedTab()) + " shows"}, {}};
    }
    if (step.verb == "toggle") {
        const std::string path = joined(a, 0, a.size() - 1);
        if (!view->setToggle(path, a.back() == "on", &error)) return failed(explained(*view, path, error));
        return {{shown(*view, path)}, {}};
    }
    if (step.verb == "slide") {
        const std::string path = joined(a, 0, a.size() - 1);
        if (!view->setSlider(path, *number(a.back()), &error)) return failed(explained(*view, path, error));
        return {{shown(*view, path)}, {}};
    }
    if (step.verb == "pick") {
        const auto [path, option] = *pathAndOption(joined(a, 0, a.size()));
        if (!view->pick(path, option, &error)) return failed(explained(*view, path, error));
        return {{shown(*view, path)}, {}};
    }
    if (step.verb == "record") {
        if (!view->beginRecording("", &error)) return failed(explained(*view, "", error));
        // The key goes through the keyboard's routing to our key window.
        if (const auto key = parseKey(a.at(0))) sim::Keyboard::current().tap(key->keyCode, key->modifiers);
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
    if (step.verb == "hover") {
        const std::string path = joined(a, 0, a.size());
        const auto control = named(*view, path);
        if (!control) {
            if (const auto tab = tabOf(path); tab && *tab != view->selectedTab())
                return failed(explained(*view, path, "no control " + inQuotes(path)));
            return failed("no control " + inQuotes(path) + " on the " + inQuotes(view->selectedTab()) + " tab");
        }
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
    if (step.verb == "clear-shortcut") {
        if (!view->clearRecorder("", &error)) return failed(explained(*view, "", error));
        return {{recorderShows(*view)}, {}};
    }
    if (step.verb == "picture") {
        std::error_code ec;
        std::filesystem::create_directories(outputDirectory, ec);
        const auto path = outputDirectory / (a.at(0) + ".png");
        if (ec) return failed("could not write " + path.string() + ": " + ec.message());
        std::string why;
        // The window as it shows, title bar and all.
        const NSWindow* window = view->window();
        const auto picture = window ? sim::renderOwnWindow(window->windowNumber()) : std::nullopt;
        if (!picture) return failed("the settings window is not on screen");
        if (!picture->writePNG(path, &why)) return failed("could not write " + path.string() + ": " + why);
        return {{"wrote " + path.string()}, {}};
    }
    return {};
}
