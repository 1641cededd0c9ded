/*
 * Turns a tree of view nodes into a flat Layout in two passes: an Engine first measures nodes
 * against a Proposal of width and height, then places them into frames, appending elements, draw
 * commands, an action slot per element, controls and platform views in drawing order. Measurements
 * are cached in the engine by node, proposal and the size-relevant parts of an Env, the
 * environment (font, colour, alignment, shortcut, disabled state, enclosing stack axis) that flows
 * down the tree. Stacks share their length among children by flexibility before placing them, and
 * controls are placed by a second switch that also records their ControlInfo. The LayoutContext
 * supplies selected tabs, the recorder that records and scroll offsets for the whole pass. After
 * placing, controls whose labels repeat get paths prefixed by their section headers.
 */
#include "platform/ui/layout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <charconv>
#include <tuple>

#include "platform/ui/assets.h"
#include "platform/ui/localization.h"
#include "platform/ui/node.h"
#include "platform/ui/text_layout.h"

namespace platform::ui::detail {
namespace {

// A push button's label sits this far inside its bezel.
constexpr double kButtonHorizontalInset = 10;
constexpr double kButtonVerticalInset = 3;
// A button is never shorter than this, even when its label plus both vertical insets is: a
// 14-point label gives 20, raised to 21.
constexpr double kButtonMinHeight = 21;

// Control metrics, in points.
constexpr double kCheckBox = 14, kCheckGap = 6;
constexpr double kLabelGap = 8;                                  // a control's label and the control
// A picker's bezel is its widest option plus an inset on each side and room for the arrows, and at
// least kPopUpHeight tall.
constexpr double kPopUpInset = 9, kPopUpArrows = 18, kPopUpHeight = 21;
// A slider with a step grows by kSliderTicks for its tick marks; value labels sit kValueLabelGap
// from the track.
constexpr double kSliderHeight = 20, kSliderTicks = 6, kValueLabelGap = 6;
// Track width is kTrackIdeal when the proposed width is open, otherwise whatever the proposal
// leaves after the labels, but never under kTrackMin.
constexpr double kTrackMin = 40, kTrackIdeal = 150;
// A recorder is wide enough for its text, an inset on each side and room for the clear button, and
// never under kRecorderMinWidth.
constexpr double kRecorderMinWidth = 130, kRecorderHeight = 22, kRecorderInset = 8, kRecorderClear = 14;
// A tab button stacks a symbol over its title inside these insets; kTabGap separates the bar from
// the selected tab's content, with the divider drawn in its middle.
constexpr double kTabSymbol = 18, kTabInsetH = 10, kTabInsetV = 4, kTabTitleGap = 2, kTabSpacing = 2,
                 kTabGap = 12;

// Both strings are passed through the standard string table before being measured or shown.
const char* const kRecorderPlaceholder = "Record Shortcut";
const char* const kRecorderPrompt = "Type Shortcut";

// Env travels down the tree by value, so a change made by an environment node reaches only that
// node's subtree.
struct Env {
    Font font = Font::body();
    bool bold = false;
    bool italic = false;
    std::optional<Color> foreground;
    TextAlignment alignment = TextAlignment::leading;
    std::optional<KeyboardShortcut> shortcut;
    // Once set it stays set below: applied() ORs it in, so a descendant cannot enable a control
    // again.
    bool disabled = false;
    // The axis of the stack the view is a child of.
    Axis axis = Axis::none;
    // Copied onto text elements; set for button labels, picker options, tab titles and recorder
    // text.
    bool inButton = false;
    // Texts that label a control: greyed with it when it is disabled.
    bool inControl = false;
    // Copied into the ControlInfo of each button and control placed under it.
    std::string help;
};

// Only the fields the change holds replace the inherited ones; disabled is combined by OR rather
// than replaced.
Env applied(Env env, const EnvironmentChange& change) {
    if (change.font) env.font = *change.font;
    if (change.bold) env.bold = *change.bold;
    if (change.italic) env.italic = *change.italic;
    if (change.foreground) env.foreground = change.foreground;
    if (change.multilineAlignment) env.alignment = *change.multilineAlignment;
    if (change.shortcut) env.shortcut = change.shortcut;
    if (change.disabled) env.disabled = env.disabled || *change.disabled;
    if (change.help) env.help = *change.help;
    return env;
}

// Bold and italic from the environment are added on top of the font, never taken away from it.
Font effectiveFont(const Env& env) {
    Font f = env.font;
    if (env.bold) f = f.bold();
    if (env.italic) f = f.italic();
    return f;
}

// The face text measurement uses: point size and traits of the effective font, plus the multiline
// alignment.
TextFace faceOf(const Env& env) {
    const Font f = effectiveFont(env);
    return TextFace{f.pointSize(), f.isBold(), f.isItalic(), env.alignment};
}

// Proposals from views of other programs' making never hold NaN or negative
// lengths past this point.
std::optional<double> sane(std::optional<double> v) {
    if (!v) return v;
    // NaN and negative lengths become 0, while an open length stays open and +infinity passes
    // through, so neither later arithmetic nor the cache keys ever meet NaN.
    if (std::isnan(*v) || *v < 0) return 0.0;
    return v;
}

Proposal sane(const Proposal& p) { return Proposal{sane(p.width), sane(p.height)}; }

// Shrinks a proposed length by insets; an open length stays open and the result never drops below
// 0, so 15 minus 20 is 0.
std::optional<double> minus(std::optional<double> v, double amount) {
    if (!v) return v;
    return std::max(0.0, *v - amount);
}

// The fraction of spare room put before the content: 0 for leading, 0.5 for center, 1 otherwise;
// with 120 spare points, center puts 60 before.
double alignmentFactor(HorizontalAlignment a) {
    return a == HorizontalAlignment::leading ? 0 : a == HorizontalAlignment::center ? 0.5 : 1;
}
double alignmentFactor(VerticalAlignment a) {
    return a == VerticalAlignment::top ? 0 : a == VerticalAlignment::center ? 0.5 : 1;
}

// A flexible frame along one axis: what it proposes to its content, and
// the length it takes given the content's.
std::optional<double> frameProposal(std::optional<double> p, std::optional<double> lo, std::optional<double> ideal,
                                    std::optional<double> hi, bool fixed) {
    // A fixed frame with a minimum proposes that minimum outright; otherwise an open proposal
    // becomes the ideal (which may itself be open) and a given one is clamped into the bounds, so
    // 300 with a maximum of 200 proposes 200.
    if (fixed && lo) return lo;
    if (!p) return ideal;
    double v = *p;
    if (lo) v = std::max(v, *lo);
    if (hi) v = std::min(v, *hi);
    return v;
}

double frameLength(std::optional<double> p, std::optional<double> lo, std::optional<double> ideal,
                   std::optional<double> hi, double content) {
    // Without bounds the frame takes the content's length when a length was proposed, else its
    // ideal or, lacking one, the content's.
    if (!lo && !hi) return p ? content : ideal.value_or(content);
    const double base = p ? *p : ideal.value_or(content);
    // A missing minimum falls to the content, capped by any maximum; a missing maximum rises to
    // the content or the minimum. Only max 200, content 80, proposal 300: range 80–200, result
    // 200. Only min 100, content 80, proposal 50: range 100–100, result 100.
    const double low = lo ? *lo : std::min(content, hi ? *hi : content);
    double high = hi ? *hi : std::max(content, low);
    // Bounds that cross give way to the minimum.
    if (high < low) high = low;
    return std::clamp(base, low, high);
}

// The main axis is the stack's direction; a horizontal stack's main length is width, any other's
// is height.
double mainOf(Axis axis, CGSize s) { return axis == Axis::horizontal ? s.width : s.height; }
double crossOf(Axis axis, CGSize s) { return axis == Axis::horizontal ? s.height : s.width; }

// A child a stack lays out, with its path, which names its elements, controls and scroll offsets.
struct StackChild {
    const View* view;
    std::string path;
};

// The stack's own size plus, parallel to the children, each child's size and the proposal it was
// measured with, so placing proposes the same again and hits the cache.
struct StackPlan {
    CGSize size;
    std::vector<CGSize> sizes;
    std::vector<Proposal> proposals;
};

// Open, or unbounded.
bool open(std::optional<double> v) { return !v || !std::isfinite(*v); }

// Per tab, in order: button size, title runs and title metrics; width sums the buttons and the
// spacing between them, height is the tallest button.
struct TabBar {
    std::vector<CGSize> buttons;
    std::vector<std::vector<TextRun>> titles;
    std::vector<TextMetrics> titleMetrics;
    double width = 0, height = 0;
};

// Each entry point makes a fresh engine: its caches key nodes by address and hold only while the
// tree and the context stay as they were for this pass.
class Engine {
public:
    explicit Engine(const LayoutContext& context = {}) : context_(context) {}
    // A node's size for a proposal, kept for the rest of the pass: stacks
    // ask each child several times while they plan, and nested stacks ask
    // again for every plan of theirs.
    CGSize measure(const View& view, Proposal p, const Env& env);
    // Places a node in `frame`, appending what it shows to `out`; `p` is the proposal the frame
    // was measured with, passed on so children are proposed what they were measured against.
    void place(const View& view, CGRect frame, Proposal p, const Env& env, const std::string& path, Layout& out);

private:
    CGSize measureAnew(const View& view, const Proposal& p, const Env& env);
    void placeControl(const View& view, CGRect frame, Proposal p, const Env& env, const std::string& path,
                      Layout& out);
    // The children of a stack, the children of groups in their place.
    static void flatten(const std::vector<View>& children, const std::string& path, std::vector<StackChild>& out);
    // Splits the stack's main length among its children and returns their sizes, the proposals
    // used and the stack's size.
    StackPlan plan(const Node& stack, const std::vector<StackChild>& children, const Proposal& p, const Env& env);
    // Children of a stack, form, group, tab view or scroll view see its axis; a node with none
    // counts as vertical.
    static Env stackEnv(const Node& stack, Env env) {
        env.axis = stack.axis == Axis::none ? Axis::vertical : stack.axis;
        return env;
    }
    // Button labels get a colour unless one was set above: black at 25% when disabled, white on a
    // default (Return) button, else primary.
    static Env labelEnv(Env env) {
        env.axis = Axis::none;
        env.inButton = true;
        if (!env.foreground) {
            const bool isDefault = env.shortcut && env.shortcut->key == KeyboardShortcut::Key::return_;
            env.foreground = env.disabled ? Color{{0, 0, 0, 0.25}} : isDefault ? Color::white() : Color::primary();
        }
        return env;
    }
    TextMetrics text(const Node& node, const Env& env, const Proposal& p);
    // Resets the axis so a spacer or divider in a control's label does not take the axis of the
    // stack around the control.
    static Env controlLabelEnv(Env env) {
        env.axis = Axis::none;
        env.inControl = true;
        return env;
    }
    // Picker options are both control labels and bezel content, so they are greyed when disabled
    // and marked as in a button.
    static Env bezelEnv(Env env) {
        env = controlLabelEnv(env);
        env.inButton = true;
        return env;
    }
    TabBar tabBar(const Node& tabView) const;
    std::size_t selectedTab(const Node& tabView) const;
    // A recorder's text and whether it is the placeholder.
    std::pair<std::string, bool> recorderText(const Node& recorder, const std::optional<std::string>& path) const;
    // The tallest of the track (with ticks when stepped), the label and both value labels.
    double sliderRowHeight(const Node& slider, const Env& env);

