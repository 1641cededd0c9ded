#pragma once
// The declarative view toolkit: a view is a value describing what to show
// (stacks, texts, images, buttons, spacers, forms and groups, dressed with
// modifiers), built afresh from the state whenever it changes. A hosting
// view (hosting_view.h) lays such a tree out, draws it and operates its
// controls.
//
// Views are cheap to copy: each holds an immutable node shared with its
// copies. A modifier answers a new view around the old one. A modifier on a
// group applies to each of the group's children, and a group's children take
// the group's place in the stack around it, so a group only bundles views.
//
// Layout follows proposals: a parent proposes a size (either dimension may
// be left open, asking for the ideal), the child answers the size it takes,
// and the parent places it.

#include <concepts>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/graphics.h"
#include "platform/geometry.h"
#include "platform/ui/markdown.h"

namespace platform {
class NSView;
}

namespace platform::ui {

namespace detail {
struct Node;
}

// --- values the modifiers take ------------------------------------------------

// The text styles of the system font, at the platform's sizes in points.
enum class TextStyle { largeTitle, title, title2, title3, headline, body, callout, subheadline, footnote, caption };

class Font {
public:
    static Font largeTitle() { return Font(TextStyle::largeTitle); }
    static Font title() { return Font(TextStyle::title); }
    static Font title2() { return Font(TextStyle::title2); }
    static Font title3() { return Font(TextStyle::title3); }
    static Font headline() { return Font(TextStyle::headline); }
    static Font body() { return Font(TextStyle::body); }
    static Font callout() { return Font(TextStyle::callout); }
    static Font subheadline() { return Font(TextStyle::subheadline); }
    static Font footnote() { return Font(TextStyle::footnote); }
    static Font caption() { return Font(TextStyle::caption); }

    // The same style in its bold (or italic) variant.
    Font bold() const;
    Font italic() const;

    TextStyle style() const { return style_; }
    double pointSize() const;
    // Headlines are bold by nature.
    bool isBold() const { return bold_ || style_ == TextStyle::headline; }
    bool isItalic() const { return italic_; }

    friend bool operator==(const Font&, const Font&) = default;

private:
    explicit Font(TextStyle style) : style_(style) {}
    TextStyle style_;
    bool bold_ = false;
    bool italic_ = false;
};

struct Color {
    CGColor value;

    static Color primary() { return {{0, 0, 0, 0.85}}; }
    static Color secondary() { return {{0, 0, 0, 0.5}}; }
    static Color gray() { return {{0.557, 0.557, 0.576, 1}}; }
    static Color white() { return {CGColor::white()}; }
    static Color black() { return {CGColor::black()}; }
    static Color accentColor() { return {{0, 0.48, 1, 1}}; }
    static Color clear() { return {CGColor::clear()}; }

    friend bool operator==(const Color&, const Color&) = default;
};

enum class HorizontalAlignment { leading, center, trailing };
enum class VerticalAlignment { top, center, bottom };

struct Alignment {
    HorizontalAlignment horizontal = HorizontalAlignment::center;
    VerticalAlignment vertical = VerticalAlignment::center;

    static Alignment center() { return {}; }
    static Alignment leading() { return {HorizontalAlignment::leading, VerticalAlignment::center}; }
    static Alignment trailing() { return {HorizontalAlignment::trailing, VerticalAlignment::center}; }
    static Alignment top() { return {HorizontalAlignment::center, VerticalAlignment::top}; }
    static Alignment bottom() { return {HorizontalAlignment::center, VerticalAlignment::bottom}; }
    static Alignment topLeading() { return {HorizontalAlignment::leading, VerticalAlignment::top}; }
    static Alignment topTrailing() { return {HorizontalAlignment::trailing, VerticalAlignment::top}; }
    static Alignment bottomLeading() { return {HorizontalAlignment::leading, VerticalAlignment::bottom}; }
    static Alignment bottomTrailing() { return {HorizontalAlignment::trailing, VerticalAlignment::bottom}; }

