#include "app/splash_screen_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/appkit/application.h"
#include "platform/appkit/visual_effect_view.h"
#include "platform/appkit/window.h"
#include "platform/sim/desktop.h"
#include "platform/sim/render.h"
#include "platform/ui/assets.h"
#include "platform/ui/hosting_view.h"
#include "support/desktop_fixture.h"

namespace {

using namespace platform;
using namespace platform::ui;

const std::string kTitle = "Pagrove needs access to grab all those Scrollable Areas!";
const std::string kFirstLine = "As soon as you grant access we'll send you straight to the Settings.";
const std::string kRockets = "\U0001F680\uFE0F\U0001F680\uFE0F\U0001F680\uFE0F";
const std::string kSecondLine = "Have a look around, tweak to your liking, and ENJOY THE FUCKING RIDE " + kRockets;
const std::string kGrant = "Grant Accessibility Privileges";
const std::string kQuit = "Quit Pagrove";

// The panel as the delegate shows it: a transparent, title-less panel,
// centred while still empty, holding the content in a hosting view that
// reaches under the title bar.
struct Panel {
    Panel() : window(CGRect(), 0x8081, NSBackingStoreBuffered, true) {
        window.setTitleVisibility(NSWindowTitleHidden);
        window.setTitlebarAppearsTransparent(true);
        window.setBackgroundColor(NSColor::clearColor());
        window.setMovableByWindowBackground(true);
        window.setRestorable(false);
        window.center();
        host = std::make_shared<NSHostingView>([] { return View(SplashScreenView()).ignoresSafeArea(); });
        window.setContentView(host);
        window.orderFrontRegardless();
    }
    NSPanel window;
    std::shared_ptr<NSHostingView> host;
};

class SplashScreenTest : public testing_support::DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        desktop().screens.push_back(sim::Screen{CGRect(0, 0, 1440, 900)});
        desktop().trusted = false;
        NSApplication::shared().reset();
        AssetCatalog::main().reset();
    }

    const LaidOutElement& find(NSHostingView& host, const std::string& text) {
        for (const LaidOutElement& e : host.elements())
            if (e.text == text) return e;
        throw std::runtime_error("nothing shows " + text);
    }
};

TEST_F(SplashScreenTest, ShowsTheIconTitleExplanationAndTwoButtonsWithTheBoldRun) {
    Panel panel;
    NSHostingView& host = *panel.host;
    EXPECT_EQ(host.texts(), (std::vector<std::string>{kTitle, kFirstLine, kSecondLine}));
    EXPECT_EQ(host.buttonLabels(), (std::vector<std::string>{kGrant, kQuit}));
    EXPECT_EQ(host.elements().front().kind, LaidOutElement::Kind::platformView);
    EXPECT_EQ(host.elements()[1].kind, LaidOutElement::Kind::image);
    EXPECT_EQ(host.elements()[1].text, "AppIcon");

    const LaidOutElement& title = find(host, kTitle);
    EXPECT_EQ(title.font, Font::title2().bold());
    EXPECT_EQ(title.alignment, TextAlignment::center);
    const LaidOutElement& second = find(host, kSecondLine);
    EXPECT_EQ(second.font, Font::body());
    EXPECT_EQ(second.runs, (std::vector<TextRun>{{"Have a look around, tweak to your liking, and ", false, false},
                                                 {"ENJOY THE FUCKING RIDE", true, false},
                                                 {" " + kRockets, false, false}}));

    // Only Return's button is the default one.
    const LaidOutElement& grant = find(host, kGrant);
    ASSERT_TRUE(grant.shortcut);
    EXPECT_EQ(*grant.shortcut, KeyboardShortcut::defaultAction());
    EXPECT_FALSE(find(host, kQuit).shortcut);

    // The card's material is the menu's, blended with what is behind the
    // window, and active.
    ASSERT_EQ(host.platformViews().size(), 1u);
    auto* effect = dynamic_cast<NSVisualEffectView*>(host.platformViews()[0].get());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->material(), NSVisualEffectMaterialMenu);
    EXPECT_EQ(effect->blendingMode(), NSVisualEffectBlendingModeBehindWindow);
    EXPECT_EQ(effect->state(), NSVisualEffectStateActive);
}