    LayoutContext context_;
    // Headers of the sections enclosing the node being placed, outermost first; each control keeps
    // a copy.
    std::vector<std::string> sections_;

    using TextKey = std::tuple<const Node*, double, bool, bool, int, double, double>;
    // Text metrics cached by node, face and proposal; an open length is keyed as -1, which a
    // sanitized proposal never holds.
    std::map<TextKey, TextMetrics> texts_;

    // Everything a size depends on besides the tree and the context, which
    // stay the same for the whole pass: the node, the proposal (exactly:
    // open is not infinite, -0 is not 0) and the parts of the environment
    // that reach a measurement, kept as they are rather than as the face
    // they make, since a descendant may change one and keep the others.
    using SizeKey = std::tuple<const Node*, bool, std::uint64_t, bool, std::uint64_t, int, bool, bool, bool, bool,
                               int, int>;
    // Foreground, disabled state, shortcut, help and the control flags are not part of the key, so
    // nodes measured with different values of these share one entry.
    std::map<SizeKey, CGSize> sizes_;
};

// Every text is measured through this cache, in measure and in place alike, so a text placed with
// the proposal it was measured with costs one measurement.
TextMetrics Engine::text(const Node& node, const Env& env, const Proposal& p) {
    const TextFace face = faceOf(env);
    const TextKey key{&node, face.pointSize, face.bold, face.italic, static_cast<int>(face.alignment),
                      p.width.value_or(-1), p.height.value_or(-1)};
    auto it = texts_.find(key);
    if (it != texts_.end()) return it->second;
    TextMetrics m = measureText(node.runs, face, p.width, p.height);
    texts_.emplace(key, m);
    return m;
}

// Paths append the child's index: child 2 of the root is ".2", and a group there passes ".2.0" and
// on to its own children. Empty nodes are dropped, so they take no spacing.
void Engine::flatten(const std::vector<View>& children, const std::string& path, std::vector<StackChild>& out) {
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Node& n = children[i].node();
        const std::string childPath = path + "." + std::to_string(i);
        if (n.kind == Node::Kind::group) {
            flatten(n.children, childPath, out);
        } else if (n.kind != Node::Kind::empty) {
            out.push_back(StackChild{&children[i], childPath});
        }
    }
}

// The stack's axis and spacing come from the stack node, while env already carries the axis for
// its children.
StackPlan Engine::plan(const Node& stack, const std::vector<StackChild>& children, const Proposal& p,
                       const Env& env) {
    const Axis axis = stack.axis == Axis::none ? Axis::vertical : stack.axis;
    const std::size_t n = children.size();
    const double spacing = sane(stack.spacing).value_or(kDefaultSpacing);
    // Spacing falls only between children: three children with spacing 8 use 16; none or one use
    // 0.
    const double totalSpacing = n > 1 ? spacing * double(n - 1) : 0;
    const std::optional<double> mainP = axis == Axis::vertical ? p.height : p.width;
    const std::optional<double> crossP = axis == Axis::vertical ? p.width : p.height;
    auto proposal = [&](std::optional<double> main) {
        return axis == Axis::vertical ? Proposal{crossP, main} : Proposal{main, crossP};
    };

    StackPlan plan;
    plan.sizes.resize(n);
    plan.proposals.resize(n);
    // An open or infinite main length is passed on to every child as is, so each takes its own
    // ideal or unbounded length.
    if (!mainP || !std::isfinite(*mainP)) {
        for (std::size_t i = 0; i < n; ++i) {
            plan.proposals[i] = proposal(mainP);
            plan.sizes[i] = measure(*children[i].view, plan.proposals[i], env);
        }
    } else {
        // The least flexible children choose first, each offered an even
        // share of what is left and taking what it needs of it. Spacers give
        // way to all the others: they keep their least length while the
        // others choose, then share what is left.
        std::vector<double> flexibility(n), least(n);
        std::vector<std::size_t> order, spacers;
        double spacerRoom = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Flexibility is how far a child's main length moves between an infinite and a zero
            // proposal; infinity minus infinity gives NaN, counted as infinitely flexible so the
            // child sorts last.
            const double most = mainOf(axis, measure(*children[i].view, proposal(infinity), env));
            least[i] = mainOf(axis, measure(*children[i].view, proposal(0.0), env));
            const double f = most - least[i];
            flexibility[i] = std::isnan(f) ? infinity : f;
            // Spacers are held out of the ordering and reserve only their least length during the
            // first share.
            if (children[i].view->node().kind == Node::Kind::spacer) {
                spacers.push_back(i);
                spacerRoom += least[i];
            } else {
                order.push_back(i);
            }
        }
        // A stable sort keeps tree order among children equally flexible.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return flexibility[a] < flexibility[b]; });
        // Offers each child in turn an even share of the room still left and subtracts what it
        // took, so a child taking less leaves more for later ones. Height 100, spacing 8, a
        // 20-point text, a child taking any length, a spacer of least 8: room 84, 8 held back; the
        // text is offered 38 and takes 20, the other is offered 56 and takes it, then the spacer
        // shares 0+8.
        auto share = [&](const std::vector<std::size_t>& group, double room) {
            std::size_t left = group.size();
            for (std::size_t i : group) {
                plan.proposals[i] = proposal(std::max(0.0, room / double(left)));
                plan.sizes[i] = measure(*children[i].view, plan.proposals[i], env);
                room -= mainOf(axis, plan.sizes[i]);
                --left;
            }
            return room;
        };
        // What the other children take first comes out of room minus the spacers' least; whatever
        // they leave, plus that least, goes to the spacers.
        const double room = std::max(0.0, *mainP - totalSpacing);
        const double rest = share(order, std::max(0.0, room - spacerRoom)) + spacerRoom;
        share(spacers, std::max(0.0, rest));
    }
    // The stack's length is spacing plus its children's; its breadth is the widest child, which
    // may exceed what was proposed.
    double main = totalSpacing, cross = 0;
    for (const CGSize& s : plan.sizes) {
        main += mainOf(axis, s);
        cross = std::max(cross, crossOf(axis, s));
    }
    plan.size = axis == Axis::vertical ? CGSize{cross, main} : CGSize{main, cross};
    return plan;
}

