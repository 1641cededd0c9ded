/*
 * Loads a desktop into the simulated desktop the current test sees, from a fixture file or from
 * JSON text, and turns a named element into its handle, throwing on an unknown name.
 */
#include "support/desktop_fixture.h"

namespace testing_support {

void loadFixture(const std::string& name) {
    platform::sim::loadDesktopFile(platform::sim::Desktop::current(), std::string(PAGROVE_FIXTURES) + "/" + name);
}

void loadDesktop(const std::string& json) {
    platform::sim::loadDesktopJson(platform::sim::Desktop::current(), json, "test desktop");
}

platform::AXUIElement element(const std::string& name) {
    auto& desktop = platform::sim::Desktop::current();
    auto id = desktop.elementNamed(name);
    if (!id) throw std::runtime_error("no element named " + name);
    return desktop.handle(*id);
}

void DesktopTest::SetUp() {
    platform::UserDefaults::useVolatileStorage();
    platform::sim::Desktop::current().reset();
}

}  // namespace testing_support
