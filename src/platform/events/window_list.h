#pragma once
// The window list: on-screen windows of every application, front to back,
// as records of window information; and the predicates that filter such
// lists.
//
// Entries are loosely typed, as in the platform's property lists: an entry
// is usually a record, but may be made (through the simulated desktop's
// failure injection) into something else: an object that answers the keys
// without being a record, or a record whose window number is not an integer.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

class InfoValue;
using InfoRecord = std::map<std::string, InfoValue, std::less<>>;
using InfoArray = std::vector<InfoValue>;

// One loosely typed value: an integer, a real number, a text, a record,
// or a keyed object that is not a record.
class InfoValue {
public:
    enum class Kind : std::uint8_t { integer, real, text, record, object };

    InfoValue() : InfoValue(std::int64_t{0}) {}
    InfoValue(std::int64_t v) : kind_(Kind::integer), v_(v) {}
    InfoValue(int v) : InfoValue(std::int64_t{v}) {}
    InfoValue(double v) : kind_(Kind::real), v_(v) {}
    InfoValue(std::string v) : kind_(Kind::text), v_(std::move(v)) {}
    InfoValue(const char* v) : InfoValue(std::string(v)) {}
    InfoValue(InfoRecord record) : kind_(Kind::record), v_(std::make_shared<const InfoRecord>(std::move(record))) {}
    // Answers `keys` through key-value lookup, yet is not a record.
    static InfoValue keyedObject(InfoRecord keys);

    Kind kind() const { return kind_; }
    // The integer when the value is one (a real number is not).
    std::optional<std::int64_t> integerValue() const;
    // Any number, as a real.
    std::optional<double> numberValue() const;
    const std::string* text() const { return std::get_if<std::string>(&v_); }
    // The record when the value is one; a keyed object is not.
    const InfoRecord* record() const;
    // Key-value lookup: what a record or keyed object holds under `key`.
    const InfoValue* valueForKey(std::string_view key) const;

private:
    using Storage = std::variant<std::int64_t, double, std::string, std::shared_ptr<const InfoRecord>>;
    InfoValue(Kind kind, Storage v) : kind_(kind), v_(std::move(v)) {}
    Kind kind_;
    Storage v_;
};

using CGWindowID = std::uint32_t;
inline constexpr CGWindowID kCGNullWindowID = 0;

using CGWindowListOption = std::uint32_t;
inline constexpr CGWindowListOption kCGWindowListOptionAll = 0;
inline constexpr CGWindowListOption kCGWindowListOptionOnScreenOnly = 1 << 0;
inline constexpr CGWindowListOption kCGWindowListOptionOnScreenAboveWindow = 1 << 1;
inline constexpr CGWindowListOption kCGWindowListOptionOnScreenBelowWindow = 1 << 2;
inline constexpr CGWindowListOption kCGWindowListOptionIncludingWindow = 1 << 3;
inline constexpr CGWindowListOption kCGWindowListExcludeDesktopElements = 1 << 4;

// Layers at or below this one are the desktop's own (its picture and icons),
// which kCGWindowListExcludeDesktopElements leaves out.
inline constexpr int kDesktopElementsTopLayer = -2147483600;

// Keys of an entry. Bounds are a record of X, Y, Width and Height in the
// top-left convention; the name is there when the window has a title.
inline constexpr const char* kCGWindowNumber = "kCGWindowNumber";
inline constexpr const char* kCGWindowOwnerPID = "kCGWindowOwnerPID";
inline constexpr const char* kCGWindowLayer = "kCGWindowLayer";
inline constexpr const char* kCGWindowBounds = "kCGWindowBounds";
inline constexpr const char* kCGWindowAlpha = "kCGWindowAlpha";
inline constexpr const char* kCGWindowName = "kCGWindowName";
inline constexpr const char* kCGWindowIsOnscreen = "kCGWindowIsOnscreen";

// The windows the options select, front to back; none when the simulated
// desktop makes the call fail. Windows of an application that does not run
// (not launched yet, or quit) are in no list. The above/below options take the windows in
// front of or behind `relativeToWindow` (and it too with the including
// option); with an unknown window they select nothing.
std::optional<InfoArray> CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID relativeToWindow);

// A predicate over entries, from a format text of comparisons of a key with
// an integer joined by "&&" (or "AND"):
//     kCGWindowOwnerPID = 123 && kCGWindowLayer != 25
// Operators are "=", "==" and "!=". A key an entry does not answer makes
// "=" false and "!=" true; numbers compare by value, so 12.5 is not 12;
// a text is equal to no number.
class NSPredicate {
public:
    // Throws std::invalid_argument for a format outside that form.
    static NSPredicate predicateWithFormat(std::string_view format);
    bool evaluateWithObject(const InfoValue& object) const;

private:
    struct Comparison {
        std::string key;
        bool equal;
        std::int64_t value;
    };
    std::vector<Comparison> all_;
};

InfoArray filteredArrayUsingPredicate(const InfoArray& array, const NSPredicate& predicate);

}  // namespace platform