CGSize Engine::measure(const View& view, Proposal p, const Env& env) {
    // Sanitized before keying, so the key and every measureAnew see no NaN or negative length.
    p = sane(p);
    // Bit patterns keep -0 apart from 0, and the has_value flags keep an open length apart from a
    // zero one.
    auto bits = [](std::optional<double> v) { return v ? std::bit_cast<std::uint64_t>(*v) : std::uint64_t{0}; };
    const SizeKey key{&view.node(),
                      p.width.has_value(),
                      bits(p.width),
                      p.height.has_value(),
                      bits(p.height),
                      static_cast<int>(env.font.style()),
                      env.font.isBold(),
                      env.font.isItalic(),
                      env.bold,
                      env.italic,
                      static_cast<int>(env.alignment),
                      static_cast<int>(env.axis)};
    auto it = sizes_.find(key);
    if (it != sizes_.end()) return it->second;
    const CGSize size = measureAnew(view, p, env);
    sizes_.emplace(key, size);
    return size;
}

// Computes one node's size for an already sanitized proposal; container cases recurse through
// measure so their children are cached too.
CGSize Engine::measureAnew(const View& view, const Proposal& p, const Env& env) {
    const Node& n = view.node();
    switch (n.kind) {
        case Node::Kind::empty: return {};
        case Node::Kind::text: return text(n, env, p).size;
        case Node::Kind::image: {
            // An image takes its asset's size whatever is proposed; a missing asset measures as
            // zero.
            const ImageAsset* asset = AssetCatalog::main().imageNamed(n.imageName);
            return asset ? asset->size : CGSize{};
        }
        case Node::Kind::button: {
            // The label is proposed the space inside the insets; a 40×16 label makes a 60×22
            // button and a 40×14 one 60×21, because of the minimum height.
            const Proposal inner{minus(p.width, 2 * kButtonHorizontalInset), minus(p.height, 2 * kButtonVerticalInset)};
            const CGSize label = measure(n.content(), inner, labelEnv(env));
            return CGSize{label.width + 2 * kButtonHorizontalInset,
                          std::max(kButtonMinHeight, label.height + 2 * kButtonVerticalInset)};
        }
        case Node::Kind::spacer: {
            // Along the enclosing stack's axis a spacer takes the proposal but at least its least
            // length, and 0 across it; outside a stack it does so both ways, so an open proposal
            // leaves just the least.
            const double least = sane(n.minLength).value_or(kDefaultSpacerLength);
            auto along = [&](std::optional<double> v) { return std::max(least, v.value_or(least)); };
            if (env.axis == Axis::vertical) return CGSize{0, along(p.height)};
            if (env.axis == Axis::horizontal) return CGSize{along(p.width), 0};
            return CGSize{along(p.width), along(p.height)};
        }
        case Node::Kind::stack:
        case Node::Kind::form:
        case Node::Kind::group: {
            std::vector<StackChild> children;
            // Flattened with an empty base path, since paths do not affect sizes.
            flatten(n.children, "", children);
            return plan(n, children, p, stackEnv(n, env)).size;
        }
        case Node::Kind::padding: {
            const EdgeInsets& e = n.insets;
            const CGSize inner = measure(n.content(),
                                         Proposal{minus(p.width, e.leading + e.trailing), minus(p.height, e.top + e.bottom)}, env);
            // Negative padding pulls neighbours closer, down to nothing.
            return CGSize{std::max(0.0, inner.width + e.leading + e.trailing),
                          std::max(0.0, inner.height + e.top + e.bottom)};
        }
        case Node::Kind::frame: {
            const FrameBounds& b = n.bounds;
            // The frame proposes its content a length from its bounds, then takes its own length
            // from the bounds and the content's.
            const Proposal inner{frameProposal(p.width, b.minWidth, b.idealWidth, b.maxWidth, n.fixedFrame),
                                 frameProposal(p.height, b.minHeight, b.idealHeight, b.maxHeight, n.fixedFrame)};
            const CGSize content = measure(n.content(), inner, env);
            return CGSize{frameLength(p.width, b.minWidth, b.idealWidth, b.maxWidth, content.width),
                          frameLength(p.height, b.minHeight, b.idealHeight, b.maxHeight, content.height)};
        }
        case Node::Kind::fixedSize:
            // A fixed axis drops the proposal, so the content takes its ideal length there.
            return measure(n.content(),
                           Proposal{n.fixHorizontal ? std::nullopt : p.width, n.fixVertical ? std::nullopt : p.height},
                           env);
        case Node::Kind::background:
        case Node::Kind::clip:
        // These wrap their content without changing its size.
        case Node::Kind::ignoresSafeArea: return measure(n.content(), p, env);
        case Node::Kind::environment: return measure(n.content(), p, applied(env, n.environment));
        case Node::Kind::representable: {
            // A platform view's answer is trusted only when finite; infinite or NaN lengths count
            // as 0 and negative ones are raised to 0.
            const CGSize s = n.representable ? n.representable->sizeThatFits(p) : CGSize{};
            return CGSize{std::isfinite(s.width) ? std::max(0.0, s.width) : 0,
                          std::isfinite(s.height) ? std::max(0.0, s.height) : 0};
        }
        case Node::Kind::tabView: {
            // Only the selected tab's content counts; the size is the wider of bar and content,
            // and its height is bar, gap and content.
            const TabBar bar = tabBar(n);
            const std::size_t selected = selectedTab(n);
            CGSize content;
            if (selected < n.tabs.size())
                content = measure(n.tabs[selected].content, Proposal{p.width, minus(p.height, bar.height + kTabGap)},
                                  stackEnv(n, env));
            return CGSize{std::max(bar.width, content.width), bar.height + kTabGap + content.height};
        }
        case Node::Kind::toggle: {
            // The label is offered the width beside the box, with open height: a 50×16 label gives
            // 70×16, an empty one leaves just the 14-point box.
            const CGSize label =
                measure(n.content(), Proposal{minus(p.width, kCheckBox + kCheckGap), std::nullopt}, controlLabelEnv(env));
            return CGSize{kCheckBox + (label.width > 0 ? kCheckGap + label.width : 0), std::max(kCheckBox, label.height)};
        }
        case Node::Kind::picker: {
            const Env labelEnv = controlLabelEnv(env);
            // children[0] is the label and each later child an option, all measured at their
            // ideal; a widest option of 60 makes a 96-point bezel.
            const CGSize label = measure(n.children[0], Proposal{}, labelEnv);
            double widest = 0, tallest = 0;
            for (std::size_t i = 1; i < n.children.size(); ++i) {
                const CGSize option = measure(n.children[i], Proposal{}, bezelEnv(env));
                widest = std::max(widest, option.width);
                tallest = std::max(tallest, option.height);
            }
            const CGSize bezel{widest + 2 * kPopUpInset + kPopUpArrows, std::max(kPopUpHeight, tallest + 4)};
            return CGSize{label.width + (label.width > 0 ? kLabelGap : 0) + bezel.width,
                          std::max(label.height, bezel.height)};
        }
        case Node::Kind::slider: {
            const Env labelEnv = controlLabelEnv(env);
            double fixed = 0;
            const double label = measure(n.content(), Proposal{}, labelEnv).width;
            if (label > 0) fixed += label + kLabelGap;
            if (n.minimumValueLabel) fixed += measure(*n.minimumValueLabel, Proposal{}, labelEnv).width + kValueLabelGap;
            if (n.maximumValueLabel) fixed += measure(*n.maximumValueLabel, Proposal{}, labelEnv).width + kValueLabelGap;
            // Label 40 wide and no value labels: fixed is 48, so open width gives 198, a proposal
            // of 100 gives 100 and one of 60 gives 88.
            const double width = open(p.width) ? fixed + kTrackIdeal : std::max(*p.width, fixed + kTrackMin);
            return CGSize{width, sliderRowHeight(n, env)};
        }
        case Node::Kind::divider:
            // In a horizontal stack a divider is a 1-point vertical line as tall as proposed,
            // otherwise a 1-point horizontal line as wide as proposed; open lengths give 0.
            if (env.axis == Axis::horizontal) return CGSize{1, open(p.height) ? 0 : *p.height};
            return CGSize{open(p.width) ? 0 : *p.width, 1};
        case Node::Kind::section:
        case Node::Kind::opacity: return measure(n.content(), p, env);
        case Node::Kind::scrollView: {
            // The content is offered the scroll view's width but an open height, so it takes its
            // whole height; the scroll view itself fills any finite proposal.
            const Proposal inner{open(p.width) ? std::nullopt : p.width, std::nullopt};
            const CGSize content = measure(n.content(), inner, stackEnv(n, env));
            return CGSize{open(p.width) ? content.width : *p.width, open(p.height) ? content.height : *p.height};
        }
        case Node::Kind::recorder: {
            // Wide enough for what it shows and for its prompt, so that it
            // keeps its size when a recording starts.
            const std::string shown = recorderText(n, std::nullopt).first;
            const std::string prompt = StringTable::standard().localizedString(kRecorderPrompt);
            CGSize text;
            for (const std::string& t : {shown, prompt}) {
                const CGSize m = measureText(parseInlineMarkdown(t), faceOf(env), std::nullopt, std::nullopt).size;
                text = CGSize{std::max(text.width, m.width), std::max(text.height, m.height)};
            }
            return CGSize{std::max(kRecorderMinWidth, text.width + 2 * kRecorderInset + kRecorderClear),
                          std::max(kRecorderHeight, text.height + 4)};
        }
    }
    return {};
}

