#include "cli/setting_values.h"
#include "cli/key_names.h"
#include "cli/quoted_text.h"
#include "cli/trace.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <variant>

#include "engine/settings_values.h"
#include "platform/foundation/property_list_write.h"
#include "platform/services/global_shortcuts.h"
#include "platform/services/software_update.h"

using namespace platform;

namespace {

// The settings Pagrove reads: each key, the kind of value it takes, and
// what Pagrove reads in place of a value it does not take (for a list of
// choices, that list's default).
enum class SettingKind { flag, fraction, speed, color, shortcut };
struct SettingPagroveReads {
    const char* key;
    SettingKind kind;
    const char* fallback;
};

const std::vector<SettingPagroveReads>& settingsPagroveReads() {
    using enum SettingKind;
    static const std::vector<SettingPagroveReads> settings = {
        {"allowCyclingThroughAreas", flag, "false"},
        {"allowPassthroughWhenUsingModifierKeys", flag, "false"},
        {"allowTemporaryHidingOfMenuBarIcon", flag, "false"},
        {"areasColor", color, nullptr},
        {"areasCustomColorHue", fraction, "its default"},
        {"hazeOverWindowOpacity", fraction, "0.7"},
        {"hideMenuBarIcon", flag, "false"},
        {"ignoreAreasWithoutScrollBars", flag, "false"},
        {"loginItem.migrated", flag, "false"},
        {"nonPrimaryAreasOpacity", fraction, "0.5"},
        {"scrollingSpeed", speed, nullptr},
        {"shortcut.toggleWith", shortcut, nullptr},
        {"toggleHazeOverWindow", flag, "true"},
        {SoftwareUpdater::kAutomaticChecksKey, flag, "its default"},
    };
    return settings;
}

const SettingPagroveReads* settingPagroveReads(const std::string& key) {
    const auto& settings = settingsPagroveReads();
    const auto it = std::find_if(settings.begin(), settings.end(), [&](const auto& s) { return key == s.key; });
    return it == settings.end() ? nullptr : &*it;
}

// Their keys: what `set` accepts without a second look, and what its note
// says Pagrove does not read.
const std::vector<std::string>& settingKeysPagroveReads() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> all;
        for (const auto& s : settingsPagroveReads()) all.emplace_back(s.key);
        return all;
    }();
    return keys;
}

bool pagroveReadsSetting(const std::string& key) { return settingPagroveReads(key) != nullptr; }

std::string listedAsChoice(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return out;
}

// What Pagrove makes of a value stored under a key it reads, when it does
// not take the value as it is: what it reads instead, what it takes there,
// and the nearest of those to a text. None when it takes the value.
std::optional<std::string> howPagroveReads(const std::string& key, const DefaultsValue& value) {
    const auto* text = std::get_if<std::string>(&value);
    const auto nearest = [&](const std::vector<std::string>& accepted) -> std::string {
        if (!text) return "";
        // The name itself, quoted: stored as a text, not as what it names.
        if (std::find(accepted.begin(), accepted.end(), *text) != accepted.end())
            return " (write " + *text + " without quotes)";
        if (const auto n = nearestName(*text, accepted, std::max<std::size_t>(2, text->size() / 3), 80))
            return " (did you mean " + *n + "?)";
        return "";
    };
    // Choices from a list, stored as their names.
    const auto choice = [&](std::vector<std::string> names, std::string fallback,
                            bool named) -> std::optional<std::string> {
        if (named) return std::nullopt;
        return "Pagrove takes only " + listedAsChoice(names) + " there and reads " + fallback + " instead" +
               nearest(names);
    };
    const SettingPagroveReads* setting = settingPagroveReads(key);
    if (!setting) return std::nullopt;
    switch (setting->kind) {
    case SettingKind::speed: {
        std::vector<std::string> names;
        for (auto speed : allScrollingSpeeds()) names.emplace_back(rawValue(speed));
        return choice(names, std::string(rawValue(ScrollingSpeed::default_)),
                      text && scrollingSpeedFromRawValue(*text));
    }
    case SettingKind::color: {
        std::vector<std::string> names;
        for (auto color : allAreasColors()) names.emplace_back(rawValue(color));
        return choice(names, std::string(rawValue(AreasColor::findHighlight)), text && areasColorFromRawValue(*text));
    }
    case SettingKind::fraction: {
        // A number outside is taken as the nearer end.
        std::optional<double> number;
        if (const auto* i = std::get_if<std::int64_t>(&value)) number = static_cast<double>(*i);
        if (const auto* d = std::get_if<double>(&value)) number = *d;
        if (!number)
            return std::string("Pagrove takes a number from 0 to 1 there and reads ") + setting->fallback + " instead";
        if (*number < 0) return std::string("Pagrove takes a number from 0 to 1 there and reads it as 0");
        if (*number > 1) return std::string("Pagrove takes a number from 0 to 1 there and reads it as 1");
        return std::nullopt;
    }
    case SettingKind::shortcut:
        if ((text && Shortcut::fromStoredText(*text)) || value == DefaultsValue(false)) return std::nullopt;
        return std::string("Pagrove reads no shortcut from it: it takes a shortcut such as "
                           "{\"carbonKeyCode\":49,\"carbonModifiers\":4352}, or false for none");
    case SettingKind::flag:
        if (std::holds_alternative<bool>(value)) return std::nullopt;
        return std::string("Pagrove takes only true or false there and reads ") + setting->fallback + " instead" +
               nearest({"true", "false"});
    }
    return std::nullopt;
}

}  // namespace

