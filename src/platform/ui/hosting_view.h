#pragma once
// A view of the window system that shows a tree of the declarative toolkit.
// It builds the tree from its body, lays it out in its bounds, draws it, and
// operates its buttons: by label (as the simulated desktop's user clicks
// them), by a point, or by their keyboard shortcuts (Return for the default
// button, as the key routing delivers it).
//
// The view is flipped: its frames of the tree's elements have their origin
// at its top-left corner. As the content view of a window it sizes the
// window to the tree's fitting size, keeping the window's top-left corner
// where it was; in a titled window whose content reaches under the title
// bar, the title bar is the safe area the tree keeps out of unless it
// ignores it.
//
// The body is called again whenever the view is told that the state it
// reads may have changed (`rootViewDidChange()`) and after every action a
// control runs, so what is shown follows the state. In a window, it is laid
// out again at once after each rebuild or resize, so that its scroll views
// in the accessibility tree (accessibility_export.h) never show a tree that
// is gone; a layout that is still current is not redone.

#include <filesystem>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/view.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/layout.h"
#include "platform/ui/view.h"

typedef struct _cairo cairo_t;

namespace platform::ui {

class NSHostingView : public NSView {
public:
    explicit NSHostingView(std::function<View()> body);
    // A view value shown as it is (a composed view's body is taken once).
    explicit NSHostingView(const View& root) : NSHostingView([root] { return root; }) {}
    ~NSHostingView() override;

    // A hosting view whose body is the body of `root`, a composed view
    // value kept by the hosting view.
    template <ComposedView V>
    static std::shared_ptr<NSHostingView> make(V root) {
        return std::make_shared<NSHostingView>([root] { return View(root); });
    }

    bool isFlipped() const override { return true; }
    void setFrame(const CGRect& frame) override;
    void draw(const CGRect& dirtyRect) override;

    // --- the tree -----------------------------------------------------------------
    // Builds the tree afresh from the body, lays it out and asks for a
    // redraw; resizes the window it is the content of.
    void rootViewDidChange();
    const View& rootView() const { return root_; }

    // --- size -----------------------------------------------------------------------
    // The size the tree takes when nothing is proposed (its ideal), safe
    // area included.
    CGSize fittingSize();
    // The title bar of a titled window with full-size content, else none.
    EdgeInsets safeAreaInsets() const;
    // Whether the window it is the content of follows the fitting size; on
    // by default.
    bool sizesWindowToFit() const { return sizesWindowToFit_; }
    void setSizesWindowToFit(bool flag);

    // --- what it shows ----------------------------------------------------------------
    // Every text, image, button and platform view as laid out in the bounds,
    // in drawing order.
    const std::vector<LaidOutElement>& elements();
    // The texts outside buttons, and the buttons' labels, in order.
    std::vector<std::string> texts();
    std::vector<std::string> buttonLabels();
    // The platform views the tree's representable values made, in drawing
    // order.
    std::vector<std::shared_ptr<NSView>> platformViews();

    // --- operating it -------------------------------------------------------------------
    // Runs the action of the first enabled button with that label; false
    // when there is none.
    bool pressButton(const std::string& label);
    // The enabled button under a point of the bounds (top-left origin).
    bool clickAt(CGPoint point);
    // Runs the first enabled button bound to the shortcut; false when none is.
    bool performKeyEquivalent(const KeyboardShortcut& shortcut);
    // Return: the default button.
    bool performDefaultButton() { return performKeyEquivalent(KeyboardShortcut::defaultAction()); }
    // A picture of the view alone, over transparency, `scale` pixels to the
    // point; false, with the reason in `why`, when the file cannot be
    // written (see sim::writePNGFile).
    bool writePNG(const std::filesystem::path& path, double scale = 1, std::string* why = nullptr);

    // --- controls ---------------------------------------------------------------------
    // The controls of what is shown now (of the selected tab only), in
    // order: the tab buttons first, then the controls in the tree.
    std::vector<ControlInfo> controls();
    // The title of the selected tab of the (outermost) tab view; empty
    // when there is none.
    std::string selectedTab() const;
    // The control shown that a path names (see controlsNamed), of `kind`
    // (any kind when none), enabled or not, as the controls below find it;
    // none, with *error set as they set it, when there is none or more
    // than one.
    std::optional<ControlInfo> controlNamed(const std::string& path,
                                            std::optional<ControlInfo::Kind> kind = std::nullopt,
                                            std::string* error = nullptr);
    // Each answers false with *error set when it cannot do what is asked
    // ("no control \"X\"", "\"Hue:\" is disabled", "0.3 is not between 1
    // and 5", "no option \"Y\""). An equal value is no change: true, and
    // nothing runs.
    bool selectTab(const std::string& title, std::string* error = nullptr);
    bool setToggle(const std::string& path, bool on, std::string* error = nullptr);
    // Snapped to the nearest step when the slider has one.
    bool setSlider(const std::string& path, double value, std::string* error = nullptr);
    bool pick(const std::string& path, const std::string& optionLabel, std::string* error = nullptr);
    // The click on a recorder: it records until a key ends it. An empty
    // path names the only recorder.
    bool beginRecording(const std::string& path, std::string* error = nullptr);
    bool clearRecorder(const std::string& path, std::string* error = nullptr);
    // Whether a recorder records now. A recording ends with its key (or
    // Escape), when another control is operated, when the tab changes, and
    // when the window stops being key or leaves the screen.
    bool isRecording() const;
    void windowDidLoseKeyboard() override;
    // A key down that reached the window: taken (true) while a recorder
    // records, else left alone.
    bool handleKeyDown(std::uint16_t keyCode, std::uint64_t flags);