TabBar Engine::tabBar(const Node& tabView) const {
    TabBar bar;
    // Tab titles are localized, parsed for inline markup and measured in the subheadline size,
    // centred, with no proposal, so each tab takes its title's ideal size.
    const TextFace face{Font::subheadline().pointSize(), false, false, TextAlignment::center};
    for (const TabItem& tab : tabView.tabs) {
        bar.titles.push_back(parseInlineMarkdown(StringTable::standard().localizedString(tab.title)));
        bar.titleMetrics.push_back(measureText(bar.titles.back(), face, std::nullopt, std::nullopt));
        const CGSize title = bar.titleMetrics.back().size;
        // A 30×15 title makes a button 50 wide (max of 30 and 18, plus 20) and 43 tall (4 + 18 + 2
        // + 15 + 4).
        const CGSize button{std::max(title.width, kTabSymbol) + 2 * kTabInsetH,
                            kTabInsetV + kTabSymbol + kTabTitleGap + title.height + kTabInsetV};
        bar.buttons.push_back(button);
        bar.width += button.width;
        bar.height = std::max(bar.height, button.height);
    }
    if (bar.buttons.size() > 1) bar.width += kTabSpacing * double(bar.buttons.size() - 1);
    return bar;
}

std::size_t Engine::selectedTab(const Node& tabView) const {
    // The context maps a tab view's key to a selected title; an absent entry, or a title no tab
    // has, selects the first tab.
    if (context_.selectedTabs) {
        auto it = context_.selectedTabs->find(tabViewKey(tabView));
        if (it != context_.selectedTabs->end())
            for (std::size_t i = 0; i < tabView.tabs.size(); ++i)
                if (tabView.tabs[i].title == it->second) return i;
    }
    return 0;
}

