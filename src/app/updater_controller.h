#pragma once
// The update controller: the software-update facility's standard controller,
// and whether a check for updates can start now, kept up to date.

#include "platform/services/software_update.h"

class UpdaterController {
public:
    UpdaterController();

    // Mirrors the updater's can-check state; nothing in the system reads it
    // yet, the settings may.
    bool canCheckForUpdates = true;
    // Its updater is started at once.
    platform::StandardUpdateController standardUpdaterController;

private:
    // Lives as long as the controller.
    platform::Observation canCheckSubscription_;
};
