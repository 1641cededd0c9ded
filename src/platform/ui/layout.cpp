#include "platform/ui/layout.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <tuple>

#include "platform/ui/assets.h"
#include "platform/ui/node.h"
#include "platform/ui/text_layout.h"

namespace platform::ui::detail {
namespace {

// A push button's label sits this far inside its bezel.
constexpr double kButtonHorizontalInset = 10;
constexpr double kButtonVerticalInset = 3;
constexpr double kButtonMinHeight = 21;

struct Env {
    Font font = Font::body();
    bool bold = false;
    bool italic = false;
    std::optional<Color> foreground;
    TextAlignment alignment = TextAlignment::leading;
    std::optional<KeyboardShortcut> shortcut;
    bool disabled = false;
    // The axis of the stack the view is a child of.
    Axis axis = Axis::none;
    bool inButton = false;
};

Env applied(Env env, const EnvironmentChange& change) {
    if (change.font) env.font = *change.font;
    if (change.bold) env.bold = *change.bold;
    if (change.italic) env.italic = *change.italic;
    if (change.foreground) env.foreground = change.foreground;
    if (change.multilineAlignment) env.alignment = *change.multilineAlignment;
    if (change.shortcut) env.shortcut = change.shortcut;
    if (change.disabled) env.disabled = env.disabled || *change.disabled;
    return env;
}

Font effectiveFont(const Env& env) {
    Font f = env.font;
    if (env.bold) f = f.bold();
    if (env.italic) f = f.italic();
    return f;
}

TextFace faceOf(const Env& env) {
    const Font f = effectiveFont(env);
    return TextFace{f.pointSize(), f.isBold(), f.isItalic(), env.alignment};
}

// Proposals from views of other programs' making never hold NaN or negative
// lengths past this point.
std::optional<double> sane(std::optional<double> v) {
    if (!v) return v;
    if (std::isnan(*v) || *v < 0) return 0.0;
    return v;
}

Proposal sane(const Proposal& p) { return Proposal{sane(p.width), sane(p.height)}; }

std::optional<double> minus(std::optional<double> v, double amount) {
    if (!v) return v;
    return std::max(0.0, *v - amount);
}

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
    if (fixed && lo) return lo;
    if (!p) return ideal;
    double v = *p;
    if (lo) v = std::max(v, *lo);
    if (hi) v = std::min(v, *hi);
    return v;
}

double frameLength(std::optional<double> p, std::optional<double> lo, std::optional<double> ideal,
                   std::optional<double> hi, double content) {
    if (!lo && !hi) return p ? content : ideal.value_or(content);
    const double base = p ? *p : ideal.value_or(content);
    const double low = lo ? *lo : std::min(content, hi ? *hi : content);
    double high = hi ? *hi : std::max(content, low);
    if (high < low) high = low;
    return std::clamp(base, low, high);
}

double mainOf(Axis axis, CGSize s) { return axis == Axis::horizontal ? s.width : s.height; }
double crossOf(Axis axis, CGSize s) { return axis == Axis::horizontal ? s.height : s.width; }

struct StackChild {
    const View* view;
    std::string path;
};

struct StackPlan {
    CGSize size;
    std::vector<CGSize> sizes;
    std::vector<Proposal> proposals;
};

class Engine {
public:
    CGSize measure(const View& view, Proposal p, const Env& env);
    void place(const View& view, CGRect frame, Proposal p, const Env& env, const std::string& path, Layout& out);

private:
    // The children of a stack, the children of groups in their place.
    static void flatten(const std::vector<View>& children, const std::string& path, std::vector<StackChild>& out);
    StackPlan plan(const Node& stack, const std::vector<StackChild>& children, const Proposal& p, const Env& env);
    static Env stackEnv(const Node& stack, Env env) {
        env.axis = stack.axis == Axis::none ? Axis::vertical : stack.axis;
        return env;
    }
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

    using TextKey = std::tuple<const Node*, double, bool, bool, int, double, double>;
    std::map<TextKey, TextMetrics> texts_;
};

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

StackPlan Engine::plan(const Node& stack, const std::vector<StackChild>& children, const Proposal& p,
                       const Env& env) {
    const Axis axis = stack.axis == Axis::none ? Axis::vertical : stack.axis;
    const std::size_t n = children.size();
    const double spacing = sane(stack.spacing).value_or(kDefaultSpacing);
    const double totalSpacing = n > 1 ? spacing * double(n - 1) : 0;
    const std::optional<double> mainP = axis == Axis::vertical ? p.height : p.width;
    const std::optional<double> crossP = axis == Axis::vertical ? p.width : p.height;
    auto proposal = [&](std::optional<double> main) {
        return axis == Axis::vertical ? Proposal{crossP, main} : Proposal{main, crossP};
    };

    StackPlan plan;
    plan.sizes.resize(n);
    plan.proposals.resize(n);
    if (!mainP || !std::isfinite(*mainP)) {
        for (std::size_t i = 0; i < n; ++i) {
            plan.proposals[i] = proposal(mainP);
            plan.sizes[i] = measure(*children[i].view, plan.proposals[i], env);
        }
    } else {
        // The least flexible children choose first, each offered an even
        // share of what is left; the most flexible take the rest.
        std::vector<double> flexibility(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double most = mainOf(axis, measure(*children[i].view, proposal(infinity), env));
            const double least = mainOf(axis, measure(*children[i].view, proposal(0.0), env));
            const double f = most - least;
            flexibility[i] = std::isnan(f) ? infinity : f;
        }
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return flexibility[a] < flexibility[b]; });
        double remaining = std::max(0.0, *mainP - totalSpacing);
        std::size_t left = n;
        for (std::size_t i : order) {
            const double share = std::max(0.0, remaining / double(left));
            plan.proposals[i] = proposal(share);
            plan.sizes[i] = measure(*children[i].view, plan.proposals[i], env);
            remaining -= mainOf(axis, plan.sizes[i]);
            --left;
        }
    }
    double main = totalSpacing, cross = 0;
    for (const CGSize& s : plan.sizes) {
        main += mainOf(axis, s);
        cross = std::max(cross, crossOf(axis, s));
    }
    plan.size = axis == Axis::vertical ? CGSize{cross, main} : CGSize{main, cross};
    return plan;
}