std::pair<std::string, bool> Engine::recorderText(const Node& recorder, const std::optional<std::string>& path) const {
    // The prompt shows only for the recorder whose path is the one recording; an empty shortcut
    // shows the placeholder, flagged for the secondary colour.
    if (path && context_.recordingPath && *path == *context_.recordingPath)
        return {StringTable::standard().localizedString(kRecorderPrompt), true};
    if (recorder.shown.empty()) return {StringTable::standard().localizedString(kRecorderPlaceholder), true};
    return {recorder.shown, false};
}

double Engine::sliderRowHeight(const Node& n, const Env& env) {
    const Env labelEnv = controlLabelEnv(env);
    // With a step the track row is 26, else 20; labels taller than that make the row taller.
    double height = kSliderHeight + (n.step ? kSliderTicks : 0);
    height = std::max(height, measure(n.content(), Proposal{}, labelEnv).height);
    if (n.minimumValueLabel) height = std::max(height, measure(*n.minimumValueLabel, Proposal{}, labelEnv).height);
    if (n.maximumValueLabel) height = std::max(height, measure(*n.maximumValueLabel, Proposal{}, labelEnv).height);
    return height;
}

void Engine::place(const View& view, CGRect frame, Proposal p, const Env& env, const std::string& path,
                   Layout& out) {
    // Sanitized like measure's proposal, so the text metrics and child measures below hit the
    // entries measuring made.
    p = sane(p);
    const Node& n = view.node();
    // Each element pushes an empty action beside it so out.actions stays indexed like
    // out.elements; the returned index is how draw commands and controls refer to it.
    auto addElement = [&](LaidOutElement e) {
        e.frame = frame;
        e.path = path;
        out.elements.push_back(std::move(e));
        out.actions.emplace_back();
        return out.elements.size() - 1;
    };
    auto command = [&](DrawCommand::Kind kind, std::size_t element) {
        DrawCommand c;
        c.kind = kind;
        c.frame = frame;
        c.element = element;
        out.commands.push_back(c);
    };
    switch (n.kind) {
        case Node::Kind::empty:
        case Node::Kind::spacer: return;
        case Node::Kind::text: {
            LaidOutElement e;
            e.kind = LaidOutElement::Kind::text;
            e.text = plainText(n.runs);
            e.runs = n.runs;
            e.font = effectiveFont(env);
            e.color = env.foreground.value_or(Color::primary()).value;
            // A disabled control's label is greyed with it.
            if (env.inControl && env.disabled) e.color.alpha *= 0.3;
            e.alignment = env.alignment;
            e.lineCount = text(n, env, p).lineCount;
            e.inButton = env.inButton;
            command(DrawCommand::Kind::element, addElement(std::move(e)));
            return;
        }
        case Node::Kind::image: {
            LaidOutElement e;
            e.kind = LaidOutElement::Kind::image;
            e.text = n.imageName;
            command(DrawCommand::Kind::element, addElement(std::move(e)));
            return;
        }
        case Node::Kind::button: {
            LaidOutElement e;
            e.kind = LaidOutElement::Kind::button;
            e.shortcut = env.shortcut;
            e.enabled = !env.disabled;
            const std::size_t index = addElement(std::move(e));
            // Only a button fills its action slot; the bezel is drawn before the label so the
            // label lies on top.
            out.actions[index] = n.action;
            command(DrawCommand::Kind::bezel, index);
            const Env label = labelEnv(env);
            const Proposal inner{minus(p.width, 2 * kButtonHorizontalInset), minus(p.height, 2 * kButtonVerticalInset)};
            const CGSize size = measure(n.content(), inner, label);
            // The label keeps its own size and is centred in the button's frame.
            const CGRect at(frame.origin.x + (frame.size.width - size.width) / 2,
                            frame.origin.y + (frame.size.height - size.height) / 2, size.width, size.height);
            const std::size_t first = out.elements.size();
            place(n.content(), at, inner, label, path + "/label", out);
            std::string title;
            // The button's title joins the texts placed for its label, in order; images in the
            // label add nothing.
            for (std::size_t i = first; i < out.elements.size(); ++i)
                if (out.elements[i].kind == LaidOutElement::Kind::text) title += out.elements[i].text;
            out.elements[index].text = std::move(title);
            LaidOutControl control;
            control.info.kind = ControlInfo::Kind::button;
            // A button's label, path and value are all its title; namePaths may later give the
            // path a section prefix.
            control.info.label = control.info.path = control.info.value = out.elements[index].text;
            control.info.enabled = !env.disabled;
            control.info.frame = frame;
            control.info.help = env.help;
            control.treePath = path;
            control.sections = sections_;
            control.box = frame;
            control.buttonElement = index;
            out.controls.push_back(std::move(control));
            return;
        }
        case Node::Kind::stack:
        case Node::Kind::form:
        case Node::Kind::group: {
            std::vector<StackChild> children;
            flatten(n.children, path, children);
            const Env childEnv = stackEnv(n, env);
            const StackPlan plan = this->plan(n, children, p, childEnv);
            const Axis axis = childEnv.axis;
            const double spacing = sane(n.spacing).value_or(kDefaultSpacing);
            // Cross-axis alignment: a vertical stack uses its horizontal alignment, a horizontal
            // one its vertical, placing each child by that fraction of its spare room.
            const double factor = axis == Axis::vertical ? alignmentFactor(n.horizontal) : alignmentFactor(n.vertical);
            double along = 0;
            for (std::size_t i = 0; i < children.size(); ++i) {
                const CGSize s = plan.sizes[i];
                CGRect at(frame.origin, s);
                if (axis == Axis::vertical) {
                    at.origin.y += along;
                    at.origin.x += (frame.size.width - s.width) * factor;
                } else {
                    at.origin.x += along;
                    at.origin.y += (frame.size.height - s.height) * factor;
                }
                place(*children[i].view, at, plan.proposals[i], childEnv, children[i].path, out);
                // Children follow one another along the main axis with the stack's spacing
                // between, in flattened order.
                along += mainOf(axis, s) + spacing;
            }
            return;
        }
        case Node::Kind::padding: {
            const EdgeInsets& e = n.insets;
            // The content's frame is the padded frame minus the insets, never narrower or shorter
            // than 0.
            const CGRect inner(frame.origin.x + e.leading, frame.origin.y + e.top,
                               std::max(0.0, frame.size.width - e.leading - e.trailing),
                               std::max(0.0, frame.size.height - e.top - e.bottom));
            place(n.content(), inner,
                  Proposal{minus(p.width, e.leading + e.trailing), minus(p.height, e.top + e.bottom)}, env, path + "/c",
                  out);
            return;
        }
        case Node::Kind::frame: {
            const FrameBounds& b = n.bounds;
            const Proposal inner{frameProposal(p.width, b.minWidth, b.idealWidth, b.maxWidth, n.fixedFrame),
                                 frameProposal(p.height, b.minHeight, b.idealHeight, b.maxHeight, n.fixedFrame)};
            const CGSize s = measure(n.content(), inner, env);
            // The content keeps its measured size and is aligned within the frame: 80 wide in 200
            // centred starts 60 in.
            const CGRect at(frame.origin.x + (frame.size.width - s.width) * alignmentFactor(b.alignment.horizontal),
                            frame.origin.y + (frame.size.height - s.height) * alignmentFactor(b.alignment.vertical),
                            s.width, s.height);
            place(n.content(), at, inner, env, path + "/c", out);
            return;
        }
        case Node::Kind::fixedSize:
            place(n.content(), frame,
                  Proposal{n.fixHorizontal ? std::nullopt : p.width, n.fixVertical ? std::nullopt : p.height}, env,
                  path + "/c", out);
            return;
        case Node::Kind::background:
            // The background is proposed exactly the frame's size and placed first, so it is drawn
            // beneath the content.
            place(*n.backgroundView, frame, Proposal{frame.size.width, frame.size.height}, env, path + "/bg", out);
            place(n.content(), frame, p, env, path + "/c", out);
            return;
        case Node::Kind::clip: {
            // Clip commands bracket the content's commands, so everything the content draws is
            // clipped to the frame with the corner radius and style.
            DrawCommand begin;
            begin.kind = DrawCommand::Kind::beginClip;
            begin.frame = frame;
            begin.cornerRadius = n.cornerRadius;
            begin.cornerStyle = n.cornerStyle;
            out.commands.push_back(begin);
            place(n.content(), frame, p, env, path + "/c", out);
            DrawCommand end;
            end.kind = DrawCommand::Kind::endClip;
            out.commands.push_back(end);
            return;
        }
        case Node::Kind::ignoresSafeArea: place(n.content(), frame, p, env, path + "/c", out); return;
        case Node::Kind::environment:
            place(n.content(), frame, p, applied(env, n.environment), path + "/c", out);
            return;
        case Node::Kind::representable: {
            LaidOutElement e;
            e.kind = LaidOutElement::Kind::platformView;
            const std::size_t index = addElement(std::move(e));
            // The platform view is recorded with its path and element index, so the host can match
            // it to a view and frame.
            out.platformViews.push_back(PlacedPlatformView{path, n.representable, index});
            command(DrawCommand::Kind::element, index);
            return;
        }
        // Every kind not handled here (controls, dividers, sections, opacity, scroll views) goes
        // to placeControl.
        default: placeControl(view, frame, p, env, path, out); return;
    }
}

