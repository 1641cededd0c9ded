/*
 * Tests the window list query and the predicate filter used on its entries, against a desktop
 * built in SetUp. It holds one app's palette at layer 25, a front window, a window off screen and
 * an untitled back window, plus a desktop picture at pid 1. numbersOf reduces a list to window
 * numbers so the order can be checked. The tests cover front-to-back order and record fields, the
 * option flags, a failing list, the predicate format grammar, comparison by value, and faults the
 * desktop injects into single entries.
 */
#include "platform/events/window_list.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/appkit/window.h"
#include "platform/desktop_builder.h"

namespace platform {
namespace {

using testing::addApp;
using testing::addWindow;

// On screen only and no desktop elements, so the hidden window and the desktop picture drop out.
constexpr CGWindowListOption kOnScreenWithoutDesktop =
    kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements;

// A missing or non-integer number becomes -1, so a broken entry still keeps its place in the
// order.
std::vector<std::int64_t> numbersOf(const InfoArray& entries) {
    std::vector<std::int64_t> out;
    for (const auto& e : entries) {
        const InfoValue* n = e.valueForKey(kCGWindowNumber);
        out.push_back(n && n->integerValue() ? *n->integerValue() : -1);
    }
    return out;
}

class WindowListTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Desktop& d = testing::freshDesktop();
        addApp(d, 100, "com.example.editor");
        palette = addWindow(d, 100, 25, CGRect(0, 30, 200, 300), "Palette");
        front = addWindow(d, 100, 0, CGRect(10, 40, 600, 400), "Front");
        hidden = addWindow(d, 100, 0, CGRect(20, 50, 600, 400), "Hidden");
        // Hidden is only marked off screen and is still in the desktop's list.
        d.windowNumbered(hidden)->onScreen = false;
        back = addWindow(d, 100, 0, CGRect(30, 60, 600, 400), "");
        // Layer kDesktopElementsTopLayer - 20 puts the picture among the desktop elements that
        // kCGWindowListExcludeDesktopElements drops.
        picture = addWindow(d, 1, kDesktopElementsTopLayer - 20, CGRect(0, 0, 1440, 900), "Desktop");
    }
    std::uint32_t palette = 0, front = 0, hidden = 0, back = 0, picture = 0;
};

TEST_F(WindowListTest, OnScreenWindowsFrontToBackWithTheirRecords) {
    sim::Desktop& d = sim::Desktop::current();
    NSPanel dimming(CGRect(0, 0, 1440, 900), NSWindowStyleMaskNonactivatingPanel, NSBackingStoreBuffered, true);
    dimming.setAlphaValue(0.7);
    // Ordered just below front, the panel lands between front and back in the list.
    dimming.orderWindow(NSWindowBelow, front);

    const auto list = CGWindowListCopyWindowInfo(kOnScreenWithoutDesktop, kCGNullWindowID);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(numbersOf(*list), (std::vector<std::int64_t>{palette, front, dimming.windowNumber(), back}));

    // Index 2 is the panel, this process's own window, so its owner pid is the desktop's selfPid.
    const InfoRecord* ours = (*list)[2].record();
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ(ours->at(kCGWindowOwnerPID).integerValue(), d.selfPid());
    EXPECT_EQ(ours->at(kCGWindowLayer).integerValue(), 0);
    EXPECT_EQ(ours->at(kCGWindowAlpha).numberValue(), 0.7);
    const InfoRecord* bounds = ours->at(kCGWindowBounds).record();
    ASSERT_NE(bounds, nullptr);
    EXPECT_EQ(bounds->at("Width").numberValue(), 1440);
    EXPECT_EQ(*(*list)[0].valueForKey(kCGWindowName)->text(), "Palette");
    EXPECT_EQ((*list)[3].valueForKey(kCGWindowName), nullptr);  // no title, no name

    // Without the options the hidden window and the desktop picture are in.
    const auto all = CGWindowListCopyWindowInfo(kCGWindowListOptionAll, kCGNullWindowID);
    EXPECT_EQ(numbersOf(*all),
              (std::vector<std::int64_t>{palette, front, dimming.windowNumber(), hidden, back, picture}));
    // The list below front starts right after it and, being on screen only, leaves out hidden.
    const auto behind = CGWindowListCopyWindowInfo(kCGWindowListOptionOnScreenBelowWindow, front);
    EXPECT_EQ(numbersOf(*behind), (std::vector<std::int64_t>{dimming.windowNumber(), back, picture}));

    // A failing query gives an empty optional, not an empty list.
    d.windowListFails = true;
    EXPECT_FALSE(CGWindowListCopyWindowInfo(kOnScreenWithoutDesktop, kCGNullWindowID).has_value());
}

