#pragma once
// The two settings of the scroll engine that are choices from a list: how
// fast the scroll timer ticks and how the area outlines are coloured. Both
// are stored as their raw-value texts.

#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/foundation/settings.h"

enum class ScrollingSpeed { slowest, slower, default_, faster, fastest };

enum class AreasColor {
    findHighlight,
    accent,
    highlight,
    voiceOver,
    pellamPastelPink,
    mimbosFavoriteBlue,
    qsFlamboyantFuchsia,
    custom,
};

std::string_view rawValue(ScrollingSpeed speed);
std::string_view rawValue(AreasColor color);
// Only the exact raw-value text names a case.
std::optional<ScrollingSpeed> scrollingSpeedFromRawValue(std::string_view text);
std::optional<AreasColor> areasColorFromRawValue(std::string_view text);

// Encoded as one JSON text, the raw value. Decoding anything else (a text
// that names no case, or a value that is not a text) throws a
// nlohmann::json::exception that says what was found.
void to_json(nlohmann::json& json, ScrollingSpeed speed);
void from_json(const nlohmann::json& json, ScrollingSpeed& speed);
void to_json(nlohmann::json& json, AreasColor color);
void from_json(const nlohmann::json& json, AreasColor& color);

// Every case, in declaration order.
const std::array<ScrollingSpeed, 5>& allScrollingSpeeds();
const std::array<AreasColor, 8>& allAreasColors();

template <>
struct platform::RawValue<ScrollingSpeed> {
    static std::optional<ScrollingSpeed> from(std::string_view text) { return scrollingSpeedFromRawValue(text); }
    static std::string_view text(ScrollingSpeed speed) { return rawValue(speed); }
};

template <>
struct platform::RawValue<AreasColor> {
    static std::optional<AreasColor> from(std::string_view text) { return areasColorFromRawValue(text); }
    static std::string_view text(AreasColor color) { return rawValue(color); }
};

// Hashing goes through the raw-value text, like equality.
template <>
struct std::hash<ScrollingSpeed> {
    std::size_t operator()(ScrollingSpeed s) const noexcept { return std::hash<std::string_view>{}(rawValue(s)); }
};
template <>
struct std::hash<AreasColor> {
    std::size_t operator()(AreasColor c) const noexcept { return std::hash<std::string_view>{}(rawValue(c)); }
};
