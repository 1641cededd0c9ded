#pragma once
// The accessibility interface: handles on other applications' user-interface
// elements, attribute reads and writes that answer an error code and,
// independently, an optional value, and process trust.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/geometry.h"

namespace platform {

enum AXError : std::int32_t {
    kAXErrorSuccess = 0,
    kAXErrorFailure = -25200,
    kAXErrorIllegalArgument = -25201,
    kAXErrorInvalidUIElement = -25202,
    kAXErrorInvalidUIElementObserver = -25203,
    kAXErrorCannotComplete = -25204,
    kAXErrorAttributeUnsupported = -25205,
    kAXErrorActionUnsupported = -25206,
    kAXErrorNotificationUnsupported = -25207,
    kAXErrorNotImplemented = -25208,
    kAXErrorNotificationAlreadyRegistered = -25209,
    kAXErrorNotificationNotRegistered = -25210,
    kAXErrorAPIDisabled = -25211,
    kAXErrorNoValue = -25212,
    kAXErrorParameterizedAttributeUnsupported = -25213,
    kAXErrorNotEnoughPrecision = -25214,
};

// A handle on a user-interface element. Handles are values; two handles on
// the same element are equal (the platform's identity test).
struct AXUIElement {
    enum class Kind : std::uint8_t { systemWide, application, element };
    Kind kind = Kind::element;
    pid_t pid = -1;
    std::uint32_t id = 0;  // the element within the simulated desktop

    friend bool operator==(const AXUIElement& a, const AXUIElement& b) {
        if (a.kind != b.kind) return false;
        switch (a.kind) {
            case Kind::systemWide: return true;
            case Kind::application: return a.pid == b.pid;
            case Kind::element: return a.id == b.id;
        }
        return false;
    }
};

inline bool CFEqual(const AXUIElement& a, const AXUIElement& b) { return a == b; }

struct CFRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    friend bool operator==(const CFRange&, const CFRange&) = default;
};

// The value held in the slot of an attribute that failed inside a
// multiple-attribute read.
struct AXErrorValue {
    AXError code = kAXErrorFailure;
    friend bool operator==(const AXErrorValue&, const AXErrorValue&) = default;
};

enum AXValueType : std::int32_t {
    kAXValueIllegalType = 0,
    kAXValueCGPointType = 1,
    kAXValueCGSizeType = 2,
    kAXValueCGRectType = 3,
    kAXValueCFRangeType = 4,
    kAXValueAXErrorType = 5,
};

class AXValue {
public:
    using List = std::vector<AXValue>;
    // Lists are shared, not copied, so handing a long children list from
    // one read to the next costs nothing.
    using Storage = std::variant<std::string, bool, double, CGPoint, CGSize, CGRect, CFRange, AXUIElement,
                                 std::shared_ptr<const List>, AXErrorValue>;

    AXValue() : v_(false) {}
    AXValue(std::string text) : v_(std::move(text)) {}
    AXValue(const char* text) : v_(std::string(text)) {}
    AXValue(bool b) : v_(b) {}
    AXValue(double d) : v_(d) {}
    AXValue(int i) : v_(static_cast<double>(i)) {}
    AXValue(CGPoint p) : v_(p) {}
    AXValue(CGSize s) : v_(s) {}
    AXValue(CGRect r) : v_(r) {}
    AXValue(CFRange r) : v_(r) {}
    AXValue(AXUIElement e) : v_(e) {}
    AXValue(List list) : v_(std::make_shared<const List>(std::move(list))) {}
    AXValue(std::shared_ptr<const List> list) : v_(std::move(list)) {}
    AXValue(AXErrorValue e) : v_(e) {}

    const Storage& storage() const { return v_; }

    const std::string* text() const { return std::get_if<std::string>(&v_); }
    const bool* boolean() const { return std::get_if<bool>(&v_); }
    const double* number() const { return std::get_if<double>(&v_); }
    const AXUIElement* element() const { return std::get_if<AXUIElement>(&v_); }
    const List* list() const {
        auto p = std::get_if<std::shared_ptr<const List>>(&v_);
        return p ? p->get() : nullptr;
    }
    const AXErrorValue* error() const { return std::get_if<AXErrorValue>(&v_); }

    // The kind of a structured value (point, size, rect, range, error), or
    // the illegal type for anything else.
    AXValueType type() const;

    friend bool operator==(const AXValue& a, const AXValue& b);

private:
    Storage v_;
};

std::string describe(const AXValue& value);

// Unpacks a structured value; false (and `out` untouched) when the value is
// of another kind.
bool AXValueGetValue(const AXValue& value, CGPoint* out);
bool AXValueGetValue(const AXValue& value, CGSize* out);
bool AXValueGetValue(const AXValue& value, CGRect* out);
bool AXValueGetValue(const AXValue& value, CFRange* out);
inline AXValueType AXValueGetType(const AXValue& value) { return value.type(); }

AXUIElement AXUIElementCreateSystemWide();
AXUIElement AXUIElementCreateApplication(pid_t pid);

// Reads one attribute. The code and the value are independent: a read can
// succeed without a value, and a failing one may still carry a value.
AXError AXUIElementCopyAttributeValue(const AXUIElement& element, std::string_view attribute,
                                      std::optional<AXValue>& value);

// Reads several attributes at once. With options 0 an attribute that fails
// puts an AXErrorValue in its slot and the call as a whole still succeeds.
// With kAXCopyMultipleAttributeOptionStopOnError the first failure fails the
// whole call.
inline constexpr int kAXCopyMultipleAttributeOptionStopOnError = 1;
AXError AXUIElementCopyMultipleAttributeValues(const AXUIElement& element,
                                               const std::vector<std::string_view>& attributes, int options,
                                               std::optional<AXValue::List>& values);

AXError AXUIElementCopyParameterizedAttributeValue(const AXUIElement& element, std::string_view attribute,
                                                   const AXValue& parameter, std::optional<AXValue>& value);

AXError AXUIElementSetAttributeValue(const AXUIElement& element, std::string_view attribute, const AXValue& value);

AXError AXUIElementGetPid(const AXUIElement& element, pid_t& pid);

// The window-server number of a window element (an undocumented call on the
// real platform; it answers an error code and a 32-bit identifier).
AXError _AXUIElementGetWindow(const AXUIElement& element, std::uint32_t& window);

bool AXIsProcessTrusted();
// With `prompt`, an untrusted process also asks the user (the simulated
// desktop counts the prompts).
bool AXIsProcessTrustedWithOptions(bool prompt);

}  // namespace platform

template <>
struct std::hash<platform::AXUIElement> {
    std::size_t operator()(const platform::AXUIElement& e) const noexcept {
        switch (e.kind) {
            case platform::AXUIElement::Kind::systemWide: return 0x5157;
            case platform::AXUIElement::Kind::application: return std::hash<std::int64_t>{}(0x100000000LL + e.pid);
            case platform::AXUIElement::Kind::element: return std::hash<std::uint64_t>{}(e.id);
        }
        return 0;
    }
};
