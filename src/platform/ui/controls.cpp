#include "platform/ui/controls.h"

namespace platform::ui {

View TabView(std::vector<TabItem>) { return View(); }
View Toggle(const std::string&, Binding<bool>, std::function<void(bool)>) { return View(); }
View Toggle(const View&, Binding<bool>, std::function<void(bool)>) { return View(); }
View Picker(const std::string&, Binding<std::string>, std::vector<PickerOption>,
            std::function<void(const std::string&)>) {
    return View();
}
View Slider(Binding<double>, double, double, std::optional<double>, const View&, std::optional<View>,
            std::optional<View>, std::function<void(double)>) {
    return View();
}
View Divider() { return View(); }
View Section(const View&, Views) { return View(); }
View ScrollView(bool, const View&) { return View(); }
View Recorder(const std::string&, RecorderActions) { return View(); }

}  // namespace platform::ui
