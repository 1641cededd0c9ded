#pragma once
// The launch-at-login facility's toggle: shows whether the application is
// registered to start at login, and registers or unregisters it.

#include "platform/ui/view.h"

namespace platform {

struct LaunchAtLoginToggle {
    ui::View body() const;
};

}  // namespace platform
