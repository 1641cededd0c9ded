/*
 * Builds view values: each builder fills one detail::Node and shares it immutably, and each
 * modifier wraps the current view as the only child of a new node. Every modifier goes through
 * modified, which on a group applies to each child instead, so a group stays a bundle. Inputs are
 * normalised on the way in: non-finite paddings become zero, a NaN length is left out and a
 * negative one becomes zero, a NaN opacity becomes one. Environment modifiers wrap the content in
 * a node carrying a change with one field set. Texts and help strings are looked up in the string
 * table when the view is built.
 */
#include "platform/ui/view.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/assets.h"
#include "platform/foundation/fatal_error.h"
#include "platform/ui/localization.h"
#include "platform/ui/node.h"

namespace platform::ui {

using detail::Node;

namespace {

// The node is shared as const, so copies of the view all point at the same unchanging node.
View make(Node node) { return View(std::make_shared<const Node>(std::move(node))); }

// The given content becomes the node's only child, replacing any children the node had.
View wrap(const View& content, Node node) {
    node.children = {content};
    return make(std::move(node));
}

}  // namespace

// --- fonts ----------------------------------------------------------------------

Font Font::bold() const {
    // A copy with the flag set; the style, and so the size, is kept.
    Font f = *this;
    f.bold_ = true;
    return f;
}

Font Font::italic() const {
    Font f = *this;
    f.italic_ = true;
    return f;
}

// Headline and body share 13 points; a headline differs only through isBold. A value outside the
// listed styles falls through to 13.
double Font::pointSize() const {
    switch (style_) {
        case TextStyle::largeTitle: return 26;
        case TextStyle::title: return 22;
        case TextStyle::title2: return 17;
        case TextStyle::title3: return 15;
        case TextStyle::headline: return 13;
        case TextStyle::body: return 13;
        case TextStyle::callout: return 12;
        case TextStyle::subheadline: return 11;
        case TextStyle::footnote: return 10;
        case TextStyle::caption: return 10;
    }
    return 13;
}

// An open dimension counts as zero: width 200 with an open height gives 200×0.
CGSize ViewRepresentable::sizeThatFits(const Proposal& proposal) const {
    return CGSize{proposal.width.value_or(0), proposal.height.value_or(0)};
}

// --- views ----------------------------------------------------------------------

View::View() : node_(std::make_shared<const Node>()) {}

View View::fromRepresentable(std::shared_ptr<const ViewRepresentable> representable) {
    Node n;
    n.kind = Node::Kind::representable;
    n.representable = std::move(representable);
    return make(std::move(n));
}

// Recurses into nested groups, so apply reaches only non-group views; an empty group comes back
// empty and apply is never called.
View View::modified(const std::function<View(const View&)>& apply) const {
    if (node_->kind != Node::Kind::group) return apply(*this);
    Node n = *node_;
    for (View& child : n.children) child = child.modified(apply);
    return make(std::move(n));
}

// Only edges in the set get the amount: Edge::vertical with 4 gives top 4 and bottom 4, leading
// and trailing 0.
View View::padding(Edges edges, double amount) const {
    EdgeInsets insets;
    if (edges.contains(Edge::top)) insets.top = amount;
    if (edges.contains(Edge::leading)) insets.leading = amount;
    if (edges.contains(Edge::bottom)) insets.bottom = amount;
    if (edges.contains(Edge::trailing)) insets.trailing = amount;
    return padding(insets);
}

View View::padding(EdgeInsets insets) const {
    // Infinities as well as NaN become 0.
    for (double* amount : {&insets.top, &insets.leading, &insets.bottom, &insets.trailing})
        if (!std::isfinite(*amount)) *amount = 0;
    // The lambda captures by reference; modified calls it right away and keeps nothing, so the
    // locals outlive it.
    return modified([&](const View& v) {
        Node n;
        n.kind = Node::Kind::padding;
        n.insets = insets;
        return wrap(v, std::move(n));
    });
}

namespace {

// A length that is not a number is left out; a negative one is none.
std::optional<double> length(std::optional<double> v) {
    // −5 gives 0, NaN gives none, and infinity stays infinity.
    if (!v || std::isnan(*v)) return std::nullopt;
    return std::max(0.0, *v);
}

}  // namespace

// Minimum and maximum are set to the same value; an open dimension leaves both unset. frame(100,
// nullopt) fixes the width at 100 and leaves the height to the content.
View View::frame(std::optional<double> width, std::optional<double> height, Alignment alignment) const {
    width = length(width);
    height = length(height);
    return modified([&](const View& v) {
        Node n;
        n.kind = Node::Kind::frame;
        n.fixedFrame = true;
        n.bounds.minWidth = n.bounds.maxWidth = width;
        n.bounds.minHeight = n.bounds.maxHeight = height;
        n.bounds.alignment = alignment;
        return wrap(v, std::move(n));
    });
}

// Each bound is normalised alone; their order is taken as given.
View View::frame(const FrameBounds& given) const {
    FrameBounds bounds = given;
    for (auto* bound : {&bounds.minWidth, &bounds.idealWidth, &bounds.maxWidth, &bounds.minHeight,
                        &bounds.idealHeight, &bounds.maxHeight})
        *bound = length(*bound);
    return modified([&](const View& v) {
        Node n;
        n.kind = Node::Kind::frame;
        n.bounds = bounds;
        return wrap(v, std::move(n));
    });
}

View View::fixedSize(bool horizontal, bool vertical) const {
    return modified([&](const View& v) {
        Node n;
        n.kind = Node::Kind::fixedSize;
        n.fixHorizontal = horizontal;
        n.fixVertical = vertical;
        return wrap(v, std::move(n));
    });
}

// The background is kept as a field, not a child; on a group each child gets its own copy behind
// it.
View View::background(const View& background) const {
    return modified([&](const View& v) {
        Node n;
        n.kind = Node::Kind::background;
        n.backgroundView = background;
        return wrap(v, std::move(n));
    });
}

View View::clipRoundedRectangle(double cornerRadius, RoundedCornerStyle style) const {
    return modified([&](const View& v) {
        Node n;
        n.kind = Node::Kind::clip;
        n.cornerRadius = cornerRadius;
        n.cornerStyle = style;
        return wrap(v, std::move(n));
    });
}

View View::ignoresSafeArea(Edges edges) const {
    return modified([&](const View& v) {
        Node n;
        n.kind = Node::Kind::ignoresSafeArea;
        n.edges = edges;
        return wrap(v, std::move(n));
    });
}

namespace {

View environment(const View& content, detail::EnvironmentChange change) {
    Node n;
    n.kind = Node::Kind::environment;
    n.environment = std::move(change);
    return wrap(content, std::move(n));
}

// Only the field named by the member pointer is assigned; the others keep their defaults, so the
// layer changes that field alone.
template <class T, class V>
detail::EnvironmentChange change(std::optional<T> detail::EnvironmentChange::*field, const V& value) {
    detail::EnvironmentChange c;
    c.*field = value;
    return c;
}

}  // namespace

View View::font(const Font& font) const {
    return modified([&](const View& v) { return environment(v, change(&detail::EnvironmentChange::font, font)); });
}

View View::bold(bool active) const {
    return modified([&](const View& v) { return environment(v, change(&detail::EnvironmentChange::bold, active)); });
}

View View::italic(bool active) const {
    return modified([&](const View& v) { return environment(v, change(&detail::EnvironmentChange::italic, active)); });
}

View View::foregroundColor(const Color& color) const {
    return modified([&](const View& v) { return environment(v, change(&detail::EnvironmentChange::foreground, color)); });
}

View View::multilineTextAlignment(TextAlignment alignment) const {
    return modified([&](const View& v) { return environment(v, change(&detail::EnvironmentChange::multilineAlignment, alignment)); });
}

View View::keyboardShortcut(const KeyboardShortcut& shortcut) const {
    return modified([&](const View& v) { return environment(v, change(&detail::EnvironmentChange::shortcut, shortcut)); });
}

View View::disabled(bool disabled) const {
    return modified([&](const View& v) { return environment(v, change(&detail::EnvironmentChange::disabled, disabled)); });
}

// Looked up once, before modified, so every child of a group carries the same localised text.
View View::help(const std::string& text) const {
    const std::string shown = StringTable::standard().localizedString(text);
    return modified([&](const View& v) { return environment(v, change(&detail::EnvironmentChange::help, shown)); });
}

View View::opacity(double alpha) const {
    // What is not a number changes nothing.
    alpha = std::isnan(alpha) ? 1 : std::clamp(alpha, 0.0, 1.0);
    return modified([&](const View& v) {
        Node n;
        n.kind = Node::Kind::opacity;
        n.alpha = alpha;
        return wrap(v, std::move(n));
    });
}

// --- building blocks --------------------------------------------------------------

View VStack(HorizontalAlignment alignment, std::optional<double> spacing, Views children) {
    // An open spacing is stored as open and not replaced here.
    Node n;
    n.kind = Node::Kind::stack;
    n.axis = detail::Axis::vertical;
    n.horizontal = alignment;
    n.spacing = spacing;
    n.children = std::move(children);
    return make(std::move(n));
}

View HStack(VerticalAlignment alignment, std::optional<double> spacing, Views children) {
    Node n;
    n.kind = Node::Kind::stack;
    n.axis = detail::Axis::horizontal;
    n.vertical = alignment;
    n.spacing = spacing;
    n.children = std::move(children);
    return make(std::move(n));
}

// A vertical, leading-aligned stack of its own kind; its spacing stays unset.
View Form(Views children) {
    Node n;
    n.kind = Node::Kind::form;
    n.axis = detail::Axis::vertical;
    n.horizontal = HorizontalAlignment::leading;
    n.children = std::move(children);
    return make(std::move(n));
}

// Modifiers on this node descend into its children through modified.
View Group(Views children) {
    Node n;
    n.kind = Node::Kind::group;
    n.children = std::move(children);
    return make(std::move(n));
}

// The key is kept as the source, while the runs come from the localised text after markdown
// parsing.
View Text(const std::string& key) {
    Node n;
    n.kind = Node::Kind::text;
    n.source = key;
    n.runs = parseInlineMarkdown(StringTable::standard().localizedString(key));
    return make(std::move(n));
}

// An empty text gives no runs; otherwise one plain run holds the whole text.
View TextVerbatim(const std::string& text) {
    Node n;
    n.kind = Node::Kind::text;
    n.source = text;
    if (!text.empty()) n.runs.push_back(TextRun{text, false, false});
    return make(std::move(n));
}

// Checked when the view is built, so a missing name stops the program before any layout.
View Image(const std::string& name) {
    if (!AssetCatalog::main().imageNamed(name))
        fatalError("the application's assets have no image named \"" + name + "\"");
    Node n;
    n.kind = Node::Kind::image;
    n.imageName = name;
    return make(std::move(n));
}

// The label goes through Text, so it is localised and read as markdown.
View Button(const std::string& label, std::function<void()> action) { return Button(std::move(action), Text(label)); }

View Button(std::function<void()> action, const View& label) {
    Node n;
    n.kind = Node::Kind::button;
    n.action = std::move(action);
    n.children = {label};
    return make(std::move(n));
}

// The minimum is stored as given; an open one is left open here.
View Spacer(std::optional<double> minLength) {
    Node n;
    n.kind = Node::Kind::spacer;
    n.minLength = minLength;
    return make(std::move(n));
}

}  // namespace platform::ui
