#pragma once
// The toolkit's view tree, as the layout reads it. Internal to the toolkit.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui::detail {

enum class Axis { none, vertical, horizontal };

// What an environment modifier changes for the views inside.
struct EnvironmentChange {
    std::optional<Font> font;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<Color> foreground;
    std::optional<TextAlignment> multilineAlignment;
    std::optional<KeyboardShortcut> shortcut;
    std::optional<bool> disabled;
    // A help tag for the controls inside (the innermost counts).
    std::optional<std::string> help;
};

struct Node {
    enum class Kind {
        empty,
        text,
        image,
        button,
        spacer,
        stack,
        form,
        group,
        padding,
        frame,
        fixedSize,
        background,
        clip,
        ignoresSafeArea,
        environment,
        representable,
        // controls
        tabView,
        toggle,
        picker,
        slider,
        divider,
        section,
        scrollView,
        recorder,
        opacity,
    };
    Kind kind = Kind::empty;

    // stacks
    Axis axis = Axis::none;
    HorizontalAlignment horizontal = HorizontalAlignment::center;
    VerticalAlignment vertical = VerticalAlignment::center;
    std::optional<double> spacing;
    // stacks, forms and groups; a button's label; a modifier's content
    std::vector<View> children;

    // texts: the runs to show and the text they were made from
    std::vector<TextRun> runs;
    std::string source;
    // images
    std::string imageName;
    // buttons
    std::function<void()> action;
    // spacers
    std::optional<double> minLength;

    // modifiers
    EdgeInsets insets;
    FrameBounds bounds;
    bool fixedFrame = false;
    bool fixHorizontal = false, fixVertical = false;
    std::optional<View> backgroundView;
    double cornerRadius = 0;
    RoundedCornerStyle cornerStyle = RoundedCornerStyle::circular;
    Edges edges;
    EnvironmentChange environment;
    std::shared_ptr<const ViewRepresentable> representable;

    // tab views: the items (their contents are laid out when selected)
    std::vector<TabItem> tabs;
    // toggles (children: the label)
    std::optional<Binding<bool>> isOn;
    std::function<void(bool)> onToggle;
    // pickers (children: the label, then each option's label view)
    std::optional<Binding<std::string>> selection;
    std::vector<PickerOption> options;
    std::function<void(const std::string&)> onPick;
    // sliders (children: the label)
    std::optional<Binding<double>> value;
    double minimum = 0, maximum = 1;
    std::optional<double> step;
    std::optional<View> minimumValueLabel, maximumValueLabel;
    std::function<void(double)> onSlide;
    // sections (children: a leading stack of the header and the content)
    std::optional<View> header;
    // scroll views (children: the content)
    bool showsIndicators = false;
    // recorders
    std::string shown;
    RecorderActions recorder;
    // opacity
    double alpha = 1;

    const View& content() const { return children.front(); }
};

}  // namespace platform::ui::detail
