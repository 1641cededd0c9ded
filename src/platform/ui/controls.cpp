/*
 * Builds the toolkit's control views. Each function fills a fresh Node with its kind, its
 * bindings, its change action and the child views it lays out. It then wraps that node in a View.
 * Nothing here reads a binding or runs an action: the hosting view later finds these fields on the
 * node when it lays out, draws or operates the control. Slider alone alters its arguments,
 * normalising the range and step before storing them.
 */
#include "platform/ui/controls.h"

#include <cmath>
#include <utility>

#include "platform/ui/node.h"

namespace platform::ui {

using detail::Node;

namespace {

// Moves the node into shared storage as const, so it cannot be altered once it is wrapped in a
// View.
View make(Node node) { return View(std::make_shared<const Node>(std::move(node))); }

}  // namespace

View TabView(std::vector<TabItem> tabs) {
    Node n;
    n.kind = Node::Kind::tabView;
    n.tabs = std::move(tabs);
    return make(std::move(n));
}

View Toggle(const std::string& title, Binding<bool> isOn, std::function<void(bool)> onChange) {
    // The title becomes a Text view, so both overloads end with the label as the node's single
    // child.
    return Toggle(Text(title), std::move(isOn), std::move(onChange));
}

View Toggle(const View& label, Binding<bool> isOn, std::function<void(bool)> onChange) {
    Node n;
    n.kind = Node::Kind::toggle;
    n.children = {label};
    n.isOn = std::move(isOn);
    n.onToggle = std::move(onChange);
    return make(std::move(n));
}

View Picker(const std::string& label, Binding<std::string> selection, std::vector<PickerOption> options,
            std::function<void(const std::string&)> onChange) {
    Node n;
    n.kind = Node::Kind::picker;
    // The label always takes the first child, an empty View when there is none, so each option's
    // text sits one index past its position in `options`.
    n.children = {label.empty() ? View() : Text(label)};
    for (const PickerOption& option : options) n.children.push_back(Text(option.label));
    n.selection = std::move(selection);
    n.options = std::move(options);
    n.onPick = std::move(onChange);
    return make(std::move(n));
}

View Slider(Binding<double> value, double minimum, double maximum, std::optional<double> step, const View& label,
            std::optional<View> minimumValueLabel, std::optional<View> maximumValueLabel,
            std::function<void(double)> onChange) {
    // A range that is not one is the unit range; bounds given the wrong way
    // round are turned; a step that is not a positive number is none.
    if (!std::isfinite(minimum) || !std::isfinite(maximum)) minimum = 0, maximum = 1;
    // Example: bounds 10 and 0 become 0 to 10. A NaN or infinite bound has already reset both
    // bounds to 0 and 1 before this swap.
    if (minimum > maximum) std::swap(minimum, maximum);
    // A step of 0, -1 or NaN is dropped, so setSlider never rounds to a step that is zero or
    // negative.
    if (step && !(std::isfinite(*step) && *step > 0)) step.reset();
    Node n;
    n.kind = Node::Kind::slider;
    n.children = {label};
    n.value = std::move(value);
    n.minimum = minimum;
    n.maximum = maximum;
    n.step = step;
    n.minimumValueLabel = std::move(minimumValueLabel);
    n.maximumValueLabel = std::move(maximumValueLabel);
    n.onSlide = std::move(onChange);
    return make(std::move(n));
}

View Divider() {
    Node n;
    n.kind = Node::Kind::divider;
    return make(std::move(n));
}

View Section(const View& header, Views content) {
    Node n;
    n.kind = Node::Kind::section;
    n.header = header;
    // The header is also kept on its own field. For layout it goes first in a leading-aligned
    // stack above the grouped content, so the section has that stack as its one child.
    n.children = {VStack(HorizontalAlignment::leading, {header, Group(std::move(content))})};
    return make(std::move(n));
}

View ScrollView(bool showsIndicators, const View& content) {
    Node n;
    n.kind = Node::Kind::scrollView;
    n.showsIndicators = showsIndicators;
    n.children = {content};
    return make(std::move(n));
}

View Recorder(const std::string& shown, RecorderActions actions) {
    Node n;
    n.kind = Node::Kind::recorder;
    // Stored as given: clearRecorder treats an empty `shown` as nothing to clear unless the
    // recorder is recording.
    n.shown = shown;
    n.recorder = std::move(actions);
    return make(std::move(n));
}

}  // namespace platform::ui
