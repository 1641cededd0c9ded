// How the recorder writes a shortcut: the modifier signs in their fixed
// order, then the key as the current layout names it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/services/key_mapper.h"
#include "platform/services/shortcut_recorder.h"

namespace {

using namespace platform;

TEST(ShortcutDisplayText, ModifiersInOrderThenTheKey) {
    struct Case {
        std::uint16_t keyCode;
        std::uint32_t modifiers;
        std::string layout, text;
    };
    constexpr std::uint32_t cmd = kShortcutCommandBit, shift = kShortcutShiftBit, opt = kShortcutOptionBit,
                            ctrl = kShortcutControlBit;
    const std::vector<Case> cases{
        {49, ctrl | cmd, "us", "\u2303\u2318Space"},
        {38, cmd | opt, "us", "\u2325\u2318J"},
        {0, cmd | shift | opt | ctrl, "us", "\u2303\u2325\u21E7\u2318A"},
        {96, shift | cmd, "us", "\u21E7\u2318F5"},
        {36, ctrl, "us", "\u2303\u21A9"},
        {126, opt, "us", "\u2325\u2191"},
        {43, cmd, "us", "\u2318,"},
        // The key the layout puts on the code: z and y trade places.
        {6, cmd, "us", "\u2318Z"},
        {6, cmd, "de", "\u2318Y"},
        // Bits other than the four modifiers show nothing.
        {49, cmd | 0x1, "us", "\u2318Space"},
        // A code no key has.
        {0xFFFF, cmd, "us", "\u2318Key 65535"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(KeyMapper::shared().setCurrentLayout(c.layout));
        EXPECT_EQ(shortcutDisplayText(Shortcut{c.keyCode, c.modifiers}), c.text) << c.keyCode << " " << c.layout;
    }
    KeyMapper::shared().setCurrentLayout("us");
}

}  // namespace
