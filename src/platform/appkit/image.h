#pragma once
// Images the application shows in the menu bar: the platform's system
// symbols, by name. A small value; drawing belongs to whoever shows it.

#include <optional>
#include <string>
#include <string_view>

#include "platform/geometry.h"

namespace platform {

class NSImage {
public:
    // The system symbol of that name with the description that assistive
    // applications read for it; none for a name the platform has no symbol
    // for.
    static std::optional<NSImage> imageWithSystemSymbolName(std::string_view name,
                                                            std::optional<std::string> accessibilityDescription);
    // Whether the platform has a symbol of that name.
    static bool isSystemSymbol(std::string_view name);

    const std::string& symbolName() const { return symbolName_; }
    const std::optional<std::string>& accessibilityDescription() const { return accessibilityDescription_; }
    void setAccessibilityDescription(std::optional<std::string> description) {
        accessibilityDescription_ = std::move(description);
    }
    // In points, at the menu bar's text size.
    CGSize size() const { return size_; }

    bool operator==(const NSImage&) const = default;

private:
    NSImage(std::string symbolName, std::optional<std::string> accessibilityDescription, CGSize size)
        : symbolName_(std::move(symbolName)), accessibilityDescription_(std::move(accessibilityDescription)),
          size_(size) {}

    std::string symbolName_;
    std::optional<std::string> accessibilityDescription_;
    CGSize size_;
};

}  // namespace platform
