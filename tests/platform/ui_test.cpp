/*
 * Tests the UI layer from several sides: inline markdown parsing into runs, lookup of localisable
 * texts, the layout of stacks, texts, spacers, padding and frames, a hosting view driving its
 * window's size, buttons and platform views, missing images, and the pixels that drawing produces.
 * LayoutTest resets the desktop and the main asset catalog before each of its tests, so screens or
 * images one test changes don't carry into the next. Its helper host() lays a view tree out at its
 * fitting size, and element() then finds a laid-out element by its shown text. The picture tests
 * read ink either from a cairo image that one view draws into, or from sim::renderDesktop.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/window.h"
#include "platform/desktop_builder.h"
#include "platform/sim/render.h"
#include "platform/ui/assets.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/localization.h"
#include "platform/ui/markdown.h"
#include "platform/ui/view.h"

namespace platform::ui {
namespace {

// Its ideal one-line width is more than 228, as the wrapping test asserts, so at 228 points it
// breaks into three or more lines.
const std::string kLong =
    "A text long enough to need several lines when it has to fit within two hundred and twenty-eight points.";

// --- inline markdown ------------------------------------------------------------

struct MarkdownCase {
    // The markdown source given to parseInlineMarkdown.
    std::string text;
    // The expected runs, written as {text, bold, italic}: "a **b** c" gives a plain "a ", a bold
    // "b" and a plain " c".
    std::vector<TextRun> runs;
};

// Nested spans combine their styles. In "**a *b* c**" the middle run is both bold and italic, and
// the outer text on either side stays bold only.
TEST(InlineMarkdown, RendersStrongAndEmphasisAndLeavesEverythingElseAsWritten) {
    const std::vector<MarkdownCase> cases = {
        {"", {}},
        {"plain text", {{"plain text", false, false}}},
        {"a **b** c", {{"a ", false, false}, {"b", true, false}, {" c", false, false}}},
        {"__strong__", {{"strong", true, false}}},
        {"*one* and _two_", {{"one", false, true}, {" and ", false, false}, {"two", false, true}}},
        {"***both***", {{"both", true, true}}},
        {"**a *b* c**", {{"a ", true, false}, {"b", true, true}, {" c", true, false}}},
        {"is _currently_ on", {{"is ", false, false}, {"currently", false, true}, {" on", false, false}}},
        {"line one\n**two**", {{"line one\n", false, false}, {"two", true, false}}},
        {"**\U0001F680\uFE0F**", {{"\U0001F680\uFE0F", true, false}}},
        // Delimiters without a partner, or that cannot open or close, are text.
        {"**unclosed", {{"**unclosed", false, false}}},
        {"2 * 3 * 4", {{"2 * 3 * 4", false, false}}},
        {"snake_case_name", {{"snake_case_name", false, false}}},
        {"****", {{"****", false, false}}},
        {"** spaced **", {{"** spaced **", false, false}}},
        // A backslash shows the punctuation after it as it is.
        {"\\*not\\* \\_this\\_", {{"*not* _this_", false, false}}},
        {"a\\b", {{"a\\b", false, false}}},
    };
    for (const MarkdownCase& c : cases) {
        // Names the input in any failure message, because every case shares one EXPECT.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseInlineMarkdown(c.text), c.runs);
    }
}

TEST(InlineMarkdown, DeepOrEndlessDelimitersStayTextAndKeepEveryCharacter) {
    // Nesting deeper than anything that shows, and openers without closers
    // by the hundred thousand: the text comes through whole.
    constexpr int kLevels = 100000;
    std::string deep;
    // Even levels open with "**" and odd ones with "*", so the outermost level is strong. The
    // closing loop mirrors this in reverse. With two levels the text would be "**a *a z a* a**".
    for (int i = 0; i < kLevels; ++i) deep += i % 2 ? "*a " : "**a ";
    deep += "z";
    for (int i = kLevels - 1; i >= 0; --i) deep += i % 2 ? " a*" : " a**";
    const auto runs = parseInlineMarkdown(deep);
    // The outer levels show; the outermost is strong.
    ASSERT_GT(runs.size(), 2u);
    // Level 0 uses "**", so the first run is bold. Level 1 adds "*" inside it, so the second run
    // is bold and italic.
    EXPECT_TRUE(runs.front().bold);
    EXPECT_TRUE(runs[1].bold && runs[1].italic);
    // Only delimiters go: every letter and space stays, in order.
    auto letters = [](std::string s) {
        // Only asterisks are removed before the comparison. A parse passes as long as it drops
        // nothing but delimiters and keeps every other character in order.
        std::erase(s, '*');
        return s;
    };
    EXPECT_EQ(letters(plainText(runs)), letters(deep));

    std::string open;
    // Each "*" and "_" here comes after a space and before a letter, and nothing later can close
    // it. Every delimiter therefore stays as text, and the plain text must equal the input
    // exactly.
    for (int i = 0; i < 100000; ++i) open += "*a _b ";
    EXPECT_EQ(plainText(parseInlineMarkdown(open)), open);
}

// --- localisable texts ------------------------------------------------------------

TEST(LocalisableTexts, LookUpTheKeyThenRenderMarkdownAndFallBackToTheKey) {
    StringTable& table = StringTable::standard();
    table.setString("Hello", "Bonjour **monde**");
    // Text looks the key up, TextVerbatim shows its string untouched, and a key missing from the
    // table shows as itself with its markdown rendered.
    NSHostingView host(VStack({Text("Hello"), Text("Not in the table *at all*"), TextVerbatim("**as is**")}));
    // The table is emptied before any layout, yet the French text still shows. The lookup has
    // therefore already been done by the time Text or the host is built.
    table.removeAll();
    host.setFrame(CGRect(CGPoint{}, host.fittingSize()));
    // texts() gives the plain text of the runs, with the markdown delimiters removed.
    EXPECT_EQ(host.texts(), (std::vector<std::string>{"Bonjour monde", "Not in the table at all", "**as is**"}));
    EXPECT_EQ(host.elements()[0].runs, (std::vector<TextRun>{{"Bonjour ", false, false}, {"monde", true, false}}));
    EXPECT_EQ(host.elements()[1].runs.back(), (TextRun{"at all", false, true}));
}

// --- layout -----------------------------------------------------------------------

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each layout test starts from a fresh desktop and a freshly reset asset catalog.
        testing::freshDesktop();
        AssetCatalog::main().reset();
    }

    // A hosting view at its fitting size (or at `size`), laid out.
    static std::shared_ptr<NSHostingView> host(const View& root, std::optional<CGSize> size = std::nullopt) {
        auto view = std::make_shared<NSHostingView>(root);
        // With no size given, the view is laid out at its own fitting size.
        view->setFrame(CGRect(CGPoint{}, size.value_or(view->fittingSize())));
        return view;
    }

    static const LaidOutElement& element(NSHostingView& view, const std::string& text) {
        for (const LaidOutElement& e : view.elements())
            if (e.text == text) return e;
        // Throwing fails the calling test with the missing text named, rather than returning a
        // reference to nothing.
        throw std::runtime_error("nothing shows " + text);
    }
};

TEST_F(LayoutTest, ATextWrapsAtItsWidthAndItsStackGrowsTallerCentred) {
    // Proposal{} asks for the ideal, unwrapped size. Its height is the height of one line.
    const CGSize free = sizeThatFits(Text(kLong), Proposal{});
    const auto view = host(VStack({Text(kLong).multilineTextAlignment(TextAlignment::center), Text("short")})
                               .frame(228, std::nullopt));
    const LaidOutElement& wrapped = element(*view, kLong);
    EXPECT_GT(free.width, 228);
    EXPECT_GE(wrapped.lineCount, 3);
    EXPECT_LE(wrapped.frame.size.width, 228);
    // Wrapped, the height is one line's height times the number of lines, to within half a point.
    EXPECT_NEAR(wrapped.frame.size.height, free.height * wrapped.lineCount, 0.5);
    EXPECT_EQ(wrapped.alignment, TextAlignment::center);
    // The stack takes the wrapped height; both texts sit in its middle.
    const LaidOutElement& shortText = element(*view, "short");
    // The width comes from the 228-point frame, and the height is the two texts plus
    // kDefaultSpacing between them.
    EXPECT_EQ(view->fittingSize().width, 228);
    EXPECT_NEAR(view->fittingSize().height, wrapped.frame.size.height + kDefaultSpacing + shortText.frame.size.height,
                0.01);
    // 114 is half of 228, so both texts are centred across the frame.
    EXPECT_NEAR(CGRectGetMidX(wrapped.frame), 114, 0.01);
    EXPECT_NEAR(CGRectGetMidX(shortText.frame), 114, 0.01);

    // Leading alignment lines them up on the left instead.
    const auto leading = host(VStack(HorizontalAlignment::leading, {Text(kLong), Text("short")}).frame(228, std::nullopt));
    EXPECT_EQ(element(*leading, "short").frame.origin.x, element(*leading, kLong).frame.origin.x);
    // Leading alignment puts "short" at the same x as the long text, well to the left of the long
    // text's middle.
    EXPECT_LT(element(*leading, "short").frame.origin.x, CGRectGetMidX(element(*leading, kLong).frame) - 50);
}

TEST_F(LayoutTest, FixedSizeKeepsEveryLineWhereTheHeightIsShort) {
    // Ten points of height hold one line; fixed vertically the text keeps
    // all its lines and overflows.
    const auto cut = host(Text(kLong).frame(228, 10));
    // A 10-point height leaves room for only one line, so the text is cut to one line.
    EXPECT_EQ(element(*cut, kLong).lineCount, 1);
    // fixedSize(false, true) fixes only the vertical axis. The width still wraps at 228, while the
    // height takes every line.
    const auto whole = host(Text(kLong).fixedSize(false, true).frame(228, 10));
    EXPECT_GE(element(*whole, kLong).lineCount, 3);
    EXPECT_LE(element(*whole, kLong).frame.size.width, 228);
}

TEST_F(LayoutTest, SpacersTakeTheirMinimumIdeallyAndTheRestOfAFixedHeight) {
    const double a = sizeThatFits(Text("top"), Proposal{}).height;
    // With no stack spacing and an ideal proposal, a plain Spacer adds kDefaultSpacerLength
    // between two one-line texts, and Spacer(30) adds exactly 30.
    EXPECT_NEAR(sizeThatFits(VStack(HorizontalAlignment::center, 0.0, {Text("top"), Spacer(), Text("end")}), Proposal{}).height,
                2 * a + kDefaultSpacerLength, 0.01);
    EXPECT_NEAR(sizeThatFits(VStack(HorizontalAlignment::center, 0.0, {Text("top"), Spacer(30), Text("end")}), Proposal{}).height,
                2 * a + 30, 0.01);

    const auto view = host(VStack({Text("top"), Spacer(), Text("end")}).frame(100, 300));
    // y grows downward here: "top" starts at 0, and the spacer takes the rest of the 300 points so
    // that "end" finishes at 300.
    EXPECT_EQ(element(*view, "top").frame.origin.y, 0);
    EXPECT_NEAR(CGRectGetMaxY(element(*view, "end").frame), 300, 0.01);
    // Across: the spacer pushes the second text to the right edge.
    const auto row = host(HStack({Text("left"), Spacer(), Text("right")}).frame(300, std::nullopt));
    EXPECT_NEAR(CGRectGetMaxX(element(*row, "right").frame), 300, 0.01);
}

TEST_F(LayoutTest, PaddingFramesAndGroupsShapeTheLayout) {
    const CGSize text = sizeThatFits(Text("x"), Proposal{});
    struct Case {
        const char* name;
        View view;
        CGSize size;
    };
    const std::vector<Case> cases = {
        {"default padding", Text("x").padding(), {text.width + 32, text.height + 32}},
        {"bottom padding", Text("x").padding(Edge::bottom, 15), {text.width, text.height + 15}},
        {"horizontal padding", Text("x").padding(Edge::horizontal), {text.width + 32, text.height}},
        {"negative padding", Text("x").padding(Edge::top, -3), {text.width, text.height - 3}},
        {"fixed frame", Text("x").frame(50, 40), {50, 40}},
        {"open height", Text("x").frame(50, std::nullopt), {50, text.height}},
        {"unbounded width, ideally the content", Text("x").frame(FrameBounds{.maxWidth = infinity}), text},
        // A group's modifier reaches each child, and the children stand in
        // the stack one by one.
        {"group", VStack(HorizontalAlignment::center, 0.0, {Group({Text("x"), Text("x")}).padding(10)}),
         {text.width + 20, 2 * text.height + 40}},
        {"not a number", Text("x").frame(std::nan(""), -5), {text.width, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CGSize got = sizeThatFits(c.view, Proposal{});
        EXPECT_NEAR(got.width, c.size.width, 0.01);
        EXPECT_NEAR(got.height, c.size.height, 0.01);
    }
    // Unbounded width takes what is proposed.
    EXPECT_EQ(sizeThatFits(Text("x").frame(FrameBounds{.maxWidth = infinity}), Proposal{300, 50}).width, 300);
    // Proposals that are not numbers count as nothing.
    const CGSize odd = sizeThatFits(VStack({Text(kLong), Spacer()}), Proposal{std::nan(""), -1.0});
    EXPECT_TRUE(std::isfinite(odd.width) && std::isfinite(odd.height));
}

TEST_F(LayoutTest, AStretchedButtonLabelFillsTheWidthAndAPlainOneHugsItsText) {
    const auto view = host(VStack({Button([] {}, Text("Wide").frame(FrameBounds{.maxWidth = infinity})),
                                   Button("Snug", [] {})})
                               .frame(228, std::nullopt));
    // The label's infinite max width lets the button fill the whole 228-point width.
    EXPECT_EQ(element(*view, "Wide").frame.size.width, 228);
    const LaidOutElement& snug = element(*view, "Snug");
    // A plain label only hugs its text, and the stack centres it at 114.
    EXPECT_LT(snug.frame.size.width, 100);
    EXPECT_NEAR(CGRectGetMidX(snug.frame), 114, 0.01);
}

// --- the hosting view in a window --------------------------------------------------

TEST_F(LayoutTest, AsContentItSizesItsWindowKeepingTheTopLeftAndKeepsOutOfTheTitleBar) {
    // A titled window whose content reaches under the title bar.
    NSWindow window(CGRect(100, 500, 10, 10), NSWindowStyleMaskTitled | NSWindowStyleMaskFullSizeContentView,
                    NSBackingStoreBuffered, true);
    std::string shown = "one";
    // The closure rebuilds the tree from `shown`, which it captures by reference. `shown` must
    // outlive the view, and a change to it shows only after rootViewDidChange.
    auto view = std::make_shared<NSHostingView>([&] { return VStack({TextVerbatim(shown)}).padding(); });
    window.setContentView(view);
    const CGSize text = sizeThatFits(TextVerbatim("one"), Proposal{});
    // The title bar reaches into the safe area. It adds to the window's height and pushes the
    // content down by kTitleBarHeight.
    EXPECT_EQ(view->safeAreaInsets().top, NSWindow::kTitleBarHeight);
    EXPECT_NEAR(window.frame().size.height, text.height + 32 + NSWindow::kTitleBarHeight, 0.01);
    EXPECT_EQ(window.frame().origin.x, 100);
    EXPECT_EQ(CGRectGetMaxY(window.frame()), 510);
    EXPECT_NEAR(element(*view, "one").frame.origin.y, NSWindow::kTitleBarHeight + kDefaultPadding, 0.01);

    // New content: the window follows, its top-left corner still in place.
    shown = kLong;
    // The view rebuilds from the closure and resizes the window, keeping x at 100 and the top at
    // 510.
    view->rootViewDidChange();
    EXPECT_GT(window.frame().size.width, 300);
    EXPECT_EQ(CGRectGetMaxY(window.frame()), 510);
    EXPECT_EQ(window.frame().size, view->frame().size);

    // Content that ignores the safe area starts at the very top.
    auto under = std::make_shared<NSHostingView>(VStack({TextVerbatim("one")}).padding().ignoresSafeArea());
    window.setContentView(under);
    // Ignoring the safe area, the content starts under the title bar, so the window is only as
    // tall as the padded text.
    EXPECT_NEAR(window.frame().size.height, text.height + 32, 0.01);
    EXPECT_NEAR(element(*under, "one").frame.origin.y, kDefaultPadding, 0.01);
}

// Growing content moves a window up rather than past the bottom of its
// screen, never so far that its top leaves the screen.
TEST_F(LayoutTest, AWindowThatGrowsPastTheBottomOfItsScreenMovesUp) {
    sim::Desktop::current().screens = {sim::Screen{CGRect(0, 0, 1000, 800)}};
    // Without full-size content, the title bar adds on top of the given rect. The window's top
    // therefore sits at 110 + kTitleBarHeight.
    NSWindow window(CGRect(100, 100, 10, 10), NSWindowStyleMaskTitled, NSBackingStoreBuffered, true);
    double height = 50;
    auto view = std::make_shared<NSHostingView>([&] { return TextVerbatim("x").frame(200, height); });
    window.setContentView(view);
    EXPECT_EQ(CGRectGetMaxY(window.frame()), 110 + NSWindow::kTitleBarHeight);   // fits: top-left kept

    // A window 400 + kTitleBarHeight tall with that top would reach down to y = -290. It moves up
    // until its bottom rests at 0, and x stays at 100.
    height = 400;   // would reach below the screen
    view->rootViewDidChange();
    EXPECT_EQ(window.frame().origin.y, 0);
    EXPECT_EQ(window.frame().origin.x, 100);

    // A window 5000 + kTitleBarHeight tall can't fit on the 800-point screen, so its top is held
    // at the screen's top instead.
    height = 5000;  // taller than the screen: the top stays on it
    view->rootViewDidChange();
    EXPECT_EQ(CGRectGetMaxY(window.frame()), 800);
}

// --- buttons ------------------------------------------------------------------------

TEST_F(LayoutTest, ButtonsRunByLabelByPointAndByReturnAndTheTreeFollowsTheState) {
    int count = 0, cancels = 0, locked = 0;
    // Each action changes captured state, and the next rebuild of the tree shows the new count.
    auto view = std::make_shared<NSHostingView>([&] {
        return VStack({
            TextVerbatim("Pressed " + std::to_string(count)),
            Button("Add", [&] { ++count; }).keyboardShortcut(KeyboardShortcut::defaultAction()),
            Button("Cancel", [&] { ++cancels; }).keyboardShortcut(KeyboardShortcut::cancelAction()),
            Button("Locked", [&] { ++locked; }).disabled(true),
        });
    });
    view->setFrame(CGRect(CGPoint{}, view->fittingSize()));
    EXPECT_EQ(view->buttonLabels(), (std::vector<std::string>{"Add", "Cancel", "Locked"}));

    EXPECT_TRUE(view->pressButton("Add"));
    // texts() lists only the Text elements, not the button labels, although elements() finds both.
    EXPECT_EQ(view->texts(), (std::vector<std::string>{"Pressed 1"}));
    // Return runs the button that holds the defaultAction shortcut, which is "Add". "Cancel" is
    // left untouched.
    EXPECT_TRUE(view->performDefaultButton());
    EXPECT_EQ(count, 2);
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(view->performKeyEquivalent(KeyboardShortcut::cancelAction()));
    EXPECT_EQ(cancels, 1);

    const LaidOutElement& add = element(*view, "Add");
    // A point 2 points inside the left edge of Add, at its vertical middle, counts as a press. A
    // point outside every element returns false.
    EXPECT_TRUE(view->clickAt(CGPoint{add.frame.origin.x + 2, CGRectGetMidY(add.frame)}));
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(view->clickAt(CGPoint{-5, -5}));

    // A disabled button, or a label nobody has, does nothing.
    EXPECT_FALSE(view->pressButton("Locked"));
    const LaidOutElement& lockedButton = element(*view, "Locked");
    EXPECT_FALSE(lockedButton.enabled);
    EXPECT_FALSE(view->clickAt(CGPoint{CGRectGetMidX(lockedButton.frame), CGRectGetMidY(lockedButton.frame)}));
    EXPECT_FALSE(view->pressButton("Nobody"));
    EXPECT_EQ(locked, 0);
    // Three presses of Add plus one Cancel make 4. The disabled button and the unknown label add
    // nothing.
    EXPECT_EQ(view->actionCount(), 4u);
    EXPECT_EQ(view->texts(), (std::vector<std::string>{"Pressed 3"}));

    // Without a default button Return finds nothing, also through a tree.
    NSWindow window(CGRect(0, 0, 200, 200), NSWindowStyleMaskTitled, NSBackingStoreBuffered, true);
    auto plain = std::make_shared<NSHostingView>(VStack({Button("Only", [] {})}));
    window.contentView()->addSubview(plain);
    // The window's content holds only a host without a default button, so nothing answers Return.
    EXPECT_FALSE(performDefaultButtonInViewTree(*window.contentView()));
    window.contentView()->addSubview(view);
    // Once the host with a default button joins the content, the search through the tree finds it,
    // and Add runs for the fourth time.
    EXPECT_TRUE(performDefaultButtonInViewTree(*window.contentView()));
    EXPECT_EQ(count, 4);
}

TEST_F(LayoutTest, AnActionThatDropsTheViewLeavesNothingDangling) {
    NSWindow window(CGRect(0, 0, 200, 200), NSWindowStyleMaskTitled, NSBackingStoreBuffered, true);
    bool ran = false;
    // The action replaces the window's content view, so the host running it loses the owner the
    // test can see while pressButton is still under way.
    window.setContentView(std::make_shared<NSHostingView>(VStack({Button("Replace", [&] {
        window.setContentView(std::make_shared<NSView>());
        ran = true;
    })})));
    // Only a raw pointer is kept, so the window stays the sole owner of the host the test can see.
    auto* host = dynamic_cast<NSHostingView*>(window.contentView().get());
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->pressButton("Replace"));
    EXPECT_TRUE(ran);
}

// --- platform views -------------------------------------------------------------------

struct Made {
    // Counts the calls to makeNSView and to updateNSView. A lastShade of -1 means no update has
    // run yet.
    int makes = 0, updates = 0;
    double lastShade = -1;
};

class ShadeView : public NSView {
public:
    double shade = 0;
    void draw(const CGRect&) override {
        auto context = NSGraphicsContext::current();
        // Drawing with no current graphics context does nothing.
        if (!context) return;
        // The shade becomes the red channel of an opaque fill.
        context->cgContext().setFillColor(CGColor{shade, 0, 0, 1});
        context->cgContext().fillRect(bounds());
    }
};

struct Shade : ViewRepresentable {
    Made* made;
    double shade;
    Shade(Made* made, double shade) : made(made), shade(shade) {}
    std::shared_ptr<NSView> makeNSView() const override {
        ++made->makes;
        return std::make_shared<ShadeView>();
    }
    void updateNSView(NSView& view) const override {
        ++made->updates;
        made->lastShade = shade;
        // The cast relies on the view having come from makeNSView, which always makes a ShadeView.
        static_cast<ShadeView&>(view).shade = shade;
    }
};

TEST_F(LayoutTest, APlatformViewIsMadeOnceAndUpdatedEachTimeTheTreeIsBuilt) {
    Made made;
    double shade = 0.5;
    auto view = std::make_shared<NSHostingView>(
        [&] { return VStack({Text("card").padding().background(Shade(&made, shade)), Button("Redden", [&] { shade = 1; })}); });
    view->setFrame(CGRect(CGPoint{}, view->fittingSize()));
    ASSERT_EQ(view->platformViews().size(), 1u);
    // Kept so the test can check later that a rebuild reuses this same NSView.
    const auto first = view->platformViews()[0];
    EXPECT_EQ(made.makes, 1);
    EXPECT_EQ(made.updates, 1);
    // Sized as what it backs.
    EXPECT_EQ(first->frame().size.width, sizeThatFits(Text("card").padding(), Proposal{}).width);

    // The button press rebuilds the tree. This rebuild must update the existing view with shade 1,
    // not make a new one.
    view->pressButton("Redden");
    ASSERT_EQ(view->platformViews().size(), 1u);
    EXPECT_EQ(view->platformViews()[0], first);
    EXPECT_EQ(made.makes, 1);
    EXPECT_EQ(made.updates, 2);
    EXPECT_EQ(made.lastShade, 1);
    // Laying out again at another size updates nothing.
    view->setFrame(CGRect(0, 0, 400, 400));
    view->elements();
    EXPECT_EQ(made.updates, 2);
}

// --- missing images ---------------------------------------------------------------------

TEST_F(LayoutTest, AnImageTheAssetsLackStopsTheProgram) {
    // The reset catalog holds "AppIcon", whose ideal size is 64 by 64.
    EXPECT_EQ(sizeThatFits(Image("AppIcon"), Proposal{}), (CGSize{64, 64}));
    // Building an Image for a name the catalog lacks ends the process with this message.
    EXPECT_DEATH(Image("NoSuchImage"), "no image named \"NoSuchImage\"");
    AssetCatalog::main().removeImage("AppIcon");
    // Once an image is removed, even a name that used to work stops the program.
    EXPECT_DEATH(Image("AppIcon"), "no image named \"AppIcon\"");
}

// --- pictures ----------------------------------------------------------------------------

// The leftmost and rightmost inked columns of the rows [top, bottom) of a
// view drawn on its own.
std::pair<int, int> inkColumns(NSHostingView& view, int top, int bottom) {
    // Draws the view by itself into an image of its bounds' size, not the whole desktop.
    auto context = NSGraphicsContext::imageContext(view.bounds().size, true);
    {
        // The scope makes this image the current context while the view draws, which is what
        // ShadeView::draw reads.
        NSGraphicsContext::Scope scope(context);
        view.draw(view.bounds());
    }
    cairo_surface_t* surface = context->surface();
    // Flushing finishes the drawing before the raw pixel bytes are read.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int width = cairo_image_surface_get_width(surface);
    int first = width, last = -1;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < width; ++x)
            if (data[y * stride + x * 4 + 3] > 128) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    // Rows with no ink return {width, -1}, so a caller must check that last >= first.
    return {first, last};
}

TEST_F(LayoutTest, TheLinesOfAWrappedTextAreDrawnWhereItsAlignmentPutsThem) {
    const std::string text = "A first line much wider than the next\nshort";
    for (TextAlignment alignment : {TextAlignment::leading, TextAlignment::center, TextAlignment::trailing}) {
        const auto view = host(Text(text).multilineTextAlignment(alignment));
        const CGSize size = view->bounds().size;
        const int middle = static_cast<int>(size.height / 2);
        // The rows from just below the middle down to the bottom hold only the second, short line.
        // The wide first line sets the width the short line is aligned in.
        const auto [first, last] = inkColumns(*view, middle + 2, static_cast<int>(size.height));
        const double leftRoom = first, rightRoom = size.width - 1 - last;
        ASSERT_GE(last, first);
        switch (alignment) {
            // Leading leaves under 3 points on the left and more than 100 on the right. Trailing
            // is the mirror of that, and centre leaves equal room, within 3 points, on each side.
            case TextAlignment::leading: EXPECT_LT(leftRoom, 3); EXPECT_GT(rightRoom, 100); break;
            case TextAlignment::center: EXPECT_NEAR(leftRoom, rightRoom, 3); EXPECT_GT(leftRoom, 50); break;
            case TextAlignment::trailing: EXPECT_LT(rightRoom, 3); EXPECT_GT(leftRoom, 100); break;
        }
    }
}

TEST_F(LayoutTest, APanelShowsItsRoundedBackgroundAndTextInThePicture) {
    Made made;
    // A borderless panel with a zero-sized rect at (100, 500) takes its size from its content and
    // keeps its top at 500.
    NSPanel panel(CGRect(100, 500, 0, 0), NSWindowStyleMaskBorderless, NSBackingStoreBuffered, true);
    // A clear background lets the cut-off corners show the desktop behind the panel.
    panel.setBackgroundColor(NSColor::clearColor());
    panel.setContentView(std::make_shared<NSHostingView>(
        VStack({Text("**Dark words on red**").font(Font::title()).foregroundColor(Color::black())})
            .frame(300, 120)
            .background(Shade(&made, 1))
            .clipRoundedRectangle(30, RoundedCornerStyle::continuous)));
    panel.orderFront();
    ASSERT_EQ(panel.frame().size, (CGSize{300, 120}));
    const sim::Picture picture = sim::renderDesktop();
    // It grew from its top-left corner; 900 - 500 in the top-left convention.
    const double left = 100, top = 400;
    ASSERT_EQ(CGRectGetMaxY(panel.frame()), 500);
    // 10 points in from the left and halfway down the 120-point height, the Shade background (red
    // channel 1) shows pure red.
    const sim::Pixel inside = picture.at(left + 10, top + 60);
    EXPECT_GT(inside.red, 240);
    EXPECT_LT(inside.green, 20);
    // The corners are cut: the desktop's blue shows.
    const sim::Pixel corner = picture.at(left + 2, top + 2);
    EXPECT_GT(corner.blue, corner.red);
    // The words are dark, across the middle.
    int dark = 0;
    // Counts the dark pixels across the full width, over 30 rows around the middle. More than 200
    // of them shows the black title text was drawn.
    for (double x = left; x < left + 300; x += 1)
        for (double y = top + 45; y < top + 75; y += 1)
            if (picture.at(x, y).brightness() < 60) ++dark;
    EXPECT_GT(dark, 200);
}

}  // namespace
}  // namespace platform::ui
