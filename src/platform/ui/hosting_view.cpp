/*
 * Hosts a declarative view tree inside a platform view. build calls the body to make the tree,
 * layoutIfNeeded measures and places it for the current bounds into layout_, and draw replays the
 * layout's draw commands with cairo. Changes go through rootViewDidChange, which rebuilds unless
 * holdRebuilds_ is above zero, then redraws, refits the window and exports for accessibility.
 * layout_ is dropped on each build and remade lazily, keyed by the bounds size it was made for.
 * Buttons are looked up among the laid-out elements and run through run, which rebuilds after the
 * action.
 */
#include "platform/ui/hosting_view.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "platform/appkit/screen.h"
#include "platform/appkit/window.h"
#include "platform/sim/render.h"
#include "platform/ui/accessibility_export.h"
#include "platform/ui/assets.h"
#include "platform/ui/control_drawing.h"
#include "platform/ui/node.h"
#include "platform/ui/text_layout.h"

namespace platform::ui {
namespace {

constexpr double kBezelCornerRadius = 5;

// A rounded rectangle. Continuous corners start further along the edges and
// bend more gently than circular arcs of the same radius.
void roundedRectPath(cairo_t* cr, const CGRect& r, double radius, RoundedCornerStyle style) {
    const double x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    // Half the shorter side; continuous corners never reach further along an edge than this.
    const double half = std::min(r.size.width, r.size.height) / 2;
    cairo_new_path(cr);
    // The negated tests also catch NaN. A radius or side that is not positive gives a plain
    // rectangle.
    if (!(radius > 0) || !(half > 0)) {
        cairo_rectangle(cr, x0, y0, r.size.width, r.size.height);
        return;
    }
    if (style == RoundedCornerStyle::circular) {
        // The path was cleared just above, so the helper's sub-path stands alone; the helper
        // clamps the radius itself.
        detail::addRoundedRect(cr, r, radius);
        return;
    }
    // Example: radius 5 starts each corner 7.64 along the edge, with control points 1.45 in from
    // the corner. In a rect 10 high, reach is capped at 5.
    const double reach = std::min(radius * 1.528, half);   // where the corner starts along each edge
    const double pull = reach * (0.29 / 1.528);              // its control points, near the corner
    cairo_move_to(cr, x0 + reach, y0);
    cairo_line_to(cr, x1 - reach, y0);
    cairo_curve_to(cr, x1 - pull, y0, x1, y0 + pull, x1, y0 + reach);
    cairo_line_to(cr, x1, y1 - reach);
    cairo_curve_to(cr, x1, y1 - pull, x1 - pull, y1, x1 - reach, y1);
    cairo_line_to(cr, x0 + reach, y1);
    cairo_curve_to(cr, x0 + pull, y1, x0, y1 - pull, x0, y1 - reach);
    cairo_line_to(cr, x0, y0 + reach);
    cairo_curve_to(cr, x0, y0 + pull, x0 + pull, y0, x0 + reach, y0);
    cairo_close_path(cr);
}

void drawBezel(cairo_t* cr, const LaidOutElement& button) {
    const bool isDefault = button.shortcut && button.shortcut->key == KeyboardShortcut::Key::return_;
    const CGRect f = button.frame;
    cairo_save(cr);
    // A disabled bezel is drawn into a group and then painted at half alpha. Shadow, face and
    // outline fade together instead of each blending separately.
    if (!button.enabled) cairo_push_group(cr);
    // A soft edge below, then the face.
    roundedRectPath(cr, CGRect(f.origin.x, f.origin.y + 0.5, f.size.width, f.size.height), kBezelCornerRadius,
                    RoundedCornerStyle::circular);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.18);
    cairo_fill(cr);
    roundedRectPath(cr, f, kBezelCornerRadius, RoundedCornerStyle::circular);
    // The face is blue only for an enabled button whose shortcut is Return; every other face is
    // white.
    if (isDefault && button.enabled) {
        cairo_set_source_rgb(cr, 0.0, 0.48, 1.0);
    } else {
        cairo_set_source_rgb(cr, 1, 1, 1);
    }
    // Keeps the face path, so the hairline outline stroked next follows the same shape.
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.12);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
    if (!button.enabled) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, 0.5);
    }
    cairo_restore(cr);
}

detail::TextFace faceOf(const LaidOutElement& text) {
    // Copies the element's font size, weight, slant and alignment into the form the text drawer
    // takes.
    return detail::TextFace{text.font.pointSize(), text.font.isBold(), text.font.isItalic(), text.alignment};
}

}  // namespace

