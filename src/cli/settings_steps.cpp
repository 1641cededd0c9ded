#include "cli/settings_steps.h"

#include <cmath>
#include <cstdlib>
#include <set>

#include "app/settings_window.h"
#include "cli/session.h"
#include "platform/appkit/window.h"
#include "platform/events/cg_event.h"
#include "platform/foundation/run_loop.h"
#include "platform/sim/events.h"
#include "platform/sim/menus.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/tooltip.h"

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

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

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
    if (const auto control = named(view, path)) return quoted(control->path) + " shows " + quoted(control->value);
    return quoted(path) + " is no longer shown";
}

// What the shortcut recorder shows now.
std::string recorderShows(ui::NSHostingView& view) {
    for (const auto& control : view.controls())
        if (control.kind == ui::ControlInfo::Kind::recorder)
            return control.value.empty() ? "no shortcut is recorded" : "the shortcut shows " + quoted(control.value);
    return "the recorder is no longer shown";
}

}  // namespace

bool isSettingsStep(const std::string& verb) {
    static const std::set<std::string> verbs = {"settings", "tab",    "toggle",         "slide",  "pick",
                                                "record",   "hover",  "clear-shortcut", "picture"};
    return verbs.count(verb) != 0;
}

std::optional<std::string> settingsStepProblem(const SessionStep& step) {
    const auto& a = step.arguments;
    const std::string& verb = step.verb;
    if (verb == "settings" || verb == "clear-shortcut") {
        if (!a.empty()) return quoted(verb) + " takes nothing";
    } else if (verb == "tab") {
        if (a.empty()) return "\"tab\" takes a tab's title, such as Looks";
    } else if (verb == "toggle") {
        if (a.size() < 2 || (a.back() != "on" && a.back() != "off"))
            return "\"toggle\" takes a toggle's label and on or off, such as toggle Hide it on";
    } else if (verb == "slide") {
        if (a.size() < 2) return "\"slide\" takes a slider's label and a number, such as slide Hue: 0.5";
        if (!number(a.back())) return quoted(a.back()) + " is not a number";
    } else if (verb == "pick") {
        if (!pathAndOption(joined(a, 0, a.size())))
            return "\"pick\" takes a picker's label, '>' and an option, such as pick Color:>VoiceOver";
    } else if (verb == "hover") {
        if (a.empty()) return "\"hover\" takes a control's label, such as hover Speed:";
    } else if (verb == "record") {
        if (a.size() != 1) return "\"record\" takes a key, such as cmd+shift+j";
    } else if (verb == "picture") {
        if (a.size() != 1) return "\"picture\" takes a name";
        const std::string& name = a[0];
        // A bare name: it never leaves the output folder.
        if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") !=
                std::string::npos || name.front() == '.')
            return "a picture name is letters, digits, '-', '_' and '.', not starting with '.'";
        if (name.size() > 200) return "a picture name is at most 200 characters long";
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

std::vector<std::string> runSettingsStep(const SessionStep& step, const std::filesystem::path& outputDirectory,
                                         const std::optional<sim::KeyChord>& key) {
    const auto& a = step.arguments;
    std::string error;
    if (step.verb == "settings") {
        // As the user does: the status item's menu, then its settings item.
        auto& menus = sim::Menus::current();
        if (!menus.openStatusItemMenu(0, &error) || !menus.chooseItem(settingsWord() + "...", &error))
            return {"error: " + error};
        return {};
    }

    ui::NSHostingView* view = settingsHostingView();
    if (!view) return {"error: the settings window is not open (the step \"settings\" opens it)"};
    // Working a control is a click in the window: an open menu closes, and
    // the window comes forward and takes the keys.
    if (step.verb != "hover" && step.verb != "picture") {
        if (NSWindow* window = view->window()) sim::clickWindow(window->windowNumber());
        view = settingsHostingView();
        if (!view) return {"error: the settings window is not open (the step \"settings\" opens it)"};
    }

    if (step.verb == "tab") {
        const std::string title = joined(a, 0, a.size());
        if (!view->selectTab(title, &error)) return {"error: " + error};
        return {"tab " + quoted(view->selectedTab()) + " shows"};
    }
    if (step.verb == "toggle") {
        const std::string path = joined(a, 0, a.size() - 1);
        if (!view->setToggle(path, a.back() == "on", &error)) return {"error: " + error};
        return {shown(*view, path)};
    }
    if (step.verb == "slide") {
        const std::string path = joined(a, 0, a.size() - 1);
        if (!view->setSlider(path, *number(a.back()), &error)) return {"error: " + error};
        return {shown(*view, path)};
    }
    if (step.verb == "pick") {
        const auto [path, option] = *pathAndOption(joined(a, 0, a.size()));
        if (!view->pick(path, option, &error)) return {"error: " + error};
        return {shown(*view, path)};
    }
    if (step.verb == "record") {
        if (!view->beginRecording("", &error)) return {"error: " + error};
        // The key goes through the keyboard's routing to our key window.
        if (key) sim::Keyboard::current().tap(key->keyCode, key->modifiers);
        std::vector<std::string> notes;
        if (view->isRecording()) {
            // In our key window the key did reach it: a plain key makes no
            // shortcut, and the recorder waits for another.
            const NSWindow* window = view->window();
            notes.push_back(window && window->isKeyWindow() ? "the recorder still records: the key makes no shortcut"
                                                            : "the recorder still records: the key did not reach it");
        }
        notes.push_back(recorderShows(*view));
        return notes;
    }
    if (step.verb == "hover") {
        const std::string path = joined(a, 0, a.size());
        const auto control = named(*view, path);
        if (!control) return {"error: no control " + quoted(path)};
        const CGPoint middle{control->frame.origin.x + control->frame.size.width / 2,
                             control->frame.origin.y + control->frame.size.height / 2};
        const auto onScreen = ui::screenPointOf(*view, middle);
        if (!onScreen) return {"error: the settings window is not on screen"};
        // The user's pointer moves there, then rests.
        if (auto moved = CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved, *onScreen, kCGMouseButtonLeft))
            CGEventPost(kCGHIDEventTap, *moved);
        RunLoop::main().advance(ui::kHelpTagDelay);
        view = settingsHostingView();
        const auto tag = view ? view->shownHelpTag() : std::nullopt;
        if (tag) return {"help tag " + quoted(tag->text) + " shows"};
        return {"no help tag shows over " + quoted(control->path)};
    }
    if (step.verb == "clear-shortcut") {
        if (!view->clearRecorder("", &error)) return {"error: " + error};
        return {recorderShows(*view)};
    }
    if (step.verb == "picture") {
        std::error_code ec;
        std::filesystem::create_directories(outputDirectory, ec);
        const auto path = outputDirectory / (a.at(0) + ".png");
        std::string why;
        return {view->writePNG(path, 1, &why) ? "wrote " + path.string()
                                              : "could not write " + path.string() + ": " + why};
    }
    return {};
}