// Like addElement but usable outside place; `draw` false adds the element without a draw command.
std::size_t pushElement(Layout& out, LaidOutElement e, const CGRect& frame, const std::string& path, bool draw = true) {
    e.frame = frame;
    e.path = path;
    out.elements.push_back(std::move(e));
    out.actions.emplace_back();
    const std::size_t index = out.elements.size() - 1;
    if (draw) {
        DrawCommand c;
        c.kind = DrawCommand::Kind::element;
        c.frame = frame;
        c.element = index;
        out.commands.push_back(c);
    }
    return index;
}

// `element` and `alpha` mean something only for the kinds that read them; others take the
// defaults.
void pushCommand(Layout& out, DrawCommand::Kind kind, const CGRect& frame, std::size_t element = 0, double alpha = 1) {
    DrawCommand c;
    c.kind = kind;
    c.frame = frame;
    c.element = element;
    c.alpha = alpha;
    out.commands.push_back(c);
}

// NaN counts as 0, so a fraction is always between 0 and 1.
double clamp01(double v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }

void Engine::placeControl(const View& view, CGRect frame, Proposal p, const Env& env, const std::string& path,
                          Layout& out) {
    const Node& n = view.node();
    // The info frame is the node's whole frame while `box` is the drawn part; the control command
    // refers to the control's index in out.controls.
    auto addControl = [&](ControlInfo::Kind kind, const std::string& label, const CGRect& box) -> std::size_t {
        LaidOutControl c;
        c.info.kind = kind;
        c.info.label = c.info.path = label;
        c.info.enabled = !env.disabled;
        c.info.frame = frame;
        c.info.help = env.help;
        c.node = view.nodePointer();
        c.treePath = path;
        c.sections = sections_;
        c.box = box;
        out.controls.push_back(std::move(c));
        pushCommand(out, DrawCommand::Kind::control, box, out.controls.size() - 1);
        return out.controls.size() - 1;
    };
    // Places `label` at its ideal size, at `x`, centred on the row.
    auto placeLabel = [&](const View& label, double x, const Env& labelEnv, const std::string& at) {
        // Labels get no proposal, so they keep their ideal size; the returned width lets the
        // caller move on along the row.
        const CGSize size = measure(label, Proposal{}, labelEnv);
        place(label, CGRect(x, frame.origin.y + (frame.size.height - size.height) / 2, size.width, size.height),
              Proposal{}, labelEnv, at, out);
        return size.width;
    };
    switch (n.kind) {
        case Node::Kind::tabView: {
            const TabBar bar = tabBar(n);
            const std::size_t selected = selectedTab(n);
            const std::string key = tabViewKey(n);
            // The bar is centred in the frame; a bar wider than the frame starts left of it.
            double x = frame.origin.x + (frame.size.width - bar.width) / 2;
            for (std::size_t i = 0; i < n.tabs.size(); ++i) {
                const CGSize b = bar.buttons[i];
                const CGRect button(x, frame.origin.y, b.width, bar.height);
                const bool isSelected = i == selected;
                const std::size_t c = addControl(ControlInfo::Kind::tab, n.tabs[i].title, button);
                LaidOutControl& control = out.controls[c];
                control.info.label = control.info.path = control.info.value = plainText(bar.titles[i]);
                // A tab control names no node; its tree path is the tab view's key, which
                // selecting a tab stores in the selected-tabs map.
                control.node = nullptr;
                control.info.frame = button;
                control.treePath = key;
                control.on = isSelected;
                // The selected tab's symbol and title are tinted with the accent colour; other
                // tabs have a grey symbol and a primary title.
                const CGColor tint = isSelected ? Color::accentColor().value : Color::gray().value;
                LaidOutElement symbol;
                symbol.kind = LaidOutElement::Kind::image;
                symbol.text = n.tabs[i].systemImage;
                symbol.systemSymbol = true;
                symbol.color = tint;
                symbol.enabled = !env.disabled;
                pushElement(out, std::move(symbol),
                            CGRect(x + (b.width - kTabSymbol) / 2, frame.origin.y + kTabInsetV, kTabSymbol, kTabSymbol),
                            path + "/tab" + std::to_string(i) + "/symbol");
                LaidOutElement title;
                title.kind = LaidOutElement::Kind::text;
                title.text = plainText(bar.titles[i]);
                title.runs = bar.titles[i];
                title.font = Font::subheadline();
                title.color = isSelected ? tint : Color::primary().value;
                if (env.disabled) title.color.alpha *= 0.3;
                title.alignment = TextAlignment::center;
                title.lineCount = bar.titleMetrics[i].lineCount;
                title.inButton = true;
                const CGSize t = bar.titleMetrics[i].size;
                pushElement(out, std::move(title),
                            CGRect(x + (b.width - t.width) / 2, frame.origin.y + kTabInsetV + kTabSymbol + kTabTitleGap,
                                   t.width, t.height),
                            path + "/tab" + std::to_string(i) + "/title");
                x += b.width + kTabSpacing;
            }
            // A 1-point divider runs the full frame width in the middle of the gap under the bar.
            pushCommand(out, DrawCommand::Kind::divider,
                        CGRect(frame.origin.x, frame.origin.y + bar.height + kTabGap / 2, frame.size.width, 1));
            // Only the selected tab's content is placed, centred horizontally under the bar, with
            // the proposal it was measured with.
            if (selected < n.tabs.size()) {
                const Env inner = stackEnv(n, env);
                const Proposal proposal{p.width, minus(p.height, bar.height + kTabGap)};
                const CGSize size = measure(n.tabs[selected].content, proposal, inner);
                place(n.tabs[selected].content,
                      CGRect(frame.origin.x + (frame.size.width - size.width) / 2,
                             frame.origin.y + bar.height + kTabGap, size.width, size.height),
                      proposal, inner, path + "/tab" + std::to_string(selected), out);
            }
            return;
        }
        case Node::Kind::toggle: {
            const Env labelEnv = controlLabelEnv(env);
            const Proposal proposal{std::max(0.0, frame.size.width - kCheckBox - kCheckGap), std::nullopt};
            const CGSize label = measure(n.content(), proposal, labelEnv);
            // The box sits by the label's first line.
            const double firstLine = std::min(std::max(label.height, kCheckBox), 16.0);
            const CGRect box(frame.origin.x, frame.origin.y + std::max(0.0, (firstLine - kCheckBox) / 2), kCheckBox,
                             kCheckBox);
            const std::size_t c = addControl(ControlInfo::Kind::toggle, plainTextOf(n.content()), box);
            // Without a binding the toggle shows off.
            const bool on = n.isOn && n.isOn->get();
            out.controls[c].on = on;
            out.controls[c].info.value = on ? "on" : "off";
            place(n.content(), CGRect(frame.origin.x + kCheckBox + kCheckGap, frame.origin.y, label.width, label.height),
                  proposal, labelEnv, path + "/label", out);
            return;
        }
        case Node::Kind::picker: {
            const Env labelEnv = controlLabelEnv(env);
            double x = frame.origin.x;
            const double label = placeLabel(n.children[0], x, labelEnv, path + "/label");
            if (label > 0) x += label + kLabelGap;
            double widest = 0, tallest = 0;
            for (std::size_t i = 1; i < n.children.size(); ++i) {
                const CGSize option = measure(n.children[i], Proposal{}, bezelEnv(env));
                widest = std::max(widest, option.width);
                tallest = std::max(tallest, option.height);
            }
            const double height = std::max(kPopUpHeight, tallest + 4);
            const CGRect bezel(x, frame.origin.y + (frame.size.height - height) / 2,
                               std::max(0.0, frame.origin.x + frame.size.width - x), height);
            const std::size_t c = addControl(ControlInfo::Kind::picker, plainTextOf(n.children[0]), bezel);
            const std::string selection = n.selection ? n.selection->get() : std::string();
            for (std::size_t i = 0; i < n.options.size(); ++i) {
                const View& option = n.children[i + 1];
                out.controls[c].info.options.push_back(plainTextOf(option));
                // All options are listed, but only the first whose tag equals the selection sets
                // the value and is drawn in the bezel; with no match the value stays empty and the
                // bezel shows none.
                if (n.options[i].tag != selection || !out.controls[c].info.value.empty()) continue;
                out.controls[c].info.value = out.controls[c].info.options.back();
                const CGSize size = measure(option, Proposal{}, bezelEnv(env));
                place(option,
                      CGRect(bezel.origin.x + kPopUpInset, bezel.origin.y + (bezel.size.height - size.height) / 2,
                             size.width, size.height),
                      Proposal{}, bezelEnv(env), path + "/option" + std::to_string(i), out);
            }
            return;
        }
        case Node::Kind::slider: {
            const Env labelEnv = controlLabelEnv(env);
            double x = frame.origin.x;
            double end = frame.origin.x + frame.size.width;
            const double label = placeLabel(n.content(), x, labelEnv, path + "/label");
            if (label > 0) x += label + kLabelGap;
            if (n.minimumValueLabel)
                x += placeLabel(*n.minimumValueLabel, x, labelEnv, path + "/minimum") + kValueLabelGap;
            // The maximum label is placed against the right edge and the track ends kValueLabelGap
            // before it.
            if (n.maximumValueLabel) {
                const double w = measure(*n.maximumValueLabel, Proposal{}, labelEnv).width;
                end -= w;
                placeLabel(*n.maximumValueLabel, end, labelEnv, path + "/maximum");
                end -= kValueLabelGap;
            }
            const double height = kSliderHeight + (n.step ? kSliderTicks : 0);
            const CGRect track(x, frame.origin.y + (frame.size.height - height) / 2, std::max(0.0, end - x), height);
            const std::size_t c = addControl(ControlInfo::Kind::slider, plainTextOf(n.content()), track);
            LaidOutControl& control = out.controls[c];
            // Without a binding the slider shows its minimum; NaN shows the minimum and other
            // values are clamped into range.
            const double raw = n.value ? n.value->get() : n.minimum;
            const double value = std::isnan(raw) ? n.minimum : std::clamp(raw, n.minimum, n.maximum);
            control.info.value = formatNumber(value);
            control.info.minimum = n.minimum;
            control.info.maximum = n.maximum;
            control.info.step = n.step;
            // The knob's fraction along the track: minimum 0, maximum 10 and value 2.5 give 0.25;
            // an empty or inverted range gives 0.
            control.fraction = n.maximum > n.minimum ? clamp01((value - n.minimum) / (n.maximum - n.minimum)) : 0;
            return;
        }
        case Node::Kind::divider:
            pushCommand(out, DrawCommand::Kind::divider, frame);
            return;
        case Node::Kind::section:
            // Each control placed in the content copies these headers; a section without a header
            // pushes an empty string, which namePaths skips.
            sections_.push_back(n.header ? plainTextOf(*n.header) : std::string());
            place(n.content(), frame, p, env, path + "/c", out);
            sections_.pop_back();
            return;
        case Node::Kind::opacity:
            // Both commands carry the alpha, so the drawing side can group the content's commands
            // and fade them together.
            pushCommand(out, DrawCommand::Kind::beginOpacity, frame, 0, n.alpha);
            place(n.content(), frame, p, env, path + "/c", out);
            pushCommand(out, DrawCommand::Kind::endOpacity, frame, 0, n.alpha);
            return;
        case Node::Kind::scrollView: {
            const Env inner = stackEnv(n, env);
            const Proposal proposal{frame.size.width, std::nullopt};
            const CGSize content = measure(n.content(), proposal, inner);
            // Without an offset provider the content is at 0,0; an offset is clamped so the
            // content never scrolls past its ends, and NaN becomes 0: content 500 tall in a
            // 200-point frame allows 0 to 300.
            CGPoint offset = context_.scrollOffset ? context_.scrollOffset(path) : CGPoint{};
            auto within = [](double v, double most) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, std::max(0.0, most)); };
            offset.x = within(offset.x, content.width - frame.size.width);
            offset.y = within(offset.y, content.height - frame.size.height);
            LaidOutElement area;
            area.kind = LaidOutElement::Kind::scrollArea;
            area.contentSize = content;
            area.contentOffset = offset;
            area.showsIndicators = n.showsIndicators;
            // The scroll area element is not drawn itself; it is there for its offset and sizes,
            // and its index ties the indicator to it.
            const std::size_t index = pushElement(out, std::move(area), frame, path, false);
            pushCommand(out, DrawCommand::Kind::beginClip, frame);
            // Narrower content sits in the middle.
            const double left = std::max(0.0, (frame.size.width - content.width) / 2);
            place(n.content(),
                  CGRect(frame.origin.x + left - offset.x, frame.origin.y - offset.y, content.width, content.height),
                  proposal, inner, path + "/c", out);
            pushCommand(out, DrawCommand::Kind::endClip, frame);
            // Frame 200 tall, content 500: room 196, knob max(18, 78.4) = 78.4 long; at offset 150
            // of 300 it starts 2 + 117.6 × 0.5 = 60.8 below the top.
            if (n.showsIndicators && content.height > frame.size.height && frame.size.height > 0) {
                constexpr double kKnobWidth = 5, kKnobInset = 2, kKnobMin = 18;
                const double room = std::max(0.0, frame.size.height - 2 * kKnobInset);
                const double length = std::min(room, std::max(kKnobMin, room * frame.size.height / content.height));
                const double travel = content.height - frame.size.height;
                const double top = frame.origin.y + kKnobInset + (room - length) * (offset.y / travel);
                pushCommand(out, DrawCommand::Kind::scrollIndicator,
                            CGRect(frame.origin.x + frame.size.width - kKnobInset - kKnobWidth, top, kKnobWidth, length),
                            index);
            }
            return;
        }
        case Node::Kind::recorder: {
            // Placing passes the path, so the recorder that records shows the prompt instead of
            // its shortcut.
            const auto [shown, placeholder] = recorderText(n, path);
            const CGRect bezel(frame.origin.x, frame.origin.y + std::max(0.0, (frame.size.height - kRecorderHeight) / 2),
                               frame.size.width, std::min(frame.size.height, std::max(kRecorderHeight, frame.size.height)));
            // A recorder has no label, so it can be named only by path or, when it is the only
            // one, by an empty path.
            const std::size_t c = addControl(ControlInfo::Kind::recorder, "", bezel);
            // The value is the shortcut shown, empty when none, never the placeholder or prompt.
            out.controls[c].info.value = n.shown;
            out.controls[c].on = context_.recordingPath && path == *context_.recordingPath;
            LaidOutElement text;
            text.kind = LaidOutElement::Kind::text;
            text.runs = parseInlineMarkdown(shown);
            text.text = plainText(text.runs);
            text.font = effectiveFont(env);
            text.color = placeholder ? Color::secondary().value : Color::primary().value;
            if (env.disabled) text.color.alpha *= 0.3;
            text.inButton = true;
            const TextMetrics m = measureText(text.runs, faceOf(env), std::nullopt, std::nullopt);
            text.lineCount = m.lineCount;
            // The text is centred in the bezel but kept at least kRecorderInset from its left
            // edge.
            pushElement(out, std::move(text),
                        CGRect(bezel.origin.x + std::max(kRecorderInset, (bezel.size.width - m.size.width) / 2),
                               bezel.origin.y + (bezel.size.height - m.size.height) / 2, m.size.width, m.size.height),
                        path + "/shown");
            return;
        }
        default: return;
    }
}