NSHostingView::NSHostingView(std::function<View()> body) : body_(std::move(body)) {
    // Its window passes it the pointer (help tags) and keys (recorders).
    setHearsPointerAndKeys();
    // Our scroll views are scrolled where the desktop's accessibility tree
    // says: one truth, which wheel events move.
    scrollOffsets_ = [this](const std::string& path) { return exportedScrollOffset(*this, path); };
    // Building in the constructor means the tree exists, and the defaults observer is registered,
    // before the first layout.
    build();
}

NSHostingView::~NSHostingView() {
    // Ends any recording and removes the defaults observer, whose closure holds `this`.
    hideHelpTag();
    tearDownControls();
    forgetExportedScrollAreas(*this);
}

void NSHostingView::build() {
    // What was under the pointer may be gone.
    hideHelpTag();
    observeDefaults();
    // A body that writes what it reads must not build itself again.
    ++holdRebuilds_;
    root_ = body_ ? body_() : View();
    --holdRebuilds_;
    // Any rebuild requested while the body ran is already covered by this build, so the flag is
    // cleared.
    rebuildHeld_ = false;
    layout_.reset();
    // Makes the next layout push the new tree's values into platform views it reuses.
    needsUpdate_ = true;
}

void NSHostingView::rootViewDidChange() {
    // While held, a rebuild is only marked as wanted. The code holding it calls again once the
    // count is back to zero, as controlDidChange does.
    if (holdRebuilds_ > 0) {
        rebuildHeld_ = true;
        return;
    }
    build();
    setNeedsDisplay(true);
    fitWindow();
    exportNow();
}

void NSHostingView::exportNow() {
    // Assistive programs and the engine read the window between events,
    // with no drawing pass in between: what they read must already be the
    // new tree. A view in no window exports nothing and waits.
    if (window()) layoutIfNeeded();
}

Edges NSHostingView::ignoredEdges() const {
    // Only environment wrappers are looked through; an ignoresSafeArea deeper in the tree has no
    // effect here.
    const detail::Node* n = &root_.node();
    while (n->kind == detail::Node::Kind::environment) n = &n->content().node();
    return n->kind == detail::Node::Kind::ignoresSafeArea ? n->edges : Edges{};
}

EdgeInsets NSHostingView::safeAreaInsets() const {
    NSWindow* w = window();
    // Insets apply only to a window's content view. A full-size content view under a title bar
    // gives up the title bar's height at the top.
    if (!w || w->contentView().get() != this) return {};
    const NSWindowStyleMask style = w->styleMask();
    if ((style & NSWindowStyleMaskTitled) && (style & NSWindowStyleMaskFullSizeContentView))
        return EdgeInsets{NSWindow::kTitleBarHeight, 0, 0, 0};
    return {};
}

EdgeInsets NSHostingView::effectiveInsets() const {
    EdgeInsets insets = safeAreaInsets();
    const Edges ignored = ignoredEdges();
    if (ignored.contains(Edge::top)) insets.top = 0;
    if (ignored.contains(Edge::leading)) insets.leading = 0;
    if (ignored.contains(Edge::bottom)) insets.bottom = 0;
    if (ignored.contains(Edge::trailing)) insets.trailing = 0;
    return insets;
}

CGSize NSHostingView::fittingSize() {
    // Measures with an unconstrained proposal, then adds the effective insets back to get a frame
    // size.
    const CGSize ideal = detail::measure(root_, Proposal{}, layoutContext());
    const EdgeInsets in = effectiveInsets();
    return CGSize{ideal.width + in.leading + in.trailing, ideal.height + in.top + in.bottom};
}

void NSHostingView::setSizesWindowToFit(bool flag) {
    sizesWindowToFit_ = flag;
    fitWindow();
}

namespace {

// A window that grows downwards past the bottom of its screen moves up as
// far as it must, its top staying on the screen; a window on no screen is
// left where it is.
CGRect keptOnScreen(CGRect frame) {
    // Here y grows upwards, so top is origin plus height. Only the first screen holding the
    // top-left corner is used. Example: screen from 0 to 900, frame at y -100 and 800 high. The
    // top is 700, leaving 200 of room, so the frame rises by 100 to y 0.
    const double top = frame.origin.y + frame.size.height;
    for (const NSScreen& screen : NSScreen::screens()) {
        const CGRect s = screen.frame();
        const bool holdsTopLeft = frame.origin.x >= s.origin.x && frame.origin.x < s.origin.x + s.size.width &&
                                  top > s.origin.y && top <= s.origin.y + s.size.height;
        if (!holdsTopLeft) continue;
        if (frame.origin.y < s.origin.y) {
            const double room = s.origin.y + s.size.height - top;
            frame.origin.y += std::min(s.origin.y - frame.origin.y, room);
        }
        break;
    }
    return frame;
}

}  // namespace