TEST_F(WindowListTest, PredicateFormats) {
    struct Case {
        const char* format;
        bool valid;
    };
    // Only = and != against integers, joined by && or AND, are accepted; spaces around the
    // operators are optional, while || and a trailing && are rejected.
    const Case cases[] = {
        {"kCGWindowOwnerPID = 100 && kCGWindowLayer != 25", true},
        {"kCGWindowOwnerPID==100", true},
        {"  kCGWindowLayer != -3 AND kCGWindowNumber = 7  ", true},
        {"kCGWindowOwnerPID = 100 &&", false},
        {"kCGWindowOwnerPID > 100", false},
        {"kCGWindowOwnerPID = 12.5", false},
        {"kCGWindowOwnerPID = abc", false},
        {"= 100", false},
        {"kCGWindowOwnerPID = 100 || kCGWindowLayer = 0", false},
        {"", false},
    };
    for (const Case& k : cases) {
        if (k.valid) {
            EXPECT_NO_THROW(NSPredicate::predicateWithFormat(k.format)) << k.format;
        } else {
            EXPECT_THROW(NSPredicate::predicateWithFormat(k.format), std::invalid_argument) << k.format;
        }
    }
}

TEST_F(WindowListTest, PredicatesCompareByValueAndTreatMissingKeysAsUnequal) {
    const auto p = NSPredicate::predicateWithFormat("kCGWindowOwnerPID = 100 && kCGWindowLayer != 25");
    struct Case {
        const char* what;
        InfoValue entry;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"matching record", InfoRecord{{kCGWindowOwnerPID, 100}, {kCGWindowLayer, 0}}, true},
        {"at layer 25", InfoRecord{{kCGWindowOwnerPID, 100}, {kCGWindowLayer, 25}}, false},
        {"layer 25 as a real", InfoRecord{{kCGWindowOwnerPID, 100}, {kCGWindowLayer, 25.0}}, false},
        {"another owner", InfoRecord{{kCGWindowOwnerPID, 101}, {kCGWindowLayer, 0}}, false},
        {"owner as a fraction", InfoRecord{{kCGWindowOwnerPID, 100.5}, {kCGWindowLayer, 0}}, false},
        {"owner as text", InfoRecord{{kCGWindowOwnerPID, "100"}, {kCGWindowLayer, 0}}, false},
        {"no layer", InfoRecord{{kCGWindowOwnerPID, 100}}, true},
        {"no owner", InfoRecord{{kCGWindowLayer, 0}}, false},
        {"keyed object", InfoValue::keyedObject({{kCGWindowOwnerPID, 100}, {kCGWindowLayer, 0}}), true},
        {"a bare number", InfoValue(100), false},
    };
    for (const Case& k : cases) EXPECT_EQ(p.evaluateWithObject(k.entry), k.passes) << k.what;
}

TEST_F(WindowListTest, InjectedFaultsSurviveTheFilter) {
    sim::Desktop& d = sim::Desktop::current();
    const auto p = NSPredicate::predicateWithFormat("kCGWindowOwnerPID = 100 && kCGWindowLayer != 25");
    auto lastOfApp = [&] {
        const auto list = CGWindowListCopyWindowInfo(kOnScreenWithoutDesktop, kCGNullWindowID);
        const auto mine = filteredArrayUsingPredicate(*list, p);
        EXPECT_EQ(mine.size(), 2u);  // front and back; not the palette at 25
        return mine.back();
    };
    EXPECT_EQ(lastOfApp().record()->at(kCGWindowNumber).integerValue(), back);

    // The faulted entry still passes the filter and stays last, but record() gives null.
    d.windowInfoFaults[back] = sim::WindowInfoFault::notARecord;
    EXPECT_EQ(lastOfApp().record(), nullptr);

    d.windowInfoFaults[back] = sim::WindowInfoFault::numberNotInteger;
    const InfoValue entry = lastOfApp();
    ASSERT_NE(entry.record(), nullptr);
    EXPECT_FALSE(entry.record()->at(kCGWindowNumber).integerValue().has_value());
    // The number becomes back plus 0.5: still a number, but not an integer.
    EXPECT_EQ(entry.record()->at(kCGWindowNumber).numberValue(), back + 0.5);

    d.windowInfoFaults[back] = sim::WindowInfoFault::numberMissing;
    // With its number gone the entry still passes, since the predicate reads only owner and layer.
    EXPECT_EQ(lastOfApp().valueForKey(kCGWindowNumber), nullptr);
}

}  // namespace
}  // namespace platform
