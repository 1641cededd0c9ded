#pragma once
// The settings wrappers as bindings for the controls: reading reads the
// store at that moment, writing stores at once.

#include "platform/foundation/settings.h"
#include "platform/ui/binding.h"

inline platform::ui::Binding<bool> binding(const platform::BoolSetting& setting) {
    return {[setting] { return setting.get(); }, [setting](const bool& on) { setting.set(on); }};
}

inline platform::ui::Binding<double> binding(const platform::UnitIntervalSetting& setting) {
    return {[setting] { return setting.get(); }, [setting](const double& value) { setting.set(value); }};
}
