// The hosting view's controls: listing them and operating them by name, as
// the user would. Operating a control that changes its value writes the
// value through the binding first, then runs the change action with it,
// then builds the tree afresh; a value equal to the one shown changes
// nothing and runs nothing. Operating any control but the recorder that
// records ends the recording, as moving the focus away does.

#include <cmath>
#include <cstdio>

#include "platform/foundation/user_defaults.h"
#include "platform/ui/accessibility_export.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/node.h"

namespace platform::ui {
namespace {

// Key codes and modifier bits as key events carry them.
constexpr std::uint16_t kEscape = 53, kDelete = 51, kForwardDelete = 117;
// Only these three modifier bits make a key recordable in handleKeyDown; other flag bits do not
// count.
constexpr std::uint64_t kControl = 0x40000, kOption = 0x80000, kCommand = 0x100000;

// True only for the listed key codes. handleKeyDown records such a key even when no modifier is
// held.
bool isFunctionKey(std::uint16_t key) {
    switch (key) {
        case 122: case 120: case 99: case 118: case 96: case 97: case 98: case 100: case 101: case 109:
        case 103: case 111: case 105: case 107: case 113: case 106: case 64: case 79: case 80: case 90:
            return true;
        default: return false;
    }
}

// Names a kind in error messages. The trailing return covers a value outside the listed
// enumerators.
const char* kindName(ControlInfo::Kind kind) {
    switch (kind) {
        case ControlInfo::Kind::tab: return "tab";
        case ControlInfo::Kind::toggle: return "toggle";
        case ControlInfo::Kind::slider: return "slider";
        case ControlInfo::Kind::picker: return "picker";
        case ControlInfo::Kind::recorder: return "recorder";
        case ControlInfo::Kind::button: return "button";
    }
    return "control";
}

// Stores the message only when the caller passed somewhere to put it, and always returns false.
// Callers use it as `return fail(...), nullptr` in one expression.
bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// Gathers the view's own state that layout reads. This is a pointer to the live tab selections
// rather than a copy, the scroll offset provider, and the tree path of the recorder that is
// recording.
detail::LayoutContext NSHostingView::layoutContext() const {
    detail::LayoutContext context;
    context.selectedTabs = &selectedTabs_;
    context.scrollOffset = scrollOffsets_;
    context.recordingPath = recordingPath_;
    return context;
}

// Registers at most once. Only changes to the standard store trigger a rebuild; other stores are
// ignored. The closure captures `this`, so tearDownControls must remove it before the view is
// destroyed.
void NSHostingView::observeDefaults() {
    if (defaultsObserver_) return;
    defaultsObserver_ = UserDefaults::addChangeObserver([this](UserDefaults& store, const std::string&) {
        if (&store == &UserDefaults::standard()) rootViewDidChange();
    });
}

void NSHostingView::tearDownControls() {
    // A recording that outlives its view would leave the global shortcut
    // suspended for good.
    endRecording();
    // Zero marks "no observer", which observeDefaults checks before registering again.
    if (defaultsObserver_) UserDefaults::removeChangeObserver(defaultsObserver_);
    defaultsObserver_ = 0;
}

std::vector<ControlInfo> NSHostingView::controls() {
    // Lays out first, so the list reflects the current tree and size.
    layoutIfNeeded();
    std::vector<ControlInfo> out;
    for (const detail::LaidOutControl& c : layout_->controls) out.push_back(c.info);
    return out;
}

std::string NSHostingView::selectedTab() const {
    // The outermost tab view: the first reached going down the tree.
    std::vector<const detail::Node*> todo{&root_.node()};
    for (std::size_t i = 0; i < todo.size(); ++i) {
        const detail::Node& n = *todo[i];
        if (n.kind == detail::Node::Kind::tabView) {
            if (n.tabs.empty()) return {};
            auto it = selectedTabs_.find(detail::tabViewKey(n));
            if (it != selectedTabs_.end())
                for (const TabItem& tab : n.tabs)
                    if (tab.title == it->second) return tab.title;
            return n.tabs.front().title;
        }
        for (const View& child : n.children) todo.push_back(&child.node());
        if (n.backgroundView) todo.push_back(&n.backgroundView->node());
    }
    return {};
}

const detail::LaidOutControl* NSHostingView::findControl(std::optional<ControlInfo::Kind> kind,
                                                         const std::string& path, std::string* error,
                                                         bool enabledOnly) {
    // With an empty path it looks for a control of `kind`, and finds none when no kind is given.
    // Otherwise it matches names through controlsNamed. It fails with a message when nothing
    // matches, when several match, or when enabledOnly is set and the match is disabled. The
    // returned pointer points into layout_, so it goes stale once a rebuild resets the layout.
    layoutIfNeeded();
    const auto infoOf = [](const detail::LaidOutControl& c) -> const ControlInfo& { return c.info; };
    std::vector<const detail::LaidOutControl*> found;
    if (path.empty()) {
        for (const detail::LaidOutControl& c : layout_->controls)
            if (kind && c.info.kind == *kind) found.push_back(&c);
    } else {
        found = controlsNamed(layout_->controls, path, kind, infoOf);
    }
    const std::string what = kind ? kindName(*kind) : "control";
    if (found.empty()) {
        // With no match of the wanted kind, it retries the path with any kind. This lets the
        // message say, for example, that "Volume" is a slider, not a toggle.
        if (const auto other = path.empty() ? found : controlsNamed(layout_->controls, path, std::nullopt, infoOf);
            !other.empty())
            return fail(error, quoted(path) + " is a " + kindName(other.front()->info.kind) + ", not a " + what),
                   nullptr;
        // Controls of other tabs are not shown: say which tab is, so the
        // user knows to switch.
        const std::string tab = selectedTab();
        const std::string where = tab.empty() ? "" : " on the " + quoted(tab) + " tab";
        if (path.empty()) return fail(error, "no " + what + where), nullptr;
        return fail(error, "no control " + quoted(path) + where), nullptr;
    }
    // Ambiguity is an error rather than a choice. The message lists every matching path, separated
    // by commas.
    if (found.size() > 1) {
        std::string names;
        for (const auto* c : found) names += (names.empty() ? "" : ", ") + quoted(c->info.path);
        const std::string many = path.empty() ? "more than one " + what : quoted(path) + " names more than one control";
        return fail(error, many + ": " + names), nullptr;
    }
    if (enabledOnly && !found.front()->info.enabled)
        return fail(error, quoted(found.front()->info.path) + " is disabled"), nullptr;
    return found.front();
}

std::optional<ControlInfo> NSHostingView::controlNamed(const std::string& path, std::optional<ControlInfo::Kind> kind,
                                                       std::string* error) {
    // Passes enabledOnly as false, so a disabled control can still be inspected.
    if (const detail::LaidOutControl* c = findControl(kind, path, error, false)) return c->info;
    return std::nullopt;
}

// Counts one user action, then rebuilds. The value, toggle, picker and recorder operations that
// change something end here.
void NSHostingView::controlDidChange() {
    ++actions_;
    rootViewDidChange();
}

bool NSHostingView::selectTab(const std::string& title, std::string* error) {
    const detail::LaidOutControl* c = findControl(ControlInfo::Kind::tab, title, error);
    if (!c) return false;
    // The selection is stored under the tab view's tree path, and layout reads it through
    // layoutContext's pointer. Both values are copied before endRecording, whose action may
    // rebuild and free the layout.
    const std::string key = c->treePath, chosen = c->info.label;
    // Showing a tab writes nothing: the selection is the view's own.
    if (c->on) return true;
    // A recording ends with the pane it was in.
    endRecording();
    selectedTabs_[key] = chosen;
    rootViewDidChange();
    return true;
}

bool NSHostingView::setToggle(const std::string& path, bool on, std::string* error) {
    const detail::LaidOutControl* c = findControl(ControlInfo::Kind::toggle, path, error);
    if (!c) return false;
    // The node outlives the layout that the change rebuilds.
    const std::shared_ptr<const detail::Node> node = c->node;
    // Holds a strong reference for the rest of the call, since the change action may drop the
    // view's other owners.
    const auto self = weak_from_this().lock();
    // The recording ends even if the value turns out unchanged. unchanged then still rebuilds, so
    // the recorder stops waiting for a key.
    const bool stopped = stopRecordingForOtherControl();
    // A toggle without a binding counts as unchanged and still reports success.
    if (!node->isOn || node->isOn->get() == on) return unchanged(stopped);
    // Rebuilds requested by the setter or the change action are only marked while held.
    // controlDidChange then does a single rebuild once the count is back to zero.
    ++holdRebuilds_;
    node->isOn->set(on);
    if (node->onToggle) node->onToggle(on);
    --holdRebuilds_;
    controlDidChange();
    return true;
}

bool NSHostingView::setSlider(const std::string& path, double value, std::string* error) {
    const detail::LaidOutControl* c = findControl(ControlInfo::Kind::slider, path, error);
    if (!c) return false;
    const std::shared_ptr<const detail::Node> node = c->node;
    const auto self = weak_from_this().lock();
    // NaN gets its own check, because it fails both range comparisons below and would pass through
    // them.
    if (std::isnan(value)) return fail(error, "nan is not a number between " + detail::formatNumber(node->minimum) +
                                                  " and " + detail::formatNumber(node->maximum));
    if (value < node->minimum || value > node->maximum)
        return fail(error, detail::formatNumber(value) + " is not between " + detail::formatNumber(node->minimum) +
                               " and " + detail::formatNumber(node->maximum));
    if (node->step) {
        // Snaps to the nearest whole step from the minimum, capped at the maximum. Example with 0
        // to 10 and step 4: 9.5 gives round(2.375) = 2, so 8. 10 gives round(2.5) = 3, so 12,
        // which is capped to 10.
        const double steps = std::round((value - node->minimum) / *node->step);
        value = std::min(node->maximum, node->minimum + steps * *node->step);
    }
    const bool stopped = stopRecordingForOtherControl();
    // The comparison uses the snapped value, so a value that snaps to the current one changes
    // nothing.
    if (!node->value || node->value->get() == value) return unchanged(stopped);
    ++holdRebuilds_;
    node->value->set(value);
    if (node->onSlide) node->onSlide(value);
    --holdRebuilds_;
    controlDidChange();
    return true;
}

bool NSHostingView::pick(const std::string& path, const std::string& optionLabel, std::string* error) {
    const detail::LaidOutControl* c = findControl(ControlInfo::Kind::picker, path, error);
    if (!c) return false;
    const std::shared_ptr<const detail::Node> node = c->node;
    const auto self = weak_from_this().lock();
    std::optional<std::string> tag;
    // Laid-out option labels are matched by index to the node's options. The first equal label
    // wins, so duplicate labels resolve to the earlier option's tag.
    for (std::size_t i = 0; i < c->info.options.size() && i < node->options.size(); ++i)
        if (c->info.options[i] == optionLabel) {
            tag = node->options[i].tag;
            break;
        }
    if (!tag) return fail(error, "no option " + quoted(optionLabel));
    const bool stopped = stopRecordingForOtherControl();
    // A picker without a binding, or one already showing this tag, runs no action.
    if (!node->selection || node->selection->get() == *tag) return unchanged(stopped);
    ++holdRebuilds_;
    node->selection->set(*tag);
    if (node->onPick) node->onPick(*tag);
    --holdRebuilds_;
    controlDidChange();
    return true;
}

bool NSHostingView::beginRecording(const std::string& path, std::string* error) {
    const detail::LaidOutControl* c = findControl(ControlInfo::Kind::recorder, path, error);
    if (!c) return false;
    // Choosing the recorder that is already recording succeeds without restarting it.
    if (recordingPath_ == c->treePath) return true;
    // Copied before endRecording, whose action may rebuild and free the layout that `c` points
    // into.
    const std::string treePath = c->treePath;
    const RecorderActions actions = c->node->recorder;
    const auto self = weak_from_this().lock();
    // Any other recording ends, with its endRecording action, before this one's beginRecording
    // runs.
    endRecording();
    recordingPath_ = treePath;
    recording_ = actions;
    if (recording_.beginRecording) recording_.beginRecording();
    controlDidChange();
    return true;
}

bool NSHostingView::clearRecorder(const std::string& path, std::string* error) {
    const detail::LaidOutControl* c = findControl(ControlInfo::Kind::recorder, path, error);
    if (!c) return false;
    const RecorderActions actions = c->node->recorder;
    // Decided before anything runs. A recording recorder is cleared and then its recording ends.
    // Clearing any other recorder first ends whatever recording is in progress.
    const bool wasRecording = recordingPath_ == c->treePath;
    const auto self = weak_from_this().lock();
    const bool stopped = !wasRecording && stopRecordingForOtherControl();
    // Nothing shown is nothing to clear.
    if (c->node->shown.empty() && !wasRecording) return unchanged(stopped);
    ++holdRebuilds_;
    if (actions.clear) actions.clear();
    --holdRebuilds_;
    if (wasRecording) endRecording();
    controlDidChange();
    return true;
}

bool NSHostingView::isRecording() const { return recordingPath_.has_value(); }

// Reports whether a recording was ended; callers pass this on to unchanged.
bool NSHostingView::stopRecordingForOtherControl() {
    if (!recordingPath_) return false;
    endRecording();
    return true;
}

// Always true: leaving a value as it was still counts as success.
bool NSHostingView::unchanged(bool recordingStopped) {
    // Nothing else changed, but the recorder no longer waits for a key.
    if (recordingStopped) rootViewDidChange();
    return true;
}

void NSHostingView::windowDidLoseKeyboard() {
    // The keys went elsewhere: the shortcut must work again there.
    if (!recordingPath_) return;
    // Keeps the view alive while endRecording runs its action.
    const auto self = weak_from_this().lock();
    endRecording();
    rootViewDidChange();
}

// Clears the state before running the endRecording action. An action that checks or starts
// recording therefore sees nothing in progress, and a repeated call returns early.
void NSHostingView::endRecording() {
    if (!recordingPath_) return;
    const RecorderActions actions = std::move(recording_);
    // A moved-from std::function is left in an unspecified state, hence the explicit reset.
    recording_ = {};
    recordingPath_.reset();
    if (actions.endRecording) actions.endRecording();
}

// Returns true whenever a recording is in progress, so even a plain key is consumed. Escape only
// ends the recording. Delete or forward delete runs clear. A key with Command, Control or Option,
// or a listed function key, runs record. Each of these then ends the recording and rebuilds.
bool NSHostingView::handleKeyDown(std::uint16_t keyCode, std::uint64_t flags) {
    if (!recordingPath_) return false;
    const auto self = weak_from_this().lock();
    // A copy, because endRecording empties recording_ and these actions must still run.
    const RecorderActions actions = recording_;
    if (keyCode == kEscape) {
        endRecording();
    } else if (keyCode == kDelete || keyCode == kForwardDelete) {
        ++holdRebuilds_;
        if (actions.clear) actions.clear();
        --holdRebuilds_;
        endRecording();
    } else if ((flags & (kCommand | kControl | kOption)) != 0 || isFunctionKey(keyCode)) {
        ++holdRebuilds_;
        if (actions.record) actions.record(keyCode, flags);
        --holdRebuilds_;
        endRecording();
    } else {
        // A plain key makes no shortcut: the recorder keeps listening.
        return true;
    }
    controlDidChange();
    return true;
}

void NSHostingView::setScrollOffsetProvider(ScrollOffsetProvider provider) {
    scrollOffsets_ = std::move(provider);
    scrollOffsetsDidChange();
}

// Drops the layout so that the next layoutIfNeeded reads the new offsets. Any help tag is hidden
// first.
void NSHostingView::scrollOffsetsDidChange() {
    hideHelpTag();
    layout_.reset();
    setNeedsDisplay(true);
    // A scroll view's own frame stays where it is: only scroll views laid
    // out inside a scrolled one move in the accessibility tree.
    if (exportsNestedScrollAreas(*this)) exportNow();
}

// Offers the key to each hosting view in turn, stopping at the first that takes it, which is one
// that is recording. False means no view in the tree took the key.
bool handleKeyDownInViewTree(NSView& root, std::uint16_t keyCode, std::uint64_t flags) {
    for (NSHostingView* host : hostingViewsInTree(root))
        if (host->handleKeyDown(keyCode, flags)) return true;
    return false;
}

}  // namespace platform::ui
