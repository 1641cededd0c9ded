/*
 * Lays out the Extra pane as a form with one leading-aligned column of three toggles, each
 * directly above a grey caption that explains it. Each toggle is bound through binding() to one of
 * the struct's three settings, so the pane keeps no state of its own beyond them. The column sits
 * in a row shifted by top and trailing padding, and the whole form is fixed to the shared pane
 * width.
 */
#include "settings/extra_pane.h"

#include "settings/setting_bindings.h"
#include "settings/settings_view.h"

using namespace platform::ui;

namespace {

// A grey footnote that wraps and always takes the height of all its lines.
View caption(const std::string& text) {
    return Text(text).font(Font::footnote()).foregroundColor(Color::gray()).fixedSize(false, true).padding(
        Edge::horizontal);
}

}  // namespace

// Width is pinned to kPaneWidth while the height is nullopt, leaving the form to grow with the
// toggles and with the captions, which claim the height of all their wrapped lines.
View ExtraPane::body() const {
    // The row holds only the column, so its two paddings move all six views together; the list
    // order is the order on screen.
    return Form({
                    HStack(VerticalAlignment::center,
                           {
                               VStack(HorizontalAlignment::leading,
                                      {
                                          Toggle("Allow cycling through Areas", binding(allowCyclingThroughAreas)),
                                          caption("By default Pagrove stops at the first and last Areas when "
                                                  "navigating. Switch this option ON if you'd rather cycle through "
                                                  "those Areas instead."),
                                          Toggle("When possible, ignore Areas that don't have Scroll Bars",
                                                 binding(ignoreAreasWithoutScrollBars)),
                                          caption("By default Pagrove grabs all Scrollable Areas, even the ones that "
                                                  "don't _currently_ have any Scroll Bar. Switch this ON if you want "
                                                  "those Areas without Scroll Bars filtered out when possible. This "
                                                  "is a tad slower."),
                                          Toggle("Allow passthrough when using modifier keys",
                                                 binding(allowPassthroughWhenUsingModifierKeys)),
                                          caption("By default Pagrove captures any sets of keys that it doesn't "
                                                  "recognize. Switch this ON if you want to allow unrecognized key "
                                                  "combinations containing modifiers to be let through to macOS. "
                                                  "E.g.: \u2318W"),
                                      }),
                           })
                        .padding(Edge::top, 0.3)
                        .padding(Edge::trailing, -3),
                })
        .frame(kPaneWidth, std::nullopt);
}
