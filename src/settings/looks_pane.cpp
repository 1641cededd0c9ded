/*
 * Builds the Looks pane as a form of four titled sections separated by dividers, closed by two
 * sample scroll views side by side. Each section is a small struct that owns its settings,
 * declared with key and default, and builds its controls from them. Controls that should show a
 * change at once pass a change action, either to the previews or, for the menu-bar icon, to
 * applyMenuBarIconSettings. Dependent sliders read whether they are enabled from the settings each
 * time a body is built.
 */
#include "settings/looks_pane.h"

#include "app/app_core.h"
#include "app/status_bar_controller.h"
#include "engine/settings_values.h"
#include "platform/appkit/status_bar.h"
#include "platform/foundation/settings.h"
#include "settings/previews.h"
#include "settings/setting_bindings.h"
#include "settings/settings_view.h"

using namespace platform;
using namespace platform::ui;

namespace {

// The removal-allowed behaviour flag of a status item.
constexpr NSStatusItemBehavior kRemovalAllowed = 2;

// The width stays free so the text wraps, the height is fixed to the content so no line is cut,
// and horizontal padding insets it on both sides.
View footnote(const std::string& text) {
    return Text(text).font(Font::footnote()).foregroundColor(Color::gray()).fixedSize(false, true).padding(
        Edge::horizontal);
}

// Each toggle ignores the new value handed to its action and calls applyMenuBarIconSettings, which
// reads both flags from the status-bar controller's settings and applies the pair together.
struct TheMenuBarIcon {
    BoolSetting hideMenuBarIcon{"hideMenuBarIcon", false};
    BoolSetting allowTemporaryHidingOfMenuBarIcon{"allowTemporaryHidingOfMenuBarIcon", false};

    // No stack of its own: the three views go straight into the section.
    View body() const {
        return Group({
            Toggle("Hide it", binding(hideMenuBarIcon), [](bool) { applyMenuBarIconSettings(); }),
            Toggle("Allow for temporary removal", binding(allowTemporaryHidingOfMenuBarIcon),
                   [](bool) { applyMenuBarIconSettings(); }),
            footnote("With temporary removal you can just make the icon disappear until you restart Pagrove by "
                     "dragging it out of the Menu Bar while pressing \u2318."),
        });
    }
};

// Both controls feed the same colour preview timer, so moving the hue right after picking a colour
// restarts one preview rather than leaving two running.
struct AllAreasMakeup {
    EnumSetting<AreasColor> areasColor{"areasColor", AreasColor::findHighlight};
    // Not the outlines' own default (0.5): until the slider first moves it
    // shows 0.28 while the outlines draw 0.5.
    UnitIntervalSetting areasCustomColorHue{"areasCustomColorHue", 0.28};

    static void onAreasColorChange(AreasColor color) { previewColorChange(color); }
    static void onHueChange(double hue) { previewHueChange(hue); }

    View body() const {
        // Copied and captured by value, so the selection's getter and setter do not reach back
        // into this struct.
        const EnumSetting<AreasColor> color = areasColor;
        // The tags are the raw values; a stored text that names no case
        // reads as the default, so the picker shows "macOS Search color".
        Binding<std::string> selection([color] { return std::string(rawValue(color.get())); },
                                       [color](const std::string& tag) {
                                           // A tag that names no case is ignored, leaving the
                                           // stored colour as it was.
                                           if (auto picked = areasColorFromRawValue(tag)) color.set(*picked);
                                       });
        std::vector<PickerOption> options;
        // Static, so the table is built once; its order is the picker's order, and each option's
        // tag is the case's raw value, the same text the selection reads and writes.
        static const std::pair<const char*, AreasColor> labels[] = {
            {"macOS Search color", AreasColor::findHighlight},
            {"macOS Accent color", AreasColor::accent},
            {"macOS Highlight color", AreasColor::highlight},
            {"VoiceOver", AreasColor::voiceOver},
            {"Pellam Pastel Pink", AreasColor::pellamPastelPink},
            {"Mimbo's Favorite Blue", AreasColor::mimbosFavoriteBlue},
            {"Q.'s Flamboyant Fuchsia", AreasColor::qsFlamboyantFuchsia},
            {"custom", AreasColor::custom},
        };
        for (const auto& [label, option] : labels) options.push_back({label, std::string(rawValue(option))});
        return VStack(HorizontalAlignment::center,
                      {
                          Picker("Color:", selection, std::move(options),
                                 [](const std::string& tag) {
                                     // Converted again from the tag, since the picker hands its
                                     // action the text; an unrecognised tag starts no preview.
                                     if (auto picked = areasColorFromRawValue(tag)) onAreasColorChange(*picked);
                                 }),
                          Slider(binding(areasCustomColorHue), 0, 1, std::nullopt, labelText("Hue:"), std::nullopt,
                                 std::nullopt, [](double hue) { onHueChange(hue); })
                              .help("This is all for hue \u2764\uFE0F")
                              .padding(Edge::leading, 53)
                              // Evaluated at every rebuild, so picking "custom" enables it at once.
                              .disabled(areasColor.get() != AreasColor::custom),
                      });
    }
};

// One opacity slider from 0 to 1 with "transparent" and "opaque" as its end texts; each move
// starts or restarts the opacity preview's 1.28 s timer.
struct NonPrimaryAreasMakeup {
    UnitIntervalSetting nonPrimaryAreasOpacity{"nonPrimaryAreasOpacity", 0.5};