    friend bool operator==(const Alignment&, const Alignment&) = default;
};

// How the lines of a text that wraps sit within its width.
enum class TextAlignment { leading, center, trailing };

// A set of edges.
struct Edges {
    unsigned bits = 0;
    bool contains(Edges e) const { return (bits & e.bits) == e.bits && e.bits; }
    friend Edges operator|(Edges a, Edges b) { return {a.bits | b.bits}; }
    friend bool operator==(const Edges&, const Edges&) = default;
};

namespace Edge {
inline constexpr Edges top{1}, leading{2}, bottom{4}, trailing{8};
inline constexpr Edges horizontal{2 | 8}, vertical{1 | 4}, all{15};
}  // namespace Edge

struct EdgeInsets {
    double top = 0, leading = 0, bottom = 0, trailing = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// The padding a view gets when no amount is given, and the spacing of a
// stack when none is given.
inline constexpr double kDefaultPadding = 16;
inline constexpr double kDefaultSpacing = 8;
// A spacer's length when no minimum is given.
inline constexpr double kDefaultSpacerLength = 8;

// Marks an unbounded maximum of a flexible frame.
inline constexpr double infinity = std::numeric_limits<double>::infinity();

// A flexible frame: each bound may be left out.
struct FrameBounds {
    std::optional<double> minWidth = std::nullopt, idealWidth = std::nullopt, maxWidth = std::nullopt;
    std::optional<double> minHeight = std::nullopt, idealHeight = std::nullopt, maxHeight = std::nullopt;
    Alignment alignment = Alignment::center();
};

enum class RoundedCornerStyle { circular, continuous };

// A key and its modifiers that operate a button from the keyboard. The
// default action is Return, the cancel action Escape.
struct KeyboardShortcut {
    enum class Key { return_, escape, character };
    Key key = Key::character;
    char32_t character = 0;
    // Event modifier bits (command 0x100000, and so on); none for the
    // default and cancel actions.
    std::uint64_t modifiers = 0;

    static KeyboardShortcut defaultAction() { return {Key::return_, U'\r', 0}; }
    static KeyboardShortcut cancelAction() { return {Key::escape, U'\x1b', 0}; }

    friend bool operator==(const KeyboardShortcut&, const KeyboardShortcut&) = default;
};

// A size proposed to a view; an open dimension asks for the ideal.
struct Proposal {
    std::optional<double> width, height;
    friend bool operator==(const Proposal&, const Proposal&) = default;
};

// --- platform views ---------------------------------------------------------

// A view value that wraps a view of the window system: the hosting view
// makes the platform view once, where the value first appears in the tree,
// keeps it while the tree keeps a value of the same type there, and brings it
// up to date from the value each time the tree is built afresh. The platform
// view is drawn in its place in the tree (a background draws behind the
// content it backs).
class ViewRepresentable {
public:
    virtual ~ViewRepresentable() = default;
    virtual std::shared_ptr<NSView> makeNSView() const = 0;
    virtual void updateNSView(NSView& view) const = 0;
    // The size it takes for a proposal: by default all that is proposed
    // (nothing of an open dimension).
    virtual CGSize sizeThatFits(const Proposal& proposal) const;
};

// --- views --------------------------------------------------------------------

class View;

// A value with a body: the views the system composes from the toolkit's.
template <class V>
concept ComposedView = requires(const V& v) {
    { v.body() } -> std::convertible_to<View>;
};

class View {
public:
    // Shows nothing and takes no room.
    View();
    // The body of a composed view.
    template <ComposedView V>
    View(const V& composed) : View(composed.body()) {}
    // A platform view.
    template <class R>
        requires std::derived_from<R, ViewRepresentable>
    View(const R& representable) : View(fromRepresentable(std::make_shared<R>(representable))) {}
    static View fromRepresentable(std::shared_ptr<const ViewRepresentable> representable);

