#include <gtest/gtest.h>

#include <string>

#include "engine/target_view.h"
#include "support/desktop_fixture.h"

using namespace platform;

namespace {

class TargetViewDescriptionTest : public testing_support::DesktopTest {
protected:
    void set(const char* key, DefaultsValue value) { UserDefaults::standard().set(key, std::move(value)); }
};

}  // namespace

// The journal tells each outline by what it says of itself: primary or
// not, its look, and the side its drawing leaves open.
TEST_F(TargetViewDescriptionTest, SaysWhatItDraws) {
    struct Case {
        const char* colour;
        bool primary, manual;
        const char* text;
    } cases[] = {
        {"findHighlight", true, false, "outline primary, look findHighlight, open right"},
        {"findHighlight", false, false, "outline, look findHighlight"},
        {"accent", false, true, "outline manual, look accent, open right"},
        {"voiceOver", true, false, "outline primary, look voiceOver"},
        {"voiceOver", false, true, "outline manual, look voiceOver"},
        {"custom", false, false, "outline, look custom hue 0.25"},
    };
    set("areasCustomColorHue", 0.25);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        set("areasColor", std::string(c.colour));
        TargetView view(CGRect(0, 0, 200, 100), c.primary, c.manual);
        EXPECT_EQ(view.description(), c.text);
        // What it says agrees with what it draws: an open outline has four
        // points, a closed one five.
        if (std::string(c.colour) != "voiceOver") {
            auto context = NSGraphicsContext::imageContext(view.bounds().size);
            NSGraphicsContext::Scope scope(context);
            view.draw(view.bounds());
            const auto& ops = context->cgContext().operations();
            ASSERT_EQ(ops.size(), 1u);
            const bool open = ops[0].subpaths.at(0).points.size() == 4;
            EXPECT_EQ(open, std::string(c.text).find("open right") != std::string::npos);
        }
    }
}
