#pragma once
// The permission panel's content: the application icon, a title, two lines
// of explanation, a button that asks for the accessibility permission and a
// button that quits, on a translucent card. The delegate shows it in its
// panel while the permission is missing.

#include <memory>

#include "platform/appkit/visual_effect_view.h"
#include "platform/ui/view.h"

// The card's translucent background: a visual-effect view of the window
// system.
struct VisualEffectView : platform::ui::ViewRepresentable {
    platform::NSVisualEffectMaterial material;
    platform::NSVisualEffectBlendingMode blendingMode;

    VisualEffectView(platform::NSVisualEffectMaterial material, platform::NSVisualEffectBlendingMode blendingMode)
        : material(material), blendingMode(blendingMode) {}

    std::shared_ptr<platform::NSView> makeNSView() const override;
    void updateNSView(platform::NSView& view) const override;
};

struct SplashScreenView {
    // Stops the program when the application's assets lack "AppIcon".
    platform::ui::View body() const;
};

// The grant button: asks the system to prompt the user for the permission.
// The answer is not used; the permission notification tells when it changes.
void grantAccessibilityPrivileges();

// The quit button: ends the application, whether or not the core has
// started.
void quitFromSplash();
