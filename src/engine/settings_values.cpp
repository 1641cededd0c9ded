/*
 * Converts the two choice enums to and from their raw-value texts and JSON. rawValue indexes a
 * name array by the enum value, the lookups search the same array, and the JSON hooks route
 * through these and throw on bad input.
 */
#include "engine/settings_values.h"

#include <nlohmann/json.hpp>

namespace {

// This order must match the enum declaration, since rawValue casts the case to an index and the
// lookup casts the index back.
constexpr std::array<std::string_view, 5> kSpeedNames = {"slowest", "slower", "default", "faster", "fastest"};
constexpr std::array<std::string_view, 8> kColorNames = {
    "findHighlight", "accent", "highlight", "voiceOver", "pellamPastelPink", "mimbosFavoriteBlue",
    "qsFlamboyantFuchsia", "custom"};

// The text as JSON shows it, whatever bytes it holds.
std::string quoted(const std::string& text) {
    // With the replace handler, bytes that are not valid UTF-8 become replacement characters
    // instead of throwing while the error message is built.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

template <typename Choice>
void decode(const nlohmann::json& json, Choice& choice, const char* what,
            std::optional<Choice> (*fromRawValue)(std::string_view)) {
    // A non-text value throws type_error 302, and an unknown name throws other_error 599; in both
    // cases the target is left unchanged.
    if (!json.is_string())
        throw nlohmann::json::type_error::create(
            302, std::string(what) + " must be a text, but is " + json.type_name(), &json);
    const auto& text = json.get_ref<const std::string&>();
    auto decoded = fromRawValue(text);
    if (!decoded)
        throw nlohmann::json::other_error::create(
            599, std::string(what) + " has no case named " + quoted(text), &json);
    choice = *decoded;
}

}  // namespace

// The raw value is copied into a std::string, so the JSON holds its own text.
void to_json(nlohmann::json& json, ScrollingSpeed speed) { json = std::string(rawValue(speed)); }
void to_json(nlohmann::json& json, AreasColor color) { json = std::string(rawValue(color)); }
void from_json(const nlohmann::json& json, ScrollingSpeed& speed) {
    decode(json, speed, "ScrollingSpeed", scrollingSpeedFromRawValue);
}
void from_json(const nlohmann::json& json, AreasColor& color) {
    decode(json, color, "AreasColor", areasColorFromRawValue);
}

std::string_view rawValue(ScrollingSpeed speed) { return kSpeedNames[static_cast<std::size_t>(speed)]; }
std::string_view rawValue(AreasColor color) { return kColorNames[static_cast<std::size_t>(color)]; }

std::optional<ScrollingSpeed> scrollingSpeedFromRawValue(std::string_view text) {
    // An exact, case-sensitive match: "default" gives the default_ case, while "Default" gives
    // nullopt.
    for (std::size_t i = 0; i < kSpeedNames.size(); ++i)
        if (kSpeedNames[i] == text) return static_cast<ScrollingSpeed>(i);
    return std::nullopt;
}

std::optional<AreasColor> areasColorFromRawValue(std::string_view text) {
    for (std::size_t i = 0; i < kColorNames.size(); ++i)
        if (kColorNames[i] == text) return static_cast<AreasColor>(i);
    return std::nullopt;
}

// Built once, in the enum's declaration order.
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