void NSHostingView::setFrame(const CGRect& frame) {
    NSWindow* w = window();
    // fitting_ guards the nested call that the window's own resize may make back into this method.
    if (!fitting_ && sizesWindowToFit_ && w && w->contentView().get() == this) {
        const CGSize fit = fittingSize();
        if (!(frame.size == fit)) {
            // The window takes the content's size; its top-left corner stays.
            const CGRect content = w->contentRectForFrameRect(w->frame());
            const CGRect wanted(content.origin.x, content.origin.y + content.size.height - fit.height, fit.width,
                                fit.height);
            fitting_ = true;
            w->setFrame(keptOnScreen(w->frameRectForContentRect(wanted)), false);
            fitting_ = false;
            // If the window has already given the view the fitting size, the requested frame is
            // dropped. Otherwise the requested frame is applied below.
            if (this->frame().size == fit) return;
        }
    }
    const bool resized = !(frame.size == this->frame().size);
    NSView::setFrame(frame);
    // Exports only when the size really changed.
    if (resized) exportNow();
}

// Re-applies the current frame so that setFrame's window-fitting step runs.
void NSHostingView::fitWindow() { setFrame(frame()); }

void NSHostingView::layoutIfNeeded() {
    const CGSize size = bounds().size;
    // A current layout only re-exports its scroll areas, with false; a fresh one exports with true
    // at the end.
    if (layout_ && laidOutFor_ == size) {
        exportScrollAreas(*this, layout_->elements, false);
        return;
    }
    const EdgeInsets in = effectiveInsets();
    // Clamped at zero, so insets larger than the view never propose a negative size.
    const Proposal proposal{std::max(0.0, size.width - in.leading - in.trailing),
                            std::max(0.0, size.height - in.top - in.bottom)};
    // The tree sits in the middle of the room it has when it takes less.
    const detail::LayoutContext context = layoutContext();
    const CGSize taken = detail::measure(root_, proposal, context);
    // Example: with a proposal 400 wide and a tree taking 300, origin x is the leading inset plus
    // 50.
    const CGPoint origin{in.leading + (*proposal.width - taken.width) / 2,
                         in.top + (*proposal.height - taken.height) / 2};
    layout_ = detail::layOut(root_, proposal, origin, context);
    laidOutFor_ = size;

    // Platform views keep their identity where the tree keeps a value of
    // the same type.
    std::vector<PlatformViewSlot> slots;
    // A view is reused only when an old slot has the same path and the representable's dynamic
    // type. Its view is moved out, so it can be claimed once. A reused view is updated only after
    // a rebuild, a new one right after it is made. Unmatched old views go with the old list.
    for (const detail::PlacedPlatformView& placed : layout_->platformViews) {
        if (!placed.representable) continue;
        const std::type_info& type = typeid(*placed.representable);
        auto old = std::find_if(platformViews_.begin(), platformViews_.end(), [&](const PlatformViewSlot& s) {
            return s.view && s.path == placed.path && *s.type == type;
        });
        PlatformViewSlot slot{placed.path, &type, nullptr};
        if (old != platformViews_.end()) {
            slot.view = std::move(old->view);
            if (needsUpdate_) placed.representable->updateNSView(*slot.view);
        } else {
            slot.view = placed.representable->makeNSView();
            if (slot.view) placed.representable->updateNSView(*slot.view);
        }
        if (slot.view) slot.view->setFrame(layout_->elements[placed.element].frame);
        slots.push_back(std::move(slot));
    }
    platformViews_ = std::move(slots);
    needsUpdate_ = false;
    exportScrollAreas(*this, layout_->elements, true);
}

