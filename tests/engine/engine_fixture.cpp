/*
 * Fixture steps around the shared application core and a simulated desktop. SetUp clears the
 * shared application, the remembered key, the scroll timer, the display caches and any forced
 * event-creation failures. TearDown drops the core's engine, overlay, accessibility and display
 * parts and stops any running scroll timer. A test loads a desktop, calls startCore, drives the
 * engine through key, tap or toggle, and then counts what reached the desktop with posts and
 * events.
 */
#include "engine/engine_fixture.h"

#include "platform/appkit/application.h"
#include "platform/events/cg_event.h"

using namespace platform;

void EngineTest::SetUp() {
    DesktopTest::SetUp();
    NSApplication::shared().reset();
    lastKeyCombination.reset();
    scrollTimer.reset();
    DisplayEngine().resetCaches();
    events::resetCreationFailures();
}

void EngineTest::TearDown() {
    auto& core = AppCore::shared();
    core.pagroveEngine.reset();
    core.theCanvas.reset();
    core.axEngine.reset();
    core.displayEngine.reset();
    // The timer is invalidated before it is dropped so that a scroll key still held at the end of
    // a test cannot fire a tick into the next one.
    if (scrollTimer) scrollTimer->invalidate();
    scrollTimer.reset();
    DisplayEngine().resetCaches();
}

void EngineTest::startCore() {
    // A fresh overlay and engine for the desktop just loaded.
    auto& core = AppCore::shared();
    core.pagroveEngine.reset();
    core.theCanvas.reset();
    core.startScrollingParts();
}

bool EngineTest::key(const KeyCombination& combination) {
    return toggleOrHandleKey(false, combination, engine(), canvas());
}

void EngineTest::tap(const KeyCombination& combination) {
    // Two copies of the combination are needed because scroll keys start on a press and stop on a
    // release, and key dispatches exactly one of them.
    KeyCombination down = combination;
    down.setAction(KeyCombinationAction::press);
    KeyCombination up = combination;
    up.setAction(KeyCombinationAction::release);
    key(down);
    key(up);
}

KeyCombination EngineTest::press(KeyboardKey k, bool control, bool option, bool shift, bool command, bool fn) {
    return KeyCombination(k, fn, control, option, shift, command, KeyCombinationAction::press);
}

KeyCombination EngineTest::release(KeyboardKey k, bool control, bool option, bool shift, bool command, bool fn) {
    return KeyCombination(k, fn, control, option, shift, command, KeyCombinationAction::release);
}

std::size_t EngineTest::posts(const std::string& notification) const {
    std::size_t n = 0;
    // The comparison adds 0 or 1 for each post, so every distributed post with the given name
    // counts once.
    for (const auto& post : sim::Desktop::current().distributedPosts) n += post.name == notification;
    return n;
}

std::size_t EngineTest::events(CGEventType type) const {
    return sim::countPostedEvents(sim::Desktop::current(), type);
}
