/*
 * Each setter marks the view for redraw only when its value actually changes. draw fills the view
 * with tint(), a colour picked by material that is made opaque while the state is inactive.
 */
#include "platform/appkit/visual_effect_view.h"

namespace platform {

void NSVisualEffectView::setMaterial(NSVisualEffectMaterial material) {
    if (material == material_) return;
    material_ = material;
    setNeedsDisplay(true);
}

void NSVisualEffectView::setBlendingMode(NSVisualEffectBlendingMode mode) {
    if (mode == blendingMode_) return;
    blendingMode_ = mode;
    setNeedsDisplay(true);
}

void NSVisualEffectView::setState(NSVisualEffectState state) {
    if (state == state_) return;
    state_ = state;
    setNeedsDisplay(true);
}

CGColor NSVisualEffectView::tint() const {
    CGColor c;
    // Materials without a case here, such as Titlebar and WindowBackground, take the default
    // colour.
    switch (material_) {
        case NSVisualEffectMaterialMenu: c = {0.95, 0.95, 0.96, 0.84}; break;
        case NSVisualEffectMaterialPopover: c = {0.97, 0.97, 0.97, 0.86}; break;
        case NSVisualEffectMaterialSidebar: c = {0.90, 0.90, 0.92, 0.80}; break;
        case NSVisualEffectMaterialHUDWindow: c = {0.12, 0.12, 0.13, 0.80}; break;
        case NSVisualEffectMaterialSelection: c = {0.0, 0.48, 1.0, 0.75}; break;
        default: c = {0.93, 0.93, 0.94, 0.88}; break;
    }
    // Only Inactive drops the translucency: the Menu tint's alpha of 0.84 becomes 1. Active and
    // FollowsWindowActiveState keep the table's alpha.
    if (state_ == NSVisualEffectStateInactive) c.alpha = 1;
    return c;
}

void NSVisualEffectView::draw(const CGRect&) {
    auto context = NSGraphicsContext::current();
    // Without a current graphics context nothing is painted.
    if (!context) return;
    CGContext& cg = context->cgContext();
    cg.setFillColor(tint());
    // The dirty rectangle is ignored, so the whole bounds are filled every time.
    cg.fillRect(bounds());
}

}  // namespace platform
