/*
 * Checks the rules of the accessibility value types. Roles parse only from their exact raw text.
 * Elements compare by role, position and size the way doubles compare. A UniqueList drops equal
 * elements. The non-activating-panel list matches identifiers exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "accessibility/accessibility_element.h"
#include "platform/unique_list.h"

using platform::CGPoint;
using platform::CGSize;
using Role = AccessibilityElementRole;

// Each case gives a text and the role it must parse to, or none; the lower-case, trailing-space,
// empty and window texts must all be refused.
TEST(AccessibilityElementRole, ConstructionAcceptsOnlyTheExactRawValue) {
    struct Case {
        const char* text;
        std::optional<Role> role;
    } cases[] = {
        {"AXScrollArea", Role::scrollArea}, {"AXOutline", Role::outline},   {"AXTable", Role::table},
        {"AXScrollBar", Role::scrollBar},   {"someOtherShit", Role::someOtherShit},
        {"axscrollarea", std::nullopt},     {"AXScrollArea ", std::nullopt}, {"", std::nullopt},
        {"AXWindow", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(accessibilityElementRoleFromRawValue(c.text), c.role) << c.text;
        // The OrOther form falls back to the catch-all role wherever the strict form gives none,
        // and each parsed role must turn back into exactly its text.
        EXPECT_EQ(accessibilityElementRoleOrOther(c.text), c.role.value_or(Role::someOtherShit)) << c.text;
        if (c.role) {
            EXPECT_EQ(rawValue(*c.role), c.text);
        }
    }
}

TEST(AccessibilityElement, EqualityAndHashingFollowTheNumbers) {
    const AccessibilityElement a(Role::scrollArea, CGPoint{0.0, 10}, CGSize{100, 0.0});
    // -0.0 == 0.0 holds for doubles, so these compare equal, and the hash has to treat both zeros
    // alike to agree with that.
    const AccessibilityElement negativeZeros(Role::scrollArea, CGPoint{-0.0, 10}, CGSize{100, -0.0});
    EXPECT_EQ(a, negativeZeros);
    EXPECT_EQ(a.hashValue(), negativeZeros.hashValue());

    const AccessibilityElement table(Role::table, CGPoint{0, 10}, CGSize{100, 0});
    EXPECT_FALSE(a == table);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const AccessibilityElement withNaN(Role::scrollArea, CGPoint{nan, 10}, CGSize{100, 50});
    // NaN never equals itself, so an element holding it is not equal even to itself.
    EXPECT_FALSE(withNaN == withNaN);
}

TEST(AccessibilityElement, UniqueListKeepsTheFirstOfEqualAreasButMayHoldNaNTwice) {
    platform::UniqueList<AccessibilityElement> list;
    const AccessibilityElement a(Role::scrollArea, CGPoint{1, 2}, CGSize{3, 4});
    EXPECT_TRUE(list.append(a).first);
    EXPECT_FALSE(list.append(AccessibilityElement(Role::scrollArea, CGPoint{1, 2}, CGSize{3, 4})).first);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const AccessibilityElement withNaN(Role::scrollArea, CGPoint{nan, 2}, CGSize{3, 4});
    // The second copy of a is refused (first is false), but both NaN appends are kept because
    // neither compares equal to anything, which gives a count of 3.
    list.append(withNaN);
    list.append(withNaN);
    EXPECT_EQ(list.count(), 3u);
}

TEST(AppsWithNonActivatingPanel, MembershipIsExactAndCaseSensitive) {
    const auto& ids = AppsWithNonActivatingPanelThatDoesNotHideAutomatically::bundleIdentifiers();
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_TRUE(ids.count("com.apple.Spotlight"));
    EXPECT_TRUE(ids.count("com.culturedcode.ThingsMac"));
    EXPECT_FALSE(ids.count("com.apple.spotlight"));
    EXPECT_TRUE(doesNotContain(ids, std::string("")));
    EXPECT_TRUE(isNotEmpty(ids));
    EXPECT_FALSE(isNotEmpty(std::vector<int>{}));
}
