/*
 * Looks system symbols up by name in a fixed table of four, each with its size in points. Both
 * imageWithSystemSymbolName and isSystemSymbol go through the same search, so a name yields an
 * image exactly when isSystemSymbol answers true for it.
 */
#include "platform/appkit/image.h"

#include <array>
#include <utility>

namespace platform {
namespace {

struct Symbol {
    std::string_view name;
    CGSize size;
};

// The symbols the application uses: the status item's and the settings
// tabs'.
constexpr std::array<Symbol, 4> kSymbols{{
    {"pause.fill", CGSize{12, 14}},
    {"gearshape", CGSize{16, 16}},
    {"mouth", CGSize{18, 14}},
    {"wand.and.stars", CGSize{17, 16}},
}};

// Linear search in table order; names are compared exactly, case included, so "Gearshape" finds
// nothing.
const Symbol* symbolNamed(std::string_view name) {
    for (const Symbol& s : kSymbols)
        if (s.name == name) return &s;
    return nullptr;
}

}  // namespace

std::optional<NSImage> NSImage::imageWithSystemSymbolName(std::string_view name,
                                                          std::optional<std::string> accessibilityDescription) {
    const Symbol* symbol = symbolNamed(name);
    if (!symbol) return std::nullopt;
    return NSImage(std::string(symbol->name), std::move(accessibilityDescription), symbol->size);
}

bool NSImage::isSystemSymbol(std::string_view name) { return symbolNamed(name) != nullptr; }

}  // namespace platform