// A label shared by two controls shown is told apart by the headers of the
// sections around each.
void namePaths(std::vector<LaidOutControl>& controls) {
    // Labels are counted over non-tab controls; each control's fullPath joins its non-empty
    // section headers with ">" before its label, but the path takes it only when the label is used
    // twice or more: two "Volume" sliders in sections "Music" and "Alerts" become "Music>Volume"
    // and "Alerts>Volume".
    std::map<std::string, int> uses;
    for (const LaidOutControl& c : controls)
        if (c.info.kind != ControlInfo::Kind::tab) ++uses[c.info.label];
    for (LaidOutControl& c : controls) {
        std::string prefix;
        for (const std::string& header : c.sections)
            if (!header.empty()) prefix += header + ">";
        c.info.fullPath = prefix + c.info.label;
        if (c.info.kind == ControlInfo::Kind::tab || uses[c.info.label] < 2) continue;
        c.info.path = c.info.fullPath;
    }
}

}  // namespace

// The key is each tab's unlocalized title followed by a newline, so tab views with the same titles
// share one selection entry.
std::string tabViewKey(const Node& tabView) {
    std::string key;
    for (const TabItem& tab : tabView.tabs) {
        key += tab.title;
        key += '\n';
    }
    return key;
}

// Joins the plain text of every text node under the view, depth first; images and other leaves add
// nothing.
std::string plainTextOf(const View& view) {
    const Node& n = view.node();
    if (n.kind == Node::Kind::text) return plainText(n.runs);
    std::string out;
    for (const View& child : n.children) out += plainTextOf(child);
    return out;
}

