#pragma once
// The global-shortcut facility's recorder control for one shortcut name: it
// shows the name's shortcut as the menus write it ("⌃⌘Space"), records a
// new one on a click and the next chord, and clears it with Delete. The
// name's handlers stay attached, so a recorded shortcut works at once.
// While it records, the global shortcuts are suspended, so the chord being
// recorded reaches the recorder instead of a handler.

#include <string>

#include "platform/services/global_shortcuts.h"
#include "platform/ui/view.h"

namespace platform {

// A shortcut as menus write it: the modifier signs in the order ⌃ ⌥ ⇧ ⌘,
// then the key under the current keyboard layout ("Space", "J", "F5",
// "↩"...).
std::string shortcutDisplayText(const Shortcut& shortcut);

struct ShortcutRecorder {
    explicit ShortcutRecorder(ShortcutName name) : name(std::move(name)) {}

    ShortcutName name;

    ui::View body() const;
};

}  // namespace platform