    // --- scroll views --------------------------------------------------------------
    // Where the content of the scroll view at a path (LaidOutElement::path)
    // is scrolled to, read when the tree is laid out; 0,0 without one.
    using ScrollOffsetProvider = std::function<CGPoint(const std::string& path)>;
    void setScrollOffsetProvider(ScrollOffsetProvider provider);
    // The offsets changed: lay out and draw again.
    void scrollOffsetsDidChange();

    // How many actions its controls have run.
    std::size_t actionCount() const { return actions_; }

    // --- help tags (tooltip.h) ---------------------------------------------------------
    struct HelpTag {
        std::string text;
        CGRect frame;            // the box, in the bounds
    };
    // The pointer is at `point` of the bounds (top-left origin), or not
    // over the view.
    void pointerMoved(std::optional<CGPoint> point);
    // The help tag shown now, if any.
    std::optional<HelpTag> shownHelpTag();
    void hideHelpTag();

private:
    struct PlatformViewSlot {
        std::string path;
        const std::type_info* type;
        std::shared_ptr<NSView> view;
    };

    void build();
    void layoutIfNeeded();
    // Lays out now when in a window, so the exported scroll areas follow.
    void exportNow();
    void fitWindow();
    bool run(std::size_t element);
    // What the tree leaves out of the safe area.
    Edges ignoredEdges() const;
    EdgeInsets effectiveInsets() const;

    std::function<View()> body_;
    View root_;
    bool needsUpdate_ = false;    // the tree was rebuilt since the platform views were updated
    std::optional<detail::Layout> layout_;
    CGSize laidOutFor_;
    std::vector<PlatformViewSlot> platformViews_;
    bool sizesWindowToFit_ = true;
    bool fitting_ = false;
    std::size_t actions_ = 0;
    ScrollOffsetProvider scrollOffsets_;

    // --- controls (hosting_controls.cpp) ---
    detail::LayoutContext layoutContext() const;
    void observeDefaults();
    // The control a path names among those shown, of `kind` (any kind when
    // none; an empty path names the only one of the kind); null with *error
    // set when there is none, more than one, or, when `enabledOnly`, it is
    // disabled.
    const detail::LaidOutControl* findControl(std::optional<ControlInfo::Kind> kind, const std::string& path,
                                              std::string* error, bool enabledOnly = true);
    // After a control changed a value: build afresh, count the action.
    void controlDidChange();
    void endRecording();
    // Before another control acts: true when a recording ended.
    bool stopRecordingForOtherControl();
    // What a control answers when its value stayed: true, after showing that
    // a recording stopped.
    bool unchanged(bool recordingStopped);
    void tearDownControls();

    // --- help tags (tooltip.cpp) ---
    void showHelpTag();
    void drawHelpTag(cairo_t* cr);
    // The control under the pointer that has a help tag (its tree path),
    // where the pointer is, the delay under way and the tag shown, with
    // where its window was then.
    std::optional<std::string> helpPath_;
    CGPoint pointer_;
    TimerRef helpTimer_;
    Nanoseconds helpRestStart_ = 0;   // when the pointer last moved over it
    void armHelpTimer(double delay);
    std::optional<HelpTag> helpTag_;
    CGRect helpTagWindowFrame_;

    // The selected tab of each tab view, by its key.
    std::map<std::string, std::string> selectedTabs_;
    // The recorder that records (its path in the tree) and its actions.
    std::optional<std::string> recordingPath_;
    RecorderActions recording_;
    std::uint64_t defaultsObserver_ = 0;
    // Rebuilding is held back while a control operates or the body runs.
    int holdRebuilds_ = 0;
    bool rebuildHeld_ = false;
};

// Return for whichever hosting view is in the tree under `root` (the key
// window's content view): true when one of them had a default button.
bool performDefaultButtonInViewTree(NSView& root);
// A key down for whichever hosting view under `root` has a recorder
// recording: true when one took it.
bool handleKeyDownInViewTree(NSView& root, std::uint16_t keyCode, std::uint64_t flags);
// The hosting views in the tree under `root`, outermost first.
std::vector<NSHostingView*> hostingViewsInTree(NSView& root);

}  // namespace platform::ui
