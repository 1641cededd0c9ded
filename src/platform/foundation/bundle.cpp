/*
 * Answers the main bundle's identifier, info-dictionary values and icon lookup from the current
 * simulated desktop, reading it on each call.
 */
#include "platform/foundation/bundle.h"

#include "platform/sim/desktop.h"

namespace platform {

NSBundle& NSBundle::mainBundle() {
    static NSBundle* const bundle = new NSBundle;  // never destroyed, see WindowServer::shared()
    return *bundle;
}

std::optional<std::string> NSBundle::bundleIdentifier() const {
    return sim::Desktop::current().selfApp().bundleIdentifier;
}

std::optional<BundleInfoValue> NSBundle::objectForInfoDictionaryKey(std::string_view key) const {
    if (key == "CFBundleIdentifier") {
        auto id = bundleIdentifier();
        // A process without an identifier gives no CFBundleIdentifier entry either.
        if (!id) return std::nullopt;
        return BundleInfoValue(*id);
    }
    if (key == "CFBundleShortVersionString") return sim::Desktop::current().bundle.version;
    return std::nullopt;
}

std::optional<std::string> NSBundle::stringForInfoDictionaryKey(std::string_view key) const {
    auto value = objectForInfoDictionaryKey(key);
    if (!value) return std::nullopt;
    // A version the desktop sets to a non-text value answers nullopt here, though
    // objectForInfoDictionaryKey still returns it.
    if (auto* text = std::get_if<std::string>(&*value)) return *text;
    return std::nullopt;
}

bool NSBundle::hasImageNamed(std::string_view name) const {
    return name == "AppIcon" && sim::Desktop::current().bundle.hasAppIcon;
}

}  // namespace platform
