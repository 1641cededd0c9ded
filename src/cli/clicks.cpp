/*
 * Turns the simulated desktop's click outcomes into the notes or error a session step reports.
 * describeClick maps each outcome kind to notes (a click that landed off centre or passed through)
 * or to an error (off screen, covered, not on screen). clickSettingsControl finds the control a
 * settings step names and clicks its middle in screen coordinates. When no such control shows, it
 * clicks the window as a whole and reports only describeClick's error.
 */
#include "cli/clicks.h"

#include "cli/trace.h"
#include "platform/appkit/window.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/tooltip.h"

using namespace platform;

namespace {

using ClickKind = sim::ClickOutcome::Kind;

std::string clickPointText(CGPoint p) { return "(" + exactNumber(p.x) + ", " + exactNumber(p.y) + ")"; }

// "window 1 ..., window 3 ... and window 4 ...", the first few of them.
std::string coveringWindowList(const std::vector<std::uint32_t>& numbers) {
    // Only the first three windows are named and the rest are counted: {1, 3, 4} gives "window 1,
    // window 3 and window 4", while five numbers give the first three joined by commas and then "
    // and 2 other windows".
    constexpr std::size_t kNamed = 3;
    std::string out;
    const std::size_t named = std::min(numbers.size(), kNamed);
    for (std::size_t i = 0; i < named; ++i) {
        // The " and " goes before the last named window only when none are left over; otherwise
        // the count that follows takes the " and ".
        if (i > 0) out += (i + 1 == named && numbers.size() <= kNamed) ? " and " : ", ";
        out += windowLabel(numbers[i]);
    }
    if (numbers.size() > kNamed) {
        const std::size_t more = numbers.size() - kNamed;
        out += " and " + std::to_string(more) + (more == 1 ? " other window" : " other windows");
    }
    return out;
}

std::string coveringText(const std::vector<std::uint32_t>& numbers) {
    // The verb agrees with how many windows cover it, not with how many are named.
    return coveringWindowList(numbers) + (numbers.size() == 1 ? " covers it" : " cover it");
}

// Why the centre was not where the click went.
std::string centreWhereabouts(const sim::ClickOutcome& click) {
    // A zero window number counts as no covering window, so the centre is then taken to be off
    // screen.
    if (click.centreCoveredBy) return "its centre is under " + windowLabel(click.centreCoveredBy);
    return "its centre is off screen";
}

// The settings control a step works, if it shows, found by the same names
// the step itself uses.
std::optional<ui::ControlInfo> stepControl(ui::NSHostingView& view, const std::string& verb,
                                           const std::vector<std::string>& a) {
    using ControlKind = ui::ControlInfo::Kind;
    // Recorder steps ignore their arguments and take the first recorder the view lists.
    if (verb == "record" || verb == "clear-shortcut") {
        for (const auto& c : view.controls())
            if (c.kind == ControlKind::recorder) return c;
        return std::nullopt;
    }
    std::string words;
    // For toggle and slide the last argument is not part of the control's name; the min keeps an
    // empty argument list at a count of 0 instead of wrapping around.
    const std::size_t count = verb == "toggle" || verb == "slide" ? a.size() - std::min<std::size_t>(a.size(), 1) : a.size();
    for (std::size_t i = 0; i < count; ++i) words += (words.empty() ? "" : " ") + a[i];
    // A pick names the option after the last '>'.
    if (verb == "pick") words = words.substr(0, words.rfind('>') == std::string::npos ? words.size() : words.rfind('>'));
    // Every verb not listed here, pick included, looks for a picker.
    const ControlKind kind = verb == "tab"      ? ControlKind::tab
                             : verb == "toggle" ? ControlKind::toggle
                             : verb == "slide"  ? ControlKind::slider
                                                : ControlKind::picker;
    return view.controlNamed(words, kind);
}

}  // namespace

StepOutcome describeClick(const std::string& label, const sim::ClickOutcome& click) {
    switch (click.kind) {
        case ClickKind::clicked:
            // A click at the centre needs no explanation, so there are neither notes nor an error.
            if (click.atCentre) return {};
            return {{label + ": " + centreWhereabouts(click) + ", so the click went to " + clickPointText(click.point) +
                     ", a point of it in view"},
                    {}};
        case ClickKind::passedThrough: {
            const std::string where = click.atCentre ? "the click at its centre " + clickPointText(click.point)
                                                     : "its centre is off screen; the click at " + clickPointText(click.point);
            return {{label + " lets clicks through: " + where + " went to " +
                     (click.receiver ? windowLabel(click.receiver) : std::string("nothing there"))},
                    {}};
        }
        case ClickKind::offScreen: return {{}, label + " cannot be clicked: it is off screen"};
        case ClickKind::covered: return {{}, label + " cannot be clicked: " + coveringText(click.coveredBy)};
        // These three kinds fall through to the generic not-on-screen error after the switch.
        case ClickKind::noWindow:
        case ClickKind::notRunning:
        case ClickKind::notOnScreen: break;
    }
    return {{}, label + " is not on screen, so it cannot be clicked"};
}

std::optional<std::string> clickSettingsControl(ui::NSHostingView& view, const std::string& verb,
                                                const std::vector<std::string>& arguments) {
    NSWindow* window = view.window();
    // A view with no window gives no error at all.
    if (!window) return std::nullopt;
    const std::uint32_t number = window->windowNumber();
    std::optional<CGPoint> point;
    const auto control = stepControl(view, verb, arguments);
    if (control) {
        const CGPoint middle{control->frame.origin.x + control->frame.size.width / 2,
                             control->frame.origin.y + control->frame.size.height / 2};
        point = ui::screenPointOf(view, middle);
    }
    // Reached when no control shows or its middle has no screen point; the whole window is clicked
    // instead.
    if (!point) return describeClick(windowLabel(number), sim::clickWindow(number)).error;
    const sim::ClickOutcome click = sim::clickWindowAt(number, *point);
    // The control is present here, because a point is only ever set from one.
    const std::string name = control->kind == ui::ControlInfo::Kind::recorder ? "the shortcut recorder"
                             : control->kind == ui::ControlInfo::Kind::tab  ? "the tab \"" + control->label + "\""
                                                                             : "\"" + control->path + "\"";
    const std::string what = name + " in " + windowLabel(number);
    switch (click.kind) {
        case ClickKind::offScreen: return what + " cannot be clicked: it is off screen at " + clickPointText(*point);
        case ClickKind::covered:
            // Only the first covering window is named, along with the point that was tried.
            if (click.coveredBy.empty()) return what + " cannot be clicked at " + clickPointText(*point);
            return what + " cannot be clicked: " + windowLabel(click.coveredBy.front()) + " covers it at " + clickPointText(*point);
        // Every other kind takes the window-level wording, and describeClick gives no error for a
        // click that went through.
        default: return describeClick(windowLabel(number), click).error;
    }
}
