// How a stack shares its length among its children: the least flexible
// choose first from an even share of what is left, spacers give way to all
// the others and share the rest.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/desktop_builder.h"
#include "platform/ui/assets.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/view.h"

namespace platform::ui {
namespace {

const std::string kStart = "Start Scrolling with:";
const std::string kLong = "A text long enough to need several lines when it has to share a row with another one.";
const std::string kOther = "Another text, just as long, that also needs several lines when it shares the row.";

class StackLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::freshDesktop();
        AssetCatalog::main().reset();
    }
};

const LaidOutElement& element(NSHostingView& view, const std::string& text) {
    for (const LaidOutElement& e : view.elements())
        if (e.text == text) return e;
    throw std::runtime_error("nothing shows " + text);
}

TEST_F(StackLayoutTest, TheLeastFlexibleChooseFirstAndSpacersTakeWhatIsLeft) {
    const double s = kDefaultSpacing;
    const CGSize start = sizeThatFits(Text(kStart), Proposal{});
    const CGSize a = sizeThatFits(Text("a"), Proposal{});
    const CGSize b = sizeThatFits(Text("b"), Proposal{});
    const CGSize shortText = sizeThatFits(Text("short"), Proposal{});
    // Just the room for the text on one line, the spacing and a spacer's
    // least length.
    const double snug = start.width + s + kDefaultSpacerLength;

    // Where a text ends up: its left edge (when given), the range of its
    // width, and its lines (when given).
    struct Placed {
        std::string text;
        std::optional<double> x;
        double minWidth, maxWidth;
        std::optional<int> lines;
    };
    struct Case {
        const char* name;
        View row;
        double width;
        std::vector<Placed> expected;
    };
    const std::vector<Case> cases = {
        {"a text beside a spacer keeps its line",
         HStack({Text(kStart), Spacer()}), snug,
         {{kStart, 0.0, start.width, start.width, 1}}},
        {"so does a text in a column beside a spacer",
         HStack({VStack(HorizontalAlignment::leading, {Text(kStart), Text("a")}), Spacer()}), snug,
         {{kStart, 0.0, start.width, start.width, 1}}},
        {"a spacer keeps its least length from a text that wraps",
         HStack({Text(kLong), Spacer(40)}), 200,
         {{kLong, 0.0, 100, 200 - s - 40, std::nullopt}}},
        {"two long texts share the row",
         HStack({Text(kLong), Text(kOther)}), 300,
         {{kLong, 0.0, 100, (300 - s) / 2, std::nullopt}, {kOther, std::nullopt, 100, (300 - s) / 2, std::nullopt}}},
        {"a short text takes what it needs and leaves the rest to a long one",
         HStack({Text("short"), Text(kLong)}), 300,
         {{"short", 0.0, shortText.width, shortText.width, 1},
          {kLong, shortText.width + s, (300 - s) / 2, 300 - s - shortText.width, std::nullopt}}},
        {"fixed frames keep their widths and the text has the rest",
         HStack({Text("a").frame(100, std::nullopt), Text(kLong), Text("b").frame(50, std::nullopt)}), 300,
         {{"a", 50 - a.width / 2, a.width, a.width, 1},
          {kLong, 100 + s, 100, 300 - 150 - 2 * s, std::nullopt},
          {"b", std::nullopt, b.width, b.width, 1}}},
        {"fixed frames keep their widths and a spacer has the rest",
         HStack({Text("a").frame(100, std::nullopt), Spacer(), Text("b").frame(50, std::nullopt)}), 300,
         {{"a", 50 - a.width / 2, a.width, a.width, 1}, {"b", 250 + (50 - b.width) / 2, b.width, b.width, 1}}},
        {"two spacers share alike",
         HStack({Spacer(), Text("a"), Spacer()}), 300,
         {{"a", 150 - a.width / 2, a.width, a.width, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row on the left of its room: a row that takes less than its
        // room shows it.
        auto view = std::make_shared<NSHostingView>(c.row.frame(c.width, std::nullopt, Alignment::leading()));
        view->setFrame(CGRect(CGPoint{}, view->fittingSize()));
        double right = 0;
        for (const Placed& p : c.expected) {
            SCOPED_TRACE(p.text);
            const LaidOutElement& e = element(*view, p.text);
            if (p.x) {
                EXPECT_NEAR(e.frame.origin.x, *p.x, 0.01);
            }
            EXPECT_GE(e.frame.size.width, p.minWidth - 0.01);
            EXPECT_LE(e.frame.size.width, p.maxWidth + 0.01);
            if (p.lines) {
                EXPECT_EQ(e.lineCount, *p.lines);
            }
            // Side by side, in order, none over the next.
            EXPECT_GE(e.frame.origin.x, right - 0.01);
            right = CGRectGetMaxX(e.frame);
        }
        EXPECT_LE(right, view->bounds().size.width + 0.01);
    }
}

// A view value shown in several places (one node) is sized for each place:
// its environment and its proposal there, not those of where it was sized
// first in the pass.
TEST_F(StackLayoutTest, AViewShownInSeveralPlacesIsSizedForEach) {
    const double s = kDefaultSpacing;
    const CGSize plain = sizeThatFits(Text(kStart), Proposal{});
    const CGSize bold = sizeThatFits(Text(kStart).bold(), Proposal{});
    ASSERT_GT(bold.width, plain.width);

    // Plain and bold; then bold by its font in one place and by the
    // environment in the other, where within, the environment's boldness is
    // taken back, which leaves only the first bold.
    {
        const View text = Text(kStart);
        const View unbolded = Text(kStart).bold(false);
        auto view = std::make_shared<NSHostingView>(VStack(
            HorizontalAlignment::leading, {text, text.bold(), unbolded.font(Font::body().bold()), unbolded.bold()}));
        view->setFrame(CGRect(CGPoint{}, view->fittingSize()));
        std::vector<double> widths;
        for (const LaidOutElement& e : view->elements())
            if (e.text == kStart) widths.push_back(e.frame.size.width);
        ASSERT_EQ(widths.size(), 4u);
        EXPECT_NEAR(widths[0], plain.width, 0.01);
        EXPECT_NEAR(widths[1], bold.width, 0.01);
        EXPECT_NEAR(widths[2], bold.width, 0.01);
        EXPECT_NEAR(widths[3], plain.width, 0.01);
    }
    // A spacer is long along the stack it is in: across a row, down a column.
    {
        const View gap = Spacer(30);
        auto view = std::make_shared<NSHostingView>(
            VStack(HorizontalAlignment::leading, {HStack({Text("a"), gap, Text("b")}), gap, Text("c")}));
        view->setFrame(CGRect(CGPoint{}, view->fittingSize()));
        const CGRect a = element(*view, "a").frame, b = element(*view, "b").frame, c = element(*view, "c").frame;
        EXPECT_NEAR(b.origin.x, CGRectGetMaxX(a) + s + 30 + s, 0.01);
        EXPECT_NEAR(c.origin.y, CGRectGetMaxY(a) + s + 30 + s, 0.01);
        // And the window fits it.
        EXPECT_NEAR(view->bounds().size.height, CGRectGetMaxY(c), 0.01);
    }
    // A text wraps at the width of each frame it is in.
    {
        const View long_ = Text(kLong);
        auto view = std::make_shared<NSHostingView>(
            VStack(HorizontalAlignment::leading, {long_.frame(120, std::nullopt), long_.frame(2000, std::nullopt)}));
        view->setFrame(CGRect(CGPoint{}, view->fittingSize()));
        std::vector<int> lines;
        for (const LaidOutElement& e : view->elements())
            if (e.text == kLong) lines.push_back(e.lineCount);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_GT(lines[0], 1);
        EXPECT_EQ(lines[1], 1);
    }
}

}  // namespace
}  // namespace platform::ui
