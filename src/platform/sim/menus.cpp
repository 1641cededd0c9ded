/*
 * Simulates menus opened from status items and the main menu. At most one menu is shown at a time,
 * held in shown_ with its display name, and items are reached by title paths that resolve walks
 * recursively with backtracking. Opening a menu or one of its submenus first lets its delegate
 * update it. Choosing an item closes the shown menu, notes the choice, then runs the action while
 * the chosen menu is still held. Key events reach an open menu through handleKeyWhileMenuOpen and
 * main-menu key equivalents through performKeyEquivalent; each open, close, choice and drag-out is
 * noted, and a new desktop generation resets the state.
 */
#include "platform/sim/menus.h"

#include <algorithm>
#include <utility>

#include "platform/appkit/application.h"
#include "platform/appkit/menu.h"
#include "platform/appkit/ns_event.h"
#include "platform/appkit/status_bar.h"
#include "platform/services/key_mapper.h"
#include "platform/sim/desktop.h"
#include "platform/sim/journal.h"

namespace platform::sim {
namespace {

constexpr CGKeyCode kEscapeKeyCode = 53;
constexpr std::string_view kAbbreviation = "...";

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The titles from the top menu down to `item`, joined by ">".
std::string pathOf(const NSMenuItem& item) {
    // Example: an item "Clear" in the submenu of "Open Recent" under "File" gives "File>Open
    // Recent>Clear". The top menu itself adds no title, since it has no supermenu.
    std::string path = item.title();
    for (const NSMenu* menu = item.menu(); menu && menu->supermenu(); menu = menu->supermenu()) {
        // Finds the supermenu item whose submenu is this menu and prefixes its title.
        for (const auto& above : menu->supermenu()->itemArray()) {
            if (above->submenu().get() == menu) {
                path = above->title() + ">" + path;
                break;
            }
        }
    }
    return path;
}

// The menu `wanted`, held as its owner holds it: `top` itself or the
// submenu of an item under it; null when it is not in that tree.
std::shared_ptr<NSMenu> heldMenu(const std::shared_ptr<NSMenu>& top, const NSMenu* wanted) {
    // Depth-first search by identity over submenus: an item names its menu only by raw pointer,
    // and choose needs a shared owner to keep it alive.
    std::vector<std::shared_ptr<NSMenu>> stack{top};
    while (!stack.empty()) {
        std::shared_ptr<NSMenu> menu = std::move(stack.back());
        stack.pop_back();
        if (menu.get() == wanted) return menu;
        for (const auto& item : menu->itemArray())
            if (item->submenu()) stack.push_back(item->submenu());
    }
    return nullptr;
}

}  // namespace

Menus& Menus::current() {
    static Menus* const menus = new Menus;  // never destroyed, see WindowServer::shared()
    // A desktop that has been reset since starts with a closed menu bar.
    const std::uint64_t generation = Desktop::current().generation;
    if (menus->generation_ != generation) {
        menus->reset();
        menus->generation_ = generation;
    }
    return *menus;
}

void Menus::reset() {
    shown_.reset();
    shownName_.clear();
    openedSubmenus_.clear();
    record_.clear();
    statusItemsComeWithoutButton = false;
}

void Menus::note(MenuEvent::Kind kind, std::string what, bool byKey) {
    // The journal always gets the entry; record_ copies it with the run loop time.
    Journal::current().record(MenuEntry{kind, what, byKey});
    // Kept only while the journal keeps its own entries: a session streams
    // them, and nothing reads this record there.
    if (Journal::current().keeping()) record_.push_back(MenuEvent{kind, RunLoop::main().now(), std::move(what), byKey});
}

std::vector<std::shared_ptr<NSStatusItem>> Menus::menuBarItems() const {
    std::vector<std::shared_ptr<NSStatusItem>> out = NSStatusBar::systemStatusBar().statusItems();
    // Hidden items are dropped, so places count only visible status items, from 0.
    std::erase_if(out, [](const std::shared_ptr<NSStatusItem>& item) { return !item->isVisible(); });
    return out;
}

// Prefers the button's accessibility title, then its title; otherwise builds a name from the
// place, such as "status item 2".
std::string Menus::nameOf(const NSStatusItem& item, std::size_t place) {
    if (const NSStatusBarButton* button = item.button()) {
        if (!button->accessibilityTitle().empty()) return button->accessibilityTitle();
        if (!button->title().empty()) return button->title();
    }
    return "status item " + std::to_string(place);
}

bool Menus::openStatusItemMenu(std::size_t place, std::string* error) {
    const auto items = menuBarItems();
    if (place >= items.size()) {
        if (error) {
            // Example: with 3 visible items and place 5, the message names places 0 to 2 and says
            // there is none at 5.
            const std::size_t n = items.size();
            *error = n == 0   ? "the menu bar shows no status item"
                     : n == 1 ? "the menu bar shows one status item, at 0: there is none at " + std::to_string(place)
                              : "the menu bar shows " + std::to_string(n) + " status items, at 0 to " +
                                    std::to_string(n - 1) + ": there is none at " + std::to_string(place);
        }
        return false;
    }
    const std::string name = nameOf(*items[place], place);
    if (!items[place]->menu()) {
        if (error) *error = "the status item " + quoted(name) + " has no menu";
        return false;
    }
    openMenu(items[place]->menu(), name);
    return true;
}

void Menus::openMenu(std::shared_ptr<NSMenu> menu, std::string name) {
    if (!menu) return;
    // Any menu already shown closes first, so its close is noted before the new open.
    closeMenu();
    // Told before the menu shows, so that it shows what the delegate made
    // of it.
    if (NSMenuDelegate* delegate = menu->delegate()) delegate->menuNeedsUpdate(*menu);
    closeMenu();   // in case the delegate opened one
    shown_ = std::move(menu);
    shownName_ = std::move(name);
    note(MenuEvent::Kind::opened, shownName_);
}

void Menus::closeMenu() {
    if (!shown_) return;
    // The name is moved out before clearing, so the close note still carries it.
    std::string name = std::move(shownName_);
    shown_.reset();
    shownName_.clear();
    // Submenus opened under it are forgotten, so their delegates are asked again next time.
    openedSubmenus_.clear();
    note(MenuEvent::Kind::closed, std::move(name));
}

void Menus::submenuOpens(const std::shared_ptr<NSMenu>& submenu) {
    // Each submenu's delegate is told only once while the shown menu stays open.
    if (std::find(openedSubmenus_.begin(), openedSubmenus_.end(), submenu) != openedSubmenus_.end()) return;
    openedSubmenus_.push_back(submenu);
    if (NSMenuDelegate* delegate = submenu->delegate()) delegate->menuNeedsUpdate(*submenu);
}

// Turns a path of titles joined by ">" into steps, each a menu and item index, appended to steps;
// on failure, steps is left as it was. Exact titles are tried in item order first. Then an
// abbreviated first step ending in "..." matches the first title starting with what precedes it
// for which the rest also resolves. Each submenu entered is noted as opened, even on a branch that
// is then undone.
bool Menus::resolve(const std::shared_ptr<NSMenu>& menu, std::string_view rest, std::vector<Step>& steps) {
    // Exact titles first. A title may itself hold ">", so each title is
    // tried against the whole of what is left.
    for (std::int64_t i = 0; i < menu->numberOfItems(); ++i) {
        const auto item = menu->itemAtIndex(i);
        const std::string& title = item->title();
        // Separators and untitled items can never be named by title.
        if (item->isSeparatorItem() || title.empty()) continue;
        if (rest == title) {
            steps.push_back({menu, i});
            return true;
        }
        // Example: with rest "Open Recent>Clear", the item "Open Recent" matches because the next
        // character is '>', and "Clear" is resolved in its submenu.
        if (item->hasSubmenu() && rest.size() > title.size() && rest.starts_with(title) &&
            rest[title.size()] == '>') {
            steps.push_back({menu, i});
            const std::shared_ptr<NSMenu> submenu = item->submenu();
            submenuOpens(submenu);
            if (resolve(submenu, rest.substr(title.size() + 1), steps)) return true;
            // Undo this step and keep trying later items.
            steps.pop_back();
        }
    }
    // Then an abbreviated step.
    const std::size_t cut = rest.find('>');
    const std::string_view step = rest.substr(0, cut);
    // The step needs text before "...": "Sav..." matches titles starting with "Sav", while "..."
    // alone matches nothing.
    if (step.size() <= kAbbreviation.size() || !step.ends_with(kAbbreviation)) return false;
    const std::string_view start = step.substr(0, step.size() - kAbbreviation.size());
    for (std::int64_t i = 0; i < menu->numberOfItems(); ++i) {
        const auto item = menu->itemAtIndex(i);
        if (item->isSeparatorItem() || !item->title().starts_with(start)) continue;
        // As the last step, an item matches with or without a submenu.
        if (cut == std::string_view::npos) {
            steps.push_back({menu, i});
            return true;
        }
        // More steps follow, so only items with submenus can lead on.
        if (!item->hasSubmenu()) continue;
        steps.push_back({menu, i});
        const std::shared_ptr<NSMenu> submenu = item->submenu();
        submenuOpens(submenu);
        if (resolve(submenu, rest.substr(cut + 1), steps)) return true;
        steps.pop_back();
    }
    return false;
}

std::optional<std::vector<MenuItemState>> Menus::items(std::string_view submenuPath, std::string* error) {
    if (!shown_) {
        if (error) *error = "no menu is open";
        return std::nullopt;
    }
    std::shared_ptr<NSMenu> menu = shown_;
    // An empty path lists the shown menu itself.
    if (!submenuPath.empty()) {
        std::vector<Step> steps;
        if (!resolve(shown_, submenuPath, steps)) {
            if (error) *error = "the menu " + quoted(shownName_) + " has no item " + quoted(submenuPath);
            return std::nullopt;
        }
        // The last step is the item the path named.
        const auto item = steps.back().menu->itemAtIndex(steps.back().index);
        if (!item->hasSubmenu()) {
            if (error) *error = "the item " + quoted(submenuPath) + " has no submenu";
            return std::nullopt;
        }
        menu = item->submenu();
        // Listing a submenu counts as opening it.
        submenuOpens(menu);
    }
    std::vector<MenuItemState> out;
    out.reserve(menu->itemArray().size());
    for (const auto& item : menu->itemArray()) {
        out.push_back(MenuItemState{item->title(), item->isEnabled(), item->isSeparatorItem(), item->hasSubmenu(),
                                    item->keyEquivalent()});
    }
    return out;
}

bool Menus::chooseItem(std::string_view path, std::string* error) {
    if (!shown_) {
        if (error) *error = "no menu is open";
        return false;
    }
    std::vector<Step> steps;
    if (path.empty() || !resolve(shown_, path, steps)) {
        if (error) *error = "the menu " + quoted(shownName_) + " has no item " + quoted(path);
        return false;
    }
    const Step chosen = steps.back();
    const auto item = chosen.menu->itemAtIndex(chosen.index);
    if (item->hasSubmenu()) {
        if (error) *error = "the item " + quoted(path) + " opens a submenu: choose one of its items";
        return false;
    }
    if (!item->isEnabled()) {
        if (error) *error = "the item " + quoted(path) + " is disabled";
        return false;
    }
    // Noted under the item's full path, so an abbreviated path is recorded with the real titles.
    choose(chosen.menu, chosen.index, pathOf(*item), false);
    return true;
}

void Menus::choose(const std::shared_ptr<NSMenu>& menu, std::int64_t index, std::string path, bool byKey) {
    // The menu closes before the action runs, as the user sees it; the
    // chosen menu is held until the action has run.
    const std::shared_ptr<NSMenu> holder = menu;
    shown_.reset();
    shownName_.clear();
    openedSubmenus_.clear();
    note(MenuEvent::Kind::chosen, std::move(path), byKey);
    // The action runs last, after the close and the note, so it may open another menu; nothing
    // here touches this object's state afterwards.
    holder->performActionForItemAtIndex(index);
}

bool Menus::handleKeyWhileMenuOpen(const CGEvent& keyEvent) {
    if (!shown_) return false;
    const CGEventType type = keyEvent.type();
    // Other event types pass on to the later steps of routing.
    if (type != kCGEventKeyDown && type != kCGEventKeyUp && type != kCGEventFlagsChanged) return false;
    // Key-ups and modifier changes go nowhere else while a menu is open.
    if (type != kCGEventKeyDown) return true;
    if (keyEvent.keyCode() == kEscapeKeyCode) {
        closeMenu();
        return true;
    }
    const NSEventModifierFlags flags = keyEvent.flags() & NSEventModifierFlagDeviceIndependentFlagsMask;
    // Keys without Command are swallowed, since the menu takes every key.
    if (!(flags & NSEventModifierFlagCommand)) return true;
    // Characters come from the key mapper for the code and Shift alone, not from the event.
    const std::string characters =
        KeyMapper::shared().characters(keyEvent.keyCode(), (flags & NSEventModifierFlagShift) != 0);
    if (characters.empty()) return true;
    // The key is consumed whether or not an item matched.
    performKeyEquivalent(shown_, characters, flags);
    return true;
}

bool Menus::performKeyEquivalent(const std::shared_ptr<NSMenu>& menu, std::string_view characters,
                                 std::uint64_t modifierFlags) {
    if (!menu) return false;
    // Held while the item is found and chosen: its action may take menus
    // apart.
    const std::shared_ptr<NSMenu> top = menu;
    NSMenuItem* item = top->itemForKeyEquivalent(characters, modifierFlags);
    if (!item) return false;
    // The item found may belong to a submenu, so its owning menu is looked up under top to be held
    // while it is chosen.
    const std::shared_ptr<NSMenu> itemMenu = heldMenu(top, item->menu());
    // An item whose menu is not in top's tree is not chosen.
    if (!itemMenu) return false;
    const std::int64_t index = itemMenu->indexOfItem(*item);
    choose(itemMenu, index, pathOf(*item), true);
    return true;
}

bool Menus::dragStatusItemOut(std::size_t place) {
    const auto items = menuBarItems();
    if (place >= items.size()) return false;
    NSStatusItem& item = *items[place];
    // Only items that allow removal can be dragged out.
    if (!(item.behavior() & NSStatusItemBehaviorRemovalAllowed)) return false;
    // The item's menu, if shown, closes first, so a hidden item keeps no menu open.
    if (shown_ && shown_ == item.menu()) closeMenu();
    item.setVisible(false);
    note(MenuEvent::Kind::draggedOut, nameOf(item, place));
    // Removal may end the application, and this happens only after the drag-out has been noted.
    if (item.behavior() & NSStatusItemBehaviorTerminationOnRemoval) NSApplication::shared().terminate();
    return true;
}

}  // namespace platform::sim
