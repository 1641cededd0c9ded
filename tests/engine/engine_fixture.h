#pragma once
// An application core with the overlay and the engine on a simulated desktop,
// driven through the toggle and key-binding entries as the shortcut and the
// key monitor drive them.

#include <gtest/gtest.h>

#include "app/app_core.h"
#include "engine/key_bindings.h"
#include "engine/pagrove_engine.h"
#include "engine/toggle.h"
#include "platform/foundation/run_loop.h"
#include "platform/sim/events.h"
#include "support/desktop_fixture.h"

class EngineTest : public testing_support::DesktopTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the parts of the core the engine needs.
    void startCore();

    PagroveEngine& engine() { return *AppCore::shared().pagroveEngine; }
    TheCanvasProtocol& canvas() { return *AppCore::shared().theCanvas; }

    bool toggle() { return toggleOrHandleKey(true, std::nullopt, engine(), canvas()); }
    // One key event as the key monitor hands it over: dispatched, then remembered.
    bool key(const KeyCombination& combination);
    // Press and release of a key.
    void tap(const KeyCombination& combination);
    static KeyCombination press(KeyboardKey k, bool control = false, bool option = false, bool shift = false,
                                bool command = false, bool fn = false);
    static KeyCombination release(KeyboardKey k, bool control = false, bool option = false, bool shift = false,
                                  bool command = false, bool fn = false);

    std::size_t posts(const std::string& notification) const;
    std::size_t events(platform::CGEventType type) const;
    platform::CGPoint pointer() { return desktop().pointer; }
    void advance(double seconds) { platform::RunLoop::main().advance(seconds); }
};
