#pragma once
// Outside events that reach the running system: URLs of the pagrove scheme
// and activations of other applications.

#include <vector>

#include "platform/foundation/notifications.h"
#include "platform/foundation/url.h"

// "pagrove://start" engages when idle, "pagrove://stop" disengages when
// engaged, "pagrove://toggle" does either; only the first URL counts, and
// only the exact, case-sensitive prefix. Nothing before the core starts.
void handleOpenURLs(const std::vector<platform::NSURL>& urls);

// Starts the catalogue's open-up routine for the activated application, on
// every activation; nothing before the core starts.
void openUpAXTree(const platform::Notification& ofActivatedApp);
