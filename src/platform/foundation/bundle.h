#pragma once
// The application's bundle: its identifier, its information dictionary and
// its images. The simulated desktop can leave the version out or take the
// application icon away (see docs/desktop-files.md).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

// The identifier the application is built with: the bundle identifier of
// our own process, the domain of the standard user defaults, and the text
// the application compares the frontmost application's identifier with.
// Written here only.
inline constexpr const char* kPagroveBundleIdentifier = "app.pagrove.Pagrove";

// A value of the information dictionary.
using BundleInfoValue = std::variant<bool, std::int64_t, double, std::string>;

class NSBundle {
public:
    static NSBundle& mainBundle();

    // Our own process's bundle identifier.
    std::optional<std::string> bundleIdentifier() const;
    // "CFBundleIdentifier" and "CFBundleShortVersionString" (the build's
    // version unless a desktop says otherwise; possibly absent, possibly not
    // a text); none for any other key.
    std::optional<BundleInfoValue> objectForInfoDictionaryKey(std::string_view key) const;
    // The value when it is a text.
    std::optional<std::string> stringForInfoDictionaryKey(std::string_view key) const;
    // Whether the bundle has an image of that name ("AppIcon", unless a
    // desktop took it away).
    bool hasImageNamed(std::string_view name) const;
};

}  // namespace platform
