#pragma once
// What the accessibility engine reads from other applications: the role of
// a user-interface element and snapshots of an element's role, position and
// size. A snapshot keeps no reference to the element it was read from.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/geometry.h"
#include "platform/hasher.h"

enum class AccessibilityElementRole { outline, scrollArea, scrollBar, table, someOtherShit };

// The role whose raw value is exactly `text` (case-sensitive, whole text).
std::optional<AccessibilityElementRole> accessibilityElementRoleFromRawValue(std::string_view text);
std::string_view rawValue(AccessibilityElementRole role);
// Readers turn a text that names no role into someOtherShit.
AccessibilityElementRole accessibilityElementRoleOrOther(std::string_view text);
void hash(platform::Hasher& hasher, AccessibilityElementRole role);

// Points and sizes hash by the bit patterns of their numbers, both zeros as
// positive zero, so that values that compare equal hash alike.
void hash(platform::Hasher& hasher, const platform::CGPoint& point);
void hash(platform::Hasher& hasher, const platform::CGSize& size);

class AccessibilityElement {
public:
    AccessibilityElement(AccessibilityElementRole role, platform::CGPoint position, platform::CGSize size)
        : role_(role), position_(position), size_(size) {}

    AccessibilityElementRole role() const { return role_; }
    // Top-left corner in the accessibility interface's global coordinates
    // (origin at the primary screen's top-left corner, y down).
    const platform::CGPoint& position() const { return position_; }
    const platform::CGSize& size() const { return size_; }

    // Role, then x, y, width and height; a NaN equals nothing, itself included.
    friend bool operator==(const AccessibilityElement& a, const AccessibilityElement& b);
    void hash(platform::Hasher& hasher) const;
    std::size_t hashValue() const;

private:
    AccessibilityElementRole role_;
    platform::CGPoint position_;
    platform::CGSize size_;
};

template <>
struct std::hash<AccessibilityElement> {
    std::size_t operator()(const AccessibilityElement& e) const noexcept { return e.hashValue(); }
};

// The applications whose panel takes the keyboard focus without making its
// application frontmost and without hiding on its own: for them, callers
// work on the accessibility-focused application instead of the frontmost one.
struct AppsWithNonActivatingPanelThatDoesNotHideAutomatically {
    static const std::set<std::string, std::less<>>& bundleIdentifiers();
    static bool contains(std::string_view bundleIdentifier) { return bundleIdentifiers().count(bundleIdentifier) != 0; }
};

// Small helpers of the shared utility package.
template <class T>
bool isNotEmpty(const std::vector<T>& array) {
    return !array.empty();
}
template <class T, class... Rest>
bool isNotEmpty(const std::set<T, Rest...>& set) {
    return !set.empty();
}
template <class T, class... Rest>
bool isNotEmpty(const std::unordered_set<T, Rest...>& set) {
    return !set.empty();
}
template <class Set, class T>
bool doesNotContain(const Set& set, const T& value) {
    return set.find(value) == set.end();
}
