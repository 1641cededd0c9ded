#pragma once
// The outline of one scroll area on the overlay: a coloured outline, or a
// black-and-white ring with the voiceOver colour choice. The primary area is
// drawn more strongly than the others.

#include <string>

#include "engine/settings_values.h"
#include "platform/appkit/graphics.h"
#include "platform/appkit/view.h"
#include "platform/foundation/settings.h"

class TargetView : public platform::NSView {
public:
    TargetView(const platform::CGRect& frame, bool isPrimary, bool isManual);

    // Views of this kind are made only by the constructor above; the
    // inherited ways of making one are programming errors.
    [[noreturn]] static void initWithCoder();
    [[noreturn]] static void initWithFrame(const platform::CGRect& frame);

    void draw(const platform::CGRect& dirtyRect) override;
    virtual void drawVoiceOverLook(const platform::CGRect& dirtyRect);
    virtual void drawOutlineLook();
    virtual platform::NSColor areaColor() const;
    // "outline", primary or not, manual, its look (the colour choice, the
    // hue of a custom one) and the side its outline leaves open.
    std::string description() const override;

    platform::EnumSetting<AreasColor> areasColor{"areasColor", AreasColor::findHighlight};
    platform::UnitIntervalSetting areasCustomColorHue{"areasCustomColorHue", 0.5};
    platform::UnitIntervalSetting nonPrimaryAreasOpacity{"nonPrimaryAreasOpacity", 0.5};
    bool isPrimary;
    bool isManual;
};
