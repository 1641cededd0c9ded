#pragma once
// A view that shows a translucent material, the way menus and panels look
// over whatever lies behind them. Ours paints the material's tint at its
// translucency; the picture shows what is behind through it, without blur.

#include "platform/appkit/view.h"

namespace platform {

enum NSVisualEffectMaterial : int {
    NSVisualEffectMaterialTitlebar = 3,
    NSVisualEffectMaterialSelection = 4,
    NSVisualEffectMaterialMenu = 5,
    NSVisualEffectMaterialPopover = 6,
    NSVisualEffectMaterialSidebar = 7,
    NSVisualEffectMaterialWindowBackground = 12,
    NSVisualEffectMaterialHUDWindow = 13,
};

enum NSVisualEffectBlendingMode : int {
    NSVisualEffectBlendingModeBehindWindow = 0,
    NSVisualEffectBlendingModeWithinWindow = 1,
};

enum NSVisualEffectState : int {
    NSVisualEffectStateFollowsWindowActiveState = 0,
    NSVisualEffectStateActive = 1,
    NSVisualEffectStateInactive = 2,
};

class NSVisualEffectView : public NSView {
public:
    using NSView::NSView;

    NSVisualEffectMaterial material() const { return material_; }
    void setMaterial(NSVisualEffectMaterial material);
    NSVisualEffectBlendingMode blendingMode() const { return blendingMode_; }
    void setBlendingMode(NSVisualEffectBlendingMode mode);
    NSVisualEffectState state() const { return state_; }
    void setState(NSVisualEffectState state);

    // The tint painted over the bounds: the material's colour, opaque when
    // the effect is inactive.
    CGColor tint() const;
    void draw(const CGRect& dirtyRect) override;

private:
    NSVisualEffectMaterial material_ = NSVisualEffectMaterialWindowBackground;
    NSVisualEffectBlendingMode blendingMode_ = NSVisualEffectBlendingModeBehindWindow;
    NSVisualEffectState state_ = NSVisualEffectStateFollowsWindowActiveState;
};

}  // namespace platform