void NSHostingView::draw(const CGRect&) {
    layoutIfNeeded();
    auto context = NSGraphicsContext::current();
    if (!context || !layout_) return;
    cairo_t* cr = context->cgContext().cairo();
    cairo_save(cr);
    // Layout works with y growing downwards, so an unflipped context is flipped once here.
    if (!context->isFlipped()) {
        cairo_translate(cr, 0, bounds().size.height);
        cairo_scale(cr, 1, -1);
    }
    std::size_t platformView = 0;
    // beginClip and beginOpacity each save state that their end command restores, so the commands
    // must come balanced.
    for (const detail::DrawCommand& c : layout_->commands) {
        switch (c.kind) {
            case detail::DrawCommand::Kind::beginClip:
                cairo_save(cr);
                roundedRectPath(cr, c.frame, c.cornerRadius, c.cornerStyle);
                cairo_clip(cr);
                break;
            case detail::DrawCommand::Kind::endClip: cairo_restore(cr); break;
            case detail::DrawCommand::Kind::bezel: drawBezel(cr, layout_->elements[c.element]); break;
            case detail::DrawCommand::Kind::control: detail::drawControl(cr, layout_->controls[c.element]); break;
            case detail::DrawCommand::Kind::divider: detail::drawDivider(cr, c.frame); break;
            case detail::DrawCommand::Kind::scrollIndicator: detail::drawScrollIndicator(cr, c.frame); break;
            case detail::DrawCommand::Kind::beginOpacity:
                cairo_save(cr);
                cairo_push_group(cr);
                break;
            case detail::DrawCommand::Kind::endOpacity:
                cairo_pop_group_to_source(cr);
                cairo_paint_with_alpha(cr, c.alpha);
                cairo_restore(cr);
                break;
            case detail::DrawCommand::Kind::element: {
                const LaidOutElement& e = layout_->elements[c.element];
                if (e.kind == LaidOutElement::Kind::text) {
                    detail::drawText(cr, e.runs, faceOf(e), e.frame, e.color);
                } else if (e.kind == LaidOutElement::Kind::image && e.systemSymbol) {
                    detail::drawSystemSymbol(cr, e.text, e.frame, e.color);
                } else if (e.kind == LaidOutElement::Kind::image) {
                    if (const ImageAsset* asset = AssetCatalog::main().imageNamed(e.text)) {
                        cairo_save(cr);
                        cairo_translate(cr, e.frame.origin.x, e.frame.origin.y);
                        asset->draw(cr, e.frame.size);
                        cairo_restore(cr);
                    }
                } else if (e.kind == LaidOutElement::Kind::platformView) {
                    // The platform views were made in drawing order.
                    if (platformView < platformViews_.size() && platformViews_[platformView].view) {
                        NSView& view = *platformViews_[platformView].view;
                        cairo_save(cr);
                        cairo_rectangle(cr, e.frame.origin.x, e.frame.origin.y, e.frame.size.width,
                                        e.frame.size.height);
                        cairo_clip(cr);
                        cairo_translate(cr, e.frame.origin.x, e.frame.origin.y);
                        if (!view.isFlipped()) {
                            cairo_translate(cr, 0, e.frame.size.height);
                            cairo_scale(cr, 1, -1);
                        }
                        view.draw(view.bounds());
                        cairo_restore(cr);
                    }
                    // Advances on every platform-view element, so the nth such element draws the
                    // nth slot.
                    ++platformView;
                }
                break;
            }
        }
    }
    // Drawn last, so the help tag sits above everything else.
    drawHelpTag(cr);
    cairo_restore(cr);
}

bool NSHostingView::writePNG(const std::filesystem::path& path, double scale, std::string* why) {
    // A non-finite or non-positive scale falls back to 1.
    if (!std::isfinite(scale) || scale <= 0) scale = 1;
    const CGSize size = bounds().size;
    // At most 2^25 pixels in all: a larger picture is made smaller.
    constexpr double kMaxPixels = double(1L << 25);
    // Example: 8000 by 8000 points at scale 1 is 64,000,000 pixels. The scale shrinks to about
    // 0.724, giving 5793 pixels a side.
    if (const double pixels = size.width * size.height * scale * scale; pixels > kMaxPixels)
        scale *= std::sqrt(kMaxPixels / pixels);
    // Each side is also clamped to between 1 and 16384 pixels, so a zero-sized view still gives a
    // 1 by 1 image.
    const int w = std::clamp(static_cast<int>(std::ceil(size.width * scale)), 1, 16384);
    const int h = std::clamp(static_cast<int>(std::ceil(size.height * scale)), 1, 16384);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    // The window system's way up, which drawing turns back for a flipped view.
    cairo_translate(cr, 0, h);
    cairo_scale(cr, scale, -scale);
    {
        // Makes this surface the current context that draw reads, for this block only.
        NSGraphicsContext::Scope scope(NSGraphicsContext::wrapping(cr));
        draw(bounds());
    }
    cairo_destroy(cr);
    // The surface is destroyed whether or not writing succeeded. The error text goes to `why` only
    // when it is given.
    auto problem = sim::writePNGFile(surface, path);
    cairo_surface_destroy(surface);
    if (problem && why) *why = std::move(*problem);
    return !problem;
}

