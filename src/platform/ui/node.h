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

    const View& content() const { return children.front(); }
};

}  // namespace platform::ui::detail
