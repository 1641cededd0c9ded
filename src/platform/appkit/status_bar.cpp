/*
 * Keeps one never-destroyed system status bar that holds its items only weakly. Making an item
 * prunes expired entries and appends the new one. Removing an item clears its bar pointer and
 * drops its entry. Resetting the bar detaches every live item, so statusBar() reads null
 * afterwards.
 */
#include "platform/appkit/status_bar.h"

#include <algorithm>

#include "platform/sim/menus.h"

namespace platform {

NSStatusBar& NSStatusBar::systemStatusBar() {
    static NSStatusBar* const bar = new NSStatusBar;  // never destroyed, see WindowServer::shared()
    return *bar;
}

std::shared_ptr<NSStatusItem> NSStatusBar::statusItemWithLength(double length) {
    // Pruning here keeps the list from growing with items their owners have already released.
    std::erase_if(items_, [](const std::weak_ptr<NSStatusItem>& item) { return item.expired(); });
    std::shared_ptr<NSStatusItem> item(new NSStatusItem);
    item->length_ = length;
    if (!sim::Menus::current().statusItemsComeWithoutButton) item->button_ = std::make_unique<NSStatusBarButton>();
    item->bar_ = this;
    items_.push_back(item);
    return item;
}

void NSStatusBar::removeStatusItem(NSStatusItem& item) {
    if (item.bar_ != this) return;
    item.bar_ = nullptr;
    std::erase_if(items_, [&](const std::weak_ptr<NSStatusItem>& held) {
        auto live = held.lock();
        // Expired entries are dropped together with the removed item.
        return !live || live.get() == &item;
    });
}

std::vector<std::shared_ptr<NSStatusItem>> NSStatusBar::statusItems() const {
    std::vector<std::shared_ptr<NSStatusItem>> out;
    for (const auto& held : items_)
        if (auto item = held.lock()) out.push_back(std::move(item));
    return out;
}

void NSStatusBar::reset() {
    for (const auto& held : items_)
        if (auto item = held.lock()) item->bar_ = nullptr;
    items_.clear();
}

}  // namespace platform