TEST_F(SplashScreenTest, TextsWrapWithinTheCardCentredAndThePanelGrowsToFitThem) {
    Panel panel;
    NSHostingView& host = *panel.host;
    // The card is 228 points wide plus the default padding on both sides,
    // and the window takes the card's size.
    const double card = 228 + 2 * kDefaultPadding;
    EXPECT_EQ(host.fittingSize().width, card);
    EXPECT_EQ(panel.window.frame().size, host.fittingSize());
    const double middle = card / 2;

    const LaidOutElement& title = find(host, kTitle);
    const LaidOutElement& first = find(host, kFirstLine);
    const LaidOutElement& second = find(host, kSecondLine);
    EXPECT_GE(title.lineCount, 2);
    EXPECT_GE(first.lineCount, 2);
    EXPECT_GE(second.lineCount, 2);
    for (const LaidOutElement* text : {&title, &first, &second}) {
        SCOPED_TRACE(text->text);
        EXPECT_NEAR(CGRectGetMidX(text->frame), middle, 0.01);
        EXPECT_LE(text->frame.size.width, 228);
    }
    // The explanation keeps the default padding on both sides.
    EXPECT_LE(first.frame.size.width, 228 - 2 * kDefaultPadding);
    EXPECT_LE(second.frame.size.width, 228 - 2 * kDefaultPadding);

    // The buttons take the full width, one below the other, at the bottom of
    // the card; everything sits in order from the icon down.
    const LaidOutElement& grant = find(host, kGrant);
    const LaidOutElement& quit = find(host, kQuit);
    EXPECT_EQ(grant.frame.size.width, 228);
    EXPECT_EQ(quit.frame.size.width, 228);
    EXPECT_EQ(grant.frame.origin.x, kDefaultPadding);
    const LaidOutElement& icon = host.elements()[1];
    EXPECT_EQ(icon.frame.origin.y, kDefaultPadding);
    EXPECT_GE(title.frame.origin.y, CGRectGetMaxY(icon.frame));
    EXPECT_GE(first.frame.origin.y, CGRectGetMaxY(title.frame) + 15);
    EXPECT_GE(second.frame.origin.y, CGRectGetMaxY(first.frame) + 0.5);
    EXPECT_GE(grant.frame.origin.y, CGRectGetMaxY(second.frame) + kDefaultSpacerLength);
    EXPECT_GT(quit.frame.origin.y, CGRectGetMaxY(grant.frame));
    EXPECT_NEAR(CGRectGetMaxY(quit.frame) + kDefaultPadding, host.fittingSize().height, 0.01);

    // The panel is as tall as the wrapped lines need: much taller than the
    // same content would be with each text on one line.
    double oneLineHeights = 0;
    for (const LaidOutElement* text : {&title, &first, &second}) oneLineHeights += text->frame.size.height / text->lineCount;
    double wrappedHeights = title.frame.size.height + first.frame.size.height + second.frame.size.height;
    EXPECT_GT(wrappedHeights, oneLineHeights * 1.9);

    // The window kept its top-left corner where centring the empty panel put
    // it, and reaches down from there.
    EXPECT_EQ(panel.window.frame().origin.x, 720);
    EXPECT_EQ(CGRectGetMaxY(panel.window.frame()), 450);
}

TEST_F(SplashScreenTest, ReturnAndTheGrantButtonPromptEachTimeWhileThePanelStays) {
    Panel panel;
    ASSERT_TRUE(performDefaultButtonInViewTree(*panel.window.contentView()));
    EXPECT_EQ(desktop().trustPrompts, 1);
    ASSERT_TRUE(panel.host->pressButton(kGrant));
    EXPECT_EQ(desktop().trustPrompts, 2);
    EXPECT_TRUE(panel.window.isVisible());
    EXPECT_FALSE(NSApplication::shared().isTerminated());
    // The content is rebuilt after each action, so the button still works.
    ASSERT_TRUE(panel.host->performDefaultButton());
    EXPECT_EQ(desktop().trustPrompts, 3);

    // Once trusted, asking shows no prompt.
    desktop().trusted = true;
    grantAccessibilityPrivileges();
    EXPECT_EQ(desktop().trustPrompts, 3);
}