    // --- layout modifiers ---------------------------------------------------
    // The default amount on all edges, or on some.
    View padding() const { return padding(Edge::all, kDefaultPadding); }
    View padding(double amount) const { return padding(Edge::all, amount); }
    View padding(Edges edges) const { return padding(edges, kDefaultPadding); }
    View padding(Edges edges, double amount) const;
    View padding(EdgeInsets insets) const;
    // A fixed width and/or height; an open one is the content's.
    View frame(std::optional<double> width, std::optional<double> height,
               Alignment alignment = Alignment::center()) const;
    View frame(const FrameBounds& bounds) const;
    // The ideal size along the axes asked for, whatever is proposed.
    View fixedSize(bool horizontal, bool vertical) const;
    View fixedSize() const { return fixedSize(true, true); }
    // `background` gets the size the view takes and is drawn behind it.
    View background(const View& background) const;
    // Clips the view (and its background) to a rounded rectangle.
    View clipRoundedRectangle(double cornerRadius, RoundedCornerStyle style = RoundedCornerStyle::circular) const;
    // Lets the view reach under the window's title bar (its safe area).
    View ignoresSafeArea(Edges edges = Edge::all) const;

    // --- environment: applies to every view inside --------------------------
    View font(const Font& font) const;
    View bold(bool active = true) const;
    View italic(bool active = true) const;
    View foregroundColor(const Color& color) const;
    View multilineTextAlignment(TextAlignment alignment) const;
    // Operates the buttons inside from the keyboard.
    View keyboardShortcut(const KeyboardShortcut& shortcut) const;
    View disabled(bool disabled) const;
    // A help tag (a tooltip: kept and reported, not drawn); a localisable
    // text.
    View help(const std::string& text) const;
    // Draws the view with its opacity multiplied by `alpha` (0...1).
    View opacity(double alpha) const;

    const detail::Node& node() const { return *node_; }
    const std::shared_ptr<const detail::Node>& nodePointer() const { return node_; }
    explicit View(std::shared_ptr<const detail::Node> node) : node_(std::move(node)) {}

private:
    // Applied to the view, or to each child of a group.
    View modified(const std::function<View(const View&)>& apply) const;

    std::shared_ptr<const detail::Node> node_;
};

using Views = std::vector<View>;

View VStack(HorizontalAlignment alignment, std::optional<double> spacing, Views children);
inline View VStack(Views children) { return VStack(HorizontalAlignment::center, std::nullopt, std::move(children)); }
inline View VStack(HorizontalAlignment alignment, Views children) {
    return VStack(alignment, std::nullopt, std::move(children));
}
View HStack(VerticalAlignment alignment, std::optional<double> spacing, Views children);
inline View HStack(Views children) { return HStack(VerticalAlignment::center, std::nullopt, std::move(children)); }
inline View HStack(VerticalAlignment alignment, Views children) {
    return HStack(alignment, std::nullopt, std::move(children));
}
// Rows one below the other, leading-aligned.
View Form(Views children);
// Bundles views without a layout of its own (see above).
View Group(Views children);

// A localisable text: `key` is the English text, looked up in the string
// table (localization.h); inline markdown in what it finds is rendered.
View Text(const std::string& key);
// A text shown as it is: neither looked up nor read as markdown.
View TextVerbatim(const std::string& text);

// The image of the application's assets with that name. A name the assets
// lack is a programming error that stops the program.
View Image(const std::string& name);

// A push button. `label` is a localisable text, or any view.
View Button(const std::string& label, std::function<void()> action);
View Button(std::function<void()> action, const View& label);

// Flexible room along its stack's axis, at least `minLength` long.
View Spacer(std::optional<double> minLength = std::nullopt);

}  // namespace platform::ui

// The controls build on the views above.
#include "platform/ui/controls.h"  // IWYU pragma: export
