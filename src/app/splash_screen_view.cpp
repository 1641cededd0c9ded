/*
 * Builds the permission panel's content as a declarative view tree. VisualEffectView adapts a
 * native visual-effect view: makeNSView creates it with fixed settings, and updateNSView then
 * applies the stored material and blending mode. body stacks the icon, texts and two buttons in a
 * form of fixed width, laid over that effect view and clipped to a rounded card. The two free
 * functions are the buttons' actions.
 */
#include "app/splash_screen_view.h"

#include "platform/appkit/application.h"
#include "platform/ax/ax.h"

using namespace platform::ui;
using platform::NSApplication;
using platform::NSView;
using platform::NSVisualEffectView;

std::shared_ptr<NSView> VisualEffectView::makeNSView() const {
    auto view = std::make_shared<NSVisualEffectView>();
    // These initial values are overwritten by updateNSView with the stored fields; the active
    // state is set only here.
    view->setBlendingMode(platform::NSVisualEffectBlendingModeBehindWindow);
    view->setState(platform::NSVisualEffectStateActive);
    view->setMaterial(platform::NSVisualEffectMaterialMenu);
    return view;
}

void VisualEffectView::updateNSView(NSView& view) const {
    // This cast assumes the view passed in is the one makeNSView created.
    auto& effect = static_cast<NSVisualEffectView&>(view);
    effect.setMaterial(material);
    effect.setBlendingMode(blendingMode);
}

View SplashScreenView::body() const {
    // A width of 228 with free height, padded, on the translucent card clipped to a continuous
    // corner radius of 15.
    return Form({
                    VStack(HorizontalAlignment::center,
                           {
                               Image("AppIcon"),
                               Group({
                                         Text("Pagrove needs access to grab all those Scrollable Areas!")
                                             .font(Font::title2().bold())
                                             .multilineTextAlignment(TextAlignment::center)
                                             .padding(Edge::bottom, 15),
                                         VStack(HorizontalAlignment::center,
                                                {
                                                    Text("As soon as you grant access we'll send you straight to "
                                                         "the Settings.")
                                                        .multilineTextAlignment(TextAlignment::center)
                                                        .padding(Edge::bottom, 0.5),
                                                    Text("Have a look around, tweak to your liking, and **ENJOY "
                                                         "THE FUCKING RIDE** "
                                                         "\U0001F680\uFE0F\U0001F680\uFE0F\U0001F680\uFE0F")
                                                        .multilineTextAlignment(TextAlignment::center),
                                                })
                                             .padding(Edge::horizontal),
                                     })
                                   .fixedSize(false, true),
                               Spacer(),
                               Button(grantAccessibilityPrivileges,
                                      Text("Grant Accessibility Privileges")
                                          .frame(FrameBounds{.maxWidth = infinity, .alignment = Alignment::center()}))
                                   .keyboardShortcut(KeyboardShortcut::defaultAction()),
                               Button(quitFromSplash,
                                      Text("Quit Pagrove")
                                          .frame(FrameBounds{.maxWidth = infinity, .alignment = Alignment::center()})),
                           }),
                })
        .frame(228, std::nullopt, Alignment::center())
        .padding()
        .background(VisualEffectView(platform::NSVisualEffectMaterialMenu,
                                     platform::NSVisualEffectBlendingModeBehindWindow))
        .clipRoundedRectangle(15, RoundedCornerStyle::continuous);
}

// The returned trust value is ignored. A grant reaches the delegate through the accessibility
// notification and its delayed recheck.
void grantAccessibilityPrivileges() { platform::AXIsProcessTrustedWithOptions(true); }

void quitFromSplash() { NSApplication::shared().terminate(); }
