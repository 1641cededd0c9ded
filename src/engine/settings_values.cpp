#include "engine/settings_values.h"

namespace {

constexpr std::array<std::string_view, 5> kSpeedNames = {"slowest", "slower", "default", "faster", "fastest"};
constexpr std::array<std::string_view, 8> kColorNames = {
    "findHighlight", "accent", "highlight", "voiceOver", "pellamPastelPink", "mimbosFavoriteBlue",
    "qsFlamboyantFuchsia", "custom"};

}  // namespace

std::string_view rawValue(ScrollingSpeed speed) { return kSpeedNames[static_cast<std::size_t>(speed)]; }
std::string_view rawValue(AreasColor color) { return kColorNames[static_cast<std::size_t>(color)]; }

std::optional<ScrollingSpeed> scrollingSpeedFromRawValue(std::string_view text) {
    for (std::size_t i = 0; i < kSpeedNames.size(); ++i)
        if (kSpeedNames[i] == text) return static_cast<ScrollingSpeed>(i);
    return std::nullopt;
}

std::optional<AreasColor> areasColorFromRawValue(std::string_view text) {
    for (std::size_t i = 0; i < kColorNames.size(); ++i)
        if (kColorNames[i] == text) return static_cast<AreasColor>(i);
    return std::nullopt;
}

const std::array<ScrollingSpeed, 5>& allScrollingSpeeds() {
    static const std::array<ScrollingSpeed, 5> all = {ScrollingSpeed::slowest, ScrollingSpeed::slower,
                                                      ScrollingSpeed::default_, ScrollingSpeed::faster,
                                                      ScrollingSpeed::fastest};
    return all;
}

const std::array<AreasColor, 8>& allAreasColors() {
    static const std::array<AreasColor, 8> all = {
        AreasColor::findHighlight,    AreasColor::accent,             AreasColor::highlight,
        AreasColor::voiceOver,        AreasColor::pellamPastelPink,   AreasColor::mimbosFavoriteBlue,
        AreasColor::qsFlamboyantFuchsia, AreasColor::custom};
    return all;
}
