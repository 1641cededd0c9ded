#pragma once
// The Extra pane: three switches of the scroll engine, each with a caption.
// The engine reads them at the moment of use.

#include "platform/foundation/settings.h"
#include "platform/ui/view.h"

struct ExtraPane {
    ExtraPane(platform::BoolSetting allowCyclingThroughAreas, platform::BoolSetting ignoreAreasWithoutScrollBars,
              platform::BoolSetting allowPassthroughWhenUsingModifierKeys)
        : allowCyclingThroughAreas(std::move(allowCyclingThroughAreas)),
          ignoreAreasWithoutScrollBars(std::move(ignoreAreasWithoutScrollBars)),
          allowPassthroughWhenUsingModifierKeys(std::move(allowPassthroughWhenUsingModifierKeys)) {}

    platform::BoolSetting allowCyclingThroughAreas;
    platform::BoolSetting ignoreAreasWithoutScrollBars;
    platform::BoolSetting allowPassthroughWhenUsingModifierKeys;

    platform::ui::View body() const;
};
