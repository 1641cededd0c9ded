#pragma once
// Menus and their items: the status item's menu and the application's main
// menu.
//
// A menu owns its items; an item owns its submenu. An item belongs to at
// most one menu and a menu hangs under at most one item, so menus form
// trees; attaching an item or a submenu a second time, or making a menu
// its own ancestor, is a programming error that stops the program.
//
// Automatic enabling (on unless a menu turns it off): an item with a
// submenu is enabled; an item without an action is disabled; an item with
// an action is enabled when its target answers the action, or, without a
// target, when the application's responder chain does. Separators are
// never enabled. With automatic enabling off, items keep the state they
// were given.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/appkit/ns_event.h"
#include "platform/appkit/object.h"

namespace platform {

class NSMenu;

class NSMenuItem : public NSObject {
public:
    // `keyEquivalent` is the plain character (",", "q"); it acts with
    // Command, plus Shift when it is an upper-case letter. An empty text
    // means none; so does an absent action.
    NSMenuItem(std::string title, std::optional<std::string> action, std::string keyEquivalent);
    ~NSMenuItem() override;
    static std::shared_ptr<NSMenuItem> separatorItem();

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::optional<std::string>& action() const { return action_; }
    void setAction(std::optional<std::string> action) { action_ = std::move(action); }
    // Held weakly: null once the target has gone.
    NSObject* target() const { return target_.get(); }
    void setTarget(NSObject* target) { target_ = target; }

    const std::string& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(std::string keyEquivalent) { keyEquivalent_ = std::move(keyEquivalent); }
    NSEventModifierFlags keyEquivalentModifierMask() const { return keyEquivalentMask_; }
    void setKeyEquivalentModifierMask(NSEventModifierFlags mask) { keyEquivalentMask_ = mask; }

    const std::shared_ptr<NSMenu>& submenu() const { return submenu_; }
    bool hasSubmenu() const { return submenu_ != nullptr; }
    // Null takes the submenu away.
    void setSubmenu(std::shared_ptr<NSMenu> submenu);

    // The menu the item is in, or null.
    NSMenu* menu() const { return menu_; }
    bool isSeparatorItem() const { return separator_; }

    // Under automatic enabling this is worked out afresh on every call (see
    // the top of this file); otherwise it is the state last set.
    bool isEnabled() const;
    void setEnabled(bool enabled) { enabled_ = enabled; }

private:
    friend class NSMenu;
    std::string title_;
    std::optional<std::string> action_;
    Weak<NSObject> target_;
    std::string keyEquivalent_;
    NSEventModifierFlags keyEquivalentMask_ = NSEventModifierFlagCommand;
    std::shared_ptr<NSMenu> submenu_;
    NSMenu* menu_ = nullptr;
    bool separator_ = false;
    bool enabled_ = true;
};

// Told about a menu's openings. Held weakly by the menu.
class NSMenuDelegate : public WeaklyReferenced {
public:
    virtual ~NSMenuDelegate() = default;
    // Just before the menu opens, every time: the moment to bring its items
    // up to date.
    virtual void menuNeedsUpdate(NSMenu&) {}
};

class NSMenu : public NSObject {
public:
    explicit NSMenu(std::string title = {});
    ~NSMenu() override;

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }

    // Appends a new item and answers it.
    std::shared_ptr<NSMenuItem> addItemWithTitle(std::string title, std::optional<std::string> action,
                                                 std::string keyEquivalent);
    void addItem(std::shared_ptr<NSMenuItem> item);
    // At `index` (0 to the number of items); out of range appends nothing.
    void insertItem(std::shared_ptr<NSMenuItem> item, std::int64_t index);
    // Does nothing out of range.
    void removeItemAtIndex(std::int64_t index);
    void removeAllItems();

    std::int64_t numberOfItems() const { return static_cast<std::int64_t>(items_.size()); }
    const std::vector<std::shared_ptr<NSMenuItem>>& itemArray() const { return items_; }
    // Null out of range, negative indexes included.
    std::shared_ptr<NSMenuItem> itemAtIndex(std::int64_t index) const;
    // The first item with exactly that title, or null.
    std::shared_ptr<NSMenuItem> itemWithTitle(std::string_view title) const;
    // -1 when the item is not in this menu.
    std::int64_t indexOfItem(const NSMenuItem& item) const;

    NSMenuDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(NSMenuDelegate* delegate) { delegate_ = delegate; }
    bool autoenablesItems() const { return autoenables_; }
    void setAutoenablesItems(bool autoenables) { autoenables_ = autoenables; }

    // The menu whose item holds this one as its submenu, or null.
    NSMenu* supermenu() const;

    // Sends the action of the item at `index`, with the item as sender: to
    // its target when it has one, otherwise along the application's
    // responder chain. Nothing happens for an index out of range or a
    // disabled item. Answers whether the action was sent.
    bool performActionForItemAtIndex(std::int64_t index);

    // The enabled item, here or in a submenu (depth first, in order), whose
    // key equivalent matches the typed characters (ignoring modifiers other
    // than Shift) and the held modifiers; null when none does.
    NSMenuItem* itemForKeyEquivalent(std::string_view characters, NSEventModifierFlags flags) const;
    // Performs that item's action; false when no item matches.
    bool performKeyEquivalent(std::string_view characters, NSEventModifierFlags flags);

private:
    friend class NSMenuItem;
    // Stops the program when `item` cannot join this menu.
    void checkCanAdopt(const NSMenuItem& item) const;

    std::string title_;
    std::vector<std::shared_ptr<NSMenuItem>> items_;
    Weak<NSMenuDelegate> delegate_;
    bool autoenables_ = true;
    NSMenuItem* parentItem_ = nullptr;   // the item whose submenu this is
};

}  // namespace platform
