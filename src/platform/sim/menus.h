#pragma once
// The user's side of the menu bar: the status items it shows, opening a
// menu, reading what it shows, choosing an item, and the keyboard while a
// menu is open.
//
// Opening a menu does not activate our application: the frontmost
// application stays the one the user was working in. The menu's delegate
// hears menuNeedsUpdate just before each opening, and a submenu's delegate
// the first time the submenu opens while its menu is open. While a menu is
// open it takes the keyboard (all but the global shortcut, which the
// keyboard's routing offers first): Command with an item's key equivalent
// chooses that item, Escape closes the menu, and no key reaches an
// application. A closed status menu's key equivalents do nothing; the main
// menu's work while it is closed, offered by the routing (sim/keyboard.h).
// An open menu closes when an item is chosen, at Escape, when the user
// clicks elsewhere (a window, our application's icon) and when an
// application is activated.
//
// Items are named by their titles; a path "Not working on \"Notes\"?>Report
// by email" goes through a submenu. A step ending in "..." that no title
// equals stands for the first title starting with the text before the
// dots ("Not working on ...>Report by email").
//
// Everything here starts afresh when the desktop is reset.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/events/cg_event.h"
#include "platform/foundation/run_loop.h"
#include "platform/sim/journal.h"

namespace platform {
class NSMenu;
class NSMenuItem;
class NSStatusItem;
}  // namespace platform

namespace platform::sim {

// One thing the user did with a menu, for the desktop's journal.
struct MenuEvent {
    using Kind = MenuChange;   // the journal's, one list for both records
    Kind kind = Kind::opened;
    Nanoseconds time = 0;
    // opened, closed: the menu's name (see openStatusItemMenu); chosen: the
    // item's path through the titles as they read when it was chosen;
    // draggedOut: the status item's name.
    std::string what;
    bool byKeyEquivalent = false;   // chosen with the keyboard
};

// One item of an open menu as the user sees it.
struct MenuItemState {
    std::string title;
    bool enabled = false;
    bool separator = false;
    bool hasSubmenu = false;
    std::string keyEquivalent;
};

class Menus {
public:
    static Menus& current();

    // New status items come without a button (a desktop can say so).
    bool statusItemsComeWithoutButton = false;

    // The status items that show in the menu bar: in the bar, still held by
    // their owner and visible; in the order made.
    std::vector<std::shared_ptr<NSStatusItem>> menuBarItems() const;
    // What the journal calls a status item: its button's accessibility
    // title, else its button's title, else "status item" and its place.
    static std::string nameOf(const NSStatusItem& item, std::size_t place);

    // Clicks the status item at `place` among menuBarItems() and opens its
    // menu (closing any other first). False, with the reason in `error`,
    // when there is no such item or it has no menu.
    bool openStatusItemMenu(std::size_t place = 0, std::string* error = nullptr);
    // Opens any menu under a name of the caller's choosing (the main menu's
    // application menu, say).
    void openMenu(std::shared_ptr<NSMenu> menu, std::string name);
    bool isMenuOpen() const { return shown_ != nullptr; }
    const std::shared_ptr<NSMenu>& shownMenu() const { return shown_; }
    const std::string& shownMenuName() const { return shownName_; }
    // Closes the open menu without choosing anything; nothing when none is.
    void closeMenu();

    // The items of the open menu, or of the submenu at `submenuPath`, as
    // they read now; none, with the reason in `error`, when no menu is open
    // or the path leads to no submenu.
    std::optional<std::vector<MenuItemState>> items(std::string_view submenuPath = {},
                                                    std::string* error = nullptr);
    // Chooses the item at `path`: the menu closes, then the item's action is
    // sent. False, with the reason in `error` and the menu left open, when
    // no menu is open, no item has that path, or the item is disabled or
    // opens a submenu.
    bool chooseItem(std::string_view path, std::string* error = nullptr);

    // For the keyboard's routing, which asks here first: true when an open
    // menu took the key (it takes every key event while open), false when
    // no menu is open or the event is no key event.
    bool handleKeyWhileMenuOpen(const CGEvent& keyEvent);
    // For the keyboard's routing, with a key-down that reached our
    // application: the enabled item of `menu` (or of its submenus) whose key
    // equivalent matches the typed characters and modifiers is chosen by
    // key, as from an open menu, and its action sent. False when no item
    // matches.
    bool performKeyEquivalent(const std::shared_ptr<NSMenu>& menu, std::string_view characters,
                              std::uint64_t modifierFlags);

    // The user drags the status item at `place` out of the menu bar, holding
    // Command: it stops being visible when its behaviour allows removal
    // (and ends the application when it says so). False when it does not
    // move.
    bool dragStatusItemOut(std::size_t place = 0);

    // What happened, in order, while the journal keeps its entries (not
    // while a session streams them).
    const std::vector<MenuEvent>& record() const { return record_; }

    // Closes the open menu and forgets the record and the settings.
    void reset();

private:
    struct Step {
        std::shared_ptr<NSMenu> menu;
        std::int64_t index = 0;
    };
    bool resolve(const std::shared_ptr<NSMenu>& menu, std::string_view rest, std::vector<Step>& steps);
    void submenuOpens(const std::shared_ptr<NSMenu>& submenu);
    void choose(const std::shared_ptr<NSMenu>& menu, std::int64_t index, std::string path, bool byKey);
    void note(MenuEvent::Kind kind, std::string what, bool byKey = false);

    std::shared_ptr<NSMenu> shown_;
    std::string shownName_;
    std::vector<std::shared_ptr<NSMenu>> openedSubmenus_;
    std::vector<MenuEvent> record_;
    std::uint64_t generation_ = 0;
};

}  // namespace platform::sim
