/*
 * Lays out the settings window as four tabs and fills the General tab. Each tab entry pairs a
 * title and a symbol name with its pane. The Scrolling and Extra panes are handed settings
 * wrappers, each made from a key and a default. SuperGeneral builds its own update setting.
 */
#include "settings/settings_view.h"

#include "app/app_core.h"
#include "platform/services/launch_at_login_toggle.h"
#include "platform/services/shortcut_recorder.h"
#include "settings/extra_pane.h"
#include "settings/looks_pane.h"
#include "settings/scrolling_pane.h"
#include "settings/setting_bindings.h"

using namespace platform;
using namespace platform::ui;

View SettingsView::body() const {
    // The Scrolling pane stores its value under "scrollingSpeed" and starts at the default speed,
    // and all three Extra switches start off.
    return TabView({
                       {"General", "gearshape", GeneralPane()},
                       {"Scrolling", "pause.fill",
                        ScrollingPane(EnumSetting<ScrollingSpeed>("scrollingSpeed", ScrollingSpeed::default_))},
                       {"Looks", "mouth", LooksPane()},
                       {"Extra", "wand.and.stars",
                        ExtraPane(BoolSetting("allowCyclingThroughAreas", false),
                                  BoolSetting("ignoreAreasWithoutScrollBars", false),
                                  BoolSetting("allowPassthroughWhenUsingModifierKeys", false))},
                   })
        .padding()
        .padding(Edge::horizontal);
}

View GeneralPane::body() const {
    // The Spacer after the stack pushes the stack to the leading edge of the row.
    return Form({
                    HStack(VerticalAlignment::center,
                           {
                               VStack(HorizontalAlignment::leading,
                                      {
                                          View(SuperGeneral()).padding(Edge::top, 0.5).padding(Edge::bottom, 10),
                                          // Keeps its place in the stack without being seen.
                                          Divider().opacity(0),
                                          HStack(VerticalAlignment::center,
                                                 {Text("Start Scrolling with:"), ShortcutRecorder(toggleWith)}),
                                      }),
                               Spacer(),
                           }),
                })
        .frame(kPaneWidth, std::nullopt);
}

View SuperGeneral::body() const {
    // The toggle's binding reads the stored value whenever it is asked and stores each flip at
    // once. fixedSize(false, true) lets the footnote wrap to the pane's width while taking the
    // full height its lines need.
    return VStack(HorizontalAlignment::leading,
                  {
                      LaunchAtLoginToggle(),
                      Toggle("Automatically check for updates", binding(automaticallyCheckForUpdates)),
                      Text("You may want to disable automatic checks if you're updating through other tools like "
                           "Homebrew.")
                          .font(Font::footnote())
                          .foregroundColor(Color::gray())
                          .fixedSize(false, true)
                          .padding(Edge::horizontal),
                  });
}
