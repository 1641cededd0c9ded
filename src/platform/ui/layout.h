#pragma once
// A view tree laid out in a rectangle: where each text, image, button and
// platform view went, and what to draw, in order. Frames are in the
// hosting view's coordinates: origin at its top-left corner, y growing
// downwards.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/graphics.h"
#include "platform/geometry.h"
#include "platform/ui/markdown.h"
#include "platform/ui/view.h"

namespace platform::ui {

// One thing a laid-out tree shows.
struct LaidOutElement {
    enum class Kind { text, image, button, platformView, scrollArea };
    Kind kind = Kind::text;
    CGRect frame;
    // A text's characters (a button's: its label's; an image's: its name).
    std::string text;
    // Texts: the styled runs, the font (bold or italic when the whole text
    // is), colour, line alignment and how many lines it wrapped into.
    std::vector<TextRun> runs;
    Font font = Font::body();
    CGColor color;
    TextAlignment alignment = TextAlignment::leading;
    int lineCount = 0;
    // Texts that are (part of) a button's label, or shown in a control's
    // bezel (a picker's choice, a recorder's shortcut, a tab's title).
    bool inButton = false;
    // Images: a system symbol rather than one of the application's assets.
    bool systemSymbol = false;
    // Buttons.
    std::optional<KeyboardShortcut> shortcut;
    bool enabled = true;
    // Scroll areas: the size of their content, its offset (top-left
    // origin, y down: how far the content is scrolled up), whether their
    // indicators show, and where in the tree they are (their identity,
    // stable across rebuilds of the same tree; every element has one, and
    // the elements inside a scroll area have paths that start with its path
    // followed by '/' or '.').
    CGSize contentSize;
    CGPoint contentOffset;
    bool showsIndicators = false;
    std::string path;
};

// A control of what a hosting view shows, as the user sees it.
struct ControlInfo {
    enum class Kind { tab, toggle, slider, picker, recorder, button };
    Kind kind = Kind::button;
    // What names it: its label, prefixed with the headers of the sections
    // around it ("Header>Label") when another control shown has the same
    // label. A bare label names it too when it is unique.
    std::string path;
    std::string label;
    // Its label after the headers of all the sections around it
    // ("Outer>Inner>Label"): it names the control too, whatever else shows.
    std::string fullPath;
    // The value as shown: "on"/"off", the slider's number, the selected
    // option's label, the recorder's text, the tab's title ("selected" or
    // "" for tabs: see `selectedTab()`).
    std::string value;
    bool enabled = true;
    CGRect frame;
    std::string help;
    // Sliders.
    double minimum = 0, maximum = 0;
    std::optional<double> step;
    // Pickers: the options' labels.
    std::vector<std::string> options;
};

// How a name names a control: exactly (its path or its full path), by its
// label alone, or not at all.
enum class ControlNaming { none, byLabel, exactly };
ControlNaming namingOf(const ControlInfo& control, const std::string& name);

// The controls among `items` (each seen through `infoOf` as a ControlInfo)
// that `name` names, of `kind` (any kind when none): those it names
// exactly, else those that have it as their label. One is the control
// meant; more name none of them.
template <typename Item, typename InfoOf>
std::vector<const Item*> controlsNamed(const std::vector<Item>& items, const std::string& name,
                                       std::optional<ControlInfo::Kind> kind, InfoOf infoOf) {
    std::vector<const Item*> exact, byLabel;
    for (const Item& item : items) {
        const ControlInfo& info = infoOf(item);
        if (kind && info.kind != *kind) continue;
        const ControlNaming naming = namingOf(info, name);
        if (naming == ControlNaming::exactly) exact.push_back(&item);
        else if (naming == ControlNaming::byLabel) byLabel.push_back(&item);
    }
    return exact.empty() ? byLabel : exact;
}

// The size `view` takes for `proposal`, as a parent proposing it would get.
CGSize sizeThatFits(const View& view, const Proposal& proposal);

namespace detail {

struct Node;

struct DrawCommand {
    enum class Kind { beginClip, endClip, element, bezel, control, divider, beginOpacity, endOpacity, scrollIndicator };
    Kind kind = Kind::element;
    CGRect frame;
    double cornerRadius = 0;
    RoundedCornerStyle cornerStyle = RoundedCornerStyle::circular;
    std::size_t element = 0;     // elements and bezels; the index of a control
    double alpha = 1;            // opacity groups
};

// A control as laid out: what it shows and what operates it.
struct LaidOutControl {
    ControlInfo info;
    // The control's node: its bindings and actions. Null for tab buttons.
    std::shared_ptr<const Node> node;
    // Where in the tree it is; for tab buttons, the tab view's key.
    std::string treePath;
    // The headers of the sections around it, outermost first.
    std::vector<std::string> sections;
    // The part of it that is drawn as the control: the check box, the
    // slider's track, the pop-up's or recorder's bezel, the tab's button.
    CGRect box;
    bool on = false;             // toggles: on; tabs: selected; recorders: recording
    double fraction = 0;         // sliders: where the knob is, 0...1
    std::size_t buttonElement = 0;  // buttons: their element
};

// What the tree's state outside the views says: the selected tab of each
// tab view (by its key, see tabViewKey), how far each scroll view is
// scrolled (by path), and which recorder records (by path).
struct LayoutContext {
    const std::map<std::string, std::string>* selectedTabs = nullptr;
    std::function<CGPoint(const std::string& path)> scrollOffset;
    std::optional<std::string> recordingPath;
};

// A tab view's identity across rebuilds: its tabs' titles.
std::string tabViewKey(const Node& tabView);
// The texts of a view (a label), put together.
std::string plainTextOf(const View& view);
// A number as a slider shows it: the shortest text that reads back the same.
std::string formatNumber(double value);

struct PlacedPlatformView {
    std::string path;            // where in the tree: the view's identity
    std::shared_ptr<const ViewRepresentable> representable;
    std::size_t element = 0;
};

struct Layout {
    std::vector<LaidOutElement> elements;
    std::vector<DrawCommand> commands;
    // Per element; set for buttons.
    std::vector<std::function<void()>> actions;
    std::vector<PlacedPlatformView> platformViews;
    std::vector<LaidOutControl> controls;
};

// Lays `view` out at its size for `proposal`, at `origin`.
Layout layOut(const View& view, const Proposal& proposal, CGPoint origin, const LayoutContext& context = {});
CGSize measure(const View& view, const Proposal& proposal, const LayoutContext& context);

}  // namespace detail
}  // namespace platform::ui
