#pragma once
// The toolkit's controls: tab views, toggles, pop-up pickers, sliders,
// dividers, sections, scroll views and the key-chord recorder. Each shows a
// value read through its binding. Operating a control (through the hosting
// view) computes the new value; when it equals what the binding reads
// nothing happens; otherwise the binding is written first, then the change
// action runs with the new value, then the hosting view builds its tree
// afresh. A value written by someone else runs no change action: the view
// only shows it once rebuilt.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/binding.h"
#include "platform/ui/view.h"

namespace platform::ui {

// A tab: its button shows the symbol image and title; `content` is shown
// while it is selected. The hosting view keeps which tab is selected (the
// first until another is chosen); showing a tab writes nothing.
struct TabItem {
    std::string title;
    std::string systemImage;
    View content;
};
View TabView(std::vector<TabItem> tabs);

// A check box with its title (a localisable text, or any view).
View Toggle(const std::string& title, Binding<bool> isOn, std::function<void(bool)> onChange = {});
View Toggle(const View& label, Binding<bool> isOn, std::function<void(bool)> onChange = {});

// A pop-up button: the label, then a bezel showing the label of the option
// whose tag equals the bound value (nothing when no option has it).
struct PickerOption {
    std::string label;
    std::string tag;
};
View Picker(const std::string& label, Binding<std::string> selection, std::vector<PickerOption> options,
            std::function<void(const std::string&)> onChange = {});

// A horizontal slider: the label on the leading side, then the optional
// minimum value label, the track with its knob at the value (tick marks at
// each step when there is one), the optional maximum value label.
View Slider(Binding<double> value, double minimum, double maximum, std::optional<double> step, const View& label,
            std::optional<View> minimumValueLabel = std::nullopt, std::optional<View> maximumValueLabel = std::nullopt,
            std::function<void(double)> onChange = {});

// A 1 pt line across its container.
View Divider();

// A header above its content.
View Section(const View& header, Views content);

// A vertical scroll view: the content is laid out at its ideal height
// within the proposed width, clipped to the view's frame and shifted by the
// view's offset (see NSHostingView::setScrollOffsetProvider).
View ScrollView(bool showsIndicators, const View& content);

// A control that records a key chord. It shows `shown` (or a placeholder
// when that is empty); a click starts a recording. While it records, the
// next key down in its window goes to it: Escape cancels, Delete or
// Backspace clears (`clear`), a key with Command, Control or Option (or a
// function key) is recorded (`record`). `beginRecording` and
// `endRecording` bracket every recording, however it ends.
struct RecorderActions {
    std::function<void(std::uint16_t keyCode, std::uint64_t flags)> record;
    std::function<void()> clear;
    std::function<void()> beginRecording, endRecording;
};
View Recorder(const std::string& shown, RecorderActions actions);

}  // namespace platform::ui