const std::vector<LaidOutElement>& NSHostingView::elements() {
    layoutIfNeeded();
    return layout_->elements;
}

std::vector<std::string> NSHostingView::texts() {
    std::vector<std::string> out;
    for (const LaidOutElement& e : elements())
        if (e.kind == LaidOutElement::Kind::text && !e.inButton) out.push_back(e.text);
    return out;
}

std::vector<std::string> NSHostingView::buttonLabels() {
    std::vector<std::string> out;
    for (const LaidOutElement& e : elements())
        if (e.kind == LaidOutElement::Kind::button) out.push_back(e.text);
    return out;
}

std::vector<std::shared_ptr<NSView>> NSHostingView::platformViews() {
    layoutIfNeeded();
    std::vector<std::shared_ptr<NSView>> out;
    for (const PlatformViewSlot& s : platformViews_)
        if (s.view) out.push_back(s.view);
    return out;
}

bool NSHostingView::run(std::size_t element) {
    // Fails when there is no layout or the index is past the layout's actions.
    if (!layout_ || element >= layout_->actions.size()) return false;
    // The action may change the state this view shows, replace this view as
    // a window's content, or end the program's use of it: keep what it needs.
    const std::function<void()> action = layout_->actions[element];
    const auto self = weak_from_this().lock();
    // Running a button ends any recording, as operating another control does.
    stopRecordingForOtherControl();
    ++actions_;
    if (action) action();
    // Rebuilds even when the action changed nothing.
    rootViewDidChange();
    return true;
}

bool NSHostingView::pressButton(const std::string& label) {
    const auto& all = elements();
    // Runs the first enabled button, in element order, whose label matches exactly.
    for (std::size_t i = 0; i < all.size(); ++i) {
        const LaidOutElement& e = all[i];
        if (e.kind == LaidOutElement::Kind::button && e.enabled && e.text == label) return run(i);
    }
    return false;
}

bool NSHostingView::clickAt(CGPoint point) {
    const auto& all = elements();
    // Searches from the last element, so a button placed later wins over one beneath it. A frame
    // includes its top-left edges but not its bottom-right ones.
    for (std::size_t i = all.size(); i-- > 0;) {
        const LaidOutElement& e = all[i];
        if (e.kind != LaidOutElement::Kind::button || !e.enabled) continue;
        const CGRect f = e.frame;
        if (point.x >= f.origin.x && point.x < f.origin.x + f.size.width && point.y >= f.origin.y &&
            point.y < f.origin.y + f.size.height)
            return run(i);
    }
    return false;
}

bool NSHostingView::performKeyEquivalent(const KeyboardShortcut& shortcut) {
    const auto& all = elements();
    // Runs the first enabled button whose shortcut equals the one given.
    for (std::size_t i = 0; i < all.size(); ++i) {
        const LaidOutElement& e = all[i];
        if (e.kind == LaidOutElement::Kind::button && e.enabled && e.shortcut == shortcut) return run(i);
    }
    return false;
}

std::vector<NSHostingView*> hostingViewsInTree(NSView& root) {
    std::vector<NSHostingView*> out;
    // The listener counts let the walk skip subtrees holding none. The walk is breadth-first from
    // the root.
    if (root.listenersInTree() == 0) return out;
    // Only into subtrees that hold one: the outlines of an overlay, however
    // many, are passed by.
    std::vector<NSView*> todo{&root};
    for (std::size_t i = 0; i < todo.size(); ++i) {
        NSView* v = todo[i];
        if (v->hearsPointerAndKeys())
            if (auto* host = dynamic_cast<NSHostingView*>(v)) out.push_back(host);
        for (const auto& sub : v->subviews())
            if (sub->listenersInTree() > 0) todo.push_back(sub.get());
    }
    return out;
}

bool performDefaultButtonInViewTree(NSView& root) {
    // Stops at the first hosting view whose default button performs.
    for (NSHostingView* host : hostingViewsInTree(root))
        if (host->performDefaultButton()) return true;
    return false;
}

}  // namespace platform::ui
