/*
 * Keeps menu trees consistent through raw back pointers: an item records the menu it is in
 * (menu_), a menu records the item that holds it as submenu (parentItem_). Every attach, detach
 * and destructor path sets or clears these pointers, so neither side is left pointing at a freed
 * object. Before attaching an item or a submenu, the code walks the supermenu chain to refuse
 * double attachment and cycles. Both the index interface and key-equivalent lookup end in
 * performActionForItemAtIndex, so the same enabling and target rules apply to each.
 */
#include "platform/appkit/menu.h"

#include <utility>

#include "platform/appkit/application.h"
#include "platform/foundation/fatal_error.h"

namespace platform {
namespace {

// Every broken tree rule ends here; fatalError does not return.
[[noreturn]] void misuse(const char* what) { fatalError(what); }

// Only these four modifiers take part in key-equivalent matching; any other bits in the event's
// flags or in an item's mask are ignored on both sides.
constexpr NSEventModifierFlags kKeyEquivalentModifiers =
    NSEventModifierFlagShift | NSEventModifierFlagControl | NSEventModifierFlagOption | NSEventModifierFlagCommand;

// ASCII only: bytes outside A to Z, including UTF-8 bytes, pass through unchanged, so non-ASCII
// keys must match byte for byte.
char lowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameIgnoringASCIICase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerASCII(a[i]) != lowerASCII(b[i])) return false;
    return true;
}

// The held modifiers must equal the required set exactly, not merely include it. Example: an item
// "Q" with the default Command mask requires Command+Shift, so Command with "q" fails, while
// Command+Shift with "q" or "Q" matches.
bool matchesKeyEquivalent(const NSMenuItem& item, std::string_view characters, NSEventModifierFlags flags) {
    const std::string& key = item.keyEquivalent();
    if (key.empty()) return false;
    NSEventModifierFlags required = item.keyEquivalentModifierMask() & kKeyEquivalentModifiers;
    // An upper-case letter stands for the letter with Shift.
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') required |= NSEventModifierFlagShift;
    if ((flags & kKeyEquivalentModifiers) != required) return false;
    return sameIgnoringASCIICase(key, characters);
}

}  // namespace

// --- NSMenuItem ---------------------------------------------------------------

NSMenuItem::NSMenuItem(std::string title, std::optional<std::string> action, std::string keyEquivalent)
    : title_(std::move(title)), action_(std::move(action)), keyEquivalent_(std::move(keyEquivalent)) {
    // An empty action string counts as no action, so isEnabled and performActionForItemAtIndex
    // treat both cases the same way.
    if (action_ && action_->empty()) action_.reset();
}

// The submenu may outlive this item through another shared owner; clearing its back pointer keeps
// supermenu() from reaching a freed item.
NSMenuItem::~NSMenuItem() {
    if (submenu_) submenu_->parentItem_ = nullptr;
}

std::shared_ptr<NSMenuItem> NSMenuItem::separatorItem() {
    auto item = std::make_shared<NSMenuItem>(std::string(), std::nullopt, std::string());
    item->separator_ = true;
    return item;
}

void NSMenuItem::setSubmenu(std::shared_ptr<NSMenu> submenu) {
    // Setting the same submenu again returns early, before the check that would otherwise see the
    // submenu's own parent and stop the program.
    if (submenu == submenu_) return;
    if (submenu) {
        if (submenu->parentItem_) misuse("a menu can be the submenu of one item only");
        // If the new submenu is this item's menu or any menu above it, attaching it would close a
        // loop.
        for (const NSMenu* m = menu_; m; m = m->supermenu())
            if (m == submenu.get()) misuse("a menu cannot be its own submenu");
    }
    // The old submenu is released before the new one is adopted, so it reports no parent
    // afterwards.
    if (submenu_) submenu_->parentItem_ = nullptr;
    submenu_ = std::move(submenu);
    if (submenu_) submenu_->parentItem_ = this;
}

// Checks run in this order: separators are always off; an item outside any menu, or in a menu with
// automatic enabling off, keeps its stored state; after that, a submenu enables the item; without
// an action it is disabled; otherwise its target decides, or the application's handlers when there
// is no target.
bool NSMenuItem::isEnabled() const {
    if (separator_) return false;
    if (!menu_ || !menu_->autoenables_) return enabled_;
    if (submenu_) return true;
    if (!action_) return false;
    if (const NSObject* target = target_.get()) return target->respondsToSelector(*action_);
    return NSApplication::shared().hasHandlerForAction(*action_);
}

// --- NSMenu -------------------------------------------------------------------

NSMenu::NSMenu(std::string title) : title_(std::move(title)) {}

