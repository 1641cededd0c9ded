/*
 * Maps element roles to and from the accessibility interface's raw role texts through one table.
 * It gives snapshots an equality and a hash that agree with each other: equality compares the role
 * and then the four numbers, and hashing feeds the same role text and the same numbers, in that
 * order, into a platform hasher.
 */
#include "accessibility/accessibility_element.h"

namespace {

struct RoleName {
    AccessibilityElementRole role;
    std::string_view raw;
};

// Each role and each text appears in one row only, so a lookup in either direction finds at most
// one match; an enum value with no row here gets the fallback text in rawValue.
constexpr RoleName kRoles[] = {
    {AccessibilityElementRole::outline, "AXOutline"},
    {AccessibilityElementRole::scrollArea, "AXScrollArea"},
    {AccessibilityElementRole::scrollBar, "AXScrollBar"},
    {AccessibilityElementRole::table, "AXTable"},
    {AccessibilityElementRole::someOtherShit, "someOtherShit"},
};

}  // namespace

// A linear scan of the rows, so "AXTable" gives table while "axtable" matches nothing.
std::optional<AccessibilityElementRole> accessibilityElementRoleFromRawValue(std::string_view text) {
    for (const auto& r : kRoles)
        if (r.raw == text) return r.role;
    return std::nullopt;
}

std::string_view rawValue(AccessibilityElementRole role) {
    for (const auto& r : kRoles)
        if (r.role == role) return r.raw;
    return "someOtherShit";
}

// Every unknown text gives the same role, so two different unknown texts give snapshots with equal
// roles.
AccessibilityElementRole accessibilityElementRoleOrOther(std::string_view text) {
    return accessibilityElementRoleFromRawValue(text).value_or(AccessibilityElementRole::someOtherShit);
}

void hash(platform::Hasher& hasher, AccessibilityElementRole role) { hasher.combine(rawValue(role)); }

void hash(platform::Hasher& hasher, const platform::CGPoint& point) {
    hasher.combine(platform::hashBits(point.x));
    hasher.combine(platform::hashBits(point.y));
}

void hash(platform::Hasher& hasher, const platform::CGSize& size) {
    hasher.combine(platform::hashBits(size.width));
    hasher.combine(platform::hashBits(size.height));
}

// Roles are compared through their texts, which is the same as comparing the roles because the
// texts are distinct. The numbers use floating-point ==, so -0 equals +0.
bool operator==(const AccessibilityElement& a, const AccessibilityElement& b) {
    return rawValue(a.role_) == rawValue(b.role_) && a.position_.x == b.position_.x &&
           a.position_.y == b.position_.y && a.size_.width == b.size_.width && a.size_.height == b.size_.height;
}

void AccessibilityElement::hash(platform::Hasher& hasher) const {
    ::hash(hasher, role_);
    ::hash(hasher, position_);
    ::hash(hasher, size_);
}

// A new hasher on each call, so the value depends only on role, position and size;
// std::hash<AccessibilityElement> returns this value.
std::size_t AccessibilityElement::hashValue() const {
    platform::Hasher hasher;
    hash(hasher);
    return static_cast<std::size_t>(hasher.finalize());
}

const std::set<std::string, std::less<>>& AppsWithNonActivatingPanelThatDoesNotHideAutomatically::bundleIdentifiers() {
    // Built once, on first use; function-local statics are thread-safe.
    static const std::set<std::string, std::less<>> identifiers = {"com.apple.Spotlight",
                                                                   "com.culturedcode.ThingsMac"};
    return identifiers;
}
