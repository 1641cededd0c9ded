/*
 * Implements the accessibility calls as thin forwards to sim::Desktop::current(), which answers
 * each read, write, pid and window lookup and holds the trust flag. Single, parameterized and
 * write calls map the attribute name through sim::attr first, while the multiple read passes the
 * names as given. Alongside these, it gives AXValue its structured-type tag, an equality that
 * compares lists by content, and a text description, and it unpacks structured values into caller
 * storage.
 */
#include "platform/ax/ax.h"

#include <sstream>

#include "platform/sim/desktop.h"

namespace platform {

// Only these five alternatives have a structured type; text, booleans, numbers, elements and lists
// all report the illegal type.
AXValueType AXValue::type() const {
    if (std::holds_alternative<CGPoint>(v_)) return kAXValueCGPointType;
    if (std::holds_alternative<CGSize>(v_)) return kAXValueCGSizeType;
    if (std::holds_alternative<CGRect>(v_)) return kAXValueCGRectType;
    if (std::holds_alternative<CFRange>(v_)) return kAXValueCFRangeType;
    if (std::holds_alternative<AXErrorValue>(v_)) return kAXValueAXErrorType;
    return kAXValueIllegalType;
}

bool operator==(const AXValue& a, const AXValue& b) {
    // Values of different alternatives never compare equal, so the number 1.0 and the boolean true
    // differ.
    if (a.v_.index() != b.v_.index()) return false;
    // Lists are compared by content rather than by the shared pointer that comparing the variants
    // would test, so two separately built lists with equal items are equal.
    if (const auto* la = a.list()) {
        const auto* lb = b.list();
        // Covers both the same shared list and two null list pointers.
        if (la == lb) return true;
        if (!la || !lb || la->size() != lb->size()) return false;
        // Compares item by item, recursing through this operator into nested lists.
        for (std::size_t i = 0; i < la->size(); ++i)
            if (!((*la)[i] == (*lb)[i])) return false;
        return true;
    }
    // For every other alternative, variant equality compares the held values.
    return a.v_ == b.v_;
}

std::string describe(const AXValue& value) {
    std::ostringstream out;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // Strings are quoted and numbers printed plainly; for example, CFRange{2, 5} prints as
            // range(2, 5), and an element prints its id and pid.
            if constexpr (std::is_same_v<T, std::string>) out << '"' << v << '"';
            else if constexpr (std::is_same_v<T, bool>) out << (v ? "true" : "false");
            else if constexpr (std::is_same_v<T, double>) out << v;
            else if constexpr (std::is_same_v<T, CGPoint>) out << "point" << v;
            else if constexpr (std::is_same_v<T, CGSize>) out << "size" << v;
            else if constexpr (std::is_same_v<T, CGRect>) out << "rect" << v;
            else if constexpr (std::is_same_v<T, CFRange>) out << "range(" << v.location << ", " << v.length << ")";
            else if constexpr (std::is_same_v<T, AXUIElement>) out << "element#" << v.id << "(pid " << v.pid << ")";
            else if constexpr (std::is_same_v<T, AXErrorValue>) out << "error(" << v.code << ")";
            else out << "list[" << (v ? v->size() : 0) << "]";
        },
        value.storage());
    return out.str();
}

// Succeeds only when the value holds exactly T. A null `out` just tests the kind.
template <class T>
static bool unpack(const AXValue& value, T* out) {
    const T* p = std::get_if<T>(&value.storage());
    if (!p) return false;
    if (out) *out = *p;
    return true;
}

bool AXValueGetValue(const AXValue& value, CGPoint* out) { return unpack(value, out); }
bool AXValueGetValue(const AXValue& value, CGSize* out) { return unpack(value, out); }
bool AXValueGetValue(const AXValue& value, CGRect* out) { return unpack(value, out); }
bool AXValueGetValue(const AXValue& value, CFRange* out) { return unpack(value, out); }

// Every system-wide handle compares equal whatever its pid and id, so these fields are
// placeholders.
AXUIElement AXUIElementCreateSystemWide() { return AXUIElement{AXUIElement::Kind::systemWide, -1, 0}; }

AXUIElement AXUIElementCreateApplication(pid_t pid) {
    // Application handles compare by pid alone, so the id stays 0.
    return AXUIElement{AXUIElement::Kind::application, pid, 0};
}

AXError AXUIElementCopyAttributeValue(const AXUIElement& element, std::string_view attribute,
                                      std::optional<AXValue>& value) {
    return sim::Desktop::current().read(element, sim::attr(attribute), value);
}

AXError AXUIElementCopyMultipleAttributeValues(const AXUIElement& element,
                                               const std::vector<std::string_view>& attributes, int options,
                                               std::optional<AXValue::List>& values) {
    // How failures fill slots under each option is decided by the desktop's readMultiple.
    return sim::Desktop::current().readMultiple(element, attributes, options, values);
}

AXError AXUIElementCopyParameterizedAttributeValue(const AXUIElement& element, std::string_view attribute,
                                                   const AXValue& parameter, std::optional<AXValue>& value) {
    return sim::Desktop::current().readParameterized(element, sim::attr(attribute), parameter, value);
}

AXError AXUIElementSetAttributeValue(const AXUIElement& element, std::string_view attribute, const AXValue& value) {
    return sim::Desktop::current().write(element, sim::attr(attribute), value);
}

AXError AXUIElementGetPid(const AXUIElement& element, pid_t& pid) {
    return sim::Desktop::current().pidOf(element, pid);
}

AXError _AXUIElementGetWindow(const AXUIElement& element, std::uint32_t& window) {
    return sim::Desktop::current().windowOf(element, window);
}

// Reads the flag only; unlike the call below, this never counts a prompt.
bool AXIsProcessTrusted() { return sim::Desktop::current().trusted; }

bool AXIsProcessTrustedWithOptions(bool prompt) {
    auto& desktop = sim::Desktop::current();
    // A prompt is counted only when the process is untrusted and one was asked for.
    if (!desktop.trusted && prompt) ++desktop.trustPrompts;
    return desktop.trusted;
}

}  // namespace platform