// Items can outlive the menu through other shared owners, so their menu_ pointers are cleared
// here.
NSMenu::~NSMenu() {
    for (const auto& item : items_) item->menu_ = nullptr;
}

NSMenu* NSMenu::supermenu() const { return parentItem_ ? parentItem_->menu_ : nullptr; }

void NSMenu::checkCanAdopt(const NSMenuItem& item) const {
    // This also rejects adding the same item twice to this menu.
    if (item.menu_) misuse("a menu item can be in one menu only");
    // The item's submenu must not be this menu or any of its ancestors.
    if (item.submenu_)
        for (const NSMenu* m = this; m; m = m->supermenu())
            if (m == item.submenu_.get()) misuse("a menu cannot be its own submenu");
}

std::shared_ptr<NSMenuItem> NSMenu::addItemWithTitle(std::string title, std::optional<std::string> action,
                                                     std::string keyEquivalent) {
    auto item = std::make_shared<NSMenuItem>(std::move(title), std::move(action), std::move(keyEquivalent));
    addItem(item);
    return item;
}

void NSMenu::addItem(std::shared_ptr<NSMenuItem> item) { insertItem(std::move(item), numberOfItems()); }

void NSMenu::insertItem(std::shared_ptr<NSMenuItem> item, std::int64_t index) {
    // A null item or an index outside 0 to the count returns quietly, before any adoption check;
    // an index equal to the count appends.
    if (!item || index < 0 || index > numberOfItems()) return;
    checkCanAdopt(*item);
    item->menu_ = this;
    items_.insert(items_.begin() + index, std::move(item));
}

void NSMenu::removeItemAtIndex(std::int64_t index) {
    if (index < 0 || index >= numberOfItems()) return;
    // The back pointer is cleared before erase, which may destroy the item.
    items_[static_cast<std::size_t>(index)]->menu_ = nullptr;
    items_.erase(items_.begin() + index);
}

void NSMenu::removeAllItems() {
    for (const auto& item : items_) item->menu_ = nullptr;
    items_.clear();
}

std::shared_ptr<NSMenuItem> NSMenu::itemAtIndex(std::int64_t index) const {
    if (index < 0 || index >= numberOfItems()) return nullptr;
    return items_[static_cast<std::size_t>(index)];
}

std::shared_ptr<NSMenuItem> NSMenu::itemWithTitle(std::string_view title) const {
    for (const auto& item : items_)
        if (item->title() == title) return item;
    return nullptr;
}

// Compares identity, not title: two items with equal titles have different indexes.
std::int64_t NSMenu::indexOfItem(const NSMenuItem& item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == &item) return static_cast<std::int64_t>(i);
    return -1;
}

bool NSMenu::performActionForItemAtIndex(std::int64_t index) {
    // Held while the action runs, which may take the item out of its menu.
    const std::shared_ptr<NSMenuItem> item = itemAtIndex(index);
    if (!item || !item->isEnabled() || !item->action()) return false;
    // The action name is copied before sending, so a handler that renames or removes the item
    // cannot change the string in use.
    const std::string action = *item->action();
    if (NSObject* target = item->target()) return target->performSelector(action, item.get());
    return NSApplication::shared().sendAction(action);
}

// An item with a submenu is only descended into, never matched itself, and its own enabled state
// is not checked on the way down.
NSMenuItem* NSMenu::itemForKeyEquivalent(std::string_view characters, NSEventModifierFlags flags) const {
    // Depth first without recursion: the menus form a tree, never a cycle.
    struct Position {
        const NSMenu* menu;
        std::size_t next;
    };
    std::vector<Position> stack{{this, 0}};
    while (!stack.empty()) {
        Position& top = stack.back();
        if (top.next >= top.menu->items_.size()) {
            stack.pop_back();
            continue;
        }
        // next is advanced before any push, so after the submenu is popped the walk resumes after
        // this item; top is not used after push_back, which may reallocate the stack.
        NSMenuItem& item = *top.menu->items_[top.next++];
        if (item.submenu_) {
            stack.push_back({item.submenu_.get(), 0});
            continue;
        }
        if (item.isEnabled() && matchesKeyEquivalent(item, characters, flags)) return &item;
    }
    return nullptr;
}

bool NSMenu::performKeyEquivalent(std::string_view characters, NSEventModifierFlags flags) {
    NSMenuItem* item = itemForKeyEquivalent(characters, flags);
    if (!item) return false;
    // The match may sit in a submenu, so the action runs through the menu that owns it, looked up
    // by index there.
    NSMenu* owner = item->menu();
    return owner && owner->performActionForItemAtIndex(owner->indexOfItem(*item));
}

}  // namespace platform
