#pragma once
// The status bar: items at the right of the menu bar, each with a button
// (an icon, a title) and usually a menu that opens when the user clicks it.
//
// The bar does not keep its items: an item stays in the menu bar while its
// owner holds it and until it is removed, as the platform's does. The
// simulated desktop (sim/menus.h) lists them, opens their menus and can
// make new items come without a button.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/image.h"
#include "platform/appkit/menu.h"
#include "platform/appkit/object.h"

namespace platform {

// Item lengths: a width in points, or one of these.
inline constexpr double NSVariableStatusItemLength = -1;
inline constexpr double NSSquareStatusItemLength = -2;

using NSStatusItemBehavior = std::uint64_t;
// The user may drag the item out of the menu bar (holding Command); it is
// then no longer visible.
inline constexpr NSStatusItemBehavior NSStatusItemBehaviorRemovalAllowed = 1 << 1;
// Dragging it out also ends the application.
inline constexpr NSStatusItemBehavior NSStatusItemBehaviorTerminationOnRemoval = 1 << 2;

class NSStatusBar;

// What the menu bar shows for an item, and what assistive applications
// read of it.
class NSStatusBarButton : public NSObject {
public:
    const std::optional<NSImage>& image() const { return image_; }
    void setImage(std::optional<NSImage> image) { image_ = std::move(image); }
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::string& toolTip() const { return toolTip_; }
    void setToolTip(std::string toolTip) { toolTip_ = std::move(toolTip); }

    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }
    const std::string& accessibilityTitle() const { return accessibilityTitle_; }
    void setAccessibilityTitle(std::string title) { accessibilityTitle_ = std::move(title); }
    const std::string& accessibilityHelp() const { return accessibilityHelp_; }
    void setAccessibilityHelp(std::string help) { accessibilityHelp_ = std::move(help); }

private:
    std::optional<NSImage> image_;
    std::string title_;
    std::string toolTip_;
    std::string accessibilityLabel_;
    std::string accessibilityTitle_;
    std::string accessibilityHelp_;
};

class NSStatusItem : public NSObject {
public:
    double length() const { return length_; }
    void setLength(double length) { length_ = length; }

    // Null when the item has no button.
    NSStatusBarButton* button() const { return button_.get(); }

    // Shown in the menu bar; stays true while the item exists unless set
    // otherwise or dragged out.
    bool isVisible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }
    NSStatusItemBehavior behavior() const { return behavior_; }
    void setBehavior(NSStatusItemBehavior behavior) { behavior_ = behavior; }

    const std::shared_ptr<NSMenu>& menu() const { return menu_; }
    void setMenu(std::shared_ptr<NSMenu> menu) { menu_ = std::move(menu); }

    // The bar the item is in; null once removed.
    NSStatusBar* statusBar() const { return bar_; }

private:
    friend class NSStatusBar;
    NSStatusItem() = default;

    double length_ = NSVariableStatusItemLength;
    std::unique_ptr<NSStatusBarButton> button_;
    bool visible_ = true;
    NSStatusItemBehavior behavior_ = 0;
    std::shared_ptr<NSMenu> menu_;
    NSStatusBar* bar_ = nullptr;
};

class NSStatusBar {
public:
    static NSStatusBar& systemStatusBar();

    // A new item at the end of the menu bar's items, with a button unless
    // the simulated desktop says that items come without one.
    std::shared_ptr<NSStatusItem> statusItemWithLength(double length);
    // Takes the item out of the menu bar; an item of no bar is left alone.
    void removeStatusItem(NSStatusItem& item);
    // The items in the bar that someone still holds, in the order made.
    std::vector<std::shared_ptr<NSStatusItem>> statusItems() const;
    // The menu bar's height.
    double thickness() const { return 24; }

    // Takes every item out; for a fresh desktop.
    void reset();

private:
    std::vector<std::weak_ptr<NSStatusItem>> items_;
};

}  // namespace platform