TEST_F(SplashScreenTest, TheQuitButtonEndsTheApplicationAtOnce) {
    Panel panel;
    // Found where it is drawn, as a click would find it.
    const LaidOutElement& quit = find(*panel.host, kQuit);
    ASSERT_TRUE(panel.host->clickAt(CGPoint{CGRectGetMidX(quit.frame), CGRectGetMidY(quit.frame)}));
    EXPECT_TRUE(NSApplication::shared().isTerminated());
    EXPECT_EQ(NSApplication::shared().terminationCount(), 1);
    EXPECT_EQ(desktop().trustPrompts, 0);
}

TEST_F(SplashScreenTest, AMissingAppIconStopsTheProgram) {
    // A desktop whose application bundle lacks its icon.
    desktop().bundle.hasAppIcon = false;
    EXPECT_DEATH(SplashScreenView().body(), "no image named \"AppIcon\"");
    EXPECT_DEATH(Panel(), "no image named \"AppIcon\"");
}

// Pixels of the panel in a picture of the desktop, coarsely: the card, its
// rounded corners, the buttons, the dark title and the coloured emoji.
TEST_F(SplashScreenTest, ThePictureShowsATranslucentRoundedCardWithColouredEmoji) {
    Panel panel;
    const sim::Picture with = sim::renderDesktop();
    panel.window.orderOut();
    const sim::Picture without = sim::renderDesktop();
    panel.window.orderFrontRegardless();
    // For a look: PAGROVE_TEST_PICTURES names a folder to keep the picture in.
    if (const char* folder = std::getenv("PAGROVE_TEST_PICTURES"))
    {
        with.writePNG(std::string(folder) + "/permission-panel.png");
        panel.host->writePNG(std::string(folder) + "/permission-panel-alone.png", 3);
    }

    // The window's top-left corner on the desktop (top-left convention).
    const CGRect f = panel.window.frame();
    const double left = f.origin.x, top = 900 - CGRectGetMaxY(f);
    auto at = [&](double x, double y) { return with.at(left + x, top + y); };
    auto behind = [&](double x, double y) { return without.at(left + x, top + y); };

    // The card is light, lighter than the desktop, yet shows the desktop's
    // blue through it.
    const sim::Pixel card = at(8, f.size.height / 2);
    EXPECT_GT(card.brightness(), 200);
    EXPECT_GT(card.brightness(), behind(8, f.size.height / 2).brightness() + 60);
    EXPECT_GT(card.blue, card.red);
    // Outside the rounded corner the desktop shows as it is.
    for (auto [x, y] : {std::pair{1.0, 1.0}, {f.size.width - 2, 1.0}, {1.0, f.size.height - 2}}) {
        const sim::Pixel corner = at(x, y), plain = behind(x, y);
        EXPECT_NEAR(corner.brightness(), plain.brightness(), 3) << x << "," << y;
    }

    // The default button is the accent blue; the other one is white around
    // its label.
    const LaidOutElement& grant = find(*panel.host, kGrant);
    const sim::Pixel grantFace = at(grant.frame.origin.x + 4, CGRectGetMidY(grant.frame));
    EXPECT_GT(grantFace.blue, 200);
    EXPECT_LT(grantFace.red, 60);
    const LaidOutElement& quit = find(*panel.host, kQuit);
    EXPECT_GT(at(quit.frame.origin.x + 4, CGRectGetMidY(quit.frame)).brightness(), 240);

    // The title is drawn in dark ink; the rockets in colour.
    auto count = [&](const CGRect& r, auto&& predicate) {
        int n = 0;
        for (double y = r.origin.y; y < CGRectGetMaxY(r); y += 1)
            for (double x = r.origin.x; x < CGRectGetMaxX(r); x += 1)
                if (predicate(at(x, y))) ++n;
        return n;
    };
    const LaidOutElement& title = find(*panel.host, kTitle);
    EXPECT_GT(count(title.frame, [](const sim::Pixel& p) { return p.brightness() < 80; }), 150);
    const LaidOutElement& second = find(*panel.host, kSecondLine);
    const int coloured = count(second.frame, [](const sim::Pixel& p) {
        const int hi = std::max({p.red, p.green, p.blue}), lo = std::min({p.red, p.green, p.blue});
        return hi - lo > 90;
    });
    EXPECT_GT(coloured, 40);
    // The icon's tile is green to blue.
    const LaidOutElement& icon = panel.host->elements()[1];
    const sim::Pixel tile = at(icon.frame.origin.x + 8, CGRectGetMidY(icon.frame));
    EXPECT_GT(tile.green, tile.red + 60);
}

}  // namespace