    static void onOpacityChange(double opacity) { previewOpacityChange(opacity); }

    View body() const {
        return VStack(HorizontalAlignment::center,
                      {
                          Slider(binding(nonPrimaryAreasOpacity), 0, 1, std::nullopt, labelText("Opacity:"),
                                 Text("transparent"), Text("opaque"), [](double opacity) { onOpacityChange(opacity); })
                              .help("Wanna see-through? \U0001F440\uFE0F"),
                      });
    }
};

// The opacity slider's enabled state is read from the toggle's setting while the body is built;
// the toggle has no change action, so switching it starts no preview.
struct ScrollableWindow {
    BoolSetting toggleHazeOverWindow{"toggleHazeOverWindow", true};
    // Its slider previews on the 0.28 s dimming timer, far shorter than the 1.28 s one of the
    // colour and opacity sliders.
    UnitIntervalSetting hazeOverWindowOpacity{"hazeOverWindowOpacity", 0.7};

    static void onHazeOverOpacityChange(double opacity) { previewHazeOverOpacityChange(opacity); }

    View body() const {
        return VStack(HorizontalAlignment::leading,
                      {
                          Toggle("Make the Window with Scrollable Areas stand out", binding(toggleHazeOverWindow))
                              .help("Involves darkening the background so that the Window looks really good"),
                          Slider(binding(hazeOverWindowOpacity), 0, 1, std::nullopt, labelText("Opacity:"),
                                 Text("transparent"), Text("opaque"),
                                 [](double opacity) { onHazeOverOpacityChange(opacity); })
                              .help("How much do you wanna fade out?...")
                              .disabled(!toggleHazeOverWindow.get())
                              .padding(Edge::leading, 19),
                      });
    }
};

// A padding of 0 or less adds no modifier, which the first section uses to sit at the top of the
// column; the other three pass 7.
View sectionHeader(const std::string& title, double paddingAbove) {
    View header = Text(title).font(Font::title());
    return paddingAbove > 0 ? header.padding(Edge::top, paddingAbove) : header;
}

}  // namespace

// Used for the three slider labels, "Hue:" and twice "Opacity:".
View labelText(const std::string& key) { return Text(key); }

void applyMenuBarIconSettings() {
    StatusBarController* controller = AppCore::shared().statusBarController.get();
    // The controller is tested first because the status item is reached through it; either one
    // missing returns before any change.
    if (!controller || !controller->statusItem) return;
    controller->statusItem->setVisible(!controller->hideMenuBarIcon.get());
    // The behaviour is set whole, either the removal-allowed flag alone or 0, so switching
    // temporary removal off also clears any other behaviour flag the item had.
    controller->statusItem->setBehavior(controller->allowTemporaryHidingOfMenuBarIcon.get() ? kRemovalAllowed : 0);
}

// Sections are separated by dividers and closed by a row of two sample scroll views, held to
// height 150 and padded 7 from the last divider; the left text sits between two spacers.
View LooksPane::body() const {
    return Form({
                    VStack(HorizontalAlignment::leading,
                           {
                               Section(sectionHeader("The Menu Bar Icon", 0), {TheMenuBarIcon()}),
                               Divider(),
                               Section(sectionHeader("All Areas", 7), {AllAreasMakeup()}),
                               Divider(),
                               Section(sectionHeader("Non Primary Areas", 7), {NonPrimaryAreasMakeup()}),
                               Divider(),
                               Section(sectionHeader("Scrollable Window", 7), {ScrollableWindow()}),
                               Divider(),
                               HStack(VerticalAlignment::center,
                                      {
                                          ScrollView(true, VStack({
                                                               Spacer(),
                                                               Text("This Area will be by default **the Primary "
                                                                    "Area** when you start Pagrove.\n\n\n\n\n\nhehe.")
                                                                   .padding(15),
                                                               Spacer(),
                                                           })),
                                          ScrollView(true,
                                                     Text("This Area will be by default **a Non Primary Area** when "
                                                          "you start Pagrove. You'll need to navigate in order to "
                                                          "make it the Primary one.\n\n\n\nhehe here too.")
                                                         .padding(15)),
                                      })
                                   .padding(Edge::top, 7)
                                   .frame(std::nullopt, 150),
                           }),
                })
        .frame(kPaneWidth, std::nullopt);
}
