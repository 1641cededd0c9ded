#pragma once
// A view tree laid out in a rectangle: where each text, image, button and
// platform view went, and what to draw, in order. Frames are in the
// hosting view's coordinates: origin at its top-left corner, y growing
// downwards.

#include <functional>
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
    // Texts that are (part of) a button's label.
    bool inButton = false;
    // Buttons.
    std::optional<KeyboardShortcut> shortcut;
    bool enabled = true;
    // Scroll areas: the size of their content, its offset (top-left
    // origin, y down: how far the content is scrolled up), whether their
    // indicators show, and where in the tree they are (their identity,
    // stable across rebuilds of the same tree).
    CGSize contentSize;
    CGPoint contentOffset;
    bool showsIndicators = false;
    std::string path;
};

// The size `view` takes for `proposal`, as a parent proposing it would get.
CGSize sizeThatFits(const View& view, const Proposal& proposal);

namespace detail {

struct DrawCommand {
    enum class Kind { beginClip, endClip, element, bezel };
    Kind kind = Kind::element;
    CGRect frame;
    double cornerRadius = 0;
    RoundedCornerStyle cornerStyle = RoundedCornerStyle::circular;
    std::size_t element = 0;     // elements and bezels
};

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
};

// Lays `view` out at its size for `proposal`, at `origin`.
Layout layOut(const View& view, const Proposal& proposal, CGPoint origin);

}  // namespace detail
}  // namespace platform::ui
