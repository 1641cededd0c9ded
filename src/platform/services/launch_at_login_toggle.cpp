/*
 * Binds a toggle straight to the shared launch-at-login facility; each read and each write goes
 * through to it, with nothing cached.
 */
#include "platform/services/launch_at_login_toggle.h"

#include "platform/services/launch_at_login.h"

namespace platform {

ui::View LaunchAtLoginToggle::body() const {
    return ui::Toggle(LaunchAtLogin::kToggleLabel,
                      ui::Binding<bool>([] { return LaunchAtLogin::shared().isEnabled(); },
                                        [](const bool& on) { LaunchAtLogin::shared().setEnabled(on); }));
}

}  // namespace platform