// An outside write to the store, as another program writing the settings
// would make: no control's change action runs. Answers what was stored, for
// the trace, with what Pagrove reads where it does not take the value.
std::string setSetting(const std::string& key, const std::string& text) {
    const DefaultsValue value = sessionSettingValue(key, text);
    UserDefaults::standard().set(key, value);
    std::string out = "set " + key + " to " + std::visit([](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) return v ? "true" : "false";
        else if constexpr (std::is_same_v<T, std::string>) return "the text \"" + v + "\"";
        // An integer as stored, every digit: one beyond 2^53 has no double of its own.
        else if constexpr (std::is_same_v<T, std::int64_t>) return "the number " + std::to_string(v);
        else return "the number " + exactNumber(v);
    }, value);
    if (!pagroveReadsSetting(key)) out += "; Pagrove reads no setting of that name";
    else if (const auto reading = howPagroveReads(key, value)) out += "; " + *reading;
    return out;
}

// A key Pagrove reads, or one already in the store (from the desktop file
// or the --defaults folder), may be set; any other is a slip that would
// store a setting nothing reads.
std::optional<std::string> settingKeyProblem(const std::string& key) {
    const auto& known = settingKeysPagroveReads();
    if (std::find(known.begin(), known.end(), key) != known.end()) return std::nullopt;
    const auto stored = UserDefaults::standard().allKeys();
    if (std::find(stored.begin(), stored.end(), key) != stored.end()) return std::nullopt;
    std::string problem = "no setting " + inQuotes(key);
    if (const auto nearest = nearestName(key, known, std::max<std::size_t>(2, key.size() / 3), 80))
        return problem + " (did you mean " + *nearest + "?)";
    std::string all;
    for (const auto& name : known) all += (all.empty() ? "" : ", ") + name;
    return problem + "; the settings are " + all;
}

namespace {

// The number a `set` value is, when it is written as one: an optional sign,
// digits with an optional fraction, an optional exponent.
bool looksLikeNumber(const std::string& text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == text.size();
}

}  // namespace

DefaultsValue sessionSettingValue(const std::string& key, const std::string& text) {
    if (key.find('\0') != std::string::npos || text.find('\0') != std::string::npos)
        throw std::invalid_argument("a setting cannot hold a NUL byte");
    // Kept in no form of the settings file: neither is a text.
    if (!plist_write::isUtf8(key) || !plist_write::isUtf8(text))
        throw std::invalid_argument("a setting cannot hold bytes that are not UTF-8");
    if (text.empty()) throw std::invalid_argument("\"set\" takes a setting's key and a value");
    if (text == "true" || text == "false") return text == "true";
    if (text.front() == '"') {
        std::string out;
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) {
                out += text[++i];
            } else if (text[i] == '"') {
                if (i + 1 != text.size())
                    throw std::invalid_argument("a quoted text ends at its closing quote; nothing may follow it");
                return out;
            } else {
                out += text[i];
            }
        }
        throw std::invalid_argument("a quoted text is not closed");
    }
    if (looksLikeNumber(text)) {
        const bool whole = text.find_first_of(".eE") == std::string::npos;
        if (whole) {
            std::int64_t n = 0;
            const char* begin = text.data() + (text.front() == '+' ? 1 : 0);
            const auto [end, error] = std::from_chars(begin, text.data() + text.size(), n);
            if (error == std::errc() && end == text.data() + text.size()) return n;
        }
        // Larger whole numbers and fractions are kept as doubles.
        const double v = std::strtod(text.c_str(), nullptr);
        if (!std::isfinite(v))
            throw std::invalid_argument("the number " + (text.size() > 40 ? text.substr(0, 37) + "..." : text) +
                                        " is too large for a setting (at most about 1.8e308)");
        return v;
    }
    if (key.rfind("shortcut.", 0) == 0 && text.front() == '{') {
        if (!Shortcut::fromStoredText(text))
            throw std::invalid_argument(
                "not a shortcut: expected {\"carbonKeyCode\": 0 to 65535, \"carbonModifiers\": 0 to 65535} "
                "(false clears it; quote a text to store it as it is)");
        return text;
    }
    return text;
}