CGSize Engine::measure(const View& view, Proposal p, const Env& env) {
    p = sane(p);
    const Node& n = view.node();
    switch (n.kind) {
        case Node::Kind::empty: return {};
        case Node::Kind::text: return text(n, env, p).size;
        case Node::Kind::image: {
            const ImageAsset* asset = AssetCatalog::main().imageNamed(n.imageName);
            return asset ? asset->size : CGSize{};
        }
        case Node::Kind::button: {
            const Proposal inner{minus(p.width, 2 * kButtonHorizontalInset), minus(p.height, 2 * kButtonVerticalInset)};
            const CGSize label = measure(n.content(), inner, labelEnv(env));
            return CGSize{label.width + 2 * kButtonHorizontalInset,
                          std::max(kButtonMinHeight, label.height + 2 * kButtonVerticalInset)};
        }
        case Node::Kind::spacer: {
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
            const Proposal inner{frameProposal(p.width, b.minWidth, b.idealWidth, b.maxWidth, n.fixedFrame),
                                 frameProposal(p.height, b.minHeight, b.idealHeight, b.maxHeight, n.fixedFrame)};
            const CGSize content = measure(n.content(), inner, env);
            return CGSize{frameLength(p.width, b.minWidth, b.idealWidth, b.maxWidth, content.width),
                          frameLength(p.height, b.minHeight, b.idealHeight, b.maxHeight, content.height)};
        }
        case Node::Kind::fixedSize:
            return measure(n.content(),
                           Proposal{n.fixHorizontal ? std::nullopt : p.width, n.fixVertical ? std::nullopt : p.height},
                           env);
        case Node::Kind::background:
        case Node::Kind::clip:
        case Node::Kind::ignoresSafeArea: return measure(n.content(), p, env);
        case Node::Kind::environment: return measure(n.content(), p, applied(env, n.environment));
        case Node::Kind::representable: {
            const CGSize s = n.representable ? n.representable->sizeThatFits(p) : CGSize{};
            return CGSize{std::isfinite(s.width) ? std::max(0.0, s.width) : 0,
                          std::isfinite(s.height) ? std::max(0.0, s.height) : 0};
        }
    }
    return {};
}

void Engine::place(const View& view, CGRect frame, Proposal p, const Env& env, const std::string& path,
                   Layout& out) {
    p = sane(p);
    const Node& n = view.node();
    auto addElement = [&](LaidOutElement e) {
        e.frame = frame;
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
            out.actions[index] = n.action;
            command(DrawCommand::Kind::bezel, index);
            const Env label = labelEnv(env);
            const Proposal inner{minus(p.width, 2 * kButtonHorizontalInset), minus(p.height, 2 * kButtonVerticalInset)};
            const CGSize size = measure(n.content(), inner, label);
            const CGRect at(frame.origin.x + (frame.size.width - size.width) / 2,
                            frame.origin.y + (frame.size.height - size.height) / 2, size.width, size.height);
            const std::size_t first = out.elements.size();
            place(n.content(), at, inner, label, path + "/label", out);
            std::string title;
            for (std::size_t i = first; i < out.elements.size(); ++i)
                if (out.elements[i].kind == LaidOutElement::Kind::text) title += out.elements[i].text;
            out.elements[index].text = std::move(title);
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
                along += mainOf(axis, s) + spacing;
            }
            return;
        }
        case Node::Kind::padding: {
            const EdgeInsets& e = n.insets;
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
            place(*n.backgroundView, frame, Proposal{frame.size.width, frame.size.height}, env, path + "/bg", out);
            place(n.content(), frame, p, env, path + "/c", out);
            return;
        case Node::Kind::clip: {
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
            out.platformViews.push_back(PlacedPlatformView{path, n.representable, index});
            command(DrawCommand::Kind::element, index);
            return;
        }
    }
}

}  // namespace

Layout layOut(const View& view, const Proposal& proposal, CGPoint origin) {
    Engine engine;
    Layout out;
    const CGSize size = engine.measure(view, proposal, Env{});
    engine.place(view, CGRect(origin, size), proposal, Env{}, "", out);
    return out;
}

}  // namespace platform::ui::detail

namespace platform::ui {

CGSize sizeThatFits(const View& view, const Proposal& proposal) {
    detail::Engine engine;
    return engine.measure(view, proposal, detail::Env{});
}

}  // namespace platform::ui
