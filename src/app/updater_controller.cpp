#include "app/updater_controller.h"

UpdaterController::UpdaterController() : canCheckForUpdates(true), standardUpdaterController(true) {
    // The current value at once, then every change.
    canCheckSubscription_ = standardUpdaterController.updater().observeCanCheck(
        [this](bool canCheck) { canCheckForUpdates = canCheck; });
}
