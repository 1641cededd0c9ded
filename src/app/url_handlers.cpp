/*
 * Handles the two outside events once the core is running. handleOpenURLs reads only the first
 * URL, matches its scheme prefix against whether the canvas is visible, and hands a toggle to
 * toggleOrHandleKey. openUpAXTree takes the running application out of the activation
 * notification, looks up its catalogue record by bundle identifier, and calls the AX engine
 * routine the record names, passing the process identifier for all but one method. Either returns
 * early when a needed core part, notification field or record is missing.
 */
#include "app/url_handlers.h"

#include <any>
#include <string_view>

#include "app/app_core.h"
#include "catalogue/app_catalog.h"
#include "engine/pagrove_engine.h"
#include "engine/the_canvas.h"
#include "engine/toggle.h"
#include "platform/appkit/workspace.h"

using namespace platform;

void handleOpenURLs(const std::vector<NSURL>& urls) {
    auto& core = AppCore::shared();
    if (!core.pagroveEngine || !core.theCanvas) return;
    if (urls.empty()) return;
    // Only the first URL counts; later ones are ignored.
    const std::string_view text = urls.front().absoluteString();
    const bool visible = core.theCanvas->isVisible();
    bool toggle = false;
    if (text.starts_with("pagrove://start") && !visible) {
        toggle = true;
    } else if (text.starts_with("pagrove://stop") && visible) {
        toggle = true;
    } else if (text.starts_with("pagrove://toggle")) {
        toggle = true;
    }
    if (toggle) toggleOrHandleKey(true, std::nullopt, *core.pagroveEngine, *core.theCanvas);
}

void openUpAXTree(const Notification& ofActivatedApp) {
    if (!ofActivatedApp.userInfo) return;
    auto found = ofActivatedApp.userInfo->find(NSWorkspaceApplicationKey);
    if (found == ofActivatedApp.userInfo->end()) return;
    // The pointer form of any_cast yields null when the stored value is of another type, which
    // ends the handler.
    const auto* app = std::any_cast<NSRunningApplication>(&found->second);
    if (!app) return;
    auto& core = AppCore::shared();
    if (!core.axEngine) return;
    // A missing bundle identifier makes appDetail return no record, as does an identifier not in
    // the catalogue.
    auto detail = AppCatalog::shared().appDetail(app->bundleIdentifier());
    if (!detail || !detail->openUpAXTreeMethod) return;
    switch (*detail->openUpAXTreeMethod) {
        case OpenUpAXTreeMethod::enhancedUserInterfaceAttribute:
            core.axEngine->openUpAXTreeWithEnhancedUserInterface(app->processIdentifier());
            break;
        case OpenUpAXTreeMethod::manualAttribute:
            core.axEngine->openUpAXTreeWithManualAccessibility(app->processIdentifier());
            break;
        case OpenUpAXTreeMethod::spotifyCustomShit:
            core.axEngine->openUpAXTreeWithBothAttributes(app->processIdentifier());
            break;
        case OpenUpAXTreeMethod::newMicrosoftTeamsCustomShit:
            // This method ignores the activated process identifier.
            core.axEngine->openUpAXTreeOfNewTeamsHelper();
            break;
    }
}