std::string formatNumber(double value) {
    // Adding 0 turns -0 into 0; to_chars then writes the shortest form that reads back the same,
    // so 5 is "5" and 0.3 is "0.3".
    if (value == 0) value = 0;  // no "-0"
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The root is measured with the proposal and placed at `origin` in that size, with the same
// proposal, so placing reuses the sizes measuring found.
Layout layOut(const View& view, const Proposal& proposal, CGPoint origin, const LayoutContext& context) {
    Engine engine(context);
    Layout out;
    const CGSize size = engine.measure(view, proposal, Env{});
    engine.place(view, CGRect(origin, size), proposal, Env{}, "", out);
    namePaths(out.controls);
    return out;
}

// A measurement with its own engine: nothing is placed and no caches outlive the call.
CGSize measure(const View& view, const Proposal& proposal, const LayoutContext& context) {
    Engine engine(context);
    return engine.measure(view, proposal, Env{});
}

}  // namespace platform::ui::detail

namespace platform::ui {

// Measures with an empty context, so tab views measure their first tab and no recorder counts as
// recording.
CGSize sizeThatFits(const View& view, const Proposal& proposal) {
    detail::Engine engine;
    return engine.measure(view, proposal, detail::Env{});
}

// A name matching the path or the full path names the control exactly; matching only the bare
// label names it by label.
ControlNaming namingOf(const ControlInfo& control, const std::string& name) {
    if (name == control.path || name == control.fullPath) return ControlNaming::exactly;
    return name == control.label ? ControlNaming::byLabel : ControlNaming::none;
}

}  // namespace platform::ui
