/*
 * Builds the Scrolling pane and maps its stored speed to and from the slider's 1-to-5 scale. The
 * binding made in body() reads through speedAsDouble() and writes through
 * setSpeedFromSliderValue(), so each slider move is stored at once.
 */
#include "settings/scrolling_pane.h"

#include <array>

#include "settings/looks_pane.h"
#include "settings/settings_view.h"

using namespace platform::ui;

// The cast turns the stored case into an array index: index 0 gives 1.0 and index 4 gives 5.0, so
// the enum must keep exactly five cases in slowest-to-fastest order.
double ScrollingPane::speedAsDouble() const {
    // Indexed by the order of the cases.
    static constexpr std::array<double, 5> values{1.0, 2.0, 3.0, 4.0, 5.0};
    return values[static_cast<std::size_t>(scrollingSpeed.get())];
}

// 3.0 reaches the final else and stores the default, and so does any value between steps, such as
// 2.5.
void ScrollingPane::setSpeedFromSliderValue(double value) const {
    // Exact comparisons: a value between two steps never rounds to a
    // neighbour.
    if (value == 1.0)
        scrollingSpeed.set(ScrollingSpeed::slowest);
    else if (value == 2.0)
        scrollingSpeed.set(ScrollingSpeed::slower);
    else if (value == 4.0)
        scrollingSpeed.set(ScrollingSpeed::faster);
    else if (value == 5.0)
        scrollingSpeed.set(ScrollingSpeed::fastest);
    else
        scrollingSpeed.set(ScrollingSpeed::default_);
}

View ScrollingPane::body() const {
    // The closures capture this copy by value, so the binding does not depend on the lifetime of
    // the pane that built it.
    const ScrollingPane pane = *this;
    Binding<double> speed([pane] { return pane.speedAsDouble(); },
                          [pane](const double& value) { pane.setSpeedFromSliderValue(value); });
    return Form({
                    VStack(HorizontalAlignment::center,
                           {
                               Slider(speed, 1, 5, 1, labelText("Speed:"), Text("slowest"), Text("fastest"))
                                   .help("How fast do you like it? \U0001F440\uFE0F"),
                               Divider().padding(Edge::top, 5),
                               VStack(HorizontalAlignment::center,
                                      {
                                          Text("Try Me").font(Font::title()).padding(Edge::top, -3),
                                          ScrollView(true, labelText(std::string(kScrollingSampleText))),
                                      })
                                   .frame(std::nullopt, 588)
                                   .padding(),
                           }),
                })
        .frame(kPaneWidth, std::nullopt);
}
